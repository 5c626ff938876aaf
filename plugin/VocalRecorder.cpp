#include "plugin/VocalRecorder.h"
#include "compat/JuceCompat.h"
#include "plugin/RecordingFile.h"
#include "plugin/WaitingVocals.h"

#include <optional>

VocalRecorder::VocalRecorder (const juce::AudioProcessor& sourceToUse, const std::atomic<double>& rate,
                              const RecordingDelay& delayToUse, TarnApi& apiToUse)
    : source (sourceToUse)
    , sampleRate (rate)
    , delay (delayToUse)
    , api (apiToUse)
{
    writerThread.startThread();
}

VocalRecorder::~VocalRecorder()
{
    closeWriter();
    writerThread.stopThread (2000);
}

bool VocalRecorder::isUnderWay (RecState s)
{
    return s == RecState::recording || s == RecState::stopped || s == RecState::sending;
}

double VocalRecorder::getSecondsRecorded() const
{
    const auto rate = sampleRate.load();
    return rate > 0.0 ? (double) samplesRecorded.load() / rate : 0.0;
}

VocalRecorder::Placement VocalRecorder::placementFor (double recordStart, double takeStart, double delaySeconds,
                                                      double rate)
{
    const auto start = recordStart - delaySeconds - takeStart;
    Placement placement;
    placement.offsetMs = juce::roundToInt (start * 1000.0);

    if (delaySeconds == 0.0 || rate <= 0.0)
        return placement;

    const auto moved = (juce::int64) std::llround ((start - placement.offsetMs / 1000.0) * rate);
    placement.padFrames = juce::jmax ((juce::int64) 0, moved);
    placement.skipFrames = juce::jmax ((juce::int64) 0, -moved);
    return placement;
}

bool VocalRecorder::arm (const Take& newTake, const juce::File& wanted)
{
    if (isUnderWay (getState()))
        return false;

    if (! installWriter (wanted))
    {
        if (isUnderWay (getState()))
            return false;

        state = RecState::failed;
        setStatus ("Couldn't start a recording file.");
        return false;
    }

    take = newTake;
    armedTakeStart = newTake.start;
    state = RecState::armed;
    // The Standalone plays through a transport of its own.
    setStatus (source.wrapperType == juce::AudioProcessor::wrapperType_Standalone
                   ? "Armed. Press play and sing; press stop to finish."
                   : "Armed. Press play in your DAW and sing; stop the DAW to finish.");
    return true;
}

bool VocalRecorder::installWriter (const juce::File& wanted)
{
    disarm();

    if (isUnderWay (getState()))
        return false;

    // A name already taken (another instance armed in the same second) gets a number instead
    // of being deleted: that file may be someone's running recording.
    auto created = createRecordingFile (wanted, 32768);
    file = created.file;

    if (created.stream == nullptr)
        return false;

    const auto numChannels = source.getTotalNumInputChannels() >= 2 ? 2 : 1;
    auto wavWriter = compat::createWavWriter (created.stream.get(), sampleRate.load(), numChannels, 24);

    if (wavWriter == nullptr)
    {
        created.stream.reset();
        file.deleteFile();
        return false;
    }

    created.stream.release(); // now owned by the WAV writer

    writer = std::make_unique<RecordingWriter> (std::move (wavWriter), writerThread, 32768);

    const juce::SpinLock::ScopedLockType sl (writerLock);
    activeWriter = writer.get();
    activeWriterChannels = numChannels;
    return true;
}

void VocalRecorder::disarm()
{
    // The state is claimed first: once it is idle, the audio thread can no longer start recording
    // into the writer closed here. A recording under way, just stopped or being sent is left to
    // be handed off, or its audio would be lost.
    auto s = state.load();

    do
    {
        if (isUnderWay (s))
            return;
    } while (! state.compare_exchange_weak (s, RecState::idle));

    closeWriter();

    if (s == RecState::armed)
        file.deleteFile();

    setStatus ({});
}

void VocalRecorder::closeWriter()
{
    {
        const juce::SpinLock::ScopedLockType sl (writerLock);
        activeWriter = nullptr;
    }

    // Flushes the FIFO and completes the WAV header.
    writer.reset();
}

