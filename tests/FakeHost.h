#pragma once

#include "plugin/PluginProcessor.h"

#include <atomic>
#include <chrono>
#include <thread>

/** A DAW's transport as the plug-in sees it through its play head. */
class FakePlayHead : public juce::AudioPlayHead
{
public:
    std::atomic<bool> hasPosition { true };
    std::atomic<bool> isPlaying { false };
    std::atomic<bool> isRecording { false };
    std::atomic<bool> hasTime { true };
    std::atomic<double> timeInSeconds { 0.0 };
    std::atomic<double> tempo { 0.0 }; // 0 = the host reports none

    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! hasPosition)
            return {};

        PositionInfo info;
        info.setIsPlaying (isPlaying);
        info.setIsRecording (isRecording);

        if (hasTime)
            info.setTimeInSeconds (timeInSeconds.load());

        if (tempo > 0.0)
            info.setBpm (tempo.load());

        return info;
    }
};

/** Holds up a processor's writer thread from hold() until release(), as a disk that stops
    answering would: the writer's FIFO fills and nothing reaches the file meanwhile. */
class WriterStall : private juce::TimeSliceClient
{
public:
    explicit WriterStall (juce::TimeSliceThread& t)
        : thread (t)
    {
        thread.addTimeSliceClient (this);
    }

    ~WriterStall() override
    {
        release();
        thread.removeTimeSliceClient (this);
    }

    /** Returns once the writer thread is held. */
    void hold()
    {
        released.reset();
        holding = true;
        thread.notify();

        while (! held)
            std::this_thread::yield();
    }

    void release()
    {
        holding = false;
        released.signal();
    }

private:
    int useTimeSlice() override
    {
        if (holding)
        {
            held = true;
            released.wait();
            held = false;
        }

        return 1;
    }

    juce::TimeSliceThread& thread;
    juce::WaitableEvent released { true };
    std::atomic<bool> holding { false };
    std::atomic<bool> held { false };
};

/** A host that drives a processor: its play head, and an audio thread of its own that calls
    processBlock with a known signal (sample n of channel c is signal (c, n)).
*/
class FakeHost
{
public:
    explicit FakeHost (TarnProcessor& p, int channelsToUse = 2, double rate = 48000.0, int blockSize = 512)
        : processor (p)
        , channels (channelsToUse)
        , sampleRate (rate)
        , maxBlock (blockSize)
        , block (channelsToUse, blockSize)
    {
        processor.setPlayHead (&playHead);
        processor.prepareToPlay (sampleRate, blockSize);
    }

    ~FakeHost() { processor.setPlayHead (nullptr); }

    static float signal (int channel, juce::int64 frame)
    {
        // Multiples of 1/1024: exact in 24-bit PCM.
        const auto value = (float) ((frame * 7 + channel * 301) % 1024 - 512) / 1024.0f;
        return channel % 2 == 0 ? value : -value;
    }

    /** Runs `frames` frames through processBlock on a separate thread, in blocks of the block
        size (the last one shorter), and waits for it. With realTime, blocks come at the pace of
        the audio they carry. The play head's time advances while it plays. */
    void run (juce::int64 frames, bool realTime = false)
    {
        std::thread audio ([this, frames, realTime] { processFrames (frames, realTime); });
        audio.join();
    }

    /** One block of n frames on the calling thread. */
    void processOneBlock (int n)
    {
        block.setSize (channels, n, false, false, true);

        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < n; ++i)
                block.setSample (ch, i, signal (ch, framesSent + i));

        juce::MidiBuffer midi;
        processor.processBlock (block, midi);
        framesSent += n;

        if (playHead.isPlaying || playHead.isRecording)
            playHead.timeInSeconds = playHead.timeInSeconds + n / sampleRate;
    }

    FakePlayHead playHead;
    TarnProcessor& processor;
    const int channels;
    const double sampleRate;
    const int maxBlock;
    juce::AudioBuffer<float> block;
    juce::int64 framesSent = 0;

private:
    void processFrames (juce::int64 frames, bool realTime)
    {
        const auto start = std::chrono::steady_clock::now();
        juce::int64 done = 0;

        while (done < frames)
        {
            const auto n = (int) juce::jmin ((juce::int64) maxBlock, frames - done);
            processOneBlock (n);
            done += n;

            if (realTime)
                std::this_thread::sleep_until (start + std::chrono::duration<double> (done / sampleRate));
        }
    }
};
