/*
 * Holds a LyricsEditor to the behaviour of juce::TextEditor by giving both the same set-up, text
 * and input, then comparing text, caret, selection, geometry and painted pixels. SideBySide owns
 * the pair and the comparisons, and small builder functions supply the texts. The save key, the
 * read-only state and the change announcements are tested on a LyricsEditor alone, against fixed
 * expectations, and the last test compares an edited LyricsEditor with one given the whole new
 * text. Keys and mouse events go straight to the handlers, so no window or focus is involved.
 * Offsets in the tests count characters of the builders' texts, so changing a builder moves them.
 */
#include "compat/JuceCompat.h"
#include "editor/LyricsEditor.h"
#include "editor/TarnLook.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// Needed for literals with accents or typographic marks: juce::String's plain const char*
// constructor expects ASCII, so the bytes are named as UTF-8 here.
juce::String utf8 (const char* text)
{
    return juce::String (juce::CharPointer_UTF8 (text));
}

const char* const hint = "[Verse 1]  then your lines underneath; a new [Chorus] starts the next section";

/** The lyrics as the pane sets them up, and JUCE's text editor set up as the pane had it: the
    look the new editor must keep. */
struct SideBySide
{
    explicit SideBySide (juce::Rectangle<int> size = { 596, 177 })
    {
        // LyricsEditor takes its outline colours under juce::TextEditor's own colour ids, so one
        // loop over the common base class sets up both.
        for (auto* c : std::initializer_list<juce::Component*> { &lyrics, &reference })
        {
            c->setLookAndFeel (&look);
            c->setColour (juce::TextEditor::outlineColourId, tarn::line);
            c->setColour (juce::TextEditor::focusedOutlineColourId, tarn::flare);
        }

        reference.setMultiLine (true, true);
        reference.setReturnKeyStartsNewLine (true);
        reference.setScrollbarsShown (true);
        // JUCE's setFont applies to text added afterwards, so the font must be set before the
        // first setText. Font, indents and hint have to stay equal to the values given to lyrics
        // below, or every geometry and pixel comparison fails.
        reference.setFont (compat::font (15.0f));
        reference.setIndents (14, 12);
        reference.setTextToShowWhenEmpty (hint, tarn::dust);

        lyrics.setFont (compat::font (15.0f));
        lyrics.setIndents (14, 12);
        lyrics.setTextToShowWhenEmpty (hint, tarn::dust);

        lyrics.setBounds (size);
        reference.setBounds (size);
    }

    ~SideBySide()
    {
        // JUCE components don't own their look and feel, so both are detached from look before it
        // goes away.
        lyrics.setLookAndFeel (nullptr);
        reference.setLookAndFeel (nullptr);
    }

    // Sets both without a change message (the false), so only what a test does afterwards can
    // count as the user's edit.
    void setText (const juce::String& newText)
    {
        lyrics.setText (newText, false);
        reference.setText (newText, false);
    }

    /** The first pixel that differs between the two paintings, or none. */
    juce::String firstDifference()
    {
        // Both components have the same bounds, so the two images have the same size and mine's
        // width and height can bound the loops for both.
        const auto mine = lyrics.createComponentSnapshot (lyrics.getLocalBounds());
        const auto theirs = reference.createComponentSnapshot (reference.getLocalBounds());

        for (int y = 0; y < mine.getHeight(); ++y)
            for (int x = 0; x < mine.getWidth(); ++x)
                if (mine.getPixelAt (x, y) != theirs.getPixelAt (x, y))
                    return "pixel " + juce::String (x) + "," + juce::String (y) + ": "
                           + mine.getPixelAt (x, y).toDisplayString (true) + " instead of "
                           + theirs.getPixelAt (x, y).toDisplayString (true);

        // An empty string means the paintings are equal; the tests compare with "" so that a
        // failure prints the pixel and both colours.
        return {};
    }

