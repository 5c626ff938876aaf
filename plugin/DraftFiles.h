#pragma once

#include <JuceHeader.h>

#include <map>
#include <optional>
#include <vector>

/** Unsaved lyrics kept on disk, one owner-only file per song and per writer (the instance that
    typed them), so that a crash, a killed host or a quit loses nothing typed, and two instances
    editing one song never write over each other's text. Each file names its song inside, the
    service's stamp of the lyrics the text was typed over, and its writer, and is read for that
    song only.

    A writer holds a lock on a file of its own while it lives: the drafts of a writer that has
    gone (quit, crashed, killed) are left over, for another instance to take over. Files of the
    older format, one per song with no stamp and no writer, read as left over too.

    Stores are gathered for gatherMs and written, atomically, on a thread of the instance's own,
    so typing never waits on the disk; the newest text of a song is the one written. Reads
    happen on the caller's thread.
*/
class DraftFiles : private juce::Thread
{
public:
    struct Draft
    {
        juce::String text;
        juce::int64 base = 0; // the service's stamp of the lyrics the text was typed over; 0 = none
        juce::String writer;  // empty for a draft of the older format
        juce::Time written;
        juce::File file;
    };

    /** Nothing is made on disk until a draft is written: then the folder and its parent (the app
        folder) are made, owner-only. writer names this instance among those sharing the folder. */
    explicit DraftFiles (const juce::File& folder, const juce::String& writer = juce::Uuid().toString());
    /** Writes what is still gathered before it returns, waiting at most stopMs for the disk. */
    ~DraftFiles() override;

    /** The text of the song's newest draft, whoever wrote it, or nothing when there is none, or
        its file is damaged, too large, or another song's. */
    std::optional<juce::String> read (const juce::String& songId) const;

    /** Every readable draft of the song on disk, newest first. */
    std::vector<Draft> readAll (const juce::String& songId) const;
    /** The song's drafts whose writers have gone, newest first: this writer's own are not among them. */
    std::vector<Draft> leftOver (const juce::String& songId) const;

    /** Makes a left-over draft this writer's, in one rename, so that no other instance takes it
        too. False when it has gone meanwhile (another instance took it). */
    bool takeOver (const juce::String& songId, const Draft&);
    /** Removes a left-over draft whose text is done with (the service holds it). */
    static void remove (const Draft&);

    /** Keeps text as the song's draft, typed over the lyrics with stamp base, or removes this
        writer's draft of the song when text is empty. */
    void store (const juce::String& songId, const juce::String& text, juce::int64 base = 0);

    /** Where this writer's draft of the song lives. */
    juce::File fileFor (const juce::String& songId) const;
    const juce::String& getWriter() const { return writer; }

    /** What a draft file holds, and the draft in such contents when they are the song's own
        draft (of either format); both in their own functions so that a damaged file can be tested. */
    static juce::String contentsFor (const juce::String& songId, const Draft&);
    static std::optional<Draft> draftIn (const juce::String& contents, const juce::String& songId);

    /** Drafts larger than this stay in memory only: lyrics within their limits are far smaller. */
    static constexpr size_t maxBytes = 1 << 20;
    static constexpr int gatherMs = 400;
    static constexpr int stopMs = 4000;
    /** A temporary file this old is a write that was cut off (the host killed mid-write, say):
        another instance's write in progress lasts milliseconds. */
    static constexpr int staleTemporaryMs = 60 * 1000;

private:
    struct Gathered
    {
        juce::String text; // empty: the draft is removed
        juce::int64 base = 0;
    };

    void run() override;
    void removeStaleTemporaries() const;
    void writeGathered();
    void write (const juce::String& songId, const Gathered&);
    /** Locks this writer's own file, which tells other instances it is alive; any thread. */
    bool holdLiveLock();
    bool isAlive (const juce::String& otherWriter) const;
    juce::File liveFileOf (const juce::String& someWriter) const;

    const juce::File folder;
    const juce::String writer;
    juce::CriticalSection lock;
    std::map<juce::String, Gathered> gathered; // guarded by lock
    juce::WaitableEvent wake;
    juce::CriticalSection liveLock;
    int liveDescriptor = -1; // guarded by liveLock

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DraftFiles)
};
