#pragma once

#include "api/Lyrics.h"
#include "api/TarnApi.h"
#include "plugin/KeptCatalogue.h"
#include "plugin/LyricsText.h"
#include "plugin/SessionModel.h"

#include <functional>
#include <optional>

/** One song's lyrics while the window is open: the text being edited with its undo, what the
    service holds (its sections, stamp and score), and the calls that load, save, score and
    rewrite them, each with its busy state and the line telling what it did last. Unsaved text
    goes to the session's drafts, so it outlives the window, with the stamp of the lyrics it
    was typed over: a save sends that stamp, so edits made elsewhere meanwhile are caught even
    when the text comes back from a draft after a restart.

    Each document loaded is kept on this computer as well. While the service can't be reached
    the kept copy is shown, editable; its edits wait in the drafts and are saved once the
    service is back, with the stamp they were typed over.

    No component is involved: a view listens and shows it, and asks the user where a choice is
    needed (a save that met edits made elsewhere, the new takes on a section). Every answer is
    dropped when the document has gone or holds another song by then. Message thread only.
*/
class LyricsDocument
    : private LyricsText::Listener
    , private juce::AsyncUpdater
    , private juce::Timer
{
public:
    /** The window's calls go into calls, which closes with the window; saves stay outside it,
        since they must finish after the window has gone. */
    LyricsDocument (TarnApi&, SessionModel&, TarnApi::CallGroup& calls, KeptCatalogue kept = KeptCatalogue());
    ~LyricsDocument() override;

    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** The text or a state changed: the song, a busy state, the score. The user's own edits
            are told from the message loop, once per run of them. */
        virtual void lyricsChanged() {}
        /** The info line's text changed. */
        virtual void infoChanged() {}
        /** A save met edits made in the service since the lyrics were loaded; the user chooses
            with resolveConflict. */
        virtual void conflictFound (const juce::String& /*songId*/, const lyrics::Document& /*serviceDocument*/) {}
        /** More than one draft of the song was left over by instances that have gone, newest
            first; the user picks one with chooseDraft. */
        virtual void draftsToChoose (const juce::String& /*songId*/, const std::vector<DraftFiles::Draft>&) {}
        /** A call found nothing answering: the service can't be reached. */
        virtual void serviceUnreachable (const TarnApi::Result&) {}
        /** New takes on a section came; the user picks one with applyRewrite. */
        virtual void rewriteOffered (const juce::String& /*songId*/, const juce::String& /*sectionId*/,
                                     const juce::String& /*sectionName*/, const lyrics::RewriteOptions&)
        {
        }
        /** A new score came. */
        virtual void scoreArrived() {}
        /** A call found the client signed out. */
        virtual void signedOut() {}
    };

    void addListener (Listener*);
    void removeListener (Listener*);

    LyricsText& text() { return typed; }
    const LyricsText& text() const { return typed; }

    //==============================================================================
    /** Empties the document and loads the song's lyrics. */
    void load (const juce::String& songId);
    /** Makes a document of the song the lyrics here, as a load does. */
    void show (const juce::String& songId, const lyrics::Document&);
    /** Before another song is shown: keeps unsaved text of the current one and empties the document. */
    void leaveSong (const juce::String& nextSongId);
    /** Saves the text; force overwrites without the stamp. then runs after a successful save, or
        at once when there is nothing to save. */
    void save (bool force, std::function<void()> then);
    /** Keeps unsaved text as a draft and saves it without the document, which may be about to go. */
    void flush();
    void runScore();
    /** Asks for new takes on the section in which caret() stands, once any unsaved text is saved. */
    void runRewrite (std::function<int()> caret);

    /** The answers to a conflict; anything else (Escape, closing the box) keeps the text here,
        unsaved, and changes nothing in the service. */
    static constexpr int keepMine = 1;     // overwrites the service's version with the text here
    static constexpr int loadFromTarn = 2; // replaces the text here with the service's version
    void resolveConflict (const juce::String& songId, const lyrics::Document& serviceDocument, int result);
    /** Goes on with the draft (result - 1) of drafts; the others stay on this computer, and come
        back once this one is saved. Anything else (Escape) leaves them all there. */
    void chooseDraft (const juce::String& songId, const std::vector<DraftFiles::Draft>& drafts, int result);
    /** The service answers again: text typed while it couldn't be reached is saved, else the
        song's lyrics load afresh in place of the kept copy. */
    void serviceBack();
    /** Replaces the body of the section with sectionId by option (result - 1); result 0 = dismissed. */
    void applyRewrite (const juce::String& songId, const juce::String& sectionId, const lyrics::RewriteOptions& options,
                       int result);
    /** Index among count sections of the one the caret stands in. */
    static int sectionIndexAtCaret (const juce::String& text, int caret, int count);

    void setInfo (const juce::String& text, bool isError);

    //==============================================================================
    const juce::String& songId() const { return heldSongId; }
    /** There is a song, it has loaded and the user may edit it. */
    bool isUsable() const;
    /** Usable, and the text differs from what the service holds. */
    bool isDirty() const;
    bool isLoading() const { return loading; }
    bool isSaving() const { return saving; }
    bool isScoring() const { return scoring; }
    bool isRewriting() const { return rewriting; }
    /** Whether the text refuses typing: while loading, after a failed load, and when shared to read only. */
    bool refusesTyping() const { return textLocked; }
    /** Whether the editor should take the keyboard focus: the lyrics are not shared to read only. */
    bool isReadOnly() const { return readOnly; }
    const juce::String& info() const { return infoText; }
    bool infoIsError() const { return infoError; }
    juce::int64 updatedAt() const { return stamp; }
    /** The stamp a save sends: that of the lyrics the text here was typed over. */
    juce::int64 baseStamp() const { return base; }
    /** The service couldn't be reached: the text is saved on this computer until it is back. */
    bool isAwaitingService() const { return awaitingService; }
    static const char* const savedHereText;
    /** The text as last loaded or saved. */
    const juce::String& savedText() const { return savePoint.getText(); }
    /** The text the shown score belongs to. */
    const juce::String& scoredText() const { return scorePoint.getText(); }
    const std::optional<lyrics::Score>& score() const { return shownScore; }
    /** There is a score, and the text has changed since it was given. */
    bool isScoreStale() const;

    /** How soon after a change the text goes into the drafts, which keep it on disk. */
    static constexpr int draftDelayMs = 300;

