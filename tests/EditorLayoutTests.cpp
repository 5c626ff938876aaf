#include "EditorTestKit.h"

using namespace editortest;

namespace
{
struct Expected
{
    const char* name;
    juce::Component* component;
    juce::Rectangle<int> bounds;
};

/** Where a control inside a pane sits in the window. */
juce::Rectangle<int> inWindow (TarnEditor& e, juce::Component& c)
{
    return e.getLocalArea (&c, c.getLocalBounds());
}

void expectBounds (TarnEditor& editor, const std::vector<Expected>& table)
{
    for (auto& e : table)
    {
        EXPECT_EQ (inWindow (editor, *e.component), e.bounds) << e.name;
        EXPECT_TRUE (e.component->isVisible()) << e.name;
    }
}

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

    expectBounds (e, {
                         { "folder", &e.folderButton, { 538, 11, 150, 32 } },
                         { "refresh", &e.refreshButton, { 696, 11, 90, 32 } },
                         { "disconnect", &e.disconnectButton, { 794, 11, 110, 32 } },
                         { "songs", &e.songList, { 24, 78, 252, 504 } },
                         { "takesTab", &e.takesTab, { 300, 78, 84, 30 } },
                         { "lyricsTab", &e.lyricsTab, { 390, 78, 84, 30 } },
                         { "studio", &e.studioButton, { 766, 78, 130, 30 } },
                         { "mp3", &e.takesPane.mp3Button(), { 840, 118, 56, 34 } },
                         { "wav", &e.takesPane.wavButton(), { 784, 118, 56, 34 } },
                         { "takeBox", &e.takesPane.takeBox(), { 300, 162, 298, 32 } },
                         { "energy", &e.takesPane.newTakeBar().energyBox(), { 300, 202, 193, 28 } },
                         { "tempo", &e.takesPane.newTakeBar().tempoBox(), { 501, 202, 193, 28 } },
                         { "voice", &e.takesPane.newTakeBar().voiceBox(), { 702, 202, 194, 28 } },
                         { "notes", &e.takesPane.newTakeBar().notesEditor(), { 300, 236, 448, 32 } },
                         { "newTake", &e.takesPane.newTakeBar().newTakeButton(), { 756, 236, 140, 32 } },
                         { "files", &e.takesPane.fileGrid().viewport(), { 300, 292, 596, 128 } },
                         { "record", &e.takesPane.recordPanel().recordButton(), { 314, 536, 268, 34 } },
                         { "takeStartLabel", &e.takesPane.recordPanel().takeStartLabel(), { 594, 536, 220, 34 } },
                         { "takeStartField", &e.takesPane.recordPanel().takeStartField(), { 814, 536, 68, 34 } },
                         { "sourceLink", &e.sourceLink, { 24, 602, 300, 18 } },
                     });

    EXPECT_EQ (inWindow (e, e.takesPane.allChannelsButton()), juce::Rectangle<int> (608, 162, 160, 32));
    EXPECT_EQ (e.takesPane.dragAllLabel().getBounds(), e.takesPane.allChannelsButton().getBounds());
    EXPECT_EQ (e.takesPane.splitButton().getBounds(), e.takesPane.allChannelsButton().getBounds());

    EXPECT_EQ (e.headerArea, juce::Rectangle<int> (0, 0, 920, 54));
    EXPECT_EQ (e.dawArea, juce::Rectangle<int> (130, 0, 280, 54));
    EXPECT_EQ (e.titleArea, juce::Rectangle<int> (300, 118, 476, 34));
    EXPECT_EQ (e.takesPane.hintArea() + e.takesPane.getPosition(), juce::Rectangle<int> (300, 268, 596, 24));
    EXPECT_EQ (inWindow (e, e.takesPane.recordPanel()), juce::Rectangle<int> (300, 432, 596, 150));

    for (auto* hidden : std::initializer_list<juce::Component*> { &e.signInCard, &e.lyricsPane })
        EXPECT_FALSE (hidden->isVisible());
}

