/*
 * Drives the lyrics pane, its document and the session's drafts together in a real plug-in window
 * whose service can't be reached. JSON answers become a lyrics::Document that is shown directly,
 * so loading needs no network, while a save that is sent ends in an error. Edits go through the
 * text editor, and the results are read from buttons, info line, score panel and stored draft. The
 * editor reports changes through the message loop, so tests let it run after an undo or a direct
 * edit before they look.
 */
#include "EditorTestKit.h"
#include "LyricsTestKit.h"
#include "plugin/LyricsFormat.h"

#include <gtest/gtest.h>

namespace
{
// Decodes the bytes as UTF-8. The plain juce::String constructor for a char pointer expects ASCII
// and would not give the right characters.
juce::String utf8 (const char* text)
{
    return juce::String (juce::CharPointer_UTF8 (text));
}

/** The document the client makes of this answer. */
lyrics::Document document (const char* json)
{
    const auto read = lyrics::documentFrom (juce::JSON::parse (utf8 (json)));

    // The failure is recorded and an empty document returned, so the test goes on to its other
    // checks without reading an empty optional.
    if (! read.has_value())
        ADD_FAILURE() << "not a lyrics document: " << json;

    return read.value_or (lyrics::Document {});
}

/** The notice of unsaved text, naming the platform's own save key. */
#if JUCE_MAC
const juce::String unsavedNotice = utf8 ("Unsaved changes  \xc2\xb7  \xe2\x8c\x98S saves");
#else
const juce::String unsavedNotice = utf8 ("Unsaved changes  \xc2\xb7  Ctrl+S saves");
#endif

// The usual starting point, shown as "[Verse 1]\na\nb\n\n[Chorus]\nc". The "\n" inside the raw
// string is JSON's own escape. The time stamp does not fit in 32 bits, so it also shows that
// updatedAt keeps its full value.
const char* const twoSections = R"({ "updatedAt": 1700000000123, "access": "edit",
    "sections": [ { "id": "v1", "name": "Verse 1", "text": "a\nb" }, { "id": "c1", "name": "Chorus", "text": "c" } ] })";

/** Where a part of the pane is in the window. */
juce::Rectangle<int> inWindow (LyricsPane& pane, juce::Rectangle<int> area)
{
    // Areas are relative to the pane, so adding the pane's position in its parent gives window
    // coordinates.
    return area + pane.getPosition();
}

// getBounds is relative to the direct parent, so the part has to be an immediate child of the pane
// for the sum to be right. Without a LyricsPane above it, the lookup would give null.
juce::Rectangle<int> inWindow (juce::Component& part)
{
    return inWindow (*part.findParentComponentOfClass<LyricsPane>(), part.getBounds());
}

/** One plug-in instance with its window, the lyrics of song "s1" shown. Its service address
    refuses connections, so every call fails quickly with the client's own message. */
struct Pane : editortest::SignedInWindow
{
    Pane()
        : SignedInWindow ({ true, editortest::WindowSetup::window, {}, false /* reachable */ })
    {
        // A fixed size keeps the tests independent of how the window lays itself out. At 596 wide,
        // the score sits below the text.
        editor->getLyricsPane().setBounds ({ 300, 108, 596, 474 });
    }

    // Hands the document over as if it had just arrived for song "s1". The tests rely on that id
    // when they look up drafts.
    void show (const char* json) { editor->getLyricsDocument().show ("s1", document (json)); }

    // The pane returns the text and writes the colour through its reference parameter; this helper
    // and the next split the two.
    juce::String infoLine() const
    {
        juce::Colour colour;
        return editor->getLyricsPane().infoLine (colour);
    }

    juce::Colour infoColour() const
    {
        juce::Colour colour;
        editor->getLyricsPane().infoLine (colour);
        return colour;
    }
};
} // namespace

