/*
 * Checks where the editor window puts its controls and which of them show, on the takes and lyrics
 * panes, on the sign-in screens and at a range of window sizes. A test opens an editor, brings it
 * to a screen or pane, sets a size where it needs one, and compares rectangles, mostly in window
 * coordinates. The expected numbers depend on each other: at the default size the right-hand
 * column runs from x 300 to 896, and the widths and gaps of a full row add up to that span.
 * Changing one control's size therefore tends to change its neighbours' numbers too.
 */
#include "EditorTestKit.h"

using namespace editortest;

namespace
{
// One row of a layout table. The component is borrowed from the editor under test, so a table must
// not outlive that editor. The name is printed when a check fails, since two rectangles alone
// would not say which control moved.
struct Expected
{
    const char* name;
    juce::Component* component;
    juce::Rectangle<int> bounds;
};

/** Where a control inside a pane sits in the window. */
juce::Rectangle<int> inWindow (TarnEditor& e, juce::Component& c)
{
    // Local bounds start at 0, 0, so mapping them from the control itself gives its place in the
    // window at any depth of nesting, whereas getBounds would be relative to the immediate parent.
    return e.getLocalArea (&c, c.getLocalBounds());
}

// Uses EXPECT rather than ASSERT, so one moved control does not hide the results for the rest of
// the table. Visibility is checked as well because a hidden component keeps its bounds and would
// pass the first check.
void expectBounds (TarnEditor& editor, const std::vector<Expected>& table)
{
    for (auto& e : table)
    {
        EXPECT_EQ (inWindow (editor, *e.component), e.bounds) << e.name;
        EXPECT_TRUE (e.component->isVisible()) << e.name;
    }
}

// The songs come first and the size second. At 920 by 620, the size the editor opens with, setSize
// changes nothing, so those tests see the layout that showing the songs left behind.
void showMain (OpenEditor& o, int width, int height)
{
    o.showSongs (threeSongs);
    o.editor->setSize (width, height);
}
} // namespace

TEST (EditorLayout, TakesPaneAtDefaultSize)
{
    OpenEditor o;
    showMain (o, 920, 620);
    auto& e = *o.editor;

    // The three new-take boxes share 596 pixels less two gaps of 8: 580 / 3 gives 193 with 1 left
    // over, which goes to the last box (194) so that the row ends at 896. The notes row adds up
    // the same way: 448 + 8 + 140 = 596.
    expectBounds (
        e,
        {
            { "folder", &windowButton (e, "Open the TARN folder of downloads"), { 538, 11, 150, 32 } },
            { "refresh", &windowButton (e, "Refresh the songs"), { 696, 11, 90, 32 } },
            { "disconnect", &windowButton (e, "Disconnect from TARN"), { 794, 11, 110, 32 } },
            { "songs", &e.getSongList(), { 24, 78, 252, 504 } },
            { "takesTab", &windowButton (e, "Takes"), { 300, 78, 84, 30 } },
            { "lyricsTab", &windowButton (e, "Lyrics"), { 390, 78, 84, 30 } },
            { "studio", &windowButton (e, "Open the song in the TARN studio"), { 766, 78, 130, 30 } },
            { "mp3", &takesButton (e.getTakesPane(), "Get files as MP3"), { 840, 118, 56, 34 } },
            { "wav", &takesButton (e.getTakesPane(), "Get files as WAV"), { 784, 118, 56, 34 } },
            { "takeBox", &takeBox (e.getTakesPane()), { 300, 162, 298, 32 } },
            { "energy", &newTakeBox (e.getTakesPane().newTakeBar(), "Energy of the new take"), { 300, 202, 193, 28 } },
            { "tempo", &newTakeBox (e.getTakesPane().newTakeBar(), "Tempo of the new take"), { 501, 202, 193, 28 } },
            { "voice", &newTakeBox (e.getTakesPane().newTakeBar(), "Voice of the new take"), { 702, 202, 194, 28 } },
            { "notes", &notesField (e.getTakesPane().newTakeBar()), { 300, 236, 448, 32 } },
            { "newTake", &newTakeButton (e.getTakesPane().newTakeBar()), { 756, 236, 140, 32 } },
            { "files", &e.getTakesPane().fileGrid().viewport(), { 300, 292, 596, 128 } },
            { "record", &recordButton (e.getTakesPane().recordPanel()), { 314, 536, 268, 34 } },
            { "takeStartLabel", &e.getTakesPane().recordPanel().takeStartLabel(), { 594, 536, 220, 34 } },
            { "takeStartField", &takeStartField (e.getTakesPane().recordPanel()), { 814, 536, 68, 34 } },
            { "sourceLink", &sourceLink (e), { 24, 602, 300, 18 } },
        });

    // The button to get all channels, the drag label and the split button share one slot, 10
    // pixels right of the take box, which ends at 598. The last two are compared with the first
    // through getBounds, in parent coordinates.
    EXPECT_EQ (inWindow (e, takesButton (e.getTakesPane(), "Get all channels")),
               juce::Rectangle<int> (608, 162, 160, 32));
    EXPECT_EQ (dragAllLabel (e.getTakesPane()).getBounds(),
               takesButton (e.getTakesPane(), "Get all channels").getBounds());
    EXPECT_EQ (takesButton (e.getTakesPane(), "Split into channels").getBounds(),
               takesButton (e.getTakesPane(), "Get all channels").getBounds());

    EXPECT_EQ (e.getHeaderArea(), juce::Rectangle<int> (0, 0, 920, 54));
    EXPECT_EQ (e.getDawArea(), juce::Rectangle<int> (130, 0, 280, 54));
    // The title and hint areas are in the pane's own coordinates, so the pane's position is added
    // to reach the window's. The hint fills the 24 pixels between the notes row, which ends at
    // 268, and the files at 292.
    EXPECT_EQ (e.getTakesPane().titleArea() + e.getTakesPane().getPosition(), juce::Rectangle<int> (300, 118, 476, 34));
    EXPECT_EQ (e.getTakesPane().hintArea() + e.getTakesPane().getPosition(), juce::Rectangle<int> (300, 268, 596, 24));
    // The panel starts 12 pixels below the files (292 + 128 + 12 = 432) and ends at 582, level
    // with the bottom of the song list.
    EXPECT_EQ (inWindow (e, e.getTakesPane().recordPanel()), juce::Rectangle<int> (300, 432, 596, 150));

    // The table above can only hold controls that show, so what must stay hidden is checked on its
    // own.
    for (auto* hidden : std::initializer_list<juce::Component*> { &e.getSignInCard(), &e.getLyricsPane() })
        EXPECT_FALSE (hidden->isVisible());
}