void VocalRecorder::setDataReceiver (RecordingWriter::DataReceiver* receiver)
{
    if (writer != nullptr)
        writer->setDataReceiver (receiver);
}

void VocalRecorder::processBlock (const juce::AudioBuffer<float>& buffer, bool nowPlaying, double time)
{
    auto s = state.load();

    if (nowPlaying && s == RecState::armed)
    {
        recordStart = time > 0.0 ? time : 0.0;
        delayAtStart = delay.getSeconds();
        samplesRecorded = 0;
        samplesLost = 0;
        diskStalled = false;

        const auto placement = placementFor (recordStart, armedTakeStart, delayAtStart, sampleRate.load());
        framesOwed = placement.padFrames; // paid as silence before the first block
        framesToSkip = placement.skipFrames;

        // Unless the message thread has just disarmed.
        if (state.compare_exchange_strong (s, RecState::recording))
            s = RecState::recording;
    }

    if (s != RecState::recording)
        return;

    if (! nowPlaying)
    {
        state = RecState::stopped;
        return;
    }

    recordBlock (buffer);
    samplesRecorded += buffer.getNumSamples();
}

namespace
{
// The FIFO is filled in pieces no larger than this, so that a block bigger than the whole FIFO
// still fits and a gap can be paid back as silence bit by bit.
constexpr int fifoChunkFrames = 4096;
constexpr float silentChannel[fifoChunkFrames] {};
constexpr int maxRecordedChannels = 2;
} // namespace

void VocalRecorder::recordBlock (const juce::AudioBuffer<float>& buffer)
{
    const auto skipped = (int) juce::jmin ((juce::int64) buffer.getNumSamples(), framesToSkip);
    framesToSkip -= skipped;
    const auto first = skipped;
    const auto numSamples = buffer.getNumSamples() - skipped;

    if (numSamples <= 0)
        return;

    const juce::SpinLock::ScopedTryLockType tryLock (writerLock);
    const auto blockChannels = buffer.getNumChannels();

    // A frame that cannot go into the FIFO now is owed: the file gets silence in its place
    // before anything later, so what follows a gap stays at its place in time.
    if (! tryLock.isLocked() || activeWriter == nullptr || blockChannels == 0 || ! payOwedSilence())
    {
        framesOwed += numSamples;
        samplesLost += numSamples;
        return;
    }

    // A host may shrink the layout after arming: the missing channels repeat the block's last one,
    // and nothing past the block's own channels is read.
    const float* channels[maxRecordedChannels] {};

    for (int ch = 0; ch < activeWriterChannels; ++ch)
        channels[ch] = buffer.getReadPointer (juce::jmin (ch, blockChannels - 1), first);

    const auto missed = numSamples - writeToFifo (channels, numSamples);
    framesOwed += missed;
    samplesLost += missed;
}

bool VocalRecorder::payOwedSilence()
{
    const float* channels[maxRecordedChannels] { silentChannel, silentChannel };

    while (framesOwed > 0)
    {
        const auto n = (int) juce::jmin ((juce::int64) fifoChunkFrames, framesOwed);
        const auto written = writeToFifo (channels, n);
        framesOwed -= written;

        if (written < n)
            return false;
    }

    return true;
}

int VocalRecorder::writeToFifo (const float* const* channels, int numFrames)
{
    // Rendering offline has no deadline to miss, so a full FIFO is waited out there instead of
    // losing the audio. A disk that stops must not hang the export, though: after two seconds
    // without room, nothing waits again until the FIFO takes audio once more.
    std::optional<juce::uint32> waitingSince;
    int done = 0;

    while (done < numFrames)
    {
        const auto n = juce::jmin (fifoChunkFrames, numFrames - done);
        const float* chunk[maxRecordedChannels] {};

        for (int ch = 0; ch < activeWriterChannels; ++ch)
            chunk[ch] = channels[ch] + done;

        if (activeWriter->write (chunk, n))
        {
            done += n;
            diskStalled = false;
            waitingSince.reset();
            continue;
        }

        if (! source.isNonRealtime() || diskStalled)
            break;

        const auto now = juce::Time::getMillisecondCounter();

        if (! waitingSince.has_value())
            waitingSince = now;

        if (now - *waitingSince > 2000)
        {
            diskStalled = true;
            break;
        }

        juce::Thread::sleep (1);
    }

    return done;
}

