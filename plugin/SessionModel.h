#pragma once

#include "api/TarnApi.h"
#include "plugin/DraftFiles.h"
#include "plugin/VocalRecorder.h"

#include <map>
#include <vector>

/** What the user has chosen and typed in one plug-in instance: the catalogue the window shows,
    the selected song and take, the take start, the download format, unsaved lyrics and the
    recorder's state as last reported. The processor keeps it, so it outlives the window and
    goes into the saved state; the window's panes read it and listen to its changes instead of
    reading each other. Message thread only.
*/
class SessionModel
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** A new catalogue, or new files for one of its takes. The selection is unchanged. */
        virtual void catalogueChanged() {}
        /** A song is selected (perhaps the same one again), and within it a take. */
        virtual void songSelected() {}
        /** Another take of the selected song is selected. */
        virtual void takeSelected() {}
        virtual void takeStartChanged() {}
        virtual void formatChanged() {}
        /** The recorder's state or status text changed. */
        virtual void recorderChanged() {}
    };

    /** Replaced catalogues are freed on pool, which must outlive the model. Drafts are kept on
        disk in draftFolder as well (the app folder's "drafts"), unless it is File(). */
    explicit SessionModel (WorkerPool& pool, const juce::File& draftFolder = defaultDraftFolder());

    static juce::File defaultDraftFolder() { return TarnApi::appDir().getChildFile ("drafts"); }
    ~SessionModel();

    void addListener (Listener*);
    void removeListener (Listener*);

    //==============================================================================
    /** Never null; empty before the first songs answer. */
    const TarnApi::Songs& getSongs() const { return songs; }

    /** The songs answer: selects the remembered song again, or the first when it has gone, and
        within it the remembered take. An empty catalogue selects nothing and forgets nothing. */
    void showSongs (TarnApi::Songs latest);

    /** Gives every copy of the take new files, as after a channel split. */
    void setTakeFiles (const juce::String& songId, const juce::String& takeId,
                       const std::vector<catalogue::TrackFile>& files);

    /** Selects the song, and within it the remembered take, else its first. The id is kept even
        when the catalogue doesn't hold it, for the next catalogue. */
    void selectSong (const juce::String& id);
    /** Selects the take at index of the selected song (the first when index is out of range). */
    void selectTake (int index);
    /** Remembers the song and take a new take made, for the catalogue that will hold it. */
    void rememberSelection (const juce::String& songId, const juce::String& takeId);
    /** Remembers the song of a new take the service gave no id for: the next catalogue selects
        the song's newest take, the one with the highest number (the last of those). Choosing a
        song or a take meanwhile forgets it. */
    void rememberNewestTake (const juce::String& songId);

    /** The selected song and take, or nullptr when there is none. */
    const catalogue::Song* getSong() const { return songs->song (songRow); }
    const catalogue::Take* getTake() const;
    int getSongRow() const { return songRow; }
    int getTakeIndex() const { return takeIndex; }

    /** The ids remembered in the saved state, whether or not the catalogue holds them. */
    const juce::String& getSongId() const { return songId; }
    const juce::String& getTakeId() const { return takeId; }

    //==============================================================================
    /** Seconds into the DAW timeline at which the selected take starts. */
    double getTakeStart() const { return takeStart; }
    void setTakeStart (double seconds);

    /** Whether files are fetched as WAV (else MP3). */
    bool isWav() const { return wav; }
    void setWav (bool useWav);

    //==============================================================================
    // Lyrics typed here and not yet saved, by song id (compared exactly), each with the service's
    // stamp of the lyrics it was typed over (0 = none). They go to disk too, so a song's draft is
    // back after a crash or a quit, the first time the song is asked for: a draft left over by an
    // instance that has gone is taken over then, when it is the only one of the song.
    bool hasDraft (const juce::String& song) const;
    juce::String draftOf (const juce::String& song) const;
    juce::int64 baseOf (const juce::String& song) const;
    void keepDraft (const juce::String& song, const juce::String& text, juce::int64 base = 0);
    void dropDraft (const juce::String& song);

    /** The song's drafts left over by instances that have gone, newest first, when there was
        more than one to take over, so that the user chooses. */
    std::vector<DraftFiles::Draft> leftOverDrafts (const juce::String& song) const;
    /** Makes a left-over draft this instance's own draft of the song; false when another
        instance took it meanwhile. */
    bool takeOverDraft (const juce::String& song, const DraftFiles::Draft&);
    /** Removes a left-over draft that is done with: the service holds its text. */
    void discardLeftOver (const DraftFiles::Draft&);

    //==============================================================================
    /** The recorder's state as the processor last read it. */
    RecState getRecorderState() const { return recorderState; }
    /** Called by the processor after each hand-off; tells the listeners when anything changed. */
    void recorderReported (RecState state, const juce::String& status);

    //==============================================================================
    /** The saved state's part: sets without telling anyone, since a host may restore while no
        window listens, and the next window reads the values anyway. */
    void restore (const juce::String& savedSong, const juce::String& savedTake, double savedTakeStart, bool savedWav);

private:
    void keepSongs (TarnApi::Songs latest);
    /** Takes over the song's draft left over on disk the first time the song is asked for. */
    void readStoredDraft (const juce::String& song) const;
    void adopt (const juce::String& song, const DraftFiles::Draft&) const;
    void notify (void (Listener::*change)());

    WorkerPool& freeingPool;
    juce::Array<Listener*> listeners;

    TarnApi::Songs songs = std::make_shared<const catalogue::Catalogue>();
    int songRow = -1;
    int takeIndex = 0;
    juce::String songId, takeId;
    bool newestTakeWanted = false; // by the next catalogue, for songId
    double takeStart = 0.0;
    bool wav = true;
    struct Draft
    {
        juce::String text;
        juce::int64 base = 0;
    };

    mutable std::map<juce::String, Draft> drafts;
    mutable juce::StringArray draftsKnown;  // songs whose stored draft is read or replaced already
    std::unique_ptr<DraftFiles> draftFiles; // null: drafts live in memory only
    RecState recorderState = RecState::idle;
    juce::String recorderStatus;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SessionModel)
};
