/*
 * Runs an editor window against a local service and checks how lyrics load, save, score and get
 * rewritten, also when answers are refused, late, conflicting or unreadable. A test builds a
 * Session, arranges any fault, hold or stored lyrics before the action that should meet it, acts
 * on the pane or the document, and waits for the document's state to settle. The service's request
 * log then shows what was really sent. The processor and its session outlive the editor, so a
 * draft kept there survives closing the window and opening it again.
 */
#include "EditorTestKit.h"
#include "LyricsTestKit.h"

#include <gtest/gtest.h>

namespace
{
// Reads the literal as UTF-8, since a plain char pointer given to juce::String is taken as ASCII.
// Text that doesn't parse gives a void var instead of an error.
juce::var json (const char* text)
{
    return juce::JSON::parse (juce::String (juce::CharPointer_UTF8 (text)));
}

/** A signed-in window on the local service, with the lyrics pane showing. */
struct Session : editortest::SignedInWindow
{
    Session()
        : SignedInWindow ({ true, editortest::WindowSetup::processor })
    {
        openWindow();
    }

    // Kept apart from the constructor because tests call it again after resetting the editor, to
    // see what a new window loads.
    void openWindow()
    {
        EXPECT_TRUE (openReady());
        editor->showPane (TarnEditor::Pane::lyrics);
    }

    // Waits for the id and for the end of loading together. After a failed load songId() stays
    // empty, so this would time out and return false; tests that expect a failure call
    // selectSong() themselves.
    bool open (const juce::String& songId)
    {
        editor->getSession().selectSong (songId);
        return waitFor (
            [this, songId]
            { return editor->getLyricsDocument().songId() == songId && ! editor->getLyricsDocument().isLoading(); });
    }

    // True means that the save has ended, not that it worked: a refused save returns true as well.
    // Callers check info(), infoIsError() or isDirty() for the result.
    bool save()
    {
        editor->getLyricsDocument().save (false, {});
        return waitFor ([this] { return ! editor->getLyricsDocument().isSaving(); });
    }

    /** The requests to one song's lyrics with the given method. */
    juce::Array<juce::var> lyricsRequests (const juce::String& method, const juce::String& songId)
    {
        juce::Array<juce::var> found;
        // Held in a local so that the array the loop below walks stays alive; getArray() points
        // into this var.
        const auto log = service.requests();

        // Matching on the end of the path keeps requests such as a song's rewrite out of the
        // result. The log's order is kept, so with two saves index 1 is the later one.
        for (const auto& r : *log.getArray())
            if (r["method"] == method && r["path"].toString().endsWith (songId + "/lyrics"))
                found.add (r);

        return found;
    }
};
} // namespace

TEST (LyricsService, LoadEditAndSave)
{
    Session s;
    ASSERT_TRUE (s.open ("paper-planes"));
    auto& e = *s.editor;

    EXPECT_TRUE (e.getLyricsPane().lyricsEditor().getText().startsWith ("[Verse 1]\n"));
    EXPECT_GT (e.getLyricsDocument().updatedAt(), 0);
    // Taken before the edit: the save has to send this stamp as its base, and the answer has to
    // bring a later one.
    const auto stamp = e.getLyricsDocument().updatedAt();

    typeAtEnd (*s.editor, "\nOne more line");
    EXPECT_TRUE (editortest::lyricsButton (e.getLyricsPane(), "Save the lyrics").isEnabled());
    ASSERT_TRUE (s.save());

    EXPECT_EQ (e.getLyricsDocument().info(), "Saved in TARN.");
    EXPECT_FALSE (e.getLyricsDocument().infoIsError());
    EXPECT_FALSE (editortest::lyricsButton (e.getLyricsPane(), "Save the lyrics").isEnabled());
    EXPECT_GT (e.getLyricsDocument().updatedAt(), stamp);
    EXPECT_FALSE (s.processor->getSession().hasDraft ("paper-planes"));

    const auto puts = s.lyricsRequests ("PUT", "paper-planes");
    ASSERT_EQ (puts.size(), 1);
    // The log holds the body as text, so it needs parsing a second time.
    const auto body = juce::JSON::parse (puts[0]["body"].toString());
    EXPECT_EQ ((juce::int64) body["baseUpdatedAt"], stamp);
    // The text in the editor shows a section as a heading such as [Chorus] without its id, so the
    // id has to be carried from the load to the save.
    EXPECT_EQ (body["sections"][1]["id"].toString(), "pp-chorus"); // ids kept
    EXPECT_TRUE (body["sections"][1]["text"].toString().endsWith ("One more line"));

    // What the service now holds loads back the same.
    const auto saved = e.getLyricsPane().lyricsEditor().getText();
    // The draft is gone by now, so the text that comes back has to be the service's copy.
    s.editor.reset();
    s.openWindow();
    ASSERT_TRUE (s.open ("paper-planes"));
    EXPECT_EQ (s.editor->getLyricsPane().lyricsEditor().getText(), saved);
}