// The lyrics pane gets the column below the tabs and writes the title in its own title row.
TEST (EditorLayout, LyricsPaneAtDefaultSize)
{
    OpenEditor o;
    o.processor.getApi().setToken ("token"); // signed in, so the lyrics load failing does not sign out
    showMain (o, 920, 620);
    auto& e = *o.editor;
    e.showPane (TarnEditor::Pane::lyrics);
    // Hides the helper of the same name within this test. It starts from the parent and the bounds
    // within it, which gives the same rectangle for a component without a transform.
    const auto inWindow = [&e] (juce::Component& c) { return e.getLocalArea (c.getParentComponent(), c.getBounds()); };

    EXPECT_TRUE (e.getLyricsPane().isVisible());
    EXPECT_EQ (e.getLyricsPane().getBounds(), juce::Rectangle<int> (300, 108, 596, 474));
    EXPECT_EQ (e.getLyricsPane().titleArea() + e.getLyricsPane().getPosition(),
               juce::Rectangle<int> (300, 118, 290, 34));
    EXPECT_EQ (e.getLyricsPane().infoArea() + e.getLyricsPane().getPosition(),
               juce::Rectangle<int> (598, 118, 298, 34));
    EXPECT_EQ (inWindow (lyricsButton (e.getLyricsPane(), "Save the lyrics")), juce::Rectangle<int> (300, 160, 90, 32));
    // The editor and the score share the height left under the save button: 177 + 12 + 189 = 378,
    // which runs from 204 to 582, the bottom of the pane.
    EXPECT_EQ (inWindow (e.getLyricsPane().lyricsEditor()), juce::Rectangle<int> (300, 204, 596, 177));
    EXPECT_EQ (inWindow (e.getLyricsPane().scoreViewport()), juce::Rectangle<int> (300, 393, 596, 189));
    EXPECT_FALSE (e.getTakesPane().isVisible());

    // Going back must hide the lyrics pane and leave the takes title where it was at the start, so
    // switching panes does not shift the layout.
    e.showPane (TarnEditor::Pane::takes);
    EXPECT_FALSE (e.getLyricsPane().isVisible());
    EXPECT_EQ (e.getTakesPane().titleArea() + e.getTakesPane().getPosition(), juce::Rectangle<int> (300, 118, 476, 34));
}