    /** Where both put the caret for every index, and which index both find at points on a grid. */
    void expectSameGeometry()
    {
        // The upper bound is included because the caret can also stand after the last character;
        // an empty text still checks index 0. ASSERT_EQ leaves only this helper, so after a
        // mismatch the grid below is skipped while the calling test goes on.
        for (int i = 0; i <= reference.getTotalNumChars(); ++i)
            ASSERT_EQ (lyrics.getCaretRectangleForCharIndex (i), reference.getCaretRectangleForCharIndex (i))
                << "index " << i;

        // The grid starts 5 pixels outside the top left corner and runs past the right and bottom
        // edges, so points beyond the text and the component are compared too.
        for (int y = -5; y < lyrics.getHeight() + 20; y += 3)
            for (int x = -5; x < lyrics.getWidth() + 5; x += 7)
                ASSERT_EQ (lyrics.getCharIndexForPoint ({ x, y }), reference.getCharIndexForPoint ({ x, y }))
                    << x << "," << y;
    }

    // Declaration order matters: lyrics is built from text, so text comes before it, and look
    // comes first so that it is destroyed after both editors.
    TarnLook look;
    LyricsText text;
    LyricsEditor lyrics { text };
    juce::TextEditor reference;
};

/** Lines as lyrics have them, enough of them that the view scrolls. */
juce::String longSong()
{
    juce::String text;

    // A section is 559 characters: 10 for the heading with its line break, 548 for eight lines
    // growing from 37 to 100, and 1 for the blank line. Six of them less the two line breaks
    // trimmed at the end give 3352.
    for (int section = 1; section <= 6; ++section)
    {
        text << "[Verse " << section << "]\n";

        for (int line = 0; line < 8; ++line)
            text << juce::String::repeatedString ("la ", 10 + line * 3) << "love " << line << "\n";

        text << "\n";
    }

    return text.trimEnd();
}

/** What a wrap must get right beyond plain words. */
juce::String oddText()
{
    // The 180 x's start at index 74 and the repeated words at 288, after the indented, tabbed and
    // accented lines. The selection 20 to 330 in the painting test therefore runs from the
    // indented line, over accents and the wide word, into the repeated words. The 200 spaces test
    // a wrap inside blanks, and the two final line breaks leave empty lines at the end.
    return utf8 ("[Intro]\n"
                 "  indented and trailing    \n"
                 "\ttabbed\tline\n"
                 "caf\xc3\xa9 \xe2\x80\x9cquoted\xe2\x80\x9d \xe2\x80\x94 na\xc3\xafve \xc3\xbc\xc3\xb1\n")
           + juce::String::repeatedString ("x", 180) + " after a word wider than the line\n"
           + juce::String::repeatedString ("word ", 20) + juce::String::repeatedString (" ", 200) + "end\n\n";
}

/** A run of characters of mixed widths, with no space in it, many lines wide. */
juce::String unbrokenRun (int length)
{
    // The pattern has 22 characters, so repeating it length times gives more than enough, and the
    // cut makes the result exactly length characters long. None of them is a space, which is what
    // forces a break inside the run.
    return juce::String::repeatedString (utf8 ("WAVEmilTo.ij\xc3\xa9\xe2\x80\x94rLTyV,wf"), length)
        .substring (0, length);
}

/** Two long runs in one line between words, and lines around them. */
juce::String textWithLongRuns()
{
    // The first run covers indexes 26 to 326, the second 331 to 471, and the x's 472 to 672; the
    // whole is 680 characters. The tests that type into this text rely on these places.
    return "[Verse 1]\nsome words then " + unbrokenRun (300) + " and " + unbrokenRun (140) + "\n"
           + juce::String::repeatedString ("x", 200) + "\nthe end";
}

// The text character is 0, so such a press acts as a command or navigation key and types nothing.
// A press meant to type needs its character as the third argument of juce::KeyPress.
juce::KeyPress key (int code, juce::ModifierKeys mods = {})
{
    return juce::KeyPress (code, mods, 0);
}
} // namespace

