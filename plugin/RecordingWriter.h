#pragma once

#include <JuceHeader.h>

#include <atomic>
#include <memory>

/** Takes a recording's audio from the audio thread through a FIFO and writes it to a file on a
    disk thread, as JUCE's threaded writer does.

    Until the first audio arrives, the disk thread looks at the FIFO only every 50 ms rather than
    every 10: a recording armed and waiting for the transport would otherwise wake it a hundred
    times a second for nothing. Even at 192 kHz the FIFO holds more than three times that wait.
*/
class RecordingWriter : private juce::TimeSliceClient
{
public:
    using DataReceiver = juce::AudioFormatWriter::ThreadedWriter::IncomingDataReceiver;

    /** Writes through writer, which it owns, on thread, through a FIFO of fifoFrames. */
    RecordingWriter (std::unique_ptr<juce::AudioFormatWriter> writer, juce::TimeSliceThread& thread, int fifoFrames);

    /** Writes what is left in the FIFO and completes the file. The audio thread must have let go. */
    ~RecordingWriter() override;

    /** Audio thread: queues numFrames frames of every channel; false, queueing nothing, when the
        FIFO has no room for all of them. Never blocks or allocates. */
    bool write (const float* const* channels, int numFrames);

    /** Shows the audio to receiver as it reaches the file; null stops that. */
    void setDataReceiver (DataReceiver* receiver);

private:
    int useTimeSlice() override;

    /** Writes what the FIFO holds, up to a quarter of it; false when it held nothing. */
    bool writePendingData();

    std::unique_ptr<juce::AudioFormatWriter> writer;
    juce::TimeSliceThread& thread;
    juce::AbstractFifo fifo;
    juce::AudioBuffer<float> buffer;
    std::atomic<bool> anyAudio { false };

    juce::CriticalSection receiverLock;
    DataReceiver* receiver = nullptr; // under receiverLock
    juce::int64 framesWritten = 0;    // under receiverLock

    JUCE_DECLARE_NON_COPYABLE (RecordingWriter)
};
