#include "plugin/Waveform.h"
#include "compat/JuceCompat.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double rate = 44100.0;
constexpr int minutes = 10;

/** A 10-minute stereo 16-bit WAV at 44.1 kHz of a tone that swells and fades, as a take's mix
    is long and loud; written once, in the benchmarks' private temporary folder. */
const juce::File& tenMinuteWav()
{
    static const auto file = []
    {
        const auto f = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("ten minutes.wav");
        f.deleteFile();
        auto writer = compat::createWavWriter (f.createOutputStream().release(), rate, 2, 16);
        juce::AudioBuffer<float> block (2, 44100);

        for (int second = 0; second < minutes * 60; ++second)
        {
            const auto level = 0.2f + 0.7f * std::abs (std::sin ((float) second / 20.0f));

            for (int i = 0; i < block.getNumSamples(); ++i)
            {
                const auto wave = level * std::sin (juce::MathConstants<float>::twoPi * 220.0f * (float) i / 44100.0f);
                block.setSample (0, i, wave);
                block.setSample (1, i, -wave);
            }

            writer->writeFromAudioSampleBuffer (block, 0, block.getNumSamples());
        }

        return f;
    }();

    return file;
}

const waveform::ShouldStop never = [] { return false; };

// Reading and reducing the whole file, with nothing kept yet; the file is in the page cache, as
// just after its download.
void WaveformOfTenMinuteWav (benchmark::State& state)
{
    const auto& audio = tenMinuteWav();

    for (auto _ : state)
    {
        auto built = waveform::build (audio, never);

        if (! built.has_value())
            state.SkipWithError ("no waveform");

        benchmark::DoNotOptimize (built);
    }

    state.SetBytesProcessed ((int64_t) state.iterations() * audio.getSize());
}
BENCHMARK (WaveformOfTenMinuteWav)->Unit (benchmark::kMillisecond)->Iterations (5)->UseRealTime();

// A tile asks, the loader's worker builds and keeps it, the message thread receives it.
void WaveformOfTenMinuteWavThroughTheLoader (benchmark::State& state)
{
    const auto& audio = tenMinuteWav();
    WaveformLoader loader;

    for (auto _ : state)
    {
        waveform::cacheFileFor (audio).deleteFile();
        std::shared_ptr<const Waveform> answer;
        bool arrived = false;
        const auto request = loader.load (audio,
                                          [&] (std::shared_ptr<const Waveform> w)
                                          {
                                              answer = std::move (w);
                                              arrived = true;
                                          });

        while (! arrived)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

        if (answer == nullptr)
            state.SkipWithError ("no waveform");
    }
}
BENCHMARK (WaveformOfTenMinuteWavThroughTheLoader)->Unit (benchmark::kMillisecond)->Iterations (5)->UseRealTime();

// The next time the file's tile is shown: its kept waveform.
void KeptWaveformOfTenMinuteWav (benchmark::State& state)
{
    const auto& audio = tenMinuteWav();

    if (! waveform::load (audio, never).has_value())
        state.SkipWithError ("no waveform");

    for (auto _ : state)
        benchmark::DoNotOptimize (waveform::load (audio, never));
}
BENCHMARK (KeptWaveformOfTenMinuteWav)->Unit (benchmark::kMicrosecond);
} // namespace