TEST (LyricsEditor, SaveKeySavesAndOtherKeysType)
{
    LyricsText text;
    LyricsEditor editor { text };
    editor.setSize (300, 200);
    int saves = 0;
    editor.onSave = [&saves] { ++saves; };

    const auto command = juce::ModifierKeys::commandModifier;

    // The shortcut has to work with either case of the key code, and each press must call onSave
    // exactly once.
    EXPECT_TRUE (editor.keyPressed (juce::KeyPress ('s', command, 's')));
    EXPECT_TRUE (editor.keyPressed (juce::KeyPress ('S', command, 'S')));
    EXPECT_EQ (saves, 2);

    // With another modifier the key is the text editor's, which types it.
    editor.keyPressed (juce::KeyPress ('s', command | juce::ModifierKeys::shiftModifier, 'S'));
    EXPECT_EQ (editor.getText(), "S");
    EXPECT_TRUE (editor.keyPressed (juce::KeyPress ('s', {}, 's')));
    EXPECT_EQ (editor.getText(), "Ss");
    EXPECT_EQ (saves, 2);

    // With no callback the key must still report true: JUCE passes a key that returns false on to
    // the parent component.
    editor.onSave = nullptr;
    EXPECT_TRUE (editor.keyPressed (juce::KeyPress ('s', command, 's'))); // consumed, never typed
    EXPECT_EQ (editor.getText(), "Ss");
}

// The lyrics look exactly as JUCE's text editor drew them: same wrap, indents, baseline, colours,
// hint, selection and scroll bar, to the pixel.
TEST (LyricsEditor, PaintsAsJucesTextEditorDid)
{
    struct Case
    {
        const char* name;
        juce::String text;
        juce::Range<int> selection;
        juce::Rectangle<int> size;
    };

    // The sizes decide what a case exercises: 177 pixels of height make the long song scroll, and
    // a width of 120 wraps nearly everything. The selection 13 to 14 is a single letter, the l of
    // the second "la" after the 10 characters of the heading.
    const Case cases[] = {
        { "empty, with the hint", {}, {}, { 596, 177 } },
        { "a short song", "[Verse 1]\na\nb\n\n[Chorus]\nc", {}, { 596, 177 } },
        { "a song taller than the view, scrolled to its end", longSong(), { 5000, 5000 }, { 596, 177 } },
        { "a selection over wrapped lines", longSong(), { 30, 400 }, { 596, 300 } },
        { "a selection inside words", longSong(), { 13, 14 }, { 300, 400 } },
        { "long words, tabs, spaces and accents", oddText(), {}, { 396, 500 } },
        { "the same, selected", oddText(), { 20, 330 }, { 396, 500 } },
        { "a narrow pane", oddText(), { 3, 90 }, { 120, 600 } },
    };

    for (const auto& c : cases)
    {
        SideBySide editors (c.size);
        editors.setText (c.text);
        // The ranges are cut to the text's length, but an empty range beyond the end stays where
        // it is: 5000 on 3352 characters remains 5000, and the editors themselves bring the caret
        // back to the end of the text.
        editors.lyrics.setHighlightedRegion (c.selection.getIntersectionWith ({ 0, c.text.length() }));
        editors.reference.setHighlightedRegion (c.selection.getIntersectionWith ({ 0, c.text.length() }));

        EXPECT_EQ (editors.firstDifference(), "") << c.name;
    }
}

// The caret's place for every character, and the character a click finds, are JUCE's text
// editor's: the keys and the mouse move through the text as they did.
TEST (LyricsEditor, PlacesTheCaretAsJucesTextEditorDid)
{
    // The last two are the edge cases: "a\n" has a caret index 2 on an empty second line, and the
    // empty text has only index 0.
    for (const auto& text : { longSong().substring (0, 700), oddText(), juce::String ("a\n"), juce::String() })
    {
        SideBySide editors ({ 250, 900 });
        editors.setText (text);
        editors.expectSameGeometry();
    }
}