TEST (LyricsPane, LoadedLyricsAreCleanAndEditsMarkThem)
{
    Pane p;
    p.show (twoSections);
    auto& e = *p.editor;

    EXPECT_EQ (e.getLyricsPane().lyricsEditor().getText(), "[Verse 1]\na\nb\n\n[Chorus]\nc");
    EXPECT_EQ (e.getLyricsDocument().updatedAt(), 1700000000123);
    EXPECT_FALSE (e.getLyricsPane().lyricsEditor().isReadOnly());
    EXPECT_FALSE (editortest::lyricsButton (e.getLyricsPane(), "Save the lyrics").isEnabled());
    EXPECT_TRUE (editortest::lyricsButton (e.getLyricsPane(), "Score the lyrics").isEnabled());
    EXPECT_TRUE (editortest::lyricsButton (e.getLyricsPane(), "Rewrite the section").isEnabled());
    // The answer had no score, so the button offers a first one; with a score it reads "Score
    // again".
    EXPECT_EQ (editortest::lyricsButton (e.getLyricsPane(), "Score the lyrics").getButtonText(), "Score");
    EXPECT_EQ (editortest::windowButton (e, "Lyrics").getButtonText(), "Lyrics");
    EXPECT_EQ (p.infoLine(), "");
    EXPECT_EQ (p.infoColour(), tarn::dust);

    typeAtEnd (*p.editor, "\nd");
    EXPECT_TRUE (editortest::lyricsButton (e.getLyricsPane(), "Save the lyrics").isEnabled());
    EXPECT_EQ (editortest::windowButton (e, "Lyrics").getButtonText(), utf8 ("Lyrics \xe2\x80\xa2"));
    EXPECT_EQ (p.infoLine(), unsavedNotice);
    EXPECT_EQ (p.infoColour(), tarn::ember);

    // Undo brings the text back to the saved one, and that alone must make it clean again.
    e.getLyricsPane().lyricsEditor().undo();
    // The change message is posted, not sent at once. Without running the loop, the button and the
    // tab would still show the state before the undo.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_FALSE (editortest::lyricsButton (e.getLyricsPane(), "Save the lyrics").isEnabled());
    EXPECT_EQ (editortest::windowButton (e, "Lyrics").getButtonText(), "Lyrics");
}

// Lyrics stored with "\r" line breaks show with "\n" ones, as typing makes them, and are not
// unsaved for that; an edit is.
TEST (LyricsPane, LyricsWithCarriageReturnsLoadClean)
{
    Pane p;
    p.show (R"({ "updatedAt": 5, "sections": [ { "id": "v1", "name": "Verse 1", "text": "a\r\nb\rc" } ] })");
    auto& e = *p.editor;

    // A "\r\n" pair is one line break, and so is a lone "\r". The saved text must be converted the
    // same way as the shown one: compared in its stored form it would differ from the editor, and
    // the lyrics would count as edited as soon as they load.
    EXPECT_EQ (e.getLyricsPane().lyricsEditor().getText(), "[Verse 1]\na\nb\nc");
    EXPECT_FALSE (e.getLyricsDocument().isDirty());
    EXPECT_FALSE (editortest::lyricsButton (e.getLyricsPane(), "Save the lyrics").isEnabled());
    EXPECT_EQ (editortest::windowButton (e, "Lyrics").getButtonText(), "Lyrics");
    EXPECT_EQ (p.infoLine(), "");

    typeAtEnd (*p.editor, "\nd");
    EXPECT_TRUE (e.getLyricsDocument().isDirty());
    EXPECT_TRUE (editortest::lyricsButton (e.getLyricsPane(), "Save the lyrics").isEnabled());
    EXPECT_EQ (p.infoLine(), unsavedNotice);
}

TEST (LyricsPane, ReadOnlyLyricsRefuseEditsSavesAndDrafts)
{
    Pane p;
    // The draft is there before the lyrics open, so the last check can tell whether opening,
    // saving or flushing read-only lyrics overwrites or drops it.
    p.processor->getSession().keepDraft ("s1", "[Mine]\nx");
    p.show (R"({ "access": "view", "updatedAt": 0, "sections": [ { "id": "v1", "name": "Verse", "text": "a" } ] })");
    auto& e = *p.editor;

    EXPECT_TRUE (e.getLyricsPane().lyricsEditor().isReadOnly());
    EXPECT_FALSE (editortest::lyricsButton (e.getLyricsPane(), "Save the lyrics").isEnabled());
    EXPECT_FALSE (editortest::lyricsButton (e.getLyricsPane(), "Score the lyrics").isEnabled());
    EXPECT_FALSE (editortest::lyricsButton (e.getLyricsPane(), "Rewrite the section").isEnabled());
    EXPECT_EQ (p.infoLine(), "Shared with you to read only.");

    // The read-only flag stops typing but not setText, so the text really changes here. Saving and
    // flushing have to refuse by themselves.
    e.getLyricsPane().lyricsEditor().setText ("[Changed]\ny", false);
    e.getLyricsDocument().save (false, {});
    e.getLyricsDocument().flush();
    EXPECT_FALSE (e.getLyricsDocument().isSaving());
    EXPECT_EQ (p.processor->getSession().draftOf ("s1"), "[Mine]\nx");
}

