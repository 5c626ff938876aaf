#pragma once

#include <JuceHeader.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

/** The outline of an audio file, for drawing: its length cut into a fixed number of equal
    columns, and for each the lowest and highest sample of any of its channels, from -1 to 1,
    widened to take in 0 so that every column reaches the middle line.
*/
struct Waveform
{
    /** Enough for the widest file tile drawn at twice its size. */
    static constexpr int columns = 1024;

    /** columns entries, from the file's start to its end; a column of silence is (0, 0). */
    std::vector<juce::Range<float>> peaks;
};

/** Building waveforms from audio files and keeping them in a small hidden file beside each.
    Everything here reads or writes the disk: call it on a worker thread, never on the message
    thread.
*/
namespace waveform
{
/** The largest audio file read: an hour of 48 kHz 24-bit stereo is about 1 GB. Reading streams, so
    the bound is on time, and on what a broken or hostile file's metadata can make the reader hold. */
inline constexpr juce::int64 maxAudioBytes = (juce::int64) 1 << 30;

/** Answers true once the work is no longer wanted; asked between blocks of the file. */
using ShouldStop = std::function<bool()>;

/** The waveform of a WAV file (and of any other format the build's audio formats read), or
    nothing when the file is missing, empty, larger than maxAudioBytes, not audio that can be
    read, or when shouldStop answered true. */
std::optional<Waveform> build (const juce::File& audio, const ShouldStop& shouldStop);

/** Where the waveform of audio is kept: a hidden file in the same folder, so that the folder a
    user browses for files to drag shows only the audio. */
juce::File cacheFileFor (const juce::File& audio);

/** The waveform kept for audio, when its cache is whole and was made from the file as it is now
    (same size and modification time); nothing otherwise. */
std::optional<Waveform> readCache (const juce::File& audio);

/** Keeps the waveform for audio as the file is now, replacing any cache in a single rename, so
    that a reader sees either the old cache or the new one whole. False when it couldn't. */
bool writeCache (const juce::File& audio, const Waveform&);

/** The kept waveform of audio, else a newly built one, which is then kept. */
std::optional<Waveform> load (const juce::File& audio, const ShouldStop& shouldStop);
} // namespace waveform

/** Loads waveforms on a worker thread of its own and hands them to the message thread, never
    after the loader or the request is gone. Its owner is on the message thread.
*/
class WaveformLoader
{
public:
    using Done = std::function<void (std::shared_ptr<const Waveform>)>;

    /** One waveform asked for. Destroying it cancels it: a request not yet started never starts,
        one being built stops at its next block, and its answer never arrives. */
    class Request
    {
    public:
        Request() = default;
        ~Request() { cancelled->store (true); }

    private:
        friend class WaveformLoader;
        const std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>> (false);

        JUCE_DECLARE_NON_COPYABLE (Request)
    };

    WaveformLoader() = default;
    ~WaveformLoader();

    /** Calls done on the message thread with the waveform of audio, or with null when it has
        none, as long as the request it returns is kept. */
    std::unique_ptr<Request> load (const juce::File& audio, Done done);

private:
    // Shared with the jobs and their deliveries, which may outlive the loader.
    const std::shared_ptr<std::atomic<bool>> closed = std::make_shared<std::atomic<bool>> (false);
    // One thread: reading is bound by the disk, and the host's audio needs the cores more.
    juce::ThreadPool pool { 1, 0, juce::Thread::Priority::low };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformLoader)
};