// Keys, from caret moves to edits and undo, leave the text, caret and selection where JUCE's
// text editor left them.
TEST (LyricsEditor, KeysActAsInJucesTextEditor)
{
    const auto shift = juce::ModifierKeys::shiftModifier;
    const auto ctrl = juce::ModifierKeys::ctrlModifier;
    // On Windows and Linux this is the same flag as ctrl; on macOS it is a separate key, so the
    // word steps use ctrl and the shortcuts use command.
    const auto command = juce::ModifierKeys::commandModifier;

    // Each case is one continuous sequence, in which a key acts on the state the earlier ones
    // left. Some end on a limit on purpose: "deleting" goes to the start of the text and presses
    // backspace where nothing is left to delete.
    const std::vector<std::pair<const char*, std::vector<juce::KeyPress>>> cases = {
        { "arrows",
          { key (juce::KeyPress::downKey), key (juce::KeyPress::downKey), key (juce::KeyPress::rightKey),
            key (juce::KeyPress::upKey), key (juce::KeyPress::leftKey), key (juce::KeyPress::leftKey) } },
        { "word steps",
          { key (juce::KeyPress::rightKey, ctrl), key (juce::KeyPress::rightKey, ctrl),
            key (juce::KeyPress::leftKey, ctrl), key (juce::KeyPress::rightKey, juce::ModifierKeys::altModifier) } },
        { "line ends and text ends",
          { key (juce::KeyPress::downKey), key (juce::KeyPress::endKey), key (juce::KeyPress::homeKey, shift),
            key (juce::KeyPress::endKey, ctrl), key (juce::KeyPress::homeKey, ctrl | shift) } },
        { "pages",
          { key (juce::KeyPress::pageDownKey), key (juce::KeyPress::pageDownKey, shift),
            key (juce::KeyPress::pageUpKey) } },
        { "shift selection",
          { key (juce::KeyPress::rightKey, shift), key (juce::KeyPress::downKey, shift),
            key (juce::KeyPress::leftKey, shift), key (juce::KeyPress::upKey, shift),
            key (juce::KeyPress::upKey, shift) } },
        { "typing over a selection",
          { key (juce::KeyPress::downKey), key (juce::KeyPress::rightKey, ctrl | shift), juce::KeyPress ('Z', {}, 'Z'),
            juce::KeyPress (juce::KeyPress::returnKey), juce::KeyPress ('y', {}, 'y') } },
        { "deleting",
          { key (juce::KeyPress::downKey), key (juce::KeyPress::endKey), key (juce::KeyPress::backspaceKey),
            key (juce::KeyPress::backspaceKey, ctrl), key (juce::KeyPress::deleteKey),
            key (juce::KeyPress::homeKey, ctrl), key (juce::KeyPress::backspaceKey) } },
        { "undo and redo",
          { juce::KeyPress ('a', {}, 'a'), juce::KeyPress ('b', {}, 'b'), key (juce::KeyPress::downKey),
            key (juce::KeyPress::deleteKey), key ('z', command), key ('z', command), key ('y', command),
            key ('z', command | shift) } },
        { "select all and type", { key ('a', command), juce::KeyPress ('q', {}, 'q') } },
        { "cut and paste across sections",
          { key (juce::KeyPress::downKey), key (juce::KeyPress::pageDownKey, shift), key ('x', command),
            key (juce::KeyPress::endKey, ctrl), key ('v', command), key ('v', command) } },
        { "escape and other keys",
          { key (juce::KeyPress::rightKey, shift), key (juce::KeyPress::escapeKey), key (juce::KeyPress::F5Key),
            key (juce::KeyPress::tabKey) } },
    };

    for (const auto& [name, keys] : cases)
    {
        // A view only 120 pixels high is far shorter than the 900 characters, so the page keys and
        // caret moves have to scroll, and the painting compared at the end shows any difference in
        // scroll position.
        SideBySide editors ({ 300, 120 });
        editors.setText (longSong().substring (0, 900));
        // Index 12 is just after the first "la": the heading and its line break take indexes 0 to
        // 9.
        editors.lyrics.setCaretPosition (12);
        editors.reference.setCaretPosition (12);

        for (size_t i = 0; i < keys.size(); ++i)
        {
            // The return value is compared as well, since it decides whether the key goes on to
            // the parent. Both editors share the system clipboard and the reference handles each
            // key second, so after a cut both pastes read what the reference put there.
            EXPECT_EQ (editors.lyrics.keyPressed (keys[i]), editors.reference.keyPressed (keys[i])) << name << " " << i;
            // Stops the test at once, because caret and selection indexes can't be compared once
            // the texts differ.
            ASSERT_EQ (editors.lyrics.getText(), editors.reference.getText()) << name << " " << i;
            EXPECT_EQ (editors.lyrics.getCaretPosition(), editors.reference.getCaretPosition()) << name << " " << i;
            EXPECT_EQ (editors.lyrics.getHighlightedRegion(), editors.reference.getHighlightedRegion())
                << name << " " << i;
        }

        EXPECT_EQ (editors.firstDifference(), "") << name;
    }
}