TEST (LyricsPane, AFailedSaveKeepsTheDraftAndTheTextDirty)
{
    Pane p;
    p.show (twoSections);
    auto& e = *p.editor;
    typeAtEnd (*p.editor, "\nd");

    bool thenRan = false;
    // The checks down to the wait see the state while the call is still running, as its answer is
    // handled later by the message loop.
    e.getLyricsDocument().save (false, [&thenRan] { thenRan = true; });

    EXPECT_TRUE (e.getLyricsDocument().isSaving());
    EXPECT_EQ (editortest::lyricsButton (e.getLyricsPane(), "Save the lyrics").getButtonText(),
               utf8 ("Saving\xe2\x80\xa6"));
    EXPECT_FALSE (editortest::lyricsButton (e.getLyricsPane(), "Save the lyrics").isEnabled());
    EXPECT_EQ (p.infoLine(), utf8 ("Saving\xe2\x80\xa6")); // no unsaved notice while a save runs
    // The draft is stored when the save starts, not when it fails, so closing the window during
    // the call loses nothing.
    EXPECT_EQ (p.processor->getSession().draftOf ("s1"), e.getLyricsPane().lyricsEditor().getText());

    // The checks below describe a finished save, so the test stops here if the call never ends.
    ASSERT_TRUE (waitFor ([&e] { return ! e.getLyricsDocument().isSaving(); }));
    EXPECT_TRUE (e.getLyricsDocument().infoIsError());
    EXPECT_TRUE (e.getLyricsDocument().info().isNotEmpty());
    EXPECT_EQ (p.infoLine(), e.getLyricsDocument().info());
    // The follow-up belongs to a successful save. Running it after a failure would let the caller
    // go on as if the text were stored.
    EXPECT_FALSE (thenRan);
    EXPECT_TRUE (editortest::lyricsButton (e.getLyricsPane(), "Save the lyrics").isEnabled());
    EXPECT_EQ (p.processor->getSession().draftOf ("s1"), e.getLyricsPane().lyricsEditor().getText());
}

TEST (LyricsPane, NothingIsSentForUnchangedOrOverLimitText)
{
    Pane p;
    p.show (twoSections);
    auto& e = *p.editor;

    bool thenRan = false;
    // Unchanged text counts as saved already: the follow-up runs before save returns, and no call
    // starts.
    e.getLyricsDocument().save (false, [&thenRan] { thenRan = true; });
    EXPECT_TRUE (thenRan);
    EXPECT_FALSE (e.getLyricsDocument().isSaving());

    // A heading of 61 characters, one over the limit. The save is refused before anything is sent,
    // so the follow-up must not run, and the error takes the place of the unsaved notice.
    typeAtEnd (*p.editor, "\n[" + juce::String::repeatedString ("n", 61) + "]");
    thenRan = false;
    e.getLyricsDocument().save (false, [&thenRan] { thenRan = true; });
    EXPECT_FALSE (e.getLyricsDocument().isSaving());
    EXPECT_FALSE (thenRan);
    EXPECT_EQ (p.infoLine(), "Section names can be 60 characters at most.");
    EXPECT_EQ (p.infoColour(), tarn::ember);
    // A refused save stores no draft, unlike one that is sent. The flush below is what stores the
    // text.
    EXPECT_FALSE (p.processor->getSession().hasDraft ("s1"));

    // Leaving the song keeps even text that breaks a limit, for the next time it opens.
    e.getLyricsDocument().flush();
    EXPECT_EQ (p.processor->getSession().draftOf ("s1"), e.getLyricsPane().lyricsEditor().getText());
}

TEST (LyricsPane, UnsavedTextOutlivesTheWindowAndTheSong)
{
    Pane p;
    p.show (twoSections);
    typeAtEnd (*p.editor, "\nmine");
    const auto text = p.editor->getLyricsPane().lyricsEditor().getText();

    // Destroying the editor has to hand the text to the session, which belongs to the processor
    // and lives on without a window.
    p.editor.reset(); // closing the window
    EXPECT_EQ (p.processor->getSession().draftOf ("s1"), text);

    // Song ids are compared exactly: a song whose id differs only in case has no draft.
    EXPECT_FALSE (p.processor->getSession().hasDraft ("S1"));
    p.processor->getSession().keepDraft ("S1", "[Other]\nx");
    EXPECT_EQ (p.processor->getSession().draftOf ("s1"), text);

    p.open();
    p.show (twoSections);
    typeAtEnd (*p.editor, "\nagain");
    p.editor->getLyricsDocument().save (false, {});
    ASSERT_TRUE (p.editor->getLyricsDocument().isSaving());
    // Typed after the save began, so the draft kept at its start lacks this line. Leaving the song
    // must replace that draft with the newer text.
    typeAtEnd (*p.editor, "\nmore");
    const auto newer = p.editor->getLyricsPane().lyricsEditor().getText();
    p.editor->getLyricsDocument().leaveSong ("s2"); // a save in flight does not stop the draft being kept

    EXPECT_EQ (p.processor->getSession().draftOf ("s1"), newer);
    // Leaving for "s2" does not make it the current song. Until lyrics are shown again the id and
    // the text stay empty, and the save of the song left behind no longer counts as running.
    EXPECT_EQ (p.editor->getLyricsDocument().songId(), "");
    EXPECT_EQ (p.editor->getLyricsPane().lyricsEditor().getText(), "");
    EXPECT_FALSE (p.editor->getLyricsDocument().isSaving());
}

