#include "compat/JuceCompat.h"
#include "plugin/PluginProcessor.h"
#include "tests/FakeHost.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

namespace
{
constexpr int blockSize = 512;
constexpr double rate = 48000.0;
constexpr int fifoFrames = 32768; // the recorder's, and RecordingWriterWrite's

// A FIFO of fifoFrames holds one frame less. The writer thread takes it out in reads of a
// quarter of its size and hands each read to the data receiver before it frees the room, so
// when the receiver has seen every frame the last read may still be taken for a moment. A
// batch fits beside that read: a bigger one would lose its last block, which then never drains.
constexpr int blocksPerBatch = (fifoFrames - 1 - fifoFrames / 4) / blockSize; // 47 blocks, 24064 frames

constexpr int batchesPerRun = 2000;

// How long a batch may take to drain before the run counts as failed: far more than any disk
// needs for half a second of audio.
constexpr int drainTimeoutMs = 10000;

/** Counts the frames the writer thread has taken out of a threaded writer's FIFO. */
struct DrainCounter : RecordingWriter::DataReceiver
{
    void reset (int, double, juce::int64) override {}
    void addBlock (juce::int64, const juce::AudioBuffer<float>&, int, int numSamples) override { frames += numSamples; }

    /** False when fewer than `total` frames have drained after drainTimeoutMs. */
    bool waitFor (juce::int64 total) const
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (drainTimeoutMs);

        while (frames.load() < total)
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;

            std::this_thread::yield();
        }

        return true;
    }

    std::atomic<juce::int64> frames { 0 };
};

/** Waits, untimed, for a batch to drain. A batch that was not written whole, or does not drain,
    makes the run an error instead of a figure for writes that never happened. */
bool drainBatch (benchmark::State& state, const DrainCounter& drained, juce::int64 sent, juce::int64 framesDropped)
{
    if (framesDropped > 0)
    {
        state.SkipWithError ("A block did not fit into the writer's FIFO.");
        return false;
    }

    if (! drained.waitFor (sent))
    {
        state.SkipWithError ("The writer thread did not drain a batch within 10 s.");
        return false;
    }

    return true;
}

/** Per-block time, for benchmarks that run a batch of blocks per iteration. */
void reportPerBlock (benchmark::State& state)
{
    state.counters["per_block"] = benchmark::Counter (blocksPerBatch, benchmark::Counter::kIsIterationInvariantRate
                                                                          | benchmark::Counter::kInvert);
}

void armAndPlay (FakeHost& host)
{
    host.processor.getRecorder().arm (
        { "song", "take", 1, 0.0 },
        juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("bench.wav"));
    host.playHead.isPlaying = true;
    host.playHead.tempo = 120.0;
}

void finish (TarnProcessor& p)
{
    p.getRecorder().closeWriter();
    p.getRecorder().getFile().deleteFile();
}
} // namespace

static void ProcessBlockIdle (benchmark::State& state)
{
    TarnProcessor p;
    FakeHost host (p);
    host.playHead.isPlaying = true;
    host.playHead.tempo = 120.0;
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        p.processBlock (host.block, midi);
        benchmark::DoNotOptimize (host.block.getReadPointer (0));
    }
}
BENCHMARK (ProcessBlockIdle);

// Batches of blocks that fit the FIFO, drained between batches (untimed), so every timed write
// really copies into the FIFO instead of being dropped.
static void ProcessBlockRecording (benchmark::State& state)
{
    TarnProcessor p;
    FakeHost host (p);
    armAndPlay (host);
    DrainCounter drained;
    p.getRecorder().setDataReceiver (&drained);
    juce::MidiBuffer midi;
    juce::int64 sent = 0;

    for (auto _ : state)
    {
        for (int i = 0; i < blocksPerBatch; ++i)
            p.processBlock (host.block, midi);

        state.PauseTiming();
        sent += blocksPerBatch * blockSize;

        if (! drainBatch (state, drained, sent, p.getRecorder().getSamplesLost()))
            break;

        state.ResumeTiming();
    }

    reportPerBlock (state);
    p.getRecorder().setDataReceiver (nullptr);
    finish (p);
}
// The disk thread looks at the FIFO every 10 ms, so each batch waits a few ms, untimed, to drain:
// a fixed count of batches keeps the run short.
BENCHMARK (ProcessBlockRecording)->Iterations (batchesPerRun);

