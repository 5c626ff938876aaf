#pragma once

#include "compat/JuceCompat.h"

#include <JuceHeader.h>

/** What a WAV file on disk holds, read back in full. */
struct WavContents
{
    int bits = 0;
    int channels = 0;
    juce::int64 frames = 0;
    double rate = 0.0;
    juce::AudioBuffer<float> audio;
};

inline WavContents readWav (const juce::File& f)
{
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (f.createInputStream().release(), true));

    if (reader == nullptr)
        return {};

    WavContents w { (int) reader->bitsPerSample, (int) reader->numChannels, reader->lengthInSamples, reader->sampleRate,
                    juce::AudioBuffer<float> ((int) reader->numChannels, (int) reader->lengthInSamples) };
    reader->read (&w.audio, 0, (int) w.frames, 0, true, true);
    return w;
}

/** What a 24-bit WAV of these channels and frames weighs, as the recorder's writer makes it. */
inline juce::int64 wavSize (int channels, int frames)
{
    juce::MemoryBlock bytes;
    {
        auto writer = compat::createWavWriter (new juce::MemoryOutputStream (bytes, false), 48000.0, channels, 24);
        juce::AudioBuffer<float> silence (channels, frames);
        silence.clear();
        writer->writeFromAudioSampleBuffer (silence, 0, frames);
    }
    return (juce::int64) bytes.getSize();
}