TEST (LyricsPane, ConflictBoxLoadsTheServiceVersion)
{
    Pane p;
    p.show (twoSections);
    typeAtEnd (*p.editor, "\nmine");
    // A save that is sent stores a draft first, so this sets up the state in which a conflict
    // would come up.
    p.processor->getSession().keepDraft ("s1", p.editor->getLyricsPane().lyricsEditor().getText());

    // The arguments are the song the answer belongs to, the document the service holds and the
    // choice made in the box. Loading that document replaces the text and the time stamp, and
    // drops the draft, since the user gave that text up.
    p.editor->getLyricsDocument().resolveConflict (
        "s1", document (R"({ "updatedAt": 5, "sections": [ { "id": "v1", "name": "Verse 1", "text": "theirs" } ] })"),
        LyricsDocument::loadFromTarn);

    EXPECT_EQ (p.editor->getLyricsPane().lyricsEditor().getText(), "[Verse 1]\ntheirs");
    EXPECT_EQ (p.editor->getLyricsDocument().updatedAt(), 5);
    EXPECT_FALSE (editortest::lyricsButton (p.editor->getLyricsPane(), "Save the lyrics").isEnabled());
    EXPECT_FALSE (p.processor->getSession().hasDraft ("s1"));
}

// Escape, or closing the box any other way, is no choice: nothing is discarded, nothing sent.
TEST (LyricsPane, DismissingTheConflictBoxKeepsTheTextUnsaved)
{
    // None of these values is one of the two choices, so each must leave things as they were. A
    // new window for each value keeps one result from hiding the effect of another.
    for (const int result : { 0, -1, 3 })
    {
        SCOPED_TRACE (result);
        Pane p;
        p.show (twoSections);
        typeAtEnd (*p.editor, "\nmine");
        const auto mine = p.editor->getLyricsPane().lyricsEditor().getText();
        p.processor->getSession().keepDraft ("s1", mine);

        p.editor->getLyricsDocument().resolveConflict (
            "s1",
            document (R"({ "updatedAt": 5, "sections": [ { "id": "v1", "name": "Verse 1", "text": "theirs" } ] })"),
            result);

        EXPECT_EQ (p.editor->getLyricsPane().lyricsEditor().getText(), mine);
        // The time stamp stays that of the lyrics first loaded. Taking over 5 without taking the
        // text would pair the user's text with a version it was not based on.
        EXPECT_EQ (p.editor->getLyricsDocument().updatedAt(), 1700000000123);
        EXPECT_FALSE (p.editor->getLyricsDocument().isSaving());
        EXPECT_TRUE (p.editor->getLyricsDocument().isDirty());
        EXPECT_TRUE (editortest::lyricsButton (p.editor->getLyricsPane(), "Save the lyrics").isEnabled());
        EXPECT_EQ (p.processor->getSession().draftOf ("s1"), mine);
    }
}

TEST (LyricsPane, ConflictBoxKeepsMineBySavingAgain)
{
    Pane p;
    p.show (twoSections);
    typeAtEnd (*p.editor, "\nmine");
    const auto mine = p.editor->getLyricsPane().lyricsEditor().getText();

    // Keeping the own text starts another save at once. Text and draft stay in place, because this
    // save can fail as well.
    p.editor->getLyricsDocument().resolveConflict ("s1", document (twoSections), LyricsDocument::keepMine);

    EXPECT_TRUE (p.editor->getLyricsDocument().isSaving());
    EXPECT_EQ (p.editor->getLyricsPane().lyricsEditor().getText(), mine);
    EXPECT_EQ (p.processor->getSession().draftOf ("s1"), mine);
    // Lets the call end while the window still exists. How it ends does not matter here, so the
    // result is not checked.
    waitFor ([&p] { return ! p.editor->getLyricsDocument().isSaving(); });
}

