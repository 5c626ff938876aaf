#pragma once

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
