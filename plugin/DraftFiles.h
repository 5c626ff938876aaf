#pragma once

#include <JuceHeader.h>

#include <map>
#include <optional>

/** Unsaved lyrics kept on disk, one owner-only file per song, so that a crash, a killed host or
    a quit loses nothing typed. Each file names its song inside, and is read for that song only.

    Stores are gathered for gatherMs and written, atomically, on a thread of the instance's own,
    so typing never waits on the disk; the newest text of a song is the one written. Reads
    happen on the caller's thread.
*/
class DraftFiles : private juce::Thread
{
public:
    /** Nothing is made on disk until a draft is written: then the folder and its parent (the app
        folder) are made, owner-only. */
    explicit DraftFiles (const juce::File& folder);
    /** Writes what is still gathered before it returns, waiting at most stopMs for the disk. */
    ~DraftFiles() override;

    /** The draft kept for the song, or nothing when there is none, or its file is damaged, too
        large, or another song's. */
    std::optional<juce::String> read (const juce::String& songId) const;

    /** Keeps text as the song's draft, or removes the song's draft when text is empty. */
    void store (const juce::String& songId, const juce::String& text);

    /** Where the song's draft lives. */
    juce::File fileFor (const juce::String& songId) const;

    /** What a draft file holds, and the text in such contents when they are the song's own
        draft; both in their own functions so that a damaged file can be tested. */
    static juce::String contentsFor (const juce::String& songId, const juce::String& text);
    static std::optional<juce::String> textIn (const juce::String& contents, const juce::String& songId);

    /** Drafts larger than this stay in memory only: lyrics within their limits are far smaller. */
    static constexpr size_t maxBytes = 1 << 20;
    static constexpr int gatherMs = 400;
    static constexpr int stopMs = 4000;
    /** A temporary file this old is a write that was cut off (the host killed mid-write, say):
        another instance's write in progress lasts milliseconds. */
    static constexpr int staleTemporaryMs = 60 * 1000;

private:
    void run() override;
    void removeStaleTemporaries() const;
    void writeGathered();
    void write (const juce::String& songId, const juce::String& text) const;

    const juce::File folder;
    juce::CriticalSection lock;
    std::map<juce::String, juce::String> gathered; // guarded by lock; an empty text removes
    juce::WaitableEvent wake;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DraftFiles)
};