TEST (LyricsPane, ConflictAnswerForAnotherSongIsIgnored)
{
    Pane p;
    p.show (twoSections);
    typeAtEnd (*p.editor, "\nmine");

    // Leaving stores the draft and empties the pane, so the choice below arrives for a song no
    // longer shown. Acting on it would put the lyrics of "s1" into the pane and delete its draft.
    p.editor->getLyricsDocument().leaveSong ("s2");
    p.editor->getLyricsDocument().resolveConflict ("s1", document (R"({ "updatedAt": 0, "sections": [] })"),
                                                   LyricsDocument::loadFromTarn);

    EXPECT_EQ (p.editor->getLyricsPane().lyricsEditor().getText(), "");
    EXPECT_TRUE (p.processor->getSession().hasDraft ("s1"));
}

TEST (LyricsPane, LayoutAtNarrowAndWideWidths)
{
    Pane p;
    auto& e = *p.editor;

    // From the top: a margin of 10, a title row of 34, a gap of 8, buttons of 32 and a gap of 12,
    // so the text starts 96 below the pane's top, at 204. The remaining 474 - 96 = 378 is split
    // into 177 for the text, a gap of 12 and 189 for the score. The title gets the left half less
    // 8.
    e.getLyricsPane().setBounds ({ 300, 108, 596, 474 });
    EXPECT_EQ (inWindow (e.getLyricsPane(), e.getLyricsPane().infoArea()),
               juce::Rectangle<int> (598, 118, 298, 34)); // half the pane
    EXPECT_EQ (inWindow (e.getLyricsPane(), e.getLyricsPane().titleArea()), juce::Rectangle<int> (300, 118, 290, 34));
    EXPECT_EQ (inWindow (editortest::lyricsButton (e.getLyricsPane(), "Save the lyrics")),
               juce::Rectangle<int> (300, 160, 90, 32));
    EXPECT_EQ (inWindow (editortest::lyricsButton (e.getLyricsPane(), "Score the lyrics")),
               juce::Rectangle<int> (398, 160, 110, 32));
    EXPECT_EQ (inWindow (editortest::lyricsButton (e.getLyricsPane(), "Rewrite the section")),
               juce::Rectangle<int> (516, 160, 150, 32));
    EXPECT_EQ (inWindow (e.getLyricsPane().scoreViewport()), juce::Rectangle<int> (300, 393, 596, 189)); // half of 378
    EXPECT_EQ (inWindow (e.getLyricsPane().lyricsEditor()), juce::Rectangle<int> (300, 204, 596, 177));
    EXPECT_TRUE (e.getLyricsPane().lyricsEditor().isVisible() && e.getLyricsPane().scoreViewport().isVisible()
                 && editortest::lyricsButton (e.getLyricsPane(), "Save the lyrics").isVisible());

    // At 700 wide the score moves to a column of 290 on the right, 14 away from the text, and both
    // take the full 504 of height. The info area stops at 300 here, although half the pane would
    // be 350.
    e.getLyricsPane().setBounds ({ 300, 108, 700, 600 });
    EXPECT_EQ (inWindow (e.getLyricsPane(), e.getLyricsPane().infoArea()), juce::Rectangle<int> (700, 118, 300, 34));
    EXPECT_EQ (inWindow (e.getLyricsPane().scoreViewport()), juce::Rectangle<int> (710, 204, 290, 504));
    EXPECT_EQ (inWindow (e.getLyricsPane().lyricsEditor()), juce::Rectangle<int> (300, 204, 700 - 304, 504));

    e.getLyricsPane().setBounds ({ 300, 108, 596, 1000 });
    // Half of the remaining 904 would be 452, so the cap decides.
    EXPECT_EQ (e.getLyricsPane().scoreViewport().getHeight(), 240); // at most 240 under a narrow pane

    // A pane too narrow for the title keeps no title area.
    e.getLyricsPane().setBounds ({ 0, 0, 16, 300 });
    // Half of 16 is 8, and the gap of 8 uses up the rest. The width must end at 0, not below.
    EXPECT_EQ (e.getLyricsPane().titleArea().getWidth(), 0);
    EXPECT_EQ (e.getLyricsPane().infoArea().getWidth(), 8);
}