private:
    void textReplaced (const LyricsText::Change&) override;
    void handleAsyncUpdate() override;
    void timerCallback() override;
    /** Keeps the text as the song's draft while it is unsaved, and drops the draft once the
        text is back to what the service holds. */
    void keepTypedText();
    void applyDocument (const lyrics::Document&);
    void restoreDraft();
    /** Takes over the drafts left over by instances that have gone, or asks which one when they differ. */
    void takeOverLeftOverDrafts();
    void showKeptOrFailure (const TarnApi::Result&);
    void keepLoaded (const lyrics::Document&) const;
    /** Nothing answered: the text waits on this computer for the service. */
    void waitForService (const TarnApi::Result&);
    /** Offline, the score and rewrites are refused at once, with the reason: true then. */
    bool refusedOffline();
    void showFailure (const TarnApi::Result&);
    void tellSignedOut();
    void changed();

    TarnApi& api;
    SessionModel& session;
    TarnApi::CallGroup& calls;
    const KeptCatalogue kept;

    LyricsText typed;
    juce::String heldSongId;     // empty = none: nothing can be saved
    bool readOnly = false;       // shared with the user to listen only
    bool textLocked = false;     // the text refuses typing
    LyricsText::Mark savePoint;  // the text as last loaded or saved
    LyricsText::Mark scorePoint; // the text the shown score belongs to
    lyrics::Sections sections;
    std::optional<lyrics::Score> shownScore;
    juce::int64 stamp = 0;
    juce::int64 base = 0; // the stamp of the lyrics the text here was typed over
    bool awaitingService = false;
    bool loading = false, saving = false, scoring = false, rewriting = false;
    juce::String infoText;
    bool infoError = false;
    juce::Array<Listener*> listeners;

    // Answers check it before they touch the document, which goes with the window.
    JUCE_DECLARE_WEAK_REFERENCEABLE (LyricsDocument)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LyricsDocument)
};