// The same batches written straight into the recorder's writer: the floor for the recording path.
static void RecordingWriterWrite (benchmark::State& state)
{
    juce::TimeSliceThread thread ("bench writer");
    thread.startThread();
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("direct.wav");
    auto* stream = new juce::FileOutputStream (file, 32768);
    RecordingWriter writer (compat::createWavWriter (stream, rate, 2, 24), thread, fifoFrames);
    DrainCounter drained;
    writer.setDataReceiver (&drained);
    juce::AudioBuffer<float> block (2, blockSize);
    block.clear();
    juce::int64 sent = 0;
    juce::int64 dropped = 0;

    for (auto _ : state)
    {
        for (int i = 0; i < blocksPerBatch; ++i)
            if (! writer.write (block.getArrayOfReadPointers(), blockSize))
                dropped += blockSize;

        state.PauseTiming();
        sent += blocksPerBatch * blockSize;

        if (! drainBatch (state, drained, sent, dropped))
            break;

        state.ResumeTiming();
    }

    reportPerBlock (state);
    writer.setDataReceiver (nullptr);
}
BENCHMARK (RecordingWriterWrite)->Iterations (batchesPerRun);

static void ConstructAndDestroyProcessor (benchmark::State& state)
{
    for (auto _ : state)
    {
        TarnProcessor p;
        benchmark::DoNotOptimize (&p);
    }
}
BENCHMARK (ConstructAndDestroyProcessor)->Unit (benchmark::kMillisecond);

// Ten minutes of stereo audio at 48 kHz in 512-frame blocks, paced at `speedUp` times real time
// (so the ten minutes take 600 / speedUp seconds); in the middle the writer thread stalls for
// the given audio time (ms), scaled by the same factor. Reports the blocks' worth of audio that
// could not be written in time (and is silence in the file).
static void TenMinutesWithWriterStall (benchmark::State& state)
{
    constexpr double speedUp = 50.0;
    const auto stallMs = state.range (0);
    const auto totalBlocks = (juce::int64) (600.0 * rate / blockSize);

    for (auto _ : state)
    {
        TarnProcessor p;
        FakeHost host (p);
        WriterStall stall (p.getRecorder().getWriterThread());
        const auto stallBlocks = (juce::int64) ((double) stallMs / 1000.0 * rate / blockSize);
        armAndPlay (host);
        juce::MidiBuffer midi;

        std::thread audio (
            [&]
            {
                const auto start = std::chrono::steady_clock::now();
                const auto period = std::chrono::duration<double> (blockSize / rate / speedUp);

                for (juce::int64 i = 0; i < totalBlocks; ++i)
                {
                    if (i == totalBlocks / 2 && stallBlocks > 0)
                        stall.hold();

                    if (i == totalBlocks / 2 + stallBlocks)
                        stall.release();

                    p.processBlock (host.block, midi);
                    std::this_thread::sleep_until (
                        start + std::chrono::duration_cast<std::chrono::nanoseconds> (period * (double) (i + 1)));
                }
            });
        audio.join();

        const auto counted = p.getRecorder().getSamplesRecorded();
        const auto file = p.getRecorder().getFile();
        p.getRecorder().closeWriter();

        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatReader> reader (
            format.createReaderFor (file.createInputStream().release(), true));
        const auto onDisk = reader != nullptr ? reader->lengthInSamples : 0;
        reader.reset();
        file.deleteFile();

        state.counters["lost_blocks"] = (double) p.getRecorder().getSamplesLost() / blockSize;
        state.counters["file_short_by_frames"] = (double) (counted - onDisk);
        state.counters["blocks"] = (double) totalBlocks;
    }
}
BENCHMARK (TenMinutesWithWriterStall)
    ->Arg (0)
    ->Arg (500)
    ->Arg (1000)
    ->Iterations (1)
    ->Unit (benchmark::kSecond)
    ->UseRealTime();

int main (int argc, char** argv)
{
    // A private HOME and temporary folder: nothing here touches the user's files.
    const auto home = juce::File::createTempFile ("tarn-bench");
    home.createDirectory();
    home.getChildFile ("tmp").createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
    setenv ("TMPDIR", home.getChildFile ("tmp").getFullPathName().toRawUTF8(), 1);

    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    home.deleteRecursively();
    return 0;
}
