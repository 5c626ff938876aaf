#pragma once

#include "plugin/RecordingDelay.h"

#include <atomic>
#include <functional>
#include <vector>

/** Measures the sound card's round trip as a DAW does: plays a few short clicks through the
    plug-in's output and finds each of them again in its input, which needs a cable from the
    output to the input or a microphone that hears the speakers. The median of the clicks'
    round trips is stored in the delay; a measurement that heard no click, or clicks that
    disagree, stores nothing and says why.

    While it measures, the output carries the clicks and nothing else: what comes in is not
    passed on, or it would come back in again. These clicks are the only sound the plug-in
    ever adds to a host's audio.

    start(), cancel() and update() run on the message thread; process() runs on the audio
    thread, and never blocks, allocates or touches the disk. Listeners hear of every change of
    the status.
*/
class DelayMeasurement : public juce::ChangeBroadcaster
{
public:
    static constexpr int numClicks = 5;

    /** Measures at sampleRate, the rate of the audio, into delay; both must outlive it. */
    DelayMeasurement (RecordingDelay& delay, const std::atomic<double>& sampleRate);

    /** Message thread. Starts measuring at the current rate, unless whyNotNow gives a reason
        not to, which it returns; empty when it started or one is already under way. */
    juce::String start();
    /** Why no measurement may start now (a recording under way, say); empty when one may. */
    std::function<juce::String()> whyNotNow;
    void cancel();
    bool isRunning() const { return running; }

    /** Message thread, on a timer: once the clicks have come and gone, finds them, stores the
        result or refuses, and says so in the status. */
    void update();

    /** What the last measurement found, or why it found nothing; empty before one. */
    const juce::String& getStatus() const { return status; }

    /** Audio thread, once per block before anything else touches it. While measuring, records
        the block's input and replaces its output with the clicks, and returns true. */
    bool process (juce::AudioBuffer<float>& buffer, int numInputChannels, int numOutputChannels);

private:
    void finish();
    void say (const juce::String& text);
    void detach();
    static float clickAt (juce::int64 frame, juce::int64 firstClick, juce::int64 interval);

    RecordingDelay& delay;
    const std::atomic<double>& sampleRate;

    // The audio thread uses the capture only inside a successful try-lock of captureLock.
    juce::SpinLock captureLock;
    float* capture = nullptr;
    juce::int64 captureLength = 0;
    juce::int64 firstClick = 0, interval = 0;
    std::atomic<juce::int64> framesDone { 0 };

    // Message thread only
    std::vector<float> captured;
    double rate = 0.0;
    bool running = false;
    juce::int64 framesAtLastCheck = 0;
    juce::uint32 lastProgress = 0;
    juce::String status;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DelayMeasurement)
};
