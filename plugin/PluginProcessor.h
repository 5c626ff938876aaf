#pragma once

#include "api/TarnApi.h"
#include "plugin/DawTransport.h"
#include "plugin/DelayControls.h"
#include "plugin/SessionModel.h"
#include "plugin/StandaloneDevice.h"
#include "plugin/StandaloneTransport.h"
#include "plugin/VocalRecorder.h"

#include <atomic>

/** One plug-in instance: passes audio through, records its input while the DAW plays,
    and owns everything that must outlive the editor window.
*/
class TarnProcessor
    : public juce::AudioProcessor
    , private juce::Timer
{
public:
    TarnProcessor();
    ~TarnProcessor() override;

    const juce::String getName() const override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void prepareToPlay (double newSampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    // Hosts list the one program as a preset (the LV2 manifest exports it): it needs a name.
    const juce::String getProgramName (int) override { return "Default"; }
    void changeProgramName (int, const juce::String&) override {}

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    TarnApi& getApi() { return api; }
    /** The catalogue, selection, format, take start and drafts the window shows. */
    SessionModel& getSession() { return session; }
    const SessionModel& getSession() const { return session; }
    VocalRecorder& getRecorder() { return recorder; }
    const VocalRecorder& getRecorder() const { return recorder; }
    /** The Standalone's own transport, standing in for a DAW's play head; null in a host. */
    StandaloneTransport* getTransport() const { return transport.get(); }
    const DawTransport& getDawTransport() const { return daw; }
    /** The rate of the last prepareToPlay, at which recordings are written. */
    double getPreparedSampleRate() const { return sampleRate.load(); }

    /** How late the vocal comes in after the music it was sung to, taken off where it lands;
        its measurement, which is refused while a recording is armed or under way or the
        Standalone plays; and the Standalone's sound card, which in a host follows nothing and
        is always usable. */
    DelayControls getDelayControls() { return { delay, measurement, device }; }

    /** The window's size when it first opens, and its limits. */
    static constexpr int defaultEditorWidth = 920, defaultEditorHeight = 620;
    static constexpr int minEditorWidth = 720, minEditorHeight = 560;
    static constexpr int maxEditorWidth = 1600, maxEditorHeight = 1200;

    /** The size the window last had: it opens at that size again, in this instance and, through
        the saved state, in the project's next session. */
    juce::Point<int> getEditorSize() const { return editorSize; }
    /** Kept within the window's limits. */
    void setEditorSize (int width, int height);

private:
    TarnApi api;
    // Kept here so that they outlive the window, and so closing it frees nothing large on the
    // message thread.
    SessionModel session { api.getCallPool() };

    DawTransport daw;
    std::atomic<double> sampleRate { 48000.0 };

    RecordingDelay delay;
    VocalRecorder recorder { *this, sampleRate, delay, api };
    DelayMeasurement measurement { delay, sampleRate };

    juce::Point<int> editorSize { defaultEditorWidth, defaultEditorHeight };

    StandaloneDevice device { delay };

    const std::unique_ptr<StandaloneTransport> transport {
        wrapperType == wrapperType_Standalone ? std::make_unique<StandaloneTransport> (session, api, device) : nullptr
    };

    void timerCallback() override;
    juce::String whyNoMeasurementNow() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TarnProcessor)
};