// Read-only lyrics can be read, selected and copied, and nothing else.
TEST (LyricsEditor, ReadOnlyTextRefusesEveryEdit)
{
    LyricsText text;
    LyricsEditor editor { text };
    editor.setBounds (0, 0, 300, 200);
    editor.setText ("[Verse]\nshared with you", false);
    editor.setReadOnly (true);
    int changes = 0;
    editor.onTextChange = [&changes] { ++changes; };
    // Gives the refused paste something to insert, so that a paste getting through would change
    // the text; the later check of the clipboard also shows that copying replaced this value.
    juce::SystemClipboard::copyTextToClipboard ("pasted");

    const auto command = juce::ModifierKeys::commandModifier;

    // Returning false leaves the key to the parent component. This holds for the right arrow too:
    // in read-only text a plain caret key is refused like an edit.
    for (const auto& refused :
         { juce::KeyPress ('x', {}, 'x'), key (juce::KeyPress::returnKey), key (juce::KeyPress::backspaceKey),
           key (juce::KeyPress::deleteKey), key ('v', command), key ('x', command), key ('z', command),
           key (juce::KeyPress::rightKey) })
        EXPECT_FALSE (editor.keyPressed (refused)) << refused.getTextDescription();

    EXPECT_TRUE (editor.keyPressed (key ('a', command)));
    EXPECT_EQ (editor.getHighlightedRegion(), juce::Range<int> (0, editor.getTotalNumChars()));
    EXPECT_TRUE (editor.keyPressed (key ('c', command)));
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), "[Verse]\nshared with you");
    EXPECT_FALSE (editor.undo());
    EXPECT_TRUE (editor.isReadOnly());
    EXPECT_FALSE (editor.isTextInputActive());

    // Changes are announced from the message loop, so it has to run before the count of 0 means
    // anything.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (editor.getText(), "[Verse]\nshared with you");
    EXPECT_EQ (changes, 0);
}