// Against the default size the window loses 60 pixels of height, and the song list (504 to 444)
// and the files (128 to 68) absorb them. The record panel keeps its height of 150 and moves up
// from 432 to 372.
TEST (EditorLayout, TakesPaneAtMinimumSize)
{
    OpenEditor o;
    showMain (o, 720, 560);
    auto& e = *o.editor;

    expectBounds (
        e,
        {
            { "folder", &windowButton (e, "Open the TARN folder of downloads"), { 338, 11, 150, 32 } },
            { "refresh", &windowButton (e, "Refresh the songs"), { 496, 11, 90, 32 } },
            { "disconnect", &windowButton (e, "Disconnect from TARN"), { 594, 11, 110, 32 } },
            { "songs", &e.getSongList(), { 24, 78, 252, 444 } },
            { "studio", &windowButton (e, "Open the song in the TARN studio"), { 566, 78, 130, 30 } },
            { "mp3", &takesButton (e.getTakesPane(), "Get files as MP3"), { 640, 118, 56, 34 } },
            { "wav", &takesButton (e.getTakesPane(), "Get files as WAV"), { 584, 118, 56, 34 } },
            { "takeBox", &takeBox (e.getTakesPane()), { 300, 162, 198, 32 } },
            { "energy", &newTakeBox (e.getTakesPane().newTakeBar(), "Energy of the new take"), { 300, 202, 126, 28 } },
            { "tempo", &newTakeBox (e.getTakesPane().newTakeBar(), "Tempo of the new take"), { 434, 202, 126, 28 } },
            { "voice", &newTakeBox (e.getTakesPane().newTakeBar(), "Voice of the new take"), { 568, 202, 128, 28 } },
            { "notes", &notesField (e.getTakesPane().newTakeBar()), { 300, 236, 248, 32 } },
            { "newTake", &newTakeButton (e.getTakesPane().newTakeBar()), { 556, 236, 140, 32 } },
            { "files", &e.getTakesPane().fileGrid().viewport(), { 300, 292, 396, 68 } },
            { "record", &recordButton (e.getTakesPane().recordPanel()), { 314, 476, 292, 34 } },
            { "takeStartLabel", &e.getTakesPane().recordPanel().takeStartLabel(), { 462, 458, 220, 18 } },
            { "takeStartField", &takeStartField (e.getTakesPane().recordPanel()), { 614, 476, 68, 34 } },
        });

    const auto recordArea = inWindow (e, e.getTakesPane().recordPanel());
    EXPECT_EQ (recordArea, juce::Rectangle<int> (300, 372, 396, 150));
    // Too narrow for the button's text beside the label: the label sits above the field.
    EXPECT_EQ (inWindow (e, e.getTakesPane().recordPanel().takeStartLabel()).getBottom(),
               inWindow (e, takeStartField (e.getTakesPane().recordPanel())).getY());
    // The field keeps a margin of 14 from the panel's right edge: 614 + 68 = 682 = 696 - 14.
    EXPECT_EQ (inWindow (e, takeStartField (e.getTakesPane().recordPanel())).getRight(), recordArea.getRight() - 14);
}

// At the two smaller sizes the take box is half as wide as the column, 298 of 596 and 198 of 396.
// In the largest window it stops at 320, and the record button at 380, instead of growing on.
TEST (EditorLayout, WideWindowCapsTheRecordRow)
{
    OpenEditor o;
    showMain (o, 1600, 1200);
    auto& e = *o.editor;

    EXPECT_EQ (e.getHeaderArea().getHeight(), 54);
    EXPECT_EQ (recordButton (e.getTakesPane().recordPanel()).getWidth(), 380);
    EXPECT_EQ (takeStartField (e.getTakesPane().recordPanel()).getWidth(), 70);
    EXPECT_EQ (takeBox (e.getTakesPane()).getWidth(), 320);
    EXPECT_EQ (e.getTakesPane().recordPanel().getHeight(), 150);
}

