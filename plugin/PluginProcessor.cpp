#include "plugin/PluginProcessor.h"
#include "compat/JuceCompat.h"
#include "editor/PluginEditor.h"
#include "plugin/RecordingFile.h"
#include "plugin/SavedState.h"

TarnProcessor::TarnProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    writerThread.startThread();
    startTimer (100);
}

TarnProcessor::~TarnProcessor()
{
    stopTimer();
    closeWriter();
    writerThread.stopThread (2000);
}

const juce::String TarnProcessor::getName() const
{
    return "TARN";
}

bool TarnProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();

    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == out;
}

void TarnProcessor::prepareToPlay (double newSampleRate, int)
{
    sampleRate = newSampleRate;
}

void TarnProcessor::releaseResources() {}

void TarnProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const auto numSamples = buffer.getNumSamples();

    for (auto ch = getTotalNumInputChannels(); ch < getTotalNumOutputChannels(); ++ch)
        buffer.clear (ch, 0, numSamples);

    auto nowPlaying = false;
    auto time = -1.0;

    if (auto* head = getPlayHead())
    {
        if (const auto info = head->getPosition())
        {
            nowPlaying = info->getIsPlaying() || info->getIsRecording();
            time = info->getTimeInSeconds().orFallback (-1.0);
            bpm = info->getBpm().orFallback (0.0);
        }
    }

    playing = nowPlaying;
    position = time;

    auto s = recState.load();

    if (nowPlaying && s == armed)
    {
        recordStart = time > 0.0 ? time : 0.0;
        samplesRecorded = 0;
        samplesLost = 0;
        framesOwed = 0;
        diskStalled = false;

        // Unless the message thread has just disarmed.
        if (recState.compare_exchange_strong (s, recording))
            s = recording;
    }

    if (s != recording)
        return;

    if (! nowPlaying)
    {
        recState = stopped;
        return;
    }

    recordBlock (buffer);
    samplesRecorded += numSamples;
}

namespace
{
// The FIFO is filled in pieces no larger than this, so that a block bigger than the whole FIFO
// still fits and a gap can be paid back as silence bit by bit.
constexpr int fifoChunkFrames = 4096;
constexpr float silentChannel[fifoChunkFrames] {};
constexpr int maxRecordedChannels = 2;
} // namespace

void TarnProcessor::recordBlock (const juce::AudioBuffer<float>& buffer)
{
    const auto numSamples = buffer.getNumSamples();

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
        channels[ch] = buffer.getReadPointer (juce::jmin (ch, blockChannels - 1));

    const auto missed = numSamples - writeToFifo (channels, numSamples);
    framesOwed += missed;
    samplesLost += missed;
}

bool TarnProcessor::payOwedSilence()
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

int TarnProcessor::writeToFifo (const float* const* channels, int numFrames)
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

        if (! isNonRealtime() || diskStalled)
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

juce::AudioProcessorEditor* TarnProcessor::createEditor()
{
    return new TarnEditor (*this);
}

void TarnProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::ValueTree state ("TARN");
    state.setProperty ("song", song, nullptr);
    state.setProperty ("track", track, nullptr);
    state.setProperty ("takeStart", takeStart, nullptr);
    state.setProperty ("wav", wav, nullptr);

    juce::MemoryOutputStream out (destData, false);
    state.writeToStream (out);
}

void TarnProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0 || ! isSafeToReadAsValueTree (data, (size_t) sizeInBytes))
        return;

    juce::MemoryInputStream in (data, (size_t) sizeInBytes, false);
    const auto state = juce::ValueTree::readFromStream (in);

    if (! state.hasType ("TARN"))
        return;

    song = state.getProperty ("song").toString();
    track = state.getProperty ("track").toString();
    takeStart = (double) state.getProperty ("takeStart", 0.0);
    wav = (bool) state.getProperty ("wav", true);
}

void TarnProcessor::disarm()
{
    // The state is claimed first: once it is idle, the audio thread can no longer start recording
    // into the writer closed here. A recording under way, just stopped or being sent is left to
    // be handed off, or its audio would be lost.
    auto s = recState.load();

    do
    {
        if (isRecordingUnderWay (s))
            return;
    } while (! recState.compare_exchange_weak (s, idle));

    closeWriter();

    if (s == armed)
        recFile.deleteFile();

    setRecStatus ({});
}