// A change by the user is announced once, after the keystroke, from the message loop; a text
// set by the pane is not, and it clears the undo history.
TEST (LyricsEditor, AnnouncesTheUsersChangesOnly)
{
    LyricsText text;
    LyricsEditor editor { text };
    editor.setBounds (0, 0, 300, 200);
    int changes = 0;
    editor.onTextChange = [&changes] { ++changes; };
    // Every count is read after this, apart from the one that proves the delay; without it a
    // missing announcement and a pending one look the same.
    const auto settle = [] { juce::MessageManager::getInstance()->runDispatchLoopUntil (20); };

    editor.setText ("[Verse]\na", false);
    settle();
    EXPECT_EQ (changes, 0);
    EXPECT_FALSE (editor.undo());

    editor.moveCaretToEnd();
    // The Windows line ending must arrive as a single "\n", and the line break and the letter
    // together make one announcement.
    editor.insertTextAtCaret ("\r\nb");
    EXPECT_EQ (changes, 0) << "announced later, not inside the keystroke";
    settle();
    EXPECT_EQ (changes, 1);
    EXPECT_EQ (editor.getText(), "[Verse]\na\nb");

    // One undo takes back the whole insertion and counts as a change by the user, so it raises the
    // count to 2.
    EXPECT_TRUE (editor.undo());
    settle();
    EXPECT_EQ (changes, 2);
    EXPECT_EQ (editor.getText(), "[Verse]\na");

    // Clearing behaves like setText: it is not announced, so the count stays at 2, and it leaves
    // nothing to undo.
    editor.clear();
    settle();
    EXPECT_EQ (changes, 2);
    EXPECT_EQ (editor.getText(), "");
    EXPECT_FALSE (editor.undo());
}

// Clicks, drags and double clicks select as in JUCE's text editor.
TEST (LyricsEditor, MouseSelectsAsInJucesTextEditor)
{
    SideBySide editors ({ 300, 300 });
    editors.setText (longSong().substring (0, 600));
    auto source = juce::Desktop::getInstance().getMainMouseSource();

    // Builds the event by hand for the component under test; at is the current position, downAt is
    // where the button went down, and a drag needs both.
    const auto event = [&source] (juce::Component& c, juce::Point<int> at, juce::Point<int> downAt, int clicks,
                                  juce::ModifierKeys mods, bool dragged)
    {
        return juce::MouseEvent (source, at.toFloat(), mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c,
                                 juce::Time::getCurrentTime(), downAt.toFloat(), juce::Time::getCurrentTime(), clicks,
                                 dragged);
    };

    const auto leftButton = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);

    for (auto* c : std::initializer_list<juce::Component*> { &editors.lyrics, &editors.reference })
    {
        c->mouseDown (event (*c, { 60, 40 }, { 60, 40 }, 1, leftButton, false));
        c->mouseDrag (event (*c, { 150, 110 }, { 60, 40 }, 1, leftButton, true));
        c->mouseUp (event (*c, { 150, 110 }, { 60, 40 }, 1, {}, true));
    }

    // Without this, two editors that both ignored the drag would compare equal.
    EXPECT_FALSE (editors.lyrics.getHighlightedRegion().isEmpty());
    EXPECT_EQ (editors.lyrics.getHighlightedRegion(), editors.reference.getHighlightedRegion()) << "drag";

    // A shift click extends what is already selected, so it depends on the drag before it and
    // can't be moved ahead of it.
    for (auto* c : std::initializer_list<juce::Component*> { &editors.lyrics, &editors.reference })
        c->mouseDown (
            event (*c, { 200, 25 }, { 200, 25 }, 1, leftButton.withFlags (juce::ModifierKeys::shiftModifier), false));

    EXPECT_EQ (editors.lyrics.getHighlightedRegion(), editors.reference.getHighlightedRegion()) << "shift click";

    // Triple and quadruple clicks come through mouseDoubleClick too, told apart only by the click
    // count in the event.
    for (const auto clicks : { 2, 3, 4 })
    {
        for (auto* c : std::initializer_list<juce::Component*> { &editors.lyrics, &editors.reference })
            c->mouseDoubleClick (event (*c, { 90, 70 }, { 90, 70 }, clicks, leftButton, false));

        EXPECT_EQ (editors.lyrics.getHighlightedRegion(), editors.reference.getHighlightedRegion())
            << clicks << " clicks";
    }

    EXPECT_EQ (editors.firstDifference(), "");
}

