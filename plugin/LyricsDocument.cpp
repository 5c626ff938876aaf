/*
 * Holds the lyrics of one song for editing: loads them, tracks unsaved text against the last saved
 * text, and sends saves, scoring and rewrite requests. A load ends in applyDocument(), which sets
 * the save point, and then restoreDraft(), which lays unsaved text over it. Typing reaches the
 * drafts through an async update and a short timer, while save() and flush() write the draft
 * before they send anything. Service calls answer later, so an answer changes this object only if
 * it still exists and holds the same song. Scoring and rewriting work on what the service has
 * stored, so both go through save() first when the text is dirty.
 */
#include "plugin/LyricsDocument.h"

#include "api/Listeners.h"
#include "plugin/LyricsFormat.h"

#include <utility>

namespace
{
// The literals passed here spell out UTF-8 bytes such as \xe2\x80\xa6; juce::String's plain char
// constructor expects ASCII, so the encoding has to be named.
juce::String utf8 (const char* text)
{
    return juce::String (juce::CharPointer_UTF8 (text));
}

/** A draft is dropped only while it still holds the text that was stored; newer edits stay. */
void forgetDraftIfUnchanged (SessionModel& session, const juce::String& songId, const juce::String& text)
{
    if (session.hasDraft (songId) && session.draftOf (songId) == text)
        session.dropDraft (songId);
}
} // namespace

const char* const LyricsDocument::savedHereText = "Saved on this computer; sent when TARN is back";

LyricsDocument::LyricsDocument (TarnApi& client, SessionModel& model, TarnApi::CallGroup& windowCalls,
                                KeptCatalogue keptCopies)
    : api (client)
    , session (model)
    , calls (windowCalls)
    , kept (std::move (keptCopies))
{
    typed.addListener (this);
}

LyricsDocument::~LyricsDocument()
{
    typed.removeListener (this);
}

void LyricsDocument::addListener (Listener* listener)
{
    // Adding a listener twice leaves one entry, so it is told once and one removeListener() is
    // enough.
    listeners.addIfNotAlreadyThere (listener);
}

void LyricsDocument::removeListener (Listener* listener)
{
    listeners.removeFirstMatchingValue (listener);
}

void LyricsDocument::changed()
{
    tellEach (listeners, [] (Listener& l) { l.lyricsChanged(); });
}

void LyricsDocument::tellSignedOut()
{
    tellEach (listeners, [] (Listener& l) { l.signedOut(); });
}

void LyricsDocument::setInfo (const juce::String& text, bool isError)
{
    // Both fields are set before anyone is told, since listeners read them back through info() and
    // infoIsError().
    infoText = text;
    infoError = isError;
    tellEach (listeners, [] (Listener& l) { l.infoChanged(); });
}

//==============================================================================
bool LyricsDocument::isUsable() const
{
    // A running save, score or rewrite doesn't count here, so the user can go on typing during
    // them. After a failed load the song id is empty, which makes the document unusable.
    return heldSongId.isNotEmpty() && ! loading && ! readOnly;
}

bool LyricsDocument::isDirty() const
{
    return isUsable() && typed.differsFrom (savePoint);
}

bool LyricsDocument::isScoreStale() const
{
    return shownScore.has_value() && ! scorePoint.isEmpty() && typed.differsFrom (scorePoint);
}

void LyricsDocument::textReplaced (const LyricsText::Change& change)
{
    // Methods that set the text themselves call changed() once their other state matches it. User
    // edits go through the async updater, which merges several triggers into one callback.
    if (change.byUser)
        triggerAsyncUpdate();
}

// The first edit starts the timer and later ones leave it running: with edits at 0, 100 and 200
// ms, the draft is written at about 300 ms and holds all three.
void LyricsDocument::handleAsyncUpdate()
{
    // Not restarted by each keystroke: steady typing still reaches the drafts.
    if (! isTimerRunning())
        startTimer (draftDelayMs);

    changed();
}

void LyricsDocument::timerCallback()
{
    // A JUCE timer repeats until stopped; this one has to fire once for each run of edits.
    stopTimer();
    keepTypedText();
}