// The card is 520 wide and centred, so its left edge is (920 - 520) / 2 = 200 or (720 - 520) / 2 =
// 100. Buttons start at half the window's height, 310 or 280, and 70 lower while linking, to leave
// room for the code.
TEST (EditorLayout, SignInScreensCentreTheirButtons)
{
    struct Case
    {
        int width, height;
        TarnEditor::Screen screen;
        juce::Rectangle<int> first, second;
    };

    OpenEditor o;
    auto& e = *o.editor;

    // One editor goes through the cases in turn, so this also covers moving from one screen
    // straight to another. An empty second rectangle means that the screen has no second button to
    // check.
    for (auto c : { Case { 920, 620, TarnEditor::Screen::signedOut, { 200, 310, 180, 40 }, { 390, 310, 270, 40 } },
                    Case { 920, 620, TarnEditor::Screen::linking, { 200, 380, 110, 40 }, {} },
                    Case { 920, 620, TarnEditor::Screen::unreachable, { 200, 310, 120, 40 }, {} },
                    Case { 720, 560, TarnEditor::Screen::signedOut, { 100, 280, 180, 40 }, { 290, 280, 270, 40 } },
                    Case { 720, 560, TarnEditor::Screen::linking, { 100, 350, 110, 40 }, {} } })
    {
        e.getConnection().showScreen (c.screen);
        e.setSize (c.width, c.height);
        // JUCE calls resized from setSize only when the size changes. Consecutive cases share a
        // size, so the layout is asked for outright after the screen has changed.
        e.resized();
        auto& card = e.getSignInCard();
        // Picks the button that stands first on the given screen; the last branch is for the
        // unreachable screen, the one state left in the table.
        auto& first = c.screen == TarnEditor::Screen::signedOut ? cardButton (card, "Connect to TARN")
                      : c.screen == TarnEditor::Screen::linking ? cardButton (card, "Cancel connecting")
                                                                : cardButton (card, "Try TARN again");
        EXPECT_EQ (inWindow (e, first), c.first) << c.width << " screen " << (int) c.screen;
        EXPECT_TRUE (first.isVisible());
        EXPECT_TRUE (card.isVisible());
        EXPECT_FALSE (windowButton (e, "Refresh the songs").isVisible()) << "the card has its own Refresh";

        if (c.screen == TarnEditor::Screen::signedOut)
        {
            EXPECT_EQ (inWindow (e, cardButton (card, "Create a TARN account")), c.second);
        }

        EXPECT_FALSE (e.getSongList().isVisible());
        EXPECT_FALSE (windowButton (e, "Disconnect from TARN").isVisible());
    }
}

TEST (EditorLayout, CheckingShowsOnlyTheSourceLink)
{
    OpenEditor o;
    auto& e = *o.editor;
    e.getConnection().showScreen (TarnEditor::Screen::checking);
    e.resized();

    for (int i = 0; i < e.getNumChildComponents(); ++i)
    {
        auto* child = e.getChildComponent (i);

        // The resize corner is created by AudioProcessorEditor, not by this window's own layout,
        // so its visibility is left out of the check.
        if (child != e.resizableCorner.get())
        {
            EXPECT_EQ (child->isVisible(), child == &sourceLink (e)) << child->getName();
        }
    }
}

// Subtracting margins and fixed widths from a small window easily goes below zero. These sizes lie
// far under the 720 by 560 minimum, which setSize does not enforce, as a constrainer acts on
// constrained resizing only.
TEST (EditorLayout, TinyWindowsCollapseWithoutNegativeSizes)
{
    OpenEditor o;
    o.showSongs (threeSongs);
    auto& e = *o.editor;

    for (auto size : { juce::Point<int> (0, 0), juce::Point<int> (10, 12), juce::Point<int> (100, 80),
                       juce::Point<int> (300, 200) })
    {
        for (auto screen : { TarnEditor::Screen::signedOut, TarnEditor::Screen::linking,
                             TarnEditor::Screen::unreachable, TarnEditor::Screen::ready })
        {
            e.getConnection().showScreen (screen);
            e.setSize (size.x, size.y);
            e.resized();

            // The panes' own controls too, however deep.
            const std::function<void (juce::Component&)> expectNoNegativeSize = [&] (juce::Component& parent)
            {
                // Descends through a std::function because a lambda cannot name itself; it is
                // captured by reference and so must stay alive during the walk.
                for (auto* child : parent.getChildren())
                {
                    EXPECT_GE (child->getWidth(), 0);
                    EXPECT_GE (child->getHeight(), 0);
                    expectNoNegativeSize (*child);
                }
            };
            expectNoNegativeSize (e);

            EXPECT_GE (e.getTakesPane().recordPanel().getWidth(), 0);
            EXPECT_GE (e.getTakesPane().titleArea().getWidth(), 0);
        }

        // The link sits in the bottom 18 pixels: a height of 80 puts it at y 62. With less height
        // than that it starts at 0 and shrinks, so a height of 12 gives 24, 0, 300, 12. Its width
        // stays 300 even when the window is narrower.
        EXPECT_EQ (sourceLink (e).getBounds(), size.y < 18 ? juce::Rectangle<int> (24, 0, 300, size.y)
                                                           : juce::Rectangle<int> (24, size.y - 18, 300, 18));
    }
}