// The wheel scrolls the text by the same steps as JUCE's text editor, and the scroll bar shows
// where the view is, as its did.
TEST (LyricsEditor, ScrollsWithTheWheelAsJucesTextEditorDid)
{
    SideBySide editors ({ 300, 150 });
    editors.setText (longSong());
    auto source = juce::Desktop::getInstance().getMainMouseSource();

    // The steps add up: two scrolls down and a smaller one back up, -0.6 in all, so the view ends
    // away from the top and both directions are tested.
    for (const auto deltaY : { -0.5f, -0.2f, 0.1f })
    {
        juce::MouseWheelDetails wheel {};
        wheel.deltaY = deltaY;

        for (auto* c : std::initializer_list<juce::Component*> { &editors.lyrics, &editors.reference })
            c->mouseWheelMove (juce::MouseEvent (source, { 50.0f, 50.0f }, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, c, c,
                                                 juce::Time::getCurrentTime(), { 50.0f, 50.0f },
                                                 juce::Time::getCurrentTime(), 0, false),
                               wheel);

        EXPECT_EQ (editors.lyrics.getCharIndexForPoint ({ 50, 50 }),
                   editors.reference.getCharIndexForPoint ({ 50, 50 }))
            << deltaY;
        EXPECT_EQ (editors.firstDifference(), "") << deltaY;
    }

    // Guards against both editors standing still. The first lyric lines start at 10, 47 and 93, so
    // an index above 100 at this point is at least in the third of them.
    EXPECT_GT (editors.lyrics.getCharIndexForPoint ({ 50, 50 }), 100) << "the view has scrolled";
}

// A run without a space, wider than many lines, breaks between the same characters as in JUCE's
// text editor, before and while the user types into it, deletes from it and splits it.
TEST (LyricsEditor, BreaksALongRunAsJucesTextEditorDid)
{
    SideBySide editors ({ 250, 900 });
    editors.setText (textWithLongRuns());
    editors.expectSameGeometry();
    EXPECT_EQ (editors.firstDifference(), "");

    const auto typed = [] (juce::juce_wchar c) { return juce::KeyPress (c, {}, c); };
    // The carets refer to the text as the earlier steps left it. After 130 the first run ends at
    // 329, so 327 is two characters before its end. The space typed at 180 is removed by the
    // backspace at 181. By the last step the x's start at 475, so 480 splits them after five.
    const struct
    {
        int caret;
        std::vector<juce::KeyPress> keys;
    } steps[] = {
        { 130, { typed ('m'), typed ('W'), typed ('i') } },
        { 327, { typed ('.'), typed ('V') } },
        { 200, { key (juce::KeyPress::backspaceKey), key (juce::KeyPress::deleteKey) } },
        { 180, { typed (' ') } },
        { 181, { key (juce::KeyPress::backspaceKey) } },
        { 480, { typed ('W'), key (juce::KeyPress::returnKey), typed ('o') } },
    };

    for (const auto& step : steps)
    {
        editors.lyrics.setCaretPosition (step.caret);
        editors.reference.setCaretPosition (step.caret);

        for (const auto& k : step.keys)
        {
            editors.lyrics.keyPressed (k);
            editors.reference.keyPressed (k);
        }

        // Checked before the geometry, since indexes into different texts would give misleading
        // failures.
        ASSERT_EQ (editors.lyrics.getText(), editors.reference.getText()) << step.caret;

        for (int i = 0; i <= editors.reference.getTotalNumChars(); ++i)
            ASSERT_EQ (editors.lyrics.getCaretRectangleForCharIndex (i),
                       editors.reference.getCaretRectangleForCharIndex (i))
                << "after typing at " << step.caret << ", index " << i;
    }

    editors.expectSameGeometry();
    EXPECT_EQ (editors.firstDifference(), "");
}