void LyricsDocument::keepTypedText()
{
    if (! isUsable())
        return;

    // Text typed back to the save point needs no draft, except while a save runs: the draft then
    // holds the text being sent, and the save's answer decides whether it goes.
    if (isDirty())
        session.keepDraft (heldSongId, typed.getText(), base);
    else if (! saving)
        session.dropDraft (heldSongId);
}

//==============================================================================
void LyricsDocument::show (const juce::String& songId, const lyrics::Document& document)
{
    // The id is set first because applyDocument() tells the listeners, which may ask for it.
    // Unlike load(), this restores no draft and keeps no copy on disk.
    heldSongId = songId;
    loading = false;
    applyDocument (document);
}

void LyricsDocument::load (const juce::String& songId)
{
    // The text is cleared below without a draft being written, so unsaved edits have to be kept
    // before this is called, as leaveSong() does through flush().
    stopTimer();
    heldSongId = songId;
    loading = true;
    awaitingService = false;
    typed.clear();
    // Stays locked until applyDocument() sets it from readOnly, so a load that fails leaves the
    // text refusing input.
    textLocked = true;
    setInfo (utf8 ("Loading lyrics\xe2\x80\xa6"), false);
    changed();

    api.loadLyrics (
        songId,
        [safe = juce::WeakReference<LyricsDocument> (this), songId] (TarnApi::Result r,
                                                                     std::optional<lyrics::Document> document)
        {
            // leaveSong() empties heldSongId, so an answer for a song already left is dropped
            // before it can touch the flags or text of the next one.
            if (safe == nullptr || safe->heldSongId != songId)
                return;

            safe->loading = false;

            if (! r.ok() || ! document.has_value())
            {
                safe->showKeptOrFailure (r);
                return;
            }

            // The order matters: restoreDraft() compares the draft with the save point that
            // applyDocument() sets, and may replace the base stamp set there.
            safe->keepLoaded (*document);
            safe->applyDocument (*document);
            safe->restoreDraft();
        },
        &calls);
}

void LyricsDocument::keepLoaded (const lyrics::Document& document) const
{
    // Writing blocks on the disk, so it runs in the pool with its own copies. The token and stamp
    // are taken now, not in the job: a forget() between queueing and running then makes the write
    // do nothing.
    api.getCallPool().addJob (
        [copy = kept, token = api.currentToken(), songId = heldSongId, document, stamp = KeptCatalogue::currentStamp()]
        { copy.keepLyrics (token, songId, document, stamp); });
}

void LyricsDocument::showKeptOrFailure (const TarnApi::Result& r)
{
    const auto songId = heldSongId;

    // Empty now and holding no song, so that once the user is signed in again the song loads
    // afresh, draft and all.
    const auto fail = [this, r]
    {
        heldSongId = {};
        showFailure (r);
    };

    // Status 0 means no answer came. A real answer such as 404 or 500 is shown as a failure even
    // if a kept copy exists.
    if (r.status != 0 || ! api.isSignedIn())
    {
        fail();
        return;
    }

    // Nothing answered: the copy kept on this computer stands in, read off the message thread.
    loading = true;
    api.getCallPool().addJob (
        [safe = juce::WeakReference<LyricsDocument> (this), copy = kept, token = api.currentToken(), songId, r, fail]
        {
            auto found = copy.readLyrics (token, songId);

            juce::MessageManager::callAsync (
                [safe, found = std::move (found), songId, r, fail]
                {
                    // fail holds a plain this, so the pool job only carries it along; it is run on
                    // the message thread, after this check.
                    if (safe == nullptr || safe->heldSongId != songId)
                        return;

                    safe->loading = false;

                    if (! found.has_value())
                    {
                        fail();
                        return;
                    }

                    safe->applyDocument (*found);
                    safe->restoreDraft();
                    // Comes last because applyDocument() and restoreDraft() both write the info
                    // line, which has to end up saying that the text waits here.
                    safe->waitForService (r);
                });
        });
}

