#include "EditorTestKit.h"

using namespace editortest;

namespace
{
/** A songs answer long enough for the song filter to show at the default size. */
juce::String manySongs()
{
    juce::Array<juce::var> songs;

    for (int i = 1; i <= 14; ++i)
    {
        auto* take = new juce::DynamicObject();
        take->setProperty ("id", "t" + juce::String (i));
        take->setProperty ("number", 1);
        auto* song = new juce::DynamicObject();
        song->setProperty ("id", "s" + juce::String (i));
        song->setProperty ("title", "Song " + juce::String (i));
        song->setProperty ("genre", "Pop");
        song->setProperty ("access", "owner");
        song->setProperty ("takes", juce::Array<juce::var> { juce::var (take) });
        songs.add (juce::var (song));
    }

    return juce::JSON::toString (songs);
}

void onScreen (TarnEditor& e)
{
    e.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    e.setVisible (true);
    e.toFront (true);
}

void pressKey (TarnEditor& e, const juce::KeyPress& key)
{
    e.getPeer()->handleKeyPress (key);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
}

juce::String describe (juce::Component* c)
{
    if (c == nullptr)
        return "nothing";

    const auto name = c->getTitle().isNotEmpty() ? c->getTitle() : c->getName();
    return juce::String (typeid (*c).name()) + " \"" + name + "\"";
}

/** A component the keyboard or a screen reader reaches: one that takes the focus, or a button,
    box or text field. */
bool isControl (juce::Component& c)
{
    return c.getWantsKeyboardFocus() || dynamic_cast<juce::Button*> (&c) != nullptr
           || dynamic_cast<juce::ComboBox*> (&c) != nullptr || dynamic_cast<juce::TextEditor*> (&c) != nullptr;
}

void expectTitledControls (juce::Component& parent, int& controlsSeen)
{
    for (auto* child : parent.getChildren())
    {
        if (isControl (*child))
        {
            ++controlsSeen;
            EXPECT_TRUE (child->getTitle().isNotEmpty()) << describe (child) << " in " << describe (&parent);
        }

        expectTitledControls (*child, controlsSeen);
    }
}
} // namespace

// Tab goes along the header, down the song column, then through the pane and ends on the source
// link, and comes round to the header again without leaving the window.
TEST (KeyboardAccess, TabFollowsTheWindowsVisualOrder)
{
    OpenEditor o;
    o.showSongs (manySongs());
    auto& e = *o.editor;
    onScreen (e);
    e.getFolderButton().grabKeyboardFocus();
    ASSERT_TRUE (waitFor ([&] { return e.getFolderButton().hasKeyboardFocus (false); }));

    // Each control as Tab reaches it; a label's text editor lives only while it has the focus.
    std::vector<juce::Component*> visited { &e.getFolderButton() };
    juce::StringArray names { describe (visited.back()) };
    std::vector<bool> inTakesPane { false };

    for (int i = 0; i < 60 && visited.back() != &e.getSourceLink(); ++i)
    {
        pressKey (e, juce::KeyPress (juce::KeyPress::tabKey));
        visited.push_back (juce::Component::getCurrentlyFocusedComponent());
        names.add (describe (visited.back()));
        inTakesPane.push_back (e.getTakesPane().isParentOf (visited.back()));
    }

    const std::vector<juce::Component*> header { &e.getFolderButton(),     &e.getRefreshButton(),
                                                 &e.getDisconnectButton(), &e.getSongList().filterField(),
                                                 &e.getSongList(),         &e.getTakesTab(),
                                                 &e.getLyricsTab(),        &e.getStudioButton() };
    ASSERT_GT (visited.size(), header.size() + 1) << names.joinIntoString (", ");

    for (size_t i = 0; i < header.size(); ++i)
        EXPECT_EQ (visited[i], header[i]) << i << ": " << names[(int) i];

    EXPECT_EQ (visited.back(), &e.getSourceLink()) << names.joinIntoString (", ");

    for (size_t i = header.size(); i + 1 < visited.size(); ++i)
        EXPECT_TRUE (inTakesPane[i]) << names[(int) i];

    EXPECT_GT (visited.size(), header.size() + 4) << "Tab reaches the takes pane's controls";

    pressKey (e, juce::KeyPress (juce::KeyPress::tabKey));
    EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), &e.getFolderButton());
    pressKey (e, juce::KeyPress (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0));
    EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), &e.getSourceLink());
}