void VocalRecorder::handOff()
{
    if (getState() == RecState::stopped)
        finishRecording();
}

void VocalRecorder::finishRecording()
{
    closeWriter();

    const auto length = getSecondsRecorded();

    if (length < 1.0)
    {
        file.deleteFile();
        state = RecState::idle;
        setStatus ("That was shorter than a second, so nothing was sent.");
        return;
    }

    const auto offsetMs =
        placementFor (recordStart.load(), take.start, delayAtStart.load(), sampleRate.load()).offsetMs;
    state = RecState::sending;
    setStatus ("Sending " + compat::decimals (length, 1) + " s of vocal to take " + juce::String (take.number)
               + juce::String::fromUTF8 ("\xe2\x80\xa6"));

    api.uploadVocal (take.song, take.takeId, file, offsetMs,
                     [this, sent = file, recordedFor = take, offsetMs, lossNote = describeLoss()] (
                         TarnApi::Result result) { vocalSent (result, sent, recordedFor, offsetMs, lossNote); });
}

juce::String VocalRecorder::describeLoss() const
{
    const auto lost = samplesLost.load();
    const auto rate = sampleRate.load();

    if (lost <= 0 || rate <= 0.0)
        return {};

    // Never "0.0 s": any loss at all is worth a word.
    const auto seconds = juce::jmax (0.1, (double) lost / rate);
    return compat::decimals (seconds, 1)
           + " s of it could not be written in time (the computer was too busy) and is silent.";
}

namespace
{
/** Moves a vocal that could not be sent out of the temporary folder, so that it survives, and
    returns the sentence that tells the user where it is. One that found no service waits there
    to be sent once TARN is back, with what it was recorded for beside it. */
juce::String keepUnsentVocal (const juce::File& vocal, bool waitsForService, const VocalRecorder::Take& take,
                              int offsetMs)
{
    if (! vocal.existsAsFile())
        return {};

    const auto folder = WaitingVocals::folder();
    auto target = folder.getChildFile (vocal.getFileName());

    // Never overwrite an earlier unsent vocal.
    if (target.exists())
        target = target.getNonexistentSibling();

    if (folder.createDirectory() && vocal.moveFileTo (target))
    {
        if (waitsForService)
            WaitingVocals::noteBeside ({ target, take.song, take.takeId, take.number, offsetMs });

        return "Your recording is kept in Music/TARN/Unsent vocals.";
    }

    return "Your recording is kept at " + vocal.getFullPathName() + ".";
}

juce::String joinSentences (const juce::StringArray& sentences)
{
    juce::StringArray present (sentences);
    present.removeEmptyStrings();
    return present.joinIntoString (" ");
}
} // namespace

void VocalRecorder::vocalSent (const TarnApi::Result& result, const juce::File& sent, const Take& recordedFor,
                               int offsetMs, const juce::String& lossNote)
{
    if (result.ok())
    {
        sent.deleteFile();
        state = RecState::idle;
        setStatus (
            joinSentences ({ "Your vocal is on take " + juce::String (recordedFor.number) + " in TARN, starting at "
                                 + compat::decimals (offsetMs / 1000.0, 2) + " s. Open the studio to mix it.",
                             lossNote }));
        return;
    }

    // Nothing answered: the service could not be reached, and the vocal waits for it.
    const auto kept = keepUnsentVocal (sent, result.status == 0, recordedFor, offsetMs);
    state = RecState::failed;
    setStatus (joinSentences ({ result.error, kept, lossNote }));
}

void VocalRecorder::setStatus (const juce::String& text)
{
    const juce::ScopedLock sl (statusLock);
    status = text;
}

juce::String VocalRecorder::getStatus() const
{
    const juce::ScopedLock sl (statusLock);
    return status;
}