// The result is only passed on to the listeners; save() hands over an empty one when it finds the
// client offline before making a call.
void LyricsDocument::waitForService (const TarnApi::Result& r)
{
    awaitingService = true;
    setInfo (savedHereText, false);
    changed();
    tellEach (listeners, [&r] (Listener& l) { l.serviceUnreachable (r); });
}

void LyricsDocument::serviceBack()
{
    // The exchange clears the flag even when this returns early, so a second call for the same
    // outage does nothing.
    if (! std::exchange (awaitingService, false) || heldSongId.isEmpty() || loading)
        return;

    if (isDirty())
        save (false, {});
    else
        load (heldSongId);
}

// Needs applyDocument() to have run for this song. Left-over drafts are looked for only when the
// session has none of its own.
void LyricsDocument::restoreDraft()
{
    if (! session.hasDraft (heldSongId))
        takeOverLeftOverDrafts();

    // Still empty when the user has to choose between several drafts; nothing below happens then,
    // and chooseDraft() calls this method again.
    const auto draft = session.draftOf (heldSongId);

    // The service holds that text already: the draft is done with.
    if (draft.isNotEmpty() && draft == savedText())
        session.dropDraft (heldSongId);

    if (draft.isNotEmpty() && draft != savedText() && ! readOnly)
    {
        // Saved with the stamp it was typed over, so that edits made elsewhere since are caught;
        // a draft that kept no stamp goes with the one just loaded.
        if (const auto draftBase = session.baseOf (heldSongId); draftBase != 0)
            base = draftBase;

        // The save point stays on the loaded text, so the draft counts as dirty. If the lyrics
        // loaded have stamp 9 and the draft was typed over 7, stamp stays 9 but base is 7, and an
        // unforced save sends 7.
        typed.setText (draft);
        setInfo ("Your unsaved edits are back. Save to keep them.", false);
        changed();
    }
}

void LyricsDocument::takeOverLeftOverDrafts()
{
    auto leftOver = session.leftOverDrafts (heldSongId);

    // Drafts equal to the saved text are discarded before counting, so three drafts of which one
    // matches leave two to offer, and two of which one matches leave one to take over without
    // asking. erase() returns the next element, hence the increment only in the other branch.
    for (auto d = leftOver.begin(); d != leftOver.end();)
    {
        if (d->text == savedText())
        {
            session.discardLeftOver (*d);
            d = leftOver.erase (d);
        }
        else
        {
            ++d;
        }
    }

    // For read-only lyrics the drafts that differ stay where they are, since they couldn't be
    // saved.
    if (leftOver.empty() || readOnly)
        return;

    if (leftOver.size() == 1)
    {
        // restoreDraft() reads the session's draft right after this and puts it into the text.
        session.takeOverDraft (heldSongId, leftOver.front());
        return;
    }

    // The two newest are offered; any others come back once the one chosen is saved.
    leftOver.resize (2);
    tellEach (listeners, [this, &leftOver] (Listener& l) { l.draftsToChoose (heldSongId, leftOver); });
}

void LyricsDocument::chooseDraft (const juce::String& songId, const std::vector<DraftFiles::Draft>& drafts, int result)
{
    // Results count from 1, so 1 means drafts[0]; 0 or a number past the end leaves all the drafts
    // alone. The song may also have changed while the choice was open.
    if (heldSongId != songId || loading || result < 1 || (size_t) result > drafts.size())
        return;

    if (! session.takeOverDraft (songId, drafts[(size_t) result - 1]))
    {
        setInfo ("That version was taken up in another TARN window.", true);
        return;
    }

    restoreDraft();
}

void LyricsDocument::applyDocument (const lyrics::Document& document)
{
    sections = document.sections;
    // The two stamps are equal after a load or save. They part only when restoreDraft() puts back
    // a draft typed over older lyrics.
    stamp = document.updatedAt;
    base = document.updatedAt;
    readOnly = document.isReadOnly();
    textLocked = readOnly;

    // The save point is the text as held here, its line breaks as typing makes them.
    typed.setText (sectionsToText (sections));
    savePoint = typed.mark();

    // A score that comes with the document is taken to belong to its text. Without one the score
    // point is blank, which keeps isScoreStale() false.
    shownScore = document.score;
    scorePoint = shownScore.has_value() ? savePoint : LyricsText::Mark();

    setInfo (readOnly ? juce::String ("Shared with you to read only.") : juce::String(), false);
    changed();
}

