#pragma once

#include "api/TarnApi.h"
#include "plugin/RecordingDelay.h"
#include "plugin/RecordingWriter.h"

#include <atomic>
#include <memory>

/** The recording state, as VocalRecorder::getState() gives it. */
enum class RecState
{
    idle,
    armed,
    recording,
    sending,
    stopped,
    failed
};

/** Records a processor's input to a 24-bit WAV file while the DAW plays, and sends it onto the
    take it was armed for once the DAW stops.

    The audio thread only calls processBlock(), which never blocks, allocates or touches the disk
    (an offline render excepted, which may wait for the disk); everything else runs on the message
    thread. A disk thread of its own drains the writer's FIFO to the file.
*/
class VocalRecorder
{
public:
    /** The take a recording goes onto, as it was when the recording was armed. */
    struct Take
    {
        juce::String song;
        juce::String takeId;
        int number = 0;
        double start = 0.0; // seconds into the DAW timeline at which the take starts
    };

    /** The recorder takes its channel count and offline mode from source, its rate from
        sampleRate, how late the vocal arrives from delay, and sends through api; all four must
        outlive it. */
    VocalRecorder (const juce::AudioProcessor& source, const std::atomic<double>& sampleRate,
                   const RecordingDelay& delay, TarnApi& api);

    /** Where a recording goes on its take, once the delay of the sound card is taken off. */
    struct Placement
    {
        int offsetMs = 0;           // sent to the service: the start of the file within the take
        juce::int64 padFrames = 0;  // silence put before the first recorded frame
        juce::int64 skipFrames = 0; // recorded frames left out at the start
    };

    /** The file starts at the compensated start rounded to the millisecond, as the offset is
        sent; the frames that rounding moves are padded or left out, so the vocal itself lands
        within half a frame of where it was sung. Without a delay, the offset is the host time
        less the take start, and the file is what came in. */
    static Placement placementFor (double recordStart, double takeStart, double delaySeconds, double sampleRate);
    ~VocalRecorder();

    /** Message thread. Cancels an armed recording and arms a new one of `take` into file, or into
        its first free numbered sibling when file is taken. Refused while a recording is under way.
        True when armed; otherwise the state says whether the file could not be made (failed). */
    bool arm (const Take& take, const juce::File& file);

    /** Message thread. Cancels an armed recording; refuses from the first recorded block until
        the upload's answer. */
    void disarm();

    /** Message thread, every timer tick: a recording the DAW has stopped is closed, checked, sent
        and reported in the status. */
    void handOff();

    /** Message thread. Takes the writer from the audio thread and completes the file; the
        hand-off does this first. */
    void closeWriter();

    /** Audio thread, once per block: starts an armed recording when the DAW plays, records the
        block while it plays, and stops the recording when it no longer does. time is the host's
        time of the block in seconds, -1 when it gave none. */
    void processBlock (const juce::AudioBuffer<float>& buffer, bool nowPlaying, double time);

    /** Recording, stopped and waiting for the hand-off (at most one timer tick), or sending: no
        new recording may be armed then, or the one under way would be left unsent. */
    static bool isUnderWay (RecState state);

    RecState getState() const { return state.load(); }

    /** Host time in seconds of the first recorded block, at least 0. */
    double getRecordStart() const { return recordStart.load(); }

    /** Frames of transport time since the recording started, written or not. */
    juce::int64 getSamplesRecorded() const { return samplesRecorded.load(); }

    /** Counted frames that reached the file as silence, or not at all. */
    juce::int64 getSamplesLost() const { return samplesLost.load(); }

    /** getSamplesRecorded() in seconds at the current sample rate; 0 without one. */
    double getSecondsRecorded() const;

    /** Message thread: the file and take of the armed or last recording. */
    juce::File getFile() const { return file; }
    const Take& getTake() const { return take; }

    /** The message to show the user; empty when there is nothing to report. Any thread. */
    juce::String getStatus() const;

    /** The thread that writes to the disk. */
    juce::TimeSliceThread& getWriterThread() { return writerThread; }

    /** Message thread: shows the armed recording's audio to receiver as the disk thread writes
        it; null stops that. */
    void setDataReceiver (RecordingWriter::DataReceiver* receiver);

private:
    bool installWriter (const juce::File& wanted);
    void finishRecording();
    void vocalSent (const TarnApi::Result&, const juce::File&, const Take& recordedFor, int offsetMs,
                    const juce::String& lossNote);
    juce::String describeLoss() const;
    void setStatus (const juce::String& text);

    void recordBlock (const juce::AudioBuffer<float>&);
    bool payOwedSilence();
    int writeToFifo (const float* const* channels, int numFrames);

    const juce::AudioProcessor& source;
    const std::atomic<double>& sampleRate;
    const RecordingDelay& delay;
    TarnApi& api;

    std::atomic<RecState> state { RecState::idle };
    std::atomic<double> recordStart { 0.0 };
    std::atomic<double> armedTakeStart { 0.0 }; // the take's start, for the audio thread
    std::atomic<double> delayAtStart { 0.0 };   // the delay when the recording started
    std::atomic<juce::int64> samplesRecorded { 0 };
    std::atomic<juce::int64> samplesLost { 0 };

    juce::TimeSliceThread writerThread { juce::String ("TARN recorder") };
    std::unique_ptr<RecordingWriter> writer; // message thread only
    juce::SpinLock writerLock;
    RecordingWriter* activeWriter = nullptr; // under writerLock: the audio thread's
    int activeWriterChannels = 0;            // set together with activeWriter

    juce::int64 framesOwed = 0;   // audio thread only: counted, but not yet in the FIFO
    juce::int64 framesToSkip = 0; // audio thread only: recorded frames still to leave out
    bool diskStalled = false;     // audio thread only: an offline render gave up waiting for the FIFO

    juce::File file;
    Take take;

    mutable juce::CriticalSection statusLock;
    juce::String status;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VocalRecorder)
};