TEST (EditorLayout, WindowSizeAndLimits)
{
    OpenEditor o;
    auto& e = *o.editor;
    EXPECT_EQ (e.getWidth(), 920);
    EXPECT_EQ (e.getHeight(), 620);
    EXPECT_TRUE (e.isResizable());
    // An ASSERT, because the pointer is dereferenced right below. The limits are the sizes that
    // the minimum and wide window tests lay out, so they should change together.
    ASSERT_NE (e.getConstrainer(), nullptr);
    EXPECT_EQ (e.getConstrainer()->getMinimumWidth(), 720);
    EXPECT_EQ (e.getConstrainer()->getMinimumHeight(), 560);
    EXPECT_EQ (e.getConstrainer()->getMaximumWidth(), 1600);
    EXPECT_EQ (e.getConstrainer()->getMaximumHeight(), 1200);
    EXPECT_NE (e.resizableCorner.get(), nullptr);
}

// Returning false from keyPressed leaves the key unused, so it can travel on; returning true
// claims it. The editor may claim the save key only while the lyrics pane is showing on the main
// screen.
TEST (EditorLayout, SaveKeyOnlyOnTheLyricsPane)
{
    OpenEditor o;
    o.showSongs (threeSongs);
    auto& e = *o.editor;
    const juce::KeyPress save ('s', juce::ModifierKeys::commandModifier, 0);
    // The key code can come as either letter case, so both must save, while command with shift and
    // the plain letter must not.
    const juce::KeyPress saveUpper ('S', juce::ModifierKeys::commandModifier, 0);

    EXPECT_FALSE (e.keyPressed (save)) << "takes pane passes it to the host";

    e.showPane (TarnEditor::Pane::lyrics);
    EXPECT_TRUE (e.keyPressed (save));
    EXPECT_TRUE (e.keyPressed (saveUpper));
    EXPECT_FALSE (e.keyPressed (
        juce::KeyPress ('s', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FALSE (e.keyPressed (juce::KeyPress ('s')));

    e.getConnection().showScreen (TarnEditor::Screen::signedOut);
    EXPECT_FALSE (e.keyPressed (save)) << "pane is kept across screens, but the key only saves on the main screen";
}

TEST (EditorLayout, TabsFollowThePane)
{
    OpenEditor o;
    o.processor.getApi().setToken ("token"); // signed in, so the lyrics load failing does not sign out
    o.showSongs (threeSongs);
    auto& e = *o.editor;
    EXPECT_TRUE (windowButton (e, "Takes").getToggleState());
    EXPECT_FALSE (windowButton (e, "Lyrics").getToggleState());

    // triggerClick posts a message instead of clicking at once, so the pane has to be waited for
    // before the tabs are read.
    windowButton (e, "Lyrics").triggerClick();
    ASSERT_TRUE (waitFor ([&] { return e.getPane() == TarnEditor::Pane::lyrics; }));
    EXPECT_FALSE (windowButton (e, "Takes").getToggleState());
    EXPECT_TRUE (windowButton (e, "Lyrics").getToggleState());
    EXPECT_FALSE (e.getTakesPane().isVisible());
    EXPECT_TRUE (windowButton (e, "Open the song in the TARN studio").isVisible());

    windowButton (e, "Takes").triggerClick();
    ASSERT_TRUE (waitFor ([&] { return e.getPane() == TarnEditor::Pane::takes; }));
    EXPECT_TRUE (e.getTakesPane().isVisible() && recordButton (e.getTakesPane().recordPanel()).isVisible());
}

TEST (EditorLayout, ResizingKeepsTheLyricsFocus)
{
    OpenEditor o;
    o.processor.getApi().setToken ("token");
    o.showSongs (threeSongs);
    auto& e = *o.editor;
    // Keyboard focus needs a component that is showing in a real window, so the editor goes onto
    // the desktop and is made visible before the focus is grabbed.
    e.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    e.setVisible (true);
    e.toFront (true);
    e.showPane (TarnEditor::Pane::lyrics);
    e.getLyricsPane().lyricsEditor().setVisible (true);
    e.getLyricsPane().lyricsEditor().grabKeyboardFocus();
    ASSERT_TRUE (waitFor ([&] { return e.getLyricsPane().lyricsEditor().hasKeyboardFocus (true); }));

    for (const auto size : { juce::Point<int> (720, 560), juce::Point<int> (1200, 800) })
    {
        e.setSize (size.x, size.y);
        // Lets messages caused by the resize be handled before the check, so that a focus change
        // arriving late would still be seen. The argument true also accepts focus held by a child
        // of the lyrics editor.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        EXPECT_TRUE (e.getLyricsPane().lyricsEditor().hasKeyboardFocus (true)) << size.x << "x" << size.y;
    }
}