TEST (LyricsPane, ScorePanelFillsItsViewportAndGoesStaleWithEdits)
{
    Pane p;
    auto& e = *p.editor;
    p.show (R"({ "access": "edit", "updatedAt": 0, "sections": [ { "id": "v1", "name": "Verse", "text": "a" } ],
                 "score": { "hitPotential": 72, "band": { "label": "Radio ready" } } })");

    EXPECT_EQ (editortest::lyricsButton (e.getLyricsPane(), "Score the lyrics").getButtonText(), "Score again");
    EXPECT_FALSE (e.getLyricsPane().scorePanel().stale);
    // The score that comes with the lyrics is taken to rate the saved text. Staleness follows from
    // comparing this text with the editor's, so an undo clears it.
    EXPECT_EQ (e.getLyricsDocument().scoredText(), e.getLyricsDocument().savedText());
    e.getLyricsPane().setBounds ({ 300, 108, 700, 600 });
    EXPECT_EQ (e.getLyricsPane().scorePanel().getWidth(),
               290 - e.getLyricsPane().scoreViewport().getScrollBarThickness() - 4);
    EXPECT_EQ (e.getLyricsPane().scorePanel().getHeight(),
               e.getLyricsPane().scoreViewport().getHeight()); // little content: as tall as the view

    typeAtEnd (*p.editor, "\nb");
    EXPECT_TRUE (e.getLyricsPane().scorePanel().stale);
    e.getLyricsPane().lyricsEditor().undo();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_FALSE (e.getLyricsPane().scorePanel().stale);

    // The panel keeps a width of at least 160, even in a pane of 100.
    e.getLyricsPane().setBounds ({ 0, 0, 100, 1000 });
    EXPECT_EQ (e.getLyricsPane().scorePanel().getWidth(), 160);
}

TEST (LyricsPane, EditsThatKeepTheLengthStillCount)
{
    Pane p;
    p.show (twoSections);
    auto& e = *p.editor;
    const auto settle = [] { juce::MessageManager::getInstance()->runDispatchLoopUntil (20); };
    const auto saveEnabledAndTab = [&e]
    {
        // First whether Save is enabled, then whether the tab carries its mark. Both have to
        // follow the same comparison of texts.
        return std::make_pair (editortest::lyricsButton (e.getLyricsPane(), "Save the lyrics").isEnabled(),
                               editortest::windowButton (e, "Lyrics").getButtonText() != "Lyrics");
    };

    typeAtEnd (e, "d");
    EXPECT_EQ (saveEnabledAndTab(), std::make_pair (true, true));

    e.getLyricsPane().lyricsEditor().deleteBackwards (false);
    settle();
    EXPECT_EQ (saveEnabledAndTab(), std::make_pair (false, false));

    // "c" overtyped by "x": as long as the saved text, yet another one.
    e.getLyricsPane().lyricsEditor().setHighlightedRegion ({ e.getLyricsPane().lyricsEditor().getTotalNumChars() - 1,
                                                             e.getLyricsPane().lyricsEditor().getTotalNumChars() });
    e.getLyricsPane().lyricsEditor().insertTextAtCaret ("x");
    settle();
    EXPECT_EQ (saveEnabledAndTab(), std::make_pair (true, true));
    EXPECT_EQ (p.infoLine(), unsavedNotice);

    // Lyrics stored with this very text make it the saved one.
    e.getLyricsDocument().show ("s1", document (R"({ "updatedAt": 9, "access": "edit", "sections": [
        { "id": "v1", "name": "Verse 1", "text": "a\nb" }, { "id": "c1", "name": "Chorus", "text": "x" } ] })"));
    // If the two texts differed, the checks below would test nothing, so the test stops here.
    ASSERT_EQ (e.getLyricsDocument().savedText(), e.getLyricsPane().lyricsEditor().getText());
    EXPECT_EQ (saveEnabledAndTab(), std::make_pair (false, false));
    EXPECT_EQ (p.infoLine(), "");
}

TEST (LyricsPane, ScorePanelIsMeasuredAfreshWhenItsContentChanges)
{
    Pane p;
    auto& e = *p.editor;
    const char* const scored =
        R"({ "access": "edit", "updatedAt": 0, "sections": [ { "id": "v1", "name": "Verse", "text": "a" } ],
                 "score": { "hitPotential": 72, "band": { "label": "Radio ready" }, "hookLine": "We run the night",
                            "strengths": [ "One", "Two", "Three" ],
                            "tips": [ { "severity": "HIGH", "label": "Tighten", "instruction": "Cut a line." } ] } })";
    p.show (scored);
    // The score gets half of 300 - 96 = 204, so 102. With content taller than that, the panel's
    // height comes from its content and not from the view.
    e.getLyricsPane().setBounds ({ 300, 108, 596, 300 }); // a short view: the score is taller than it

    // With a null graphics context, render draws nothing and returns the height that the content
    // needs at this width.
    const auto measuredHeight = [&e]
    { return e.getLyricsPane().scorePanel().render (nullptr, e.getLyricsPane().scorePanel().getWidth()); };
    const auto fresh = measuredHeight();
    ASSERT_GT (fresh, e.getLyricsPane().scoreViewport().getHeight());
    EXPECT_EQ (e.getLyricsPane().scorePanel().getHeight(), fresh);

    typeAtEnd (e, "\nb"); // the stale notice comes above the ratings
    EXPECT_TRUE (e.getLyricsPane().scorePanel().stale);
    EXPECT_GT (e.getLyricsPane().scorePanel().getHeight(), fresh);
    EXPECT_EQ (e.getLyricsPane().scorePanel().getHeight(), measuredHeight());

    e.getLyricsPane().lyricsEditor().undo();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (e.getLyricsPane().scorePanel().getHeight(), fresh);

    // Another score of the same shape but with more to say.
    auto richer = document (scored);
    // The sections stay the same and only the score grows, so the panel must be measured again
    // although the text did not change.
    richer.score->strengths.add ("Four, a strength long enough to take more than one line of the panel");
    e.getLyricsDocument().show ("s1", richer);
    EXPECT_GT (e.getLyricsPane().scorePanel().getHeight(), fresh);
    EXPECT_EQ (e.getLyricsPane().scorePanel().getHeight(), measuredHeight());

    e.getLyricsPane().setBounds ({ 300, 108, 700, 300 }); // a wider column wraps less
    // The panel is as tall as its content or its view, whichever is more. The view is 204 high in
    // this layout.
    EXPECT_EQ (e.getLyricsPane().scorePanel().getHeight(),
               juce::jmax (measuredHeight(), e.getLyricsPane().scoreViewport().getHeight()));
}