// awaitingService counts as well as the client's own offline state, because the text shown may
// then come from the kept copy or still be unsent.
bool LyricsDocument::refusedOffline()
{
    // Only the service scores and rewrites: unsaved text would not reach it either.
    if (! api.isOffline() && ! awaitingService)
        return false;

    setInfo (TarnApi::offlineRefusal, true);
    return true;
}

void LyricsDocument::showFailure (const TarnApi::Result& r)
{
    // A signed-out client is reported through signedOut() alone, without an error line.
    if (! api.isSignedIn())
    {
        tellSignedOut();
        return;
    }

    setInfo (r.error, true);
    changed();
}

//==============================================================================
void LyricsDocument::save (bool force, std::function<void()> then)
{
    // A save asked for while another runs is ignored, along with its then.
    if (heldSongId.isEmpty() || loading || readOnly || saving)
        return;

    if (! typed.differsFrom (savePoint))
    {
        if (then)
            then();

        return;
    }

    // This mark becomes the save point if the save succeeds, so later typing is compared with what
    // was sent and not with what the editor holds when the answer comes.
    const auto sent = typed.mark();
    juce::String error;
    const auto parsed = textToSections (sent.getText(), sections, error);

    if (error.isNotEmpty())
    {
        setInfo (error, true);
        return;
    }

    const auto songId = heldSongId;
    // Written before the offline check and the call, so the text is already in the drafts if the
    // client is offline, the call fails or the window closes.
    session.keepDraft (songId, sent.getText(), base);

    if (api.isOffline())
    {
        waitForService ({});
        return;
    }

    saving = true;
    setInfo (utf8 ("Saving\xe2\x80\xa6"), false);
    changed();

    // The call is left out of the window's group, so it can finish after this object has gone. The
    // session is captured on its own for that reason and has to outlive the call.
    api.saveLyrics (songId, parsed, force ? 0 : base,
                    [safe = juce::WeakReference<LyricsDocument> (this), session = &session, songId, sent,
                     then] (TarnApi::Result r, std::optional<lyrics::Document> answer)
                    {
                        // Done before the check below, because a stored draft has to go even when
                        // the document has closed or moved to another song.
                        if (r.ok())
                            forgetDraftIfUnchanged (*session, songId, sent.getText());

                        if (safe == nullptr || safe->heldSongId != songId)
                            return;

                        safe->saving = false;

                        // On a conflict the draft and base stay as they were, so another unforced
                        // save sends the same old stamp. A 409 without a document falls through to
                        // showFailure().
                        if (r.status == 409 && answer.has_value())
                        {
                            safe->setInfo ("Changed in TARN since you opened it.", true);
                            safe->changed();
                            tellEach (safe->listeners,
                                      [&songId, &answer] (Listener& l) { l.conflictFound (songId, *answer); });
                            return;
                        }

                        // Gone offline meanwhile: the text waits for TARN, as typed offline.
                        if (r.status == 0 && safe->api.isOffline())
                        {
                            safe->waitForService (r);
                            return;
                        }

                        if (! r.ok() || ! answer.has_value())
                        {
                            safe->showFailure (r);
                            return;
                        }

                        // The text keeps whatever was typed while the save ran; that stays dirty.
                        safe->keepLoaded (*answer);
                        // runRewrite() names a section by the id held here, so these have to be
                        // the service's own sections.
                        safe->sections = answer->sections;
                        safe->stamp = answer->updatedAt;
                        safe->base = answer->updatedAt;
                        // If "la" was sent and "la la" is there now, the save point is "la" and
                        // isDirty() stays true.
                        safe->savePoint = sent;
                        safe->setInfo ("Saved in TARN.", false);
                        safe->changed();

                        // Runs last, since runScore() and runRewrite() start over from here and
                        // test isDirty(). Text typed during the save makes them save once more
                        // before they go on.
                        if (then)
                            then();
                    });
}