// The lyrics pane gets the column below the tabs; the title is written in the pane's title row.
TEST (EditorLayout, LyricsPaneAtDefaultSize)
{
    OpenEditor o;
    o.processor.api.setToken ("token"); // signed in, so the lyrics load failing does not sign out
    showMain (o, 920, 620);
    auto& e = *o.editor;
    e.showPane (TarnEditor::Pane::lyrics);
    const auto inWindow = [&e] (juce::Component& c) { return e.getLocalArea (c.getParentComponent(), c.getBounds()); };

    EXPECT_TRUE (e.lyricsPane.isVisible());
    EXPECT_EQ (e.lyricsPane.getBounds(), juce::Rectangle<int> (300, 108, 596, 474));
    EXPECT_EQ (e.titleArea, juce::Rectangle<int> (300, 118, 290, 34));
    EXPECT_EQ (e.lyricsPane.infoArea() + e.lyricsPane.getPosition(), juce::Rectangle<int> (598, 118, 298, 34));
    EXPECT_EQ (inWindow (e.lyricsPane.saveButton()), juce::Rectangle<int> (300, 160, 90, 32));
    EXPECT_EQ (inWindow (e.lyricsPane.lyricsEditor()), juce::Rectangle<int> (300, 204, 596, 177));
    EXPECT_EQ (inWindow (e.lyricsPane.scoreViewport()), juce::Rectangle<int> (300, 393, 596, 189));
    EXPECT_FALSE (e.takesPane.isVisible());

    e.showPane (TarnEditor::Pane::takes);
    EXPECT_FALSE (e.lyricsPane.isVisible());
    EXPECT_EQ (e.titleArea, juce::Rectangle<int> (300, 118, 476, 34));
}

TEST (EditorLayout, TakesPaneAtMinimumSize)
{
    OpenEditor o;
    showMain (o, 720, 560);
    auto& e = *o.editor;

    expectBounds (e, {
                         { "folder", &e.folderButton, { 338, 11, 150, 32 } },
                         { "refresh", &e.refreshButton, { 496, 11, 90, 32 } },
                         { "disconnect", &e.disconnectButton, { 594, 11, 110, 32 } },
                         { "songs", &e.songList, { 24, 78, 252, 444 } },
                         { "studio", &e.studioButton, { 566, 78, 130, 30 } },
                         { "mp3", &e.takesPane.mp3Button(), { 640, 118, 56, 34 } },
                         { "wav", &e.takesPane.wavButton(), { 584, 118, 56, 34 } },
                         { "takeBox", &e.takesPane.takeBox(), { 300, 162, 198, 32 } },
                         { "energy", &e.takesPane.newTakeBar().energyBox(), { 300, 202, 126, 28 } },
                         { "tempo", &e.takesPane.newTakeBar().tempoBox(), { 434, 202, 126, 28 } },
                         { "voice", &e.takesPane.newTakeBar().voiceBox(), { 568, 202, 128, 28 } },
                         { "notes", &e.takesPane.newTakeBar().notesEditor(), { 300, 236, 248, 32 } },
                         { "newTake", &e.takesPane.newTakeBar().newTakeButton(), { 556, 236, 140, 32 } },
                         { "files", &e.takesPane.fileGrid().viewport(), { 300, 292, 396, 68 } },
                         { "record", &e.takesPane.recordPanel().recordButton(), { 314, 476, 68, 34 } },
                         { "takeStartLabel", &e.takesPane.recordPanel().takeStartLabel(), { 394, 476, 220, 34 } },
                         { "takeStartField", &e.takesPane.recordPanel().takeStartField(), { 614, 476, 68, 34 } },
                     });

    const auto recordArea = inWindow (e, e.takesPane.recordPanel());
    EXPECT_EQ (recordArea, juce::Rectangle<int> (300, 372, 396, 150));
    EXPECT_EQ (inWindow (e, e.takesPane.recordPanel().takeStartLabel()).getX() - recordArea.getX(), 94);
    EXPECT_EQ (inWindow (e, e.takesPane.recordPanel().takeStartField()).getRight(), recordArea.getRight() - 14);
}