// Keys alone find and pick a song: type into the filter, go down the rows shown, and the song is
// selected; a button that the window lays out again keeps the focus.
TEST (KeyboardAccess, TypingAndArrowKeysPickASong)
{
    OpenEditor o;
    o.showSongs (manySongs());
    auto& e = *o.editor;
    onScreen (e);
    auto& field = e.getSongList().filterField();
    field.grabKeyboardFocus();
    ASSERT_TRUE (waitFor ([&] { return field.hasKeyboardFocus (false); }));

    for (auto c : juce::String ("song 1"))
        pressKey (e, juce::KeyPress (0, {}, c));

    EXPECT_EQ (e.getSongList().getNumRows(), 6) << "Song 1 and Song 10 to 14";
    pressKey (e, juce::KeyPress (juce::KeyPress::downKey));
    pressKey (e, juce::KeyPress (juce::KeyPress::downKey));
    ASSERT_NE (e.getSession().getSong(), nullptr);
    EXPECT_EQ (e.getSession().getSong()->id, "s11");
    EXPECT_TRUE (field.hasKeyboardFocus (false));

    pressKey (e, juce::KeyPress (juce::KeyPress::tabKey));
    EXPECT_TRUE (e.getSongList().hasKeyboardFocus (true));
    pressKey (e, juce::KeyPress (juce::KeyPress::upKey));
    EXPECT_EQ (e.getSession().getSong()->id, "s10");

    // Enter on a tab shows its pane; the layout that follows leaves the focus on the tab.
    e.getTakesTab().grabKeyboardFocus();
    pressKey (e, juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (e.getPane(), TarnEditor::Pane::takes);
    EXPECT_TRUE (e.getTakesTab().hasKeyboardFocus (false));
    e.setSize (1000, 700);
    EXPECT_TRUE (e.getTakesTab().hasKeyboardFocus (false)) << "resizing keeps the focus where it was";
}

// Every control a screen reader or the keyboard can reach says what it is, on every screen and pane.
TEST (KeyboardAccess, EveryControlHasATitle)
{
    SignedInWindow w;
    ASSERT_TRUE (w.reaches (TarnEditor::Screen::ready));
    auto& e = *w.editor;
    e.getSongList().selectRow (0);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    int controls = 0;
    expectTitledControls (e, controls);
    e.showPane (TarnEditor::Pane::lyrics);
    expectTitledControls (e, controls);
    EXPECT_GT (controls, 40);
}

// A file tile takes the focus from Tab, and Enter or Space on it fetches its file as a click does.
TEST (KeyboardAccess, EnterOrSpaceOnAFocusedTileFetchesIt)
{
    SignedInWindow w;
    ASSERT_TRUE (w.reaches (TarnEditor::Screen::ready));
    auto& e = *w.editor;
    onScreen (e);
    const auto& tiles = e.getTakesPane().fileGrid().tiles();
    ASSERT_GE (tiles.size(), 2);

    for (const auto key : { juce::KeyPress::returnKey, juce::KeyPress::spaceKey })
    {
        auto& tile = *tiles[key == juce::KeyPress::returnKey ? 0 : 1];
        ASSERT_FALSE (tile.isReady());
        tile.grabKeyboardFocus();
        ASSERT_TRUE (waitFor ([&tile] { return tile.hasKeyboardFocus (false); }));
        const auto focused = tile.createComponentSnapshot (tile.getLocalBounds());
        EXPECT_EQ (focused.getPixelAt (tile.getWidth() / 2, 1), tarn::flare) << "the focus is the tile's outline";

        pressKey (e, juce::KeyPress (key));
        EXPECT_TRUE (waitFor ([&tile] { return tile.isReady(); })) << tile.info.name;
    }

    EXPECT_FALSE (tiles[0]->keyPressed (juce::KeyPress ('a'))) << "other keys go on to the window";
}