void LyricsDocument::resolveConflict (const juce::String& songId, const lyrics::Document& serviceDocument, int result)
{
    if (heldSongId != songId)
        return;

    if (result == keepMine)
    {
        // Forced, the save sends stamp 0 in place of base.
        save (true, {});
        return;
    }

    // Dismissed, the conflict leaves the text here, unsaved, and the next save asks again.
    if (result != loadFromTarn)
        return;

    // Without this the text the user gave up would come back as a draft at the next load.
    session.dropDraft (songId);
    applyDocument (serviceDocument);
}

void LyricsDocument::flush()
{
    if (heldSongId.isEmpty() || loading || readOnly || ! typed.differsFrom (savePoint))
        return;

    const auto text = typed.getText();
    juce::String error;
    const auto parsed = textToSections (text, sections, error);
    // Kept even when the text doesn't parse or a save is running; those only stop the sending
    // below. It also takes in edits the draft timer hasn't reached yet.
    session.keepDraft (heldSongId, text, base);

    // Offline the draft waits on disk for the next time the song is opened.
    if (error.isNotEmpty() || saving || api.isOffline())
        return;

    // Nothing here is involved: this typically answers after the window has closed.
    api.saveLyrics (heldSongId, parsed, base,
                    [session = &session, songId = heldSongId, text] (TarnApi::Result r, std::optional<lyrics::Document>)
                    {
                        // After a conflict or failure the draft stays with its base stamp, and
                        // restoreDraft() finds it when the song is next loaded.
                        if (r.ok())
                            forgetDraftIfUnchanged (*session, songId, text);
                    });
}

void LyricsDocument::leaveSong (const juce::String& nextSongId)
{
    if (heldSongId.isEmpty() || heldSongId == nextSongId)
        return;

    // Has to come first: it reads the song id, text, sections, save point and base, which are all
    // cleared below.
    flush();
    stopTimer();

    heldSongId = {};
    savePoint = {};
    scorePoint = {};
    infoText = {};
    sections = {};
    shownScore.reset();
    stamp = 0;
    base = 0;
    awaitingService = false;
    // Answers still on their way are dropped before they reach the lines that clear these flags,
    // so they are reset here; a leftover saving would block every save of the next song.
    loading = saving = scoring = rewriting = false;
    infoError = false;
    typed.clear();

    tellEach (listeners, [] (Listener& l) { l.infoChanged(); });
    changed();
}

//==============================================================================
void LyricsDocument::runScore()
{
    if (scoring || ! isUsable())
        return;

    if (refusedOffline())
        return;

    const auto scoredAtRequest = typed.mark();

    if (scoredAtRequest.getText().trim().isEmpty())
    {
        setInfo ("Write some lyrics first.", true);
        return;
    }

    // The service scores what it has stored, so unsaved text goes first.
    if (isDirty())
    {
        // Starts over after the save, with all checks made again; if the save fails, no score is
        // asked for. Capturing this is enough, as save() runs then either at once or after
        // checking that the document still exists.
        save (false, [this] { runScore(); });
        return;
    }

    scoring = true;
    setInfo (utf8 ("Scoring\xe2\x80\xa6 this takes about half a minute."), false);
    changed();

    api.scoreLyrics (
        heldSongId,
        [safe = juce::WeakReference<LyricsDocument> (this), songId = heldSongId,
         scoredAtRequest] (TarnApi::Result r, std::optional<lyrics::Score> score)
        {
            if (safe == nullptr || safe->heldSongId != songId)
                return;

            safe->scoring = false;
            safe->changed();

            if (! r.ok() || ! score.has_value())
            {
                safe->showFailure (r);
                return;
            }

            safe->shownScore = std::move (score);
            // Uses the mark from the request, so anything typed while the score was being made
            // shows it as stale straight away.
            safe->scorePoint = scoredAtRequest;
            safe->setInfo (safe->shownScore->summary(), false);
            safe->changed();
            tellEach (safe->listeners, [] (Listener& l) { l.scoreArrived(); });
        },
        &calls);
}