TEST (EditorLayout, WideWindowCapsTheRecordRow)
{
    OpenEditor o;
    showMain (o, 1600, 1200);
    auto& e = *o.editor;

    EXPECT_EQ (e.headerArea.getHeight(), 54);
    EXPECT_EQ (e.takesPane.recordPanel().recordButton().getWidth(), 380);
    EXPECT_EQ (e.takesPane.recordPanel().takeStartField().getWidth(), 70);
    EXPECT_EQ (e.takesPane.takeBox().getWidth(), 320);
    EXPECT_EQ (e.takesPane.recordPanel().getHeight(), 150);
}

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

    for (auto c : { Case { 920, 620, TarnEditor::Screen::signedOut, { 200, 310, 180, 40 }, { 390, 310, 270, 40 } },
                    Case { 920, 620, TarnEditor::Screen::linking, { 200, 380, 110, 40 }, {} },
                    Case { 920, 620, TarnEditor::Screen::unreachable, { 200, 310, 120, 40 }, {} },
                    Case { 720, 560, TarnEditor::Screen::signedOut, { 100, 280, 180, 40 }, { 290, 280, 270, 40 } },
                    Case { 720, 560, TarnEditor::Screen::linking, { 100, 350, 110, 40 }, {} } })
    {
        e.screen = c.screen;
        e.setSize (c.width, c.height);
        e.resized();
        auto& card = e.signInCard;
        auto& first = c.screen == TarnEditor::Screen::signedOut ? card.getConnectButton()
                      : c.screen == TarnEditor::Screen::linking ? card.getCancelButton()
                                                        : card.getRefreshButton();
        EXPECT_EQ (inWindow (e, first), c.first) << c.width << " screen " << (int) c.screen;
        EXPECT_TRUE (first.isVisible());
        EXPECT_TRUE (card.isVisible());
        EXPECT_FALSE (e.refreshButton.isVisible()) << "the card has its own Refresh";

        if (c.screen == TarnEditor::Screen::signedOut)
        {
            EXPECT_EQ (inWindow (e, card.getCreateAccountButton()), c.second);
        }

        EXPECT_FALSE (e.songList.isVisible());
        EXPECT_FALSE (e.disconnectButton.isVisible());
    }
}

TEST (EditorLayout, CheckingShowsOnlyTheSourceLink)
{
    OpenEditor o;
    auto& e = *o.editor;
    e.screen = TarnEditor::Screen::checking;
    e.resized();

    for (int i = 0; i < e.getNumChildComponents(); ++i)
    {
        auto* child = e.getChildComponent (i);

        if (child != e.resizableCorner.get())
        {
            EXPECT_EQ (child->isVisible(), child == &e.sourceLink) << child->getName();
        }
    }
}

