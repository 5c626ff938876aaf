#pragma once

#include <JuceHeader.h>

#include <atomic>

/** How much later than it was sung a vocal reaches the recorder: the sound card's round trip,
    from the music leaving the output to the singer's voice coming back in. The recorder
    places the vocal that much earlier on the take.

    In the Standalone the sound card says how long its round trip is. A DAW never tells a
    plug-in, so there the delay is this machine's own: measured, or typed in by the user, and
    kept in the app folder (not in the project, which may travel to another machine). With
    neither, it is 0.

    Message thread only, except getSeconds(), which any thread may call. Listeners hear of
    every change of the delay in use.
*/
class RecordingDelay : public juce::ChangeBroadcaster
{
public:
    enum class Source
    {
        none,     // nothing known: no correction
        device,   // the Standalone's sound card reports it
        measured, // a measurement on this machine
        manual    // typed in by the user
    };

    /** Reads what is stored in file; nothing is written until the user sets or measures one. */
    explicit RecordingDelay (juce::File file = defaultFile());

    /** The file in the app folder that keeps this machine's delay. */
    static juce::File defaultFile();

    /** The delay in use, in seconds. Any thread: the audio thread reads it when a recording
        starts. */
    double getSeconds() const { return seconds.load(); }
    Source getSource() const { return source; }

    /** The sound card's own round trip, which then takes precedence (the Standalone); a
        negative count gives it up again, for the stored one. */
    void setDeviceLatency (int samples, double sampleRate);

    /** Stores a measured round trip and uses it. False when it could not be stored. */
    bool setMeasured (int samples, double sampleRate);
    /** Stores a delay typed in by the user, at least 0 ms, and uses it. False when it could not
        be stored. */
    bool setManual (double milliseconds);

    /** The measured round trip as stored (-1 when none) and the rate it was measured at. */
    int getMeasuredSamples() const { return measuredSamples; }
    double getMeasuredRate() const { return measuredRate; }
    /** The manual entry as stored, -1 when none. */
    double getManualMs() const { return manualMs; }

    /** The delay in use in words a singer understands, e.g. "Vocal delay corrected: 23 ms (measured)". */
    juce::String describe() const;

private:
    void load();
    bool store();
    /** Works out the delay in use; true when it changed. */
    bool update();
    void updateAndTell();

    const juce::File file;

    int measuredSamples = -1;
    double measuredRate = 0.0;
    double manualMs = -1.0;
    bool useManual = false;

    int deviceSamples = -1;
    double deviceRate = 0.0;

    Source source = Source::none;
    std::atomic<double> seconds { 0.0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RecordingDelay)
};