TEST (LyricsService, TypingDuringASaveStaysUnsaved)
{
    Session s;
    ASSERT_TRUE (s.open ("paper-planes"));
    auto& e = *s.editor;
    // Holding the PUT leaves a gap in which the second piece of text can be typed while the save
    // is still under way.
    s.service.hold ("PUT", "/api/desktop/songs/paper-planes/lyrics", 400);

    typeAtEnd (*s.editor, "\nsent");
    // Read between the two edits, this is what the save carries. savedText() must match it and not
    // the text present when the answer arrives, or the later line would wrongly count as stored.
    const auto sent = e.getLyricsPane().lyricsEditor().getText();
    e.getLyricsDocument().save (false, {});
    typeAtEnd (*s.editor, "\nlater");

    ASSERT_TRUE (waitFor ([&e] { return ! e.getLyricsDocument().isSaving(); }));
    EXPECT_EQ (e.getLyricsDocument().savedText(), sent);
    EXPECT_TRUE (e.getLyricsPane().lyricsEditor().getText().endsWith ("later"));
    EXPECT_TRUE (editortest::lyricsButton (e.getLyricsPane(), "Save the lyrics").isEnabled());
    // The escaped bytes are the UTF-8 bullet that the button shows after its name while there are
    // unsaved edits.
    EXPECT_EQ (editortest::windowButton (e, "Lyrics").getButtonText(),
               juce::String (juce::CharPointer_UTF8 ("Lyrics \xe2\x80\xa2")));
    // What was typed meanwhile is no longer only in the window: it is the draft now.
    EXPECT_TRUE (waitFor (
        [&s, &e]
        { return s.processor->getSession().draftOf ("paper-planes") == e.getLyricsPane().lyricsEditor().getText(); }));
}

TEST (LyricsService, RefusedBackgroundSaveComesBackWhenTheSongReopens)
{
    Session s;
    ASSERT_TRUE (s.open ("paper-planes"));
    typeAtEnd (*s.editor, "\nkeep me");
    const auto mine = s.editor->getLyricsPane().lyricsEditor().getText();

    // Has to be in place before the song changes, because leaving a song with unsaved text is what
    // sends the PUT.
    s.service.control (
        "fault",
        json (
            R"({ "method": "PUT", "path": "/api/desktop/songs/paper-planes/lyrics", "status": 500, "json": { "error": "Try later." } })"));
    ASSERT_TRUE (s.open ("midnight-drive"));
    EXPECT_TRUE (waitFor ([&s] { return s.lyricsRequests ("PUT", "paper-planes").size() == 1; }));
    // The log shows that the request arrived, not that its answer was handled, so the loop runs a
    // little longer before the draft is checked.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_EQ (s.processor->getSession().draftOf ("paper-planes"), mine);

    ASSERT_TRUE (s.open ("paper-planes"));
    // The refused text was not stored, so it can only come back from the draft, laid over the
    // loaded lyrics. That is why the document is dirty right after opening.
    EXPECT_EQ (s.editor->getLyricsPane().lyricsEditor().getText(), mine);
    EXPECT_EQ (s.editor->getLyricsDocument().info(), "Your unsaved edits are back. Save to keep them.");
    EXPECT_TRUE (s.editor->getLyricsDocument().isDirty());
}

TEST (LyricsService, ClosingTheWindowSavesUnsavedText)
{
    Session s;
    ASSERT_TRUE (s.open ("paper-planes"));
    typeAtEnd (*s.editor, "\nclosing");
    const auto mine = s.editor->getLyricsPane().lyricsEditor().getText();

    // Destroying the editor starts a save that has to finish without it. The draft in the
    // processor's session goes away once the text is stored, which makes it the sign to wait for.
    s.editor.reset();
    EXPECT_TRUE (waitFor ([&s] { return ! s.processor->getSession().hasDraft ("paper-planes"); }));

    s.openWindow();
    ASSERT_TRUE (s.open ("paper-planes"));
    EXPECT_EQ (s.editor->getLyricsPane().lyricsEditor().getText(), mine);
    // Clean after opening means that the text came from the service. A draft brought back would
    // show the same text but leave the document dirty.
    EXPECT_FALSE (s.editor->getLyricsDocument().isDirty());
}

TEST (LyricsService, ReadOnlyLyrics)
{
    Session s;
    ASSERT_TRUE (s.open ("salt-and-sky"));
    auto& e = *s.editor;

    EXPECT_TRUE (e.getLyricsPane().lyricsEditor().isReadOnly());
    EXPECT_EQ (e.getLyricsDocument().info(), "Shared with you to read only.");
    // The three states are joined, so one enabled button is enough to fail, though the message
    // won't tell which.
    EXPECT_FALSE (editortest::lyricsButton (e.getLyricsPane(), "Save the lyrics").isEnabled()
                  || editortest::lyricsButton (e.getLyricsPane(), "Score the lyrics").isEnabled()
                  || editortest::lyricsButton (e.getLyricsPane(), "Rewrite the section").isEnabled());

    // What counts is that the shortcut sends nothing, so its return value is left alone. Running
    // the loop gives a request sent by mistake time to reach the log.
    e.keyPressed (juce::KeyPress ('s', juce::ModifierKeys::commandModifier, 0));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_TRUE (s.lyricsRequests ("PUT", "salt-and-sky").isEmpty());
}