// Counts the sections in the text before the caret: two give index 1. The result is held within
// range, so a caret before any section gives 0, not -1, and 5 sections before the caret with a
// count of 3 give 2. A count of 0 also gives 0, so the caller has to rule out an empty list before
// indexing.
int LyricsDocument::sectionIndexAtCaret (const juce::String& text, int caret, int count)
{
    juce::String ignored;
    const auto sectionsBefore = (int) textToSections (text.substring (0, caret), {}, ignored).size();
    return juce::jlimit (0, juce::jmax (0, count - 1), sectionsBefore - 1);
}

void LyricsDocument::runRewrite (std::function<int()> caret)
{
    if (rewriting || ! isUsable() || refusedOffline())
        return;

    // The request names only the section, so the service works from the stored lyrics.
    if (isDirty())
    {
        // The caret is passed on as a function, so its position is read after the save, when the
        // text and sections agree.
        save (false, [this, caret] { runRewrite (caret); });
        return;
    }

    if (sections.empty())
    {
        setInfo ("Write a section first: a heading like [Verse 1] with lines under it.", true);
        return;
    }

    const auto& target = sections[(size_t) sectionIndexAtCaret (typed.getText(), caret(), (int) sections.size())];
    // Id and name are copied because a save finishing before the answer replaces sections, and
    // target refers into it.
    const auto sectionId = target.id;
    const auto name = target.name;

    rewriting = true;
    setInfo ("Rewriting [" + name + "]" + utf8 ("\xe2\x80\xa6"), false);
    changed();

    api.rewriteSection (
        heldSongId, sectionId,
        [safe = juce::WeakReference<LyricsDocument> (this), songId = heldSongId, sectionId,
         name] (TarnApi::Result r, lyrics::RewriteOptions options)
        {
            if (safe == nullptr || safe->heldSongId != songId)
                return;

            safe->rewriting = false;
            safe->changed();

            if (r.ok() && ! options.empty())
            {
                safe->setInfo ("Pick one of the new takes on [" + name + "].", false);
                tellEach (safe->listeners, [&] (Listener& l) { l.rewriteOffered (songId, sectionId, name, options); });
                return;
            }

            if (! safe->api.isSignedIn())
            {
                safe->tellSignedOut();
                return;
            }

            // An answer that succeeded but brought no takes also ends here, and gets the fallback
            // text if it carries no error.
            safe->setInfo (r.error.isNotEmpty() ? r.error : juce::String ("No rewrite came back. Try again."), true);
        },
        &calls);
}

void LyricsDocument::applyRewrite (const juce::String& songId, const juce::String& sectionId,
                                   const lyrics::RewriteOptions& options, int result)
{
    if (heldSongId != songId)
        return;

    // Result 1 means options[0]. Dismissing the choice only clears the line that asked for it.
    if (result < 1 || (size_t) result > options.size())
    {
        setInfo ({}, false);
        return;
    }

    // The choice applies to the current text, so edits made while the choice was open stay.
    juce::String ignored;
    // Parsing against the held sections lets the section asked about be found by its id, even if
    // its lines or place have changed since.
    auto parsed = textToSections (typed.getText(), sections, ignored);
    const auto body = options[(size_t) result - 1].text.trim();
    juce::String matchedName;
    bool matched = false, changedBody = false;

    for (auto& section : parsed)
    {
        if (section.id == sectionId)
        {
            // The loop goes on after a match, so every section with this id gets the take, and one
            // that differed is enough to count as a change.
            changedBody = changedBody || section.text != body;
            section.text = body;
            matchedName = section.name;
            matched = true;
        }
    }

    if (! matched)
    {
        setInfo ("That section isn't in the lyrics any more.", true);
        return;
    }

    // A take that is the section's text already leaves the text, and its layout, as they are.
    if (! changedBody)
    {
        setInfo ("That take is what [" + matchedName + "] says already.", false);
        return;
    }

    typed.setText (sectionsToText (parsed));
    // Asked after the text is replaced: a take can bring edited lyrics back to exactly what was
    // saved, and then there is nothing to save.
    setInfo (isDirty() ? "New take in place. Save to keep it." : "New take in place. It is what TARN holds already.",
             false);
    changed();
}
