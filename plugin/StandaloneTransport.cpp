/*
 * Keeps a play position in frames and mixes the selected take's audio into the output at that
 * position. On the message thread, play either starts at once with the mix in memory or goes
 * through fetch, fetched, a job on the reader thread and mixRead, which installs the mix and
 * starts the playing if it is still wanted. The audio thread calls startBlock and finishBlock in
 * pairs, and holds one mix between them. live and inUse form the handshake by which a replaced mix
 * is freed only once the audio thread has let go of it.
 */
#include "plugin/StandaloneTransport.h"

#include <algorithm>

/** A take's mix in memory at the device's rate, and what it was read for. */
struct StandaloneTransport::Mix
{
    juce::String song, take, file;
    double rate = 0.0;
    juce::AudioBuffer<float> audio;

    bool isFor (const catalogue::Song& s, const catalogue::Take& t, const catalogue::TrackFile& f, double r) const
    {
        // The rates compare exactly because the mix's rate is a copy of the transport's, not a
        // computed value.
        return song == s.id && take == t.id && file == f.file && rate == r;
    }
};

namespace
{
// A longer mix is not read into memory: ten minutes of stereo at 48 kHz already take 230 MB.
constexpr double longestMixSeconds = 20.0 * 60.0;
// Also the longest stretch between two checks for a stop, and the block size the resampler is
// prepared for.
constexpr int readChunkFrames = 8192;

/** Whether the thread pool job running this wants it to stop. */
bool readerShouldStop()
{
    const auto* job = juce::ThreadPoolJob::getCurrentThreadPoolJob();
    return job != nullptr && job->shouldExit();
}

/** Fills audio from source at the device's rate, chunk by chunk; false when stopped. */
bool pull (juce::AudioSource& source, juce::AudioBuffer<float>& audio)
{
    for (int done = 0; done < audio.getNumSamples(); done += readChunkFrames)
    {
        if (readerShouldStop())
            return false;

        const juce::AudioSourceChannelInfo chunk (&audio, done,
                                                  juce::jmin (readChunkFrames, audio.getNumSamples() - done));
        source.getNextAudioBlock (chunk);
    }

    return true;
}
} // namespace

StandaloneTransport::StandaloneTransport (SessionModel& sessionToFollow, TarnApi& apiToUse,
                                          const StandaloneDevice& deviceToPlayOn)
    : session (sessionToFollow)
    , api (apiToUse)
    , device (deviceToPlayOn)
{
    session.addListener (this);
    followSelection();
}

StandaloneTransport::~StandaloneTransport()
{
    // Unsubscribed first, so no selection change arrives during the wait. The running job notices
    // the interruption at its next chunk; a result already posted to the message thread finds its
    // weak reference empty.
    session.removeListener (this);
    reader.removeAllJobs (true, 10000);
}

const catalogue::TrackFile* StandaloneTransport::mixOf (const catalogue::Take& take)
{
    const auto& files = take.files;
    auto found = std::find_if (files.begin(), files.end(), [] (const auto& f) { return f.kind == "mix"; });

    if (found == files.end())
        found =
            std::find_if (files.begin(), files.end(), [] (const auto& f) { return ! f.isStem() && f.kind != "vocal"; });

    return found != files.end() ? &*found : nullptr;
}

//==============================================================================
void StandaloneTransport::play()
{
    if (isRunning())
        return;

    if (! device.isUsable())
    {
        say (StandaloneDevice::noDeviceText());
        return;
    }

    const auto* song = session.getSong();
    const auto* take = session.getTake();

    if (song == nullptr || take == nullptr)
    {
        say ("Choose a song and a take first: Play plays its mix for you to sing along to.");
        return;
    }

    const auto* mix = mixOf (*take);

    if (mix == nullptr)
    {
        say ("Take " + take->number + " has no mix to play along to. Choose another take.");
        return;
    }

    // Noted before any fetch, so that followSelection can tell the same take selected again, which
    // plays on, from another one, which stops it. The take start is read here only: moving it
    // while playing shifts the mix at the next play.
    runningSong = song->id;
    runningTake = take->id;
    mixStart = session.getTakeStart();

    if (current != nullptr && current->isFor (*song, *take, *mix, rate.load()))
        startRolling();
    else
        fetch (*song, *take, *mix);
}

void StandaloneTransport::stop()
{
    if (! isRunning())
        return;

    // fetches keeps its count, so a mix still on its way passes the number check in mixRead and is
    // installed, but without starting the playing.
    fetching = 0;
    rolling = false;
    say ({});
}

void StandaloneTransport::returnToStart()
{
    // Only a request: the audio thread resets frame itself in its next startBlock, even when
    // stopped, so the two threads don't both write the position.
    rewind = true;
}