TEST (LyricsService, ALateLoadForAnotherSongIsDropped)
{
    Session s;
    // The hold must be set before the song is chosen. The choice goes through selectSong() because
    // open() would wait for the held answer and leave nothing to arrive late.
    s.service.hold ("GET", "/api/desktop/songs/midnight-drive/lyrics", 500);
    s.editor->getSession().selectSong ("midnight-drive");
    ASSERT_TRUE (s.open ("paper-planes"));
    const auto text = s.editor->getLyricsPane().lyricsEditor().getText();

    // Gives the held answer time to arrive while paper-planes is showing. Its lyrics must then
    // replace neither the song id nor the text.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (800);
    EXPECT_EQ (s.editor->getLyricsDocument().songId(), "paper-planes");
    EXPECT_EQ (s.editor->getLyricsPane().lyricsEditor().getText(), text);
}

TEST (LyricsService, SaveKeyOnlyWithTheCommandKeyAlone)
{
    Session s;
    ASSERT_TRUE (s.open ("paper-planes"));
    typeAtEnd (*s.editor, "\nkeyed");

    // False tells JUCE that the key was not used, so it can pass on to other components. With
    // Shift added, the key must not start a save either.
    EXPECT_FALSE (s.editor->keyPressed (
        juce::KeyPress ('s', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FALSE (s.editor->getLyricsDocument().isSaving());

    // commandModifier is Command on macOS and Ctrl on Windows and Linux, so the same test covers
    // both.
    EXPECT_TRUE (s.editor->keyPressed (juce::KeyPress ('s', juce::ModifierKeys::commandModifier, 0)));
    ASSERT_TRUE (waitFor ([&s] { return ! s.editor->getLyricsDocument().isSaving(); }));
    EXPECT_EQ (s.editor->getLyricsDocument().info(), "Saved in TARN.");
}

TEST (LyricsService, ScoreSavesFirstThenShowsTheScore)
{
    Session s;
    ASSERT_TRUE (s.open ("paper-planes"));
    auto& e = *s.editor;
    typeAtEnd (*s.editor, "\nscored");

    // Called with unsaved text on purpose: the document has to store it first, which the single
    // PUT below confirms, so that the score belongs to the text on screen.
    e.getLyricsDocument().runScore();
    ASSERT_TRUE (waitFor (
        [&e] { return e.getLyricsDocument().score().has_value() && ! e.getLyricsDocument().isScoring(); }, 20000));

    EXPECT_EQ (s.lyricsRequests ("PUT", "paper-planes").size(), 1);
    // scoredText() remembers what the score was given for, so that later typing can be told apart
    // from it.
    EXPECT_EQ (e.getLyricsDocument().scoredText(), e.getLyricsPane().lyricsEditor().getText());
    EXPECT_TRUE (
        e.getLyricsDocument().info().startsWith ("Hit score " + e.getLyricsDocument().score()->hitPotential + ": "));
    EXPECT_EQ (editortest::lyricsButton (e.getLyricsPane(), "Score the lyrics").getButtonText(), "Score again");
    EXPECT_FALSE (e.getLyricsPane().scorePanel().busy);
    // With no Graphics to draw into, render() serves to measure the height needed at this width. A
    // panel lower than that would cut off part of the score.
    EXPECT_GE (e.getLyricsPane().scorePanel().getHeight(),
               e.getLyricsPane().scorePanel().render (nullptr, e.getLyricsPane().scorePanel().getWidth()));

    typeAtEnd (*s.editor, "\nnewer");
    // Checked without waiting: the edit itself has to mark the shown score as outdated.
    EXPECT_TRUE (e.getLyricsPane().scorePanel().stale);
}

TEST (LyricsService, AFailedLoadLeavesThePaneEmpty)
{
    Session s;
    // The fault is used up by the first load, so the retry further down gets the service's real
    // answer.
    s.service.control (
        "fault",
        json (
            R"({ "method": "GET", "path": "/api/desktop/songs/paper-planes/lyrics", "status": 500, "json": { "error": "Lyrics are resting." } })"));
    s.editor->getSession().selectSong ("paper-planes");
    ASSERT_TRUE (waitFor ([&s] { return s.editor->getLyricsDocument().infoIsError(); }));

    // The id stays empty although a song is selected. Together with the read-only editor this
    // keeps anything from being typed or scored for lyrics that didn't load.
    EXPECT_EQ (s.editor->getLyricsDocument().songId(), "");
    EXPECT_TRUE (s.editor->getLyricsPane().lyricsEditor().isReadOnly());
    EXPECT_FALSE (editortest::lyricsButton (s.editor->getLyricsPane(), "Score the lyrics").isEnabled());

    // Choosing the song again retries.
    s.editor->showPane (TarnEditor::Pane::lyrics);
    // The song id is checked besides the loading flag, since before the retry the pane is not
    // loading either but has no song.
    ASSERT_TRUE (waitFor (
        [&s] {
            return s.editor->getLyricsDocument().songId() == "paper-planes"
                   && ! s.editor->getLyricsDocument().isLoading();
        }));
    EXPECT_FALSE (s.editor->getLyricsPane().lyricsEditor().isReadOnly());
}

TEST (LyricsService, RewriteAsksForTheSectionUnderTheCaret)
{
    Session s;
    ASSERT_TRUE (s.open ("paper-planes"));
    auto& e = *s.editor;

    // Stored lyrics without that section: the service refuses with its own sentence.
    s.service.control (
        "lyrics", json (R"({ "song": "paper-planes", "sections": [ { "id": "x1", "name": "Intro", "text": "x" } ] })"));
    // "[Chorus]" is eight characters and its line break is one, so adding 9 puts the caret on the
    // first character of the chorus text, inside the section and past its heading.
    e.getLyricsPane().lyricsEditor().setCaretPosition (e.getLyricsPane().lyricsEditor().getText().indexOf ("[Chorus]")
                                                       + 9);
    e.getLyricsPane().runRewrite();
    // These three checks follow the call with no wait: the state has to change at once, so that a
    // second rewrite can't be started from the button meanwhile.
    EXPECT_TRUE (e.getLyricsDocument().isRewriting());
    EXPECT_FALSE (editortest::lyricsButton (e.getLyricsPane(), "Rewrite the section").isEnabled());
    EXPECT_EQ (e.getLyricsDocument().info(), juce::String (juce::CharPointer_UTF8 ("Rewriting [Chorus]\xe2\x80\xa6")));

    ASSERT_TRUE (waitFor ([&e] { return ! e.getLyricsDocument().isRewriting(); }, 20000));
    EXPECT_TRUE (e.getLyricsDocument().infoIsError());
    EXPECT_EQ (e.getLyricsDocument().info(), "That section isn't in the stored lyrics. Save them and try again.");
    EXPECT_TRUE (editortest::lyricsButton (e.getLyricsPane(), "Rewrite the section").isEnabled());

    const auto log = s.service.requests();
    juce::String sentId;

    // Keeps the last match. Just one rewrite has been asked for at this point, so that is the
    // request made above.
    for (const auto& r : *log.getArray())
        if (r["path"] == "/api/desktop/songs/paper-planes/rewrite")
            sentId = juce::JSON::parse (r["body"].toString())["sectionId"].toString();

    // The window sends the id it got when loading, while the service now holds just "x1". That
    // mismatch is what brings the refusal.
    EXPECT_EQ (sentId, "pp-chorus");

    // A success without options.
    s.service.control (
        "fault",
        json (
            R"({ "method": "POST", "path": "/api/desktop/songs/paper-planes/rewrite", "status": 200, "json": { "options": [] } })"));
    // The caret hasn't moved, so this asks for the chorus again. A status of 200 with an empty
    // list still has to end as an error, since there is nothing to choose from.
    e.getLyricsPane().runRewrite();
    ASSERT_TRUE (waitFor ([&e] { return ! e.getLyricsDocument().isRewriting(); }, 20000));
    EXPECT_EQ (e.getLyricsDocument().info(), "No rewrite came back. Try again.");
    EXPECT_TRUE (e.getLyricsDocument().infoIsError());
}

namespace
{
/** The conflict box, once it is on screen. */
juce::AlertWindow* conflictBox()
{
    // Looks the box up afresh on each call and gives null when no alert is open. Callers ask again
    // instead of keeping the pointer, because the box goes away once it is answered.
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* box = dynamic_cast<juce::AlertWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
            return box;

    return nullptr;
}

} // namespace

namespace
{
/** A see-through child over a component that records where the component is drawn while it
    has the keyboard focus, as the window's peer paints it on screen. */
struct FocusedPaintProbe : juce::Component
{
    explicit FocusedPaintProbe (juce::Component& target)
        : watched (target)
    {
        // The probe lies over the whole target, so it has to let clicks through and refuse the
        // focus; otherwise it would change the very state it records.
        setInterceptsMouseClicks (false, false);
        setWantsKeyboardFocus (false);
        watched.addAndMakeVisible (this);
        // Set once and not updated, so the probe covers the target as long as that keeps its size.
        // Starting at the target's origin, both share the same coordinates.
        setBounds (watched.getLocalBounds());
    }

    // Uses the reference, so the watched component has to outlive the probe. In the test below the
    // probe is declared after the session and therefore goes first.
    ~FocusedPaintProbe() override { watched.removeChildComponent (this); }

    void paint (juce::Graphics& g) override
    {
        // Passing true also counts the focus of a child component. Paints without the focus are
        // skipped, so a redraw that comes before the focus returns proves nothing.
        if (watched.hasKeyboardFocus (true))
            painted.add (g.getClipBounds());
    }

    juce::Component& watched;
    // Collects the areas over many paints, in the target's coordinates, until a test clears it.
    juce::RectangleList<int> painted;
};
} // namespace

// The conflict box lies over the text being edited; once it has gone and the text has the
// keyboard back, where the box lay is drawn again with the text's focused outline.
TEST (LyricsService, WhereTheConflictBoxLayIsDrawnAgainWithTheFocus)
{
    Session s;
    ASSERT_TRUE (s.open ("paper-planes"));
    auto& e = *s.editor;
    // Keyboard focus and painting need a native window, so the editor gets one of its own here.
    e.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    e.setVisible (true);
    e.toFront (true);
    auto& text = e.getLyricsPane().lyricsEditor();
    text.grabKeyboardFocus();
    ASSERT_TRUE (waitFor ([&text] { return text.hasKeyboardFocus (true); }));
    FocusedPaintProbe probe (text);

    typeAtEnd (e, "\nmy new line");
    // Changes the stored lyrics behind the window's back, so the stamp sent by the next save is
    // out of date and the save is refused.
    s.service.control ("lyrics", json (R"({ "song": "paper-planes",
                                            "sections": [ { "id": "pp-web", "name": "Verse 1",
                                                            "text": "Written in the browser" } ] })"));
    e.getLyricsDocument().save (false, {});
    ASSERT_TRUE (waitFor ([] { return conflictBox() != nullptr && conflictBox()->isShowing(); }));
    // Turns the box's screen area into the text's own coordinates and cuts it to the text. What
    // remains is the part that the box hid.
    const auto covered =
        text.getLocalArea (nullptr, conflictBox()->getScreenBounds()).getIntersection (text.getLocalBounds());
    ASSERT_FALSE (covered.isEmpty()) << "the box lies over the text";

    // Drops what was painted before and under the box, so that just the redraw after the answer
    // counts.
    probe.painted.clear();
    editortest::clickButtonReading (*conflictBox(), "Keep mine");
    ASSERT_TRUE (waitFor ([&text] { return conflictBox() == nullptr && text.hasKeyboardFocus (true); }));
    // Painting happens later, from the message loop, hence the wait. The area may be redrawn in
    // several pieces, as the list checks whether together they cover it.
    EXPECT_TRUE (waitFor ([&probe, covered] { return probe.painted.containsRectangle (covered); }))
        << "drawn with the focus: " << probe.painted.getBounds().toString() << " of " << covered.toString();
    // Keeping mine sends a second save; it is left to finish before the session is torn down.
    ASSERT_TRUE (waitFor ([&e] { return ! e.getLyricsDocument().isSaving(); }));
}

// The lyrics change in the browser while the window holds unsaved edits: saving asks whose
// version wins, and each answer keeps exactly one of the two texts, none lost silently.
// Escape is no answer: the text stays here unsaved, the service's stays there.
TEST (LyricsService, AChangeMadeElsewhereAsksWhoseVersionWins)
{
    enum class Outcome
    {
        mineWins,
        theirsWins,
        bothStay
    };

    struct Case
    {
        const char* choice; // a button, or empty for Escape
        Outcome outcome;
    };

    for (const auto& c : { Case { "Keep mine", Outcome::mineWins }, Case { "Load from TARN", Outcome::theirsWins },
                           Case { "", Outcome::bothStay } })
    {
        SCOPED_TRACE (c.choice);
        Session s;
        ASSERT_TRUE (s.open ("paper-planes"));
        auto& e = *s.editor;

        typeAtEnd (e, "\nmy new line");
        const auto mine = e.getLyricsPane().lyricsEditor().getText();
        s.service.control ("lyrics", json (R"({ "song": "paper-planes",
                                                "sections": [ { "id": "pp-web", "name": "Verse 1",
                                                                "text": "Written in the browser" } ] })"));

        e.getLyricsDocument().save (false, {});
        ASSERT_TRUE (waitFor ([] { return conflictBox() != nullptr; }));
        // One PUT so far, the refused one: nothing more may be sent before the question is
        // answered.
        EXPECT_EQ (s.lyricsRequests ("PUT", "paper-planes").size(), 1);

        // Called through Component, where keyPressed() is public.
        if (juce::String (c.choice).isEmpty())
            static_cast<juce::Component*> (conflictBox())->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
        else
            editortest::clickButtonReading (*conflictBox(), c.choice);

        // An answer can start another save or load, so it isn't enough that the box has gone.
        ASSERT_TRUE (waitFor (
            [&e] {
                return conflictBox() == nullptr && ! e.getLyricsDocument().isSaving()
                       && ! e.getLyricsDocument().isLoading();
            }));

        const auto puts = s.lyricsRequests ("PUT", "paper-planes");
        // The editor's form of the section stored above: the name in brackets, a line break, then
        // the text.
        const auto theirs = juce::String ("[Verse 1]\nWritten in the browser");

        switch (c.outcome)
        {
            case Outcome::mineWins:
                // Asserted, as the next line reads the second entry.
                ASSERT_EQ (puts.size(), 2);
                // Without a base stamp the service has nothing to compare, so the second save
                // overwrites the change made elsewhere. Sending the old stamp again would only be
                // refused again.
                EXPECT_FALSE (juce::JSON::parse (puts[1]["body"].toString()).hasProperty ("baseUpdatedAt"));
                EXPECT_EQ (e.getLyricsPane().lyricsEditor().getText(), mine);
                EXPECT_EQ (e.getLyricsDocument().savedText(), mine);
                break;
            case Outcome::theirsWins:
                EXPECT_EQ (puts.size(), 1);
                EXPECT_EQ (e.getLyricsPane().lyricsEditor().getText(), theirs);
                EXPECT_EQ (e.getLyricsDocument().savedText(), e.getLyricsPane().lyricsEditor().getText());
                EXPECT_FALSE (s.processor->getSession().hasDraft ("paper-planes"));
                break;
            case Outcome::bothStay:
                EXPECT_EQ (puts.size(), 1);
                EXPECT_EQ (e.getLyricsPane().lyricsEditor().getText(), mine);
                EXPECT_TRUE (e.getLyricsDocument().isDirty());
                EXPECT_TRUE (editortest::lyricsButton (e.getLyricsPane(), "Save the lyrics").isEnabled());
                EXPECT_EQ (s.processor->getSession().draftOf ("paper-planes"), mine);
                break;
        }

        // The window, opened again, shows what each side now holds: the one text that won, or
        // the text kept here, back as unsaved edits over the service's.
        s.editor.reset();
        s.openWindow();
        ASSERT_TRUE (s.open ("paper-planes"));
        // The two checks together tell the cases apart. Mine wins: shown and saved are both mine.
        // Theirs wins: both are theirs. After Escape the shown text is mine and the saved one
        // theirs, which is what makes it an unsaved edit.
        EXPECT_EQ (s.editor->getLyricsPane().lyricsEditor().getText(),
                   c.outcome == Outcome::theirsWins ? theirs : mine);
        EXPECT_EQ (s.editor->getLyricsDocument().savedText(), c.outcome == Outcome::mineWins ? mine : theirs);
    }
}

// The menu of new takes really opens under the button, and choosing a line with the keyboard
// puts that take in place of the section under the caret, leaving the other sections alone.
TEST (LyricsService, ChoosingANewTakeFromTheMenuReplacesTheSection)
{
    Session s;
    ASSERT_TRUE (s.open ("paper-planes"));
    auto& e = *s.editor;
    const auto before = e.getLyricsPane().lyricsEditor().getText();
    // The part before the chorus heading, without the heading itself. It is compared later to show
    // that the verse was left alone.
    const auto verse = before.upToFirstOccurrenceOf ("[Chorus]", false, false);

    e.getLyricsPane().lyricsEditor().setCaretPosition (before.indexOf ("[Chorus]") + 9);
    e.getLyricsPane().runRewrite();
    // The menu counts as open once it is the modal component. The long limit leaves time for the
    // rewrite to come back first.
    ASSERT_TRUE (waitFor ([] { return juce::Component::getCurrentlyModalComponent() != nullptr; }, 20000));
    EXPECT_EQ (e.getLyricsDocument().info(), "Pick one of the new takes on [Chorus].");

    // Good until Return is pressed; choosing a line closes the menu, so the pointer isn't used
    // after that.
    auto* menu = juce::Component::getCurrentlyModalComponent();
    menu->keyPressed (juce::KeyPress (juce::KeyPress::upKey)); // the last line: the last take
    menu->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    // The choice is handled after the key press returns, so the test waits for the message that
    // follows the replacement before reading the text.
    ASSERT_TRUE (waitFor ([&e] { return e.getLyricsDocument().info() == "New take in place. Save to keep it."; }));

    const auto after = e.getLyricsPane().lyricsEditor().getText();
    EXPECT_NE (after, before);
    EXPECT_TRUE (after.startsWith (verse));
    EXPECT_TRUE (after.contains ("[Chorus]\n"));
    EXPECT_TRUE (editortest::lyricsButton (e.getLyricsPane(), "Save the lyrics").isEnabled());
}

// The sign-in ends while the next song's lyrics load. Signed in again, the pane loads that
// song for real (with its unsaved draft back) instead of staying empty and read-only.
TEST (LyricsService, ALoadThatSignsOutLoadsAgainAfterSigningIn)
{
    Session s;
    ASSERT_TRUE (s.open ("paper-planes"));
    const juce::String draft ("[Verse 1]\nmy unsaved words");
    // Puts a draft in place for a song that hasn't been opened, and whose text differs from the
    // stored one, so its return can be recognised.
    s.processor->getSession().keepDraft ("midnight-drive", draft);
    s.service.control ("fault", json (R"({ "method": "GET", "path": "/api/desktop/songs/midnight-drive/lyrics",
                                           "status": 401, "json": { "error": "Sign in again." } })"));

    s.editor->getSession().selectSong ("midnight-drive");
    // A 401 ends the sign-in and changes the screen, unlike the 500 in the failed load above,
    // which just leaves an error in the pane.
    ASSERT_TRUE (waitFor ([&s] { return s.editor->getScreen() == TarnEditor::Screen::signedOut; }));

    // The new token has to be set before the connection starts, since the start relies on being
    // signed in.
    s.processor->getApi().setToken (s.service.signIn());
    s.editor->getConnection().start();
    ASSERT_TRUE (waitFor ([&s] { return s.editor->getScreen() == TarnEditor::Screen::ready; }));
    // No song is selected again here: the load has to restart on its own. Seeing the draft shows
    // that it was laid over the fresh lyrics.
    ASSERT_TRUE (waitFor ([&s, &draft] { return s.editor->getLyricsPane().lyricsEditor().getText() == draft; }));
    EXPECT_FALSE (s.editor->getLyricsPane().lyricsEditor().isReadOnly());
    EXPECT_EQ (s.editor->getLyricsDocument().songId(), "midnight-drive");
}

// Lyrics without a stamp have none, and without a list of sections have no sections: both load
// and save as such. A stamp that is there but no whole number, or a section that is not an
// object, is no lyrics document: a failure that changes nothing, since read as lyrics without a
// stamp the next save would overwrite the stored ones.
TEST (LyricsService, AnswersWithoutStampOrSectionsReadAsNoneAndBrokenOnesChangeNothing)
{
    const juce::String unreadable ("TARN sent an answer the plug-in can't read. Try again later.");

    struct Case
    {
        const char* answer;
        bool readable;
        // What updatedAt() should give for a readable answer, 0 meaning no stamp. For unreadable
        // answers this and the text are not looked at.
        juce::int64 stamp;
        const char* text;
    };

    // Sections given as an object count as no list and load as empty text, while a list holding a
    // bare string is unreadable. Likewise a missing stamp is fine, but the quoted "5" is not,
    // although it looks like a number.
    const Case cases[] = {
        { R"({ "sections": [ { "id": "v1", "name": "Verse 1", "text": "theirs" } ], "access": "edit" })", true, 0,
          "[Verse 1]\ntheirs" },
        { R"({ "updatedAt": 5, "access": "edit" })", true, 5, "" },
        { R"({ "updatedAt": 5, "sections": { "text": "theirs" }, "access": "edit" })", true, 5, "" },
        { R"({ "updatedAt": "5", "sections": [], "access": "edit" })", false, 0, "" },
        { R"({ "updatedAt": 5, "sections": [ "Verse 1" ], "access": "edit" })", false, 0, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.answer);
        Session s;
        ASSERT_TRUE (s.open ("paper-planes"));
        auto& e = *s.editor;
        // Both values are kept for the unreadable answers, after which they must be unchanged.
        const auto stamp = e.getLyricsDocument().updatedAt();
        const auto stored = e.getLyricsDocument().savedText();

        const auto answerWith = [&c] (const char* method, const char* song)
        {
            // Puts the case's answer into a fault for one method and song: "PUT" and
            // "paper-planes" give the path /api/desktop/songs/paper-planes/lyrics. The raw pointer
            // is good until the end of this statement, by which time json() has parsed it.
            return json ((juce::String (R"({ "method": ")") + method + R"(", "path": "/api/desktop/songs/)" + song
                          + R"(/lyrics", "status": 200, "json": )" + c.answer + " }")
                             .toRawUTF8());
        };

        // A save answered so is saved, with the answer's stamp; else the text stays unsaved,
        // with its draft and the old stamp.
        s.service.control ("fault", answerWith ("PUT", "paper-planes"));
        typeAtEnd (e, "\nmine");
        const auto mine = e.getLyricsPane().lyricsEditor().getText();
        ASSERT_TRUE (s.save());

        if (c.readable)
        {
            EXPECT_EQ (e.getLyricsDocument().info(), "Saved in TARN.");
            EXPECT_EQ (e.getLyricsDocument().updatedAt(), c.stamp);
            // The saved text is what was typed, even in the first case, whose answer holds
            // "theirs". From the answer to a save the window takes the stamp, not the words.
            EXPECT_EQ (e.getLyricsDocument().savedText(), mine);
            EXPECT_FALSE (e.getLyricsDocument().isDirty());
        }
        else
        {
            EXPECT_EQ (e.getLyricsDocument().info(), unreadable);
            EXPECT_TRUE (e.getLyricsDocument().infoIsError());
            // The old stamp has to stay: with 0 in its place the next save would go out without a
            // base and overwrite whatever is stored.
            EXPECT_EQ (e.getLyricsDocument().updatedAt(), stamp);
            EXPECT_EQ (e.getLyricsDocument().savedText(), stored);
            EXPECT_TRUE (e.getLyricsDocument().isDirty());
            EXPECT_EQ (s.processor->getSession().draftOf ("paper-planes"), mine);
        }

        // A load answered so shows the lyrics it holds, ready to edit; else the pane stays
        // empty, as after any failed load.
        s.service.control ("fault", answerWith ("GET", "midnight-drive"));

        if (c.readable)
        {
            ASSERT_TRUE (s.open ("midnight-drive"));
            EXPECT_EQ (e.getLyricsPane().lyricsEditor().getText(), c.text);
            EXPECT_EQ (e.getLyricsDocument().updatedAt(), c.stamp);
            EXPECT_FALSE (e.getLyricsPane().lyricsEditor().isReadOnly());
        }
        else
        {
            // Selected directly, as open() waits for an id that a failed load doesn't set.
            e.getSession().selectSong ("midnight-drive");
            ASSERT_TRUE (waitFor ([&e] { return e.getLyricsDocument().infoIsError(); }));
            EXPECT_EQ (e.getLyricsDocument().info(), unreadable);
            EXPECT_EQ (e.getLyricsDocument().songId(), "");
            EXPECT_TRUE (e.getLyricsPane().lyricsEditor().isReadOnly());
            EXPECT_FALSE (editortest::lyricsButton (e.getLyricsPane(), "Save the lyrics").isEnabled());
        }
    }
}

// The service's own lyrics without their stamp: the next save sends none, and overwrites them.
TEST (LyricsService, LyricsLoadedWithoutAStampSaveWithoutOne)
{
    Session s;
    // This fault leaves the service's real answer in place and drops one key from it, so the
    // sections and their ids still arrive.
    s.service.control ("fault", json (R"({ "method": "GET", "path": "/api/desktop/songs/paper-planes/lyrics",
                                           "mode": "omit", "keys": [ "updatedAt" ] })"));
    ASSERT_TRUE (s.open ("paper-planes"));
    auto& e = *s.editor;
    EXPECT_TRUE (e.getLyricsPane().lyricsEditor().getText().startsWith ("[Verse 1]\n"));
    EXPECT_EQ (e.getLyricsDocument().updatedAt(), 0);

    typeAtEnd (e, "\nOne more line");
    ASSERT_TRUE (s.save());
    EXPECT_EQ (e.getLyricsDocument().info(), "Saved in TARN.");
    // The answer to the save does carry a stamp, so from here on the document has a base again.
    EXPECT_GT (e.getLyricsDocument().updatedAt(), 0);

    const auto puts = s.lyricsRequests ("PUT", "paper-planes");
    ASSERT_EQ (puts.size(), 1);
    const auto body = juce::JSON::parse (puts[0]["body"].toString());
    // The 0 that stands for no stamp must not be sent as if it were one, so the property is absent
    // altogether.
    EXPECT_FALSE (body.hasProperty ("baseUpdatedAt"));
    EXPECT_EQ (body["sections"][1]["id"].toString(), "pp-chorus");
}

// A refusal of a stale save that does not carry the service's lyrics offers no choice: there is
// nothing to load, and keeping mine needs a fresh look first.
TEST (LyricsService, AConflictWithoutTheServicesLyricsIsAFailure)
{
    Session s;
    ASSERT_TRUE (s.open ("paper-planes"));
    auto& e = *s.editor;
    // A 409 is also how a real conflict could look by its status, but this body has just an error
    // text, with no lyrics to offer.
    s.service.control ("fault", json (R"({ "method": "PUT", "path": "/api/desktop/songs/paper-planes/lyrics",
                                           "status": 409, "json": { "error": "Changed." } })"));

    typeAtEnd (e, "\nmine");
    ASSERT_TRUE (s.save());
    // Gives a box opened by mistake time to appear, so that finding none means something.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
    EXPECT_EQ (e.getLyricsDocument().info(), "TARN sent an answer the plug-in can't read. Try again later.");
    EXPECT_TRUE (e.getLyricsDocument().infoIsError());
    EXPECT_TRUE (e.getLyricsDocument().isDirty());
    // The refused text also has to reach the draft, or closing the window could lose it.
    EXPECT_TRUE (waitFor (
        [&s, &e]
        { return s.processor->getSession().draftOf ("paper-planes") == e.getLyricsPane().lyricsEditor().getText(); }));
}