// An edit wraps again only around itself; what it keeps and what it takes over from the old lines
// must be what wrapping the whole new text gives, wherever in a long run or around it the edit falls.
TEST (LyricsEditor, EditsWrapAsTheWholeNewTextWould)
{
    // Replaces range by text: an empty range only inserts, and an empty text only deletes.
    struct Edit
    {
        const char* name;
        juce::Range<int> range;
        juce::String text;
    };

    // These come to 26 for the first run, 331 for the second and 472 for the x's.
    const auto text = textWithLongRuns();
    const auto run = text.indexOf ("then ") + 5;
    const auto second = text.indexOf (" and ") + 5;
    const auto xs = text.indexOf ("\nxxx") + 1;

    // The places are counted in the original text, but the edits are applied one after another to
    // the same editor. Adding, removing or reordering an entry shifts what the later ones hit; a
    // pair that inserts and then deletes at one place must stay adjacent.
    const Edit edits[] = {
        { "a letter at the run's start", { run, run }, "W" },
        { "a letter inside the run", { run + 150, run + 150 }, "i" },
        { "a wide letter near the run's end", { run + 298, run + 298 }, "W" },
        { "a letter at the run's end", { run + 300, run + 300 }, "m" },
        { "a space splitting the run", { run + 90, run + 90 }, " " },
        { "a space joining the run's halves", { run + 90, run + 91 }, "" },
        { "a space after the first run", { run + 300, run + 301 }, "" },
        { "the words before the run deleted", { run - 10, run + 2 }, "" },
        { "a line break inside the second run", { second + 70, second + 70 }, "\n" },
        { "that line break deleted", { second + 70, second + 71 }, "" },
        { "a letter in a run of one repeated letter", { xs + 100, xs + 100 }, "x" },
        { "a letter deleted from it", { xs + 3, xs + 4 }, "" },
        { "a long run pasted into a short line", { text.length() - 3, text.length() - 3 }, unbrokenRun (500) },
        { "lines and runs replaced across paragraphs", { run + 20, xs + 50 }, "ab cd\n" + unbrokenRun (90) },
        { "everything replaced by a word", { 0, 100000 }, "word" },
    };

    LyricsText editedText, wholeText;
    LyricsEditor edited { editedText }, wrappedWhole { wholeText };

    // Both need the same font, indents and bounds before any text is set, as the wrap depends on
    // all three.
    for (auto* editor : { &edited, &wrappedWhole })
    {
        editor->setFont (compat::font (15.0f));
        editor->setIndents (14, 12);
        editor->setBounds (0, 0, 250, 900);
    }

    edited.setText (text, false);

    for (const auto& edit : edits)
    {
        // Highlighting the range first makes insertTextAtCaret replace it. The cut to the current
        // length is what lets the last edit say 100000 for "everything".
        edited.setHighlightedRegion (edit.range.getIntersectionWith ({ 0, edited.getTotalNumChars() }));
        edited.insertTextAtCaret (edit.text);
        // This editor gets the complete result through setText after each edit and so serves as
        // the expected wrap.
        wrappedWhole.setText (edited.getText(), false);

        for (int i = 0; i <= edited.getTotalNumChars(); ++i)
            ASSERT_EQ (edited.getCaretRectangleForCharIndex (i), wrappedWhole.getCaretRectangleForCharIndex (i))
                << edit.name << ", index " << i;

        const auto mine = edited.createComponentSnapshot (edited.getLocalBounds());
        const auto whole = wrappedWhole.createComponentSnapshot (wrappedWhole.getLocalBounds());
        const juce::Image::BitmapData a (mine, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData b (whole, juce::Image::BitmapData::readOnly);
        // Compares the pixel rows as raw bytes, using the first image's stride and height for
        // both, so the two editors must keep the same size.
        EXPECT_EQ (std::memcmp (a.data, b.data, (size_t) (a.lineStride * a.height)), 0) << edit.name << ": painted";
    }
}