void StandaloneTransport::startRolling()
{
    fetching = 0;
    rolling = true;
    say ({});
}

void StandaloneTransport::say (const juce::String& text)
{
    // Listeners run inside this call, so callers set fetching and rolling before it.
    status = text;
    sendSynchronousChangeMessage();
}

void StandaloneTransport::followSelection()
{
    const auto* take = session.getTake();
    tempo = take != nullptr ? take->bpm : 0.0;

    // The transport plays the selected take: another one selected stops it, as a recording
    // under way would otherwise go on over a mix the window no longer shows.
    const auto* song = session.getSong();
    const auto same = song != nullptr && take != nullptr && song->id == runningSong && take->id == runningTake;

    if (! same)
        stop();
}

//==============================================================================
void StandaloneTransport::fetch (const catalogue::Song& song, const catalogue::Take& take,
                                 const catalogue::TrackFile& file)
{
    // Answers carry this number. If take A is fetched as 1 and take B then as 2, A's late answer
    // no longer equals fetches and is dropped.
    const auto number = ++fetches;
    fetching = number;
    say ("Getting the mix of take " + take.number + juce::String::fromUTF8 ("\xe2\x80\xa6"));

    auto mix = std::make_shared<Mix>();
    mix->song = song.id;
    mix->take = take.id;
    mix->file = file.file;
    mix->rate = rate.load();

    // Always as WAV: that is what the transport reads.
    api.prepare (
        song, take, file, true,
        [self = juce::WeakReference<StandaloneTransport> (this), number, mix] (juce::File onDisk, juce::String error)
        {
            if (auto* transport = self.get())
                transport->fetched (number, mix, onDisk, error);
        });
}

namespace
{
/** The mix in file converted to targetRate into audio; else false with problem set. */
bool readMixFile (const juce::File& file, double targetRate, juce::AudioBuffer<float>& audio, juce::String& problem)
{
    std::unique_ptr<juce::AudioFormatReader> wav (
        juce::WavAudioFormat().createReaderFor (file.createInputStream().release(), true));

    if (wav == nullptr || wav->sampleRate <= 0.0 || wav->numChannels == 0 || targetRate <= 0.0)
    {
        problem = "The mix in Music/TARN can't be read. Delete " + file.getFileName()
                  + " there and press play to get it again.";
        return false;
    }

    if ((double) wav->lengthInSamples / wav->sampleRate > longestMixSeconds)
    {
        problem = "This mix is longer than 20 minutes, too long to play here. Play it in a DAW instead.";
        return false;
    }

    const auto channels = (int) juce::jmin (2u, wav->numChannels);
    // Source frames per device frame: 441000 frames at 44100 Hz played at 48000 Hz give a ratio of
    // 0.91875 and a buffer of 480000 frames. Rounding up keeps the last fraction of a frame.
    const auto ratio = wav->sampleRate / targetRate;
    audio.setSize (channels, (int) std::ceil ((double) wav->lengthInSamples / ratio));

    juce::AudioFormatReaderSource source (wav.get(), false);

    if (ratio == 1.0)
        return pull (source, audio);

    juce::ResamplingAudioSource resampler (&source, false, channels);
    // Set before prepareToPlay, which sizes the resampler's buffer by the ratio.
    resampler.setResamplingRatio (ratio);
    resampler.prepareToPlay (readChunkFrames, targetRate);
    return pull (resampler, audio);
}
} // namespace

void StandaloneTransport::fetched (int number, std::shared_ptr<Mix> mix, const juce::File& file,
                                   const juce::String& error)
{
    // Checked before the job is queued, so an outdated file is not read and converted for nothing.
    if (number != fetches)
        return;

    if (error.isNotEmpty())
    {
        mixRead (number, nullptr, "The mix couldn't be fetched: " + error + " Press play to try again.");
        return;
    }

    reader.addJob (
        [self = juce::WeakReference<StandaloneTransport> (this), number, mix, file]
        {
            juce::String problem;
            const auto read = readMixFile (file, mix->rate, mix->audio, problem);

            // Stopped with the transport, which no longer wants the mix.
            if (read || problem.isNotEmpty())
                juce::MessageManager::callAsync (
                    [self, number, mix = read ? mix : nullptr, problem]
                    {
                        if (auto* transport = self.get())
                            transport->mixRead (number, mix, problem);
                    });
        });
}

void StandaloneTransport::mixRead (int number, std::shared_ptr<Mix> mix, const juce::String& problem)
{
    // Checked again, since a newer fetch may have begun while the file was being read.
    if (number != fetches)
        return;

    // Worked out before install takes the pointer. A mix converted for a rate the device has since
    // left is still installed, but isFor rejects it at the next play, which fetches again.
    const auto playable = mix != nullptr && mix->rate == rate.load();

    // Kept even when stopped meanwhile, for the next play.
    if (mix != nullptr)
        install (std::move (mix));

    if (fetching != number)
        return;

    if (playable)
    {
        startRolling();
        return;
    }

    fetching = 0;
    say (problem.isNotEmpty() ? problem
                              : juce::String ("The sound card changed its rate meanwhile. Press play again."));
}