TEST (LyricsPane, ScoringNeedsLyrics)
{
    Pane p;
    p.show (R"({ "updatedAt": 0, "sections": [] })");
    // Without text there is nothing to rate, so no call starts and the reason goes to the info
    // line. The rewrite below is refused in the same way.
    p.editor->getLyricsDocument().runScore();
    EXPECT_FALSE (p.editor->getLyricsDocument().isScoring());
    EXPECT_EQ (p.infoLine(), "Write some lyrics first.");

    p.editor->getLyricsPane().runRewrite();
    EXPECT_EQ (p.infoLine(), "Write a section first: a heading like [Verse 1] with lines under it.");
    EXPECT_FALSE (p.editor->getLyricsDocument().isRewriting());
}

TEST (LyricsPane, RewriteTargetsTheSectionAboveTheCaret)
{
    // Three sections: "intro" without a heading is 0, Verse 1 is 1 and Chorus is 2. The answers
    // fit counting only the text before the caret: inside "[Verse 1]" the heading is incomplete,
    // so section 0 still holds, while right after "[Chorus]" it is complete and gives 2.
    const juce::String text = "intro\n[Verse 1]\na\n\n[Chorus]\nc";

    struct Case
    {
        int caret;
        int expected;
    };

    const Case cases[] = {
        { 0, 0 },                             // start of the text
        { 3, 0 },                             // before the first heading
        { text.indexOf ("[Verse"), 0 },       // start of a heading line
        { text.indexOf ("Verse 1]") + 3, 0 }, // inside a heading
        { text.indexOf ("a\n") + 2, 1 },      // blank line between sections
        { text.indexOf ("[Chorus]") + 8, 2 }, // end of the heading line
        { text.length(), 2 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (LyricsDocument::sectionIndexAtCaret (text, c.caret, 3), c.expected) << "caret " << c.caret;

    // Limited to the sections the service holds.
    EXPECT_EQ (LyricsDocument::sectionIndexAtCaret (text, text.length(), 2), 1);
}

TEST (LyricsPane, RewriteMenuListsTheLinesOfEachOption)
{
    // Lines are trimmed and blank ones left out. The lines of one option share its number, so a
    // click on either "one" or "two" picks option 1. Numbers start at 1 because a menu closed
    // without a choice gives 0.
    const lyrics::RewriteOptions options { { "Brighter", "  one\n\n   \ntwo  " }, { "Darker", "three" } };
    const auto menu = LyricsPane::rewriteMenu ("Chorus", options);

    juce::StringArray seen;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();

        if (item.isSectionHeader)
            seen.add ("# " + item.text);
        else if (item.isSeparator)
            seen.add ("--");
        else
            seen.add (juce::String (item.itemID) + " " + item.text + (item.isEnabled ? "" : " (disabled)"));
    }

    EXPECT_EQ (seen.joinIntoString ("|"),
               "# New takes on [Chorus]: click one to use it|--|# Brighter|1 one|1 two|--|# Darker|2 three");
}

TEST (LyricsPane, ApplyingARewriteReplacesTheSectionInTheCurrentText)
{
    Pane p;
    p.show (twoSections);
    auto& e = *p.editor;
    const lyrics::RewriteOptions options { { "A", "\n  new one\n\nnew two\n\n" } };

    // The stray spaces and extra blank lines show that the whole text is rendered anew when a take
    // goes in. The edit to the chorus shows that the current text is used, not the saved one.
    e.getLyricsPane().lyricsEditor().setText ("[Verse 1]\na\nb   \n\n\n\n[Chorus]\nc edited", false);
    // The section is found by its id: the heading [Chorus] in the current text leads back to "c1".
    // The last argument is the number from the menu. The take loses its blank ends and the
    // indentation of its first line.
    e.getLyricsDocument().applyRewrite ("s1", "c1", options, 1);
    EXPECT_EQ (e.getLyricsPane().lyricsEditor().getText(), "[Verse 1]\na\nb\n\n[Chorus]\nnew one\n\nnew two");
    // While text is unsaved, that notice stands in place of an ordinary message, though the
    // document still holds the message. An error would be shown instead of the notice.
    EXPECT_EQ (p.infoLine(), unsavedNotice);
    EXPECT_EQ (e.getLyricsDocument().info(), "New take in place. Save to keep it.");
    EXPECT_TRUE (editortest::lyricsButton (e.getLyricsPane(), "Save the lyrics").isEnabled());

    // Another song in the pane: nothing happens.
    e.getLyricsDocument().applyRewrite ("s2", "c1", options, 1);
    EXPECT_EQ (e.getLyricsDocument().info(), "New take in place. Save to keep it.");

    // Dismissed: the invitation goes away.
    e.getLyricsDocument().setInfo ("Pick one of the new takes on [Chorus].", false);
    e.getLyricsDocument().applyRewrite ("s1", "c1", options, 0);
    EXPECT_EQ (e.getLyricsDocument().info(), "");

    // The section was deleted meanwhile.
    e.getLyricsPane().lyricsEditor().setText ("[Verse 1]\na", false);
    // Only Verse 1 is left, so no section leads to "c1" any more. The take is refused rather than
    // put into another section.
    e.getLyricsDocument().applyRewrite ("s1", "c1", options, 1);
    EXPECT_EQ (e.getLyricsPane().lyricsEditor().getText(), "[Verse 1]\na");
    EXPECT_EQ (e.getLyricsDocument().info(), "That section isn't in the lyrics any more.");
    EXPECT_TRUE (e.getLyricsDocument().infoIsError());
}

// What the info line says after a take is chosen depends on what the take changed: nothing, the
// text back to what the service holds, or the text into something new to save.
TEST (LyricsPane, AChosenTakeSaysWhatItChanged)
{
    struct Case
    {
        const char* before;
        const char* take;
        const char* after;
        const char* info;
        // Depends on the whole text, not on the take. In the first row the take changes nothing,
        // yet the extra spaces and blank line differ from the saved text, so Save stays enabled.
        bool saveEnabled;
    };

    const Case cases[] = {
        // The take is the chorus as stored: nothing changes, not even the layout.
        { "[Verse 1]\na\nb   \n\n\n[Chorus]\nc", "c", "[Verse 1]\na\nb   \n\n\n[Chorus]\nc",
          "That take is what [Chorus] says already.", true },
        { "[Verse 1]\na\nb\n\n[Chorus]\nc", "\n c \n", "[Verse 1]\na\nb\n\n[Chorus]\nc",
          "That take is what [Chorus] says already.", false },
        // The chorus was edited, and the take brings back the stored one.
        { "[Verse 1]\na\nb\n\n[Chorus]\nc edited", "c", "[Verse 1]\na\nb\n\n[Chorus]\nc",
          "New take in place. It is what TARN holds already.", false },
        { "[Verse 1]\na\nb\n\n[Chorus]\nc", "new", "[Verse 1]\na\nb\n\n[Chorus]\nnew",
          "New take in place. Save to keep it.", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.before);
        Pane p;
        p.show (twoSections);
        auto& pane = p.editor->getLyricsPane();
        auto& lyrics = p.editor->getLyricsDocument();

        pane.lyricsEditor().setText (c.before, false);
        // setText was told to notify nobody, so the pane is asked to catch up with the new text
        // before the take is applied.
        pane.showDocumentState();
        lyrics.applyRewrite ("s1", "c1", { { "A", c.take } }, 1);

        EXPECT_EQ (pane.lyricsEditor().getText(), c.after);
        EXPECT_EQ (lyrics.info(), c.info);
        EXPECT_FALSE (lyrics.infoIsError());
        EXPECT_EQ (editortest::lyricsButton (pane, "Save the lyrics").isEnabled(), c.saveEnabled);
    }
}

TEST (LyricsPane, TheUnsavedNoticeNamesThePlatformsSaveKey)
{
    // The platform is an argument, so both names are checked wherever the tests run.
    EXPECT_EQ (saveKeyName (true), utf8 ("\xe2\x8c\x98S"));
    EXPECT_EQ (saveKeyName (false), "Ctrl+S");
}