TEST (EditorLayout, TinyWindowsCollapseWithoutNegativeSizes)
{
    OpenEditor o;
    o.showSongs (threeSongs);
    auto& e = *o.editor;

    for (auto size : { juce::Point<int> (0, 0), juce::Point<int> (10, 12), juce::Point<int> (100, 80),
                       juce::Point<int> (300, 200) })
    {
        for (auto screen : { TarnEditor::Screen::signedOut, TarnEditor::Screen::linking, TarnEditor::Screen::unreachable, TarnEditor::Screen::ready })
        {
            e.screen = screen;
            e.setSize (size.x, size.y);
            e.resized();

            // The panes' own controls too, however deep.
            const std::function<void (juce::Component&)> expectNoNegativeSize = [&] (juce::Component& parent)
            {
                for (auto* child : parent.getChildren())
                {
                    EXPECT_GE (child->getWidth(), 0);
                    EXPECT_GE (child->getHeight(), 0);
                    expectNoNegativeSize (*child);
                }
            };
            expectNoNegativeSize (e);

            EXPECT_GE (e.takesPane.recordPanel().getWidth(), 0);
            EXPECT_GE (e.titleArea.getWidth(), 0);
        }

        EXPECT_EQ (e.sourceLink.getBounds(), size.y < 18 ? juce::Rectangle<int> (24, 0, 300, size.y)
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
    ASSERT_NE (e.getConstrainer(), nullptr);
    EXPECT_EQ (e.getConstrainer()->getMinimumWidth(), 720);
    EXPECT_EQ (e.getConstrainer()->getMinimumHeight(), 560);
    EXPECT_EQ (e.getConstrainer()->getMaximumWidth(), 1600);
    EXPECT_EQ (e.getConstrainer()->getMaximumHeight(), 1200);
    EXPECT_NE (e.resizableCorner.get(), nullptr);
}

TEST (EditorLayout, SaveKeyOnlyOnTheLyricsPane)
{
    OpenEditor o;
    o.showSongs (threeSongs);
    auto& e = *o.editor;
    const juce::KeyPress save ('s', juce::ModifierKeys::commandModifier, 0);
    const juce::KeyPress saveUpper ('S', juce::ModifierKeys::commandModifier, 0);

    EXPECT_FALSE (e.keyPressed (save)) << "takes pane passes it to the host";

    e.showPane (TarnEditor::Pane::lyrics);
    EXPECT_TRUE (e.keyPressed (save));
    EXPECT_TRUE (e.keyPressed (saveUpper));
    EXPECT_FALSE (e.keyPressed (
        juce::KeyPress ('s', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FALSE (e.keyPressed (juce::KeyPress ('s')));

    e.screen = TarnEditor::Screen::signedOut;
    EXPECT_FALSE (e.keyPressed (save)) << "pane is kept across screens, but the key only saves on the main screen";
}

TEST (EditorLayout, TabsFollowThePane)
{
    OpenEditor o;
    o.processor.api.setToken ("token"); // signed in, so the lyrics load failing does not sign out
    o.showSongs (threeSongs);
    auto& e = *o.editor;
    EXPECT_TRUE (e.takesTab.getToggleState());
    EXPECT_FALSE (e.lyricsTab.getToggleState());

    e.lyricsTab.triggerClick();
    ASSERT_TRUE (waitFor ([&] { return e.pane == TarnEditor::Pane::lyrics; }));
    EXPECT_FALSE (e.takesTab.getToggleState());
    EXPECT_TRUE (e.lyricsTab.getToggleState());
    EXPECT_FALSE (e.takesPane.isVisible());
    EXPECT_TRUE (e.studioButton.isVisible());

    e.takesTab.triggerClick();
    ASSERT_TRUE (waitFor ([&] { return e.pane == TarnEditor::Pane::takes; }));
    EXPECT_TRUE (e.takesPane.isVisible() && e.takesPane.recordPanel().recordButton().isVisible());
}

TEST (EditorLayout, ResizingKeepsTheLyricsFocus)
{
    OpenEditor o;
    o.processor.api.setToken ("token");
    o.showSongs (threeSongs);
    auto& e = *o.editor;
    e.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    e.setVisible (true);
    e.toFront (true);
    e.showPane (TarnEditor::Pane::lyrics);
    e.lyricsPane.lyricsEditor().setVisible (true);
    e.lyricsPane.lyricsEditor().grabKeyboardFocus();
    ASSERT_TRUE (waitFor ([&] { return e.lyricsPane.lyricsEditor().hasKeyboardFocus (true); }));

    for (const auto size : { juce::Point<int> (720, 560), juce::Point<int> (1200, 800) })
    {
        e.setSize (size.x, size.y);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        EXPECT_TRUE (e.lyricsPane.lyricsEditor().hasKeyboardFocus (true)) << size.x << "x" << size.y;
    }
}