void StandaloneTransport::install (std::shared_ptr<Mix> mix)
{
    // The audio thread may hold the raw pointer, so the old mix stays owned here until freeRetired
    // finds it let go.
    if (current != nullptr)
        retired.push_back (current);

    current = std::move (mix);
    // Must come before freeRetired reads inUse: from here on the audio thread can't pick up the
    // old mix anew.
    live = current.get();
    freeRetired();
}

void StandaloneTransport::freeRetired()
{
    // The audio thread announces the mix it holds before it checks that it is still the live
    // one, so a retired mix that it does not announce now is out of its reach for good.
    const auto* held = inUse.load();
    retired.erase (std::remove_if (retired.begin(), retired.end(), [held] (const auto& m) { return m.get() != held; }),
                   retired.end());

    // A mix still held is looked at again every 100 ms, until none is left.
    if (retired.empty())
        stopTimer();
    else
        startTimer (100);
}

void StandaloneTransport::timerCallback()
{
    freeRetired();
}

//==============================================================================
void StandaloneTransport::prepare (double sampleRate)
{
    // Keeps rate above zero, as startBlock and the conversion below divide by it.
    if (sampleRate <= 0.0)
        return;

    const auto previous = rate.exchange (sampleRate);

    // Frame 96000 at 48000 Hz is 2 s, and becomes frame 88200 at 44100 Hz.
    if (previous != sampleRate)
        frame = (juce::int64) std::llround ((double) frame.load() * sampleRate / previous);
}

const StandaloneTransport::Mix* StandaloneTransport::acquireMix()
{
    // Announces a mix, then looks at live again. If install swapped A for B in between, A may
    // already be freed, so B is announced and checked in turn. Only a pointer still live after its
    // announcement is returned; null passes the same way when there is no mix.
    auto* mix = live.load();

    for (;;)
    {
        inUse = mix;
        auto* now = live.load();

        if (now == mix)
            return mix;

        mix = now;
    }
}

StandaloneTransport::Position StandaloneTransport::startBlock()
{
    if (rewind.exchange (false))
        frame = 0;

    // One snapshot serves the whole block: a stop pressed before finishBlock takes effect from the
    // next block, so the position told at the start matches the audio added at the end.
    blockPlaying = rolling.load();
    blockFrame = frame.load();
    blockMix = acquireMix();

    return { blockPlaying, (double) blockFrame / rate.load(), tempo.load() };
}

void StandaloneTransport::finishBlock (juce::AudioBuffer<float>& block, int numOutputChannels)
{
    const auto numSamples = block.getNumSamples();
    const auto deviceRate = rate.load();

    // A mix read for another rate waits for the next play, which reads it again.
    if (blockPlaying && blockMix != nullptr && blockMix->rate == deviceRate)
        addMix (*blockMix, block, numOutputChannels,
                blockFrame - (juce::int64) std::llround (mixStart.load() * deviceRate));

    // Cleared only after addMix has read its last sample, since the message thread may free a
    // retired mix from this moment.
    inUse = nullptr;
    blockMix = nullptr;

    // Advances without a playable mix too, and past the mix's end, as a timeline does. While
    // stopped, frame stays where it is.
    if (blockPlaying)
        frame = blockFrame + numSamples;
}

void StandaloneTransport::addMix (const Mix& mix, juce::AudioBuffer<float>& block, int numOutputChannels,
                                  juce::int64 mixFrame)
{
    // mixFrame is where the block starts within the mix, negative before the take start. With a
    // take start at frame 96000, a block of 512 at frame 95744 has mixFrame -256: from is 0, to is
    // 256, so 256 frames are added at offset 256. At the other end the clamp to length shortens
    // the last block.
    const auto length = (juce::int64) mix.audio.getNumSamples();
    const auto from = juce::jlimit ((juce::int64) 0, length, mixFrame);
    const auto to = juce::jlimit ((juce::int64) 0, length, mixFrame + block.getNumSamples());

    // The block lies wholly before or after the mix.
    if (to <= from)
        return;

    const auto offset = (int) (from - mixFrame);
    const auto count = (int) (to - from);
    const auto channels = juce::jmin (numOutputChannels, block.getNumChannels());

    // A mono mix goes to every channel.
    for (int ch = 0; ch < channels; ++ch)
        block.addFrom (ch, offset, mix.audio, juce::jmin (ch, mix.audio.getNumChannels() - 1), (int) from, count);
}
