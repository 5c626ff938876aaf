#pragma once

#include "api/TarnApi.h"

#include <atomic>
#include <memory>
#include <optional>

/** The recording state, stored as an int in TarnProcessor::recState. */
enum RecState
{
    idle = 0,
    armed = 1,
    recording = 2,
    sending = 3,
    stopped = 4,
    failed = 5
};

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
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** Cancels an armed recording; refuses from the first recorded block until the upload's
        answer. Message thread. */
    void disarm();

    /** Recording, stopped and waiting for the hand-off (at most one timer tick), or sending: no
        new recording may be armed then, or the one under way would be left unsent. */
    static bool isRecordingUnderWay (int state);

    /** Takes the writer from the audio thread and completes the file. Message thread. */
    void closeWriter();

    /** Creates the 24-bit WAV writer for a new recording into f, or into f's first free numbered
        sibling when f is taken (recFile says which); success is a non-null writer. */
    void installWriter (const juce::File& f);

    /** Closes, checks and sends a stopped recording. Message thread. */
    void finishRecording();

    TarnApi api;
    juce::String song;
    juce::String track;
    double takeStart = 0.0;
    bool wav = true;
    juce::StringPairArray lyricsDrafts { false }; // song ids are compared exactly

    std::atomic<double> bpm { 0.0 };
    std::atomic<double> position { -1.0 };
    std::atomic<bool> playing { false };
    std::atomic<int> recState { idle };
    std::atomic<double> recordStart { 0.0 };
    std::atomic<juce::int64> samplesRecorded { 0 };
    std::atomic<juce::int64> samplesLost { 0 }; // counted frames that reached the file as silence, or not at all
    std::atomic<double> sampleRate { 48000.0 };

    juce::TimeSliceThread writerThread { juce::String ("TARN recorder") };
    std::unique_ptr<juce::AudioFormatWriter::ThreadedWriter> writer;
    juce::SpinLock writerLock;
    juce::AudioFormatWriter::ThreadedWriter* activeWriter = nullptr;
    int activeWriterChannels = 0; // set together with activeWriter, under writerLock

    juce::File recFile;
    juce::String recSong;
    juce::String recTrack;
    int recTakeNumber = 0;
    double recTakeStart = 0.0;

    mutable juce::CriticalSection recStatusLock;
    juce::String recStatus;

    void setRecStatus (const juce::String& text);
    juce::String getRecStatus() const;

private:
    void timerCallback() override;
    void vocalSent (const TarnApi::Result&, const juce::File&, int takeNumber, int offsetMs,
                    const juce::String& lossNote);

    juce::String describeLoss() const;
    void recordBlock (const juce::AudioBuffer<float>&);
    bool payOwedSilence();
    int writeToFifo (const float* const* channels, int numFrames);

    juce::int64 framesOwed = 0; // audio thread only: counted, but not yet in the FIFO
    bool diskStalled = false;   // audio thread only: an offline render gave up waiting for the FIFO

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TarnProcessor)
};