bool TarnProcessor::isRecordingUnderWay (int state)
{
    return state == recording || state == stopped || state == sending;
}

void TarnProcessor::installWriter (const juce::File& f)
{
    disarm();

    if (isRecordingUnderWay (recState.load()))
        return;

    // A name already taken (another instance armed in the same second) gets a number instead
    // of being deleted: that file may be someone's running recording.
    auto created = createRecordingFile (f, 32768);
    recFile = created.file;

    if (created.stream == nullptr)
        return;

    const auto numChannels = getTotalNumInputChannels() >= 2 ? 2 : 1;
    auto wavWriter = compat::createWavWriter (created.stream.get(), sampleRate.load(), numChannels, 24);

    if (wavWriter == nullptr)
    {
        created.stream.reset();
        recFile.deleteFile();
        return;
    }

    created.stream.release(); // now owned by the WAV writer

    writer = std::make_unique<juce::AudioFormatWriter::ThreadedWriter> (wavWriter.release(), writerThread, 32768);

    const juce::SpinLock::ScopedLockType sl (writerLock);
    activeWriter = writer.get();
    activeWriterChannels = numChannels;
}

void TarnProcessor::closeWriter()
{
    {
        const juce::SpinLock::ScopedLockType sl (writerLock);
        activeWriter = nullptr;
    }

    // Flushes the FIFO and completes the WAV header.
    writer.reset();
}

void TarnProcessor::finishRecording()
{
    closeWriter();

    const auto rate = sampleRate.load();
    const auto length = rate > 0.0 ? (double) samplesRecorded.load() / rate : 0.0;

    if (length < 1.0)
    {
        recFile.deleteFile();
        recState = idle;
        setRecStatus ("That was shorter than a second, so nothing was sent.");
        return;
    }

    const auto offsetMs = juce::roundToInt ((recordStart.load() - recTakeStart) * 1000.0);
    recState = sending;
    setRecStatus ("Sending " + compat::decimals (length, 1) + " s of vocal to take " + juce::String (recTakeNumber)
                  + juce::String::fromUTF8 ("\xe2\x80\xa6"));

    api.uploadVocal (recSong, recTrack, recFile, offsetMs,
                     [this, file = recFile, number = recTakeNumber, offsetMs, lossNote = describeLoss()] (
                         TarnApi::Result result) { vocalSent (result, file, number, offsetMs, lossNote); });
}

juce::String TarnProcessor::describeLoss() const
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
    returns the sentence that tells the user where it is. */
juce::String keepUnsentVocal (const juce::File& file)
{
    if (! file.existsAsFile())
        return {};

    const auto folder = juce::File::getSpecialLocation (juce::File::userMusicDirectory)
                            .getChildFile ("TARN")
                            .getChildFile ("Unsent vocals");
    auto target = folder.getChildFile (file.getFileName());

    // Never overwrite an earlier unsent vocal.
    if (target.exists())
        target = target.getNonexistentSibling();

    if (folder.createDirectory() && file.moveFileTo (target))
        return "Your recording is kept in Music/TARN/Unsent vocals.";

    return "Your recording is kept at " + file.getFullPathName() + ".";
}

juce::String joinSentences (const juce::StringArray& sentences)
{
    juce::StringArray present (sentences);
    present.removeEmptyStrings();
    return present.joinIntoString (" ");
}
} // namespace

void TarnProcessor::vocalSent (const TarnApi::Result& result, const juce::File& file, int takeNumber, int offsetMs,
                               const juce::String& lossNote)
{
    if (result.ok())
    {
        file.deleteFile();
        recState = idle;
        setRecStatus (joinSentences ({ "Your vocal is on take " + juce::String (takeNumber) + " in TARN, starting at "
                                           + compat::decimals (offsetMs / 1000.0, 2) + " s. Open the studio to mix it.",
                                       lossNote }));
        return;
    }

    const auto kept = keepUnsentVocal (file);
    recState = failed;
    setRecStatus (joinSentences ({ result.error, kept, lossNote }));
}

void TarnProcessor::setRecStatus (const juce::String& text)
{
    const juce::ScopedLock sl (recStatusLock);
    recStatus = text;
}

juce::String TarnProcessor::getRecStatus() const
{
    const juce::ScopedLock sl (recStatusLock);
    return recStatus;
}

void TarnProcessor::timerCallback()
{
    if (recState.load() == stopped)
        finishRecording();
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TarnProcessor();
}
