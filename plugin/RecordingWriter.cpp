#include "plugin/RecordingWriter.h"

namespace
{
constexpr int waitBeforeAudioMs = 50;
constexpr int waitDuringAudioMs = 10;
} // namespace

RecordingWriter::RecordingWriter (std::unique_ptr<juce::AudioFormatWriter> writerToUse,
                                  juce::TimeSliceThread& threadToUse, int fifoFrames)
    : writer (std::move (writerToUse))
    , thread (threadToUse)
    , fifo (fifoFrames)
    , buffer ((int) writer->getNumChannels(), fifoFrames)
{
    thread.addTimeSliceClient (this);
}

RecordingWriter::~RecordingWriter()
{
    // Once removed, the disk thread is not inside useTimeSlice() and never enters it again.
    thread.removeTimeSliceClient (this);

    while (writePendingData())
    {
    }
}

bool RecordingWriter::write (const float* const* channels, int numFrames)
{
    if (numFrames <= 0)
        return true;

    int start1, size1, start2, size2;
    fifo.prepareToWrite (numFrames, start1, size1, start2, size2);

    if (size1 + size2 < numFrames)
        return false;

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        buffer.copyFrom (ch, start1, channels[ch], size1);
        buffer.copyFrom (ch, start2, channels[ch] + size1, size2);
    }

    fifo.finishedWrite (size1 + size2);
    anyAudio.store (true, std::memory_order_relaxed);
    return true;
}

void RecordingWriter::setDataReceiver (DataReceiver* newReceiver)
{
    if (newReceiver != nullptr)
        newReceiver->reset (buffer.getNumChannels(), writer->getSampleRate(), 0);

    const juce::ScopedLock sl (receiverLock);
    receiver = newReceiver;
    framesWritten = 0;
}

int RecordingWriter::useTimeSlice()
{
    if (writePendingData())
        return 0;

    return anyAudio.load (std::memory_order_relaxed) ? waitDuringAudioMs : waitBeforeAudioMs;
}

bool RecordingWriter::writePendingData()
{
    int start1, size1, start2, size2;
    fifo.prepareToRead (fifo.getTotalSize() / 4, start1, size1, start2, size2);

    if (size1 + size2 <= 0)
        return false;

    const juce::ScopedLock sl (receiverLock);

    for (const auto& [start, size] : { std::pair { start1, size1 }, std::pair { start2, size2 } })
    {
        if (size <= 0)
            continue;

        writer->writeFromAudioSampleBuffer (buffer, start, size);

        if (receiver != nullptr)
            receiver->addBlock (framesWritten, buffer, start, size);

        framesWritten += size;
    }

    fifo.finishedRead (size1 + size2);
    return true;
}
