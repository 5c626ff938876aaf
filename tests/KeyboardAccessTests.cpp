#include "EditorTestKit.h"
#include "SuiteLabels.h"

#include <optional>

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

TARN_SERIAL_SUITE (KeyboardAccess);

// Tab goes along the header, down the song column, then through the pane and ends on the source
// link, and comes round to the header again without leaving the window.
TEST (KeyboardAccess, TabFollowsTheWindowsVisualOrder)
{
    OpenEditor o;
    o.showSongs (manySongs());
    auto& e = *o.editor;
    onScreen (e);
    windowButton (e, "Open the TARN folder of downloads").grabKeyboardFocus();
    ASSERT_TRUE (
        waitFor ([&] { return windowButton (e, "Open the TARN folder of downloads").hasKeyboardFocus (false); }));

    // Each control as Tab reaches it; a label's text editor lives only while it has the focus.
    std::vector<juce::Component*> visited { &windowButton (e, "Open the TARN folder of downloads") };
    juce::StringArray names { describe (visited.back()) };
    std::vector<bool> inTakesPane { false };

    for (int i = 0; i < 60 && visited.back() != &sourceLink (e); ++i)
    {
        pressKey (e, juce::KeyPress (juce::KeyPress::tabKey));
        visited.push_back (juce::Component::getCurrentlyFocusedComponent());
        names.add (describe (visited.back()));
        inTakesPane.push_back (e.getTakesPane().isParentOf (visited.back()));
    }

    const std::vector<juce::Component*> header { &windowButton (e, "Open the TARN folder of downloads"),
                                                 &windowButton (e, "Refresh the songs"),
                                                 &windowButton (e, "Disconnect from TARN"),
                                                 &songFilterField (e.getSongList()),
                                                 &songRows (e.getSongList()),
                                                 &windowButton (e, "Takes"),
                                                 &windowButton (e, "Lyrics"),
                                                 &windowButton (e, "Open the song in the TARN studio") };
    ASSERT_GT (visited.size(), header.size() + 1) << names.joinIntoString (", ");

    for (size_t i = 0; i < header.size(); ++i)
        EXPECT_EQ (visited[i], header[i]) << i << ": " << names[(int) i];

    EXPECT_EQ (visited.back(), &sourceLink (e)) << names.joinIntoString (", ");

    for (size_t i = header.size(); i + 1 < visited.size(); ++i)
        EXPECT_TRUE (inTakesPane[i]) << names[(int) i];

    EXPECT_GT (visited.size(), header.size() + 4) << "Tab reaches the takes pane's controls";

    pressKey (e, juce::KeyPress (juce::KeyPress::tabKey));
    EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), &windowButton (e, "Open the TARN folder of downloads"));
    pressKey (e, juce::KeyPress (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0));
    EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), &sourceLink (e));
}

// Keys alone find and pick a song: type into the filter, go down the rows shown, and the song is
// selected; a button that the window lays out again keeps the focus.
TEST (KeyboardAccess, TypingAndArrowKeysPickASong)
{
    OpenEditor o;
    o.showSongs (manySongs());
    auto& e = *o.editor;
    onScreen (e);
    auto& field = songFilterField (e.getSongList());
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
    EXPECT_TRUE (songRows (e.getSongList()).hasKeyboardFocus (true));
    pressKey (e, juce::KeyPress (juce::KeyPress::upKey));
    EXPECT_EQ (e.getSession().getSong()->id, "s10");

    // Enter on a tab shows its pane; the layout that follows leaves the focus on the tab.
    windowButton (e, "Takes").grabKeyboardFocus();
    pressKey (e, juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (e.getPane(), TarnEditor::Pane::takes);
    EXPECT_TRUE (windowButton (e, "Takes").hasKeyboardFocus (false));
    e.setSize (1000, 700);
    EXPECT_TRUE (windowButton (e, "Takes").hasKeyboardFocus (false)) << "resizing keeps the focus where it was";
}

// Every control a screen reader or the keyboard can reach says what it is, on every screen and pane.
TEST (KeyboardAccess, EveryControlHasATitle)
{
    SignedInWindow w;
    ASSERT_TRUE (w.reaches (TarnEditor::Screen::ready));
    auto& e = *w.editor;
    songRows (e.getSongList()).selectRow (0);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    int controls = 0;
    expectTitledControls (e, controls);
    e.showPane (TarnEditor::Pane::lyrics);
    expectTitledControls (e, controls);
    EXPECT_GT (controls, 40);
}

// A file tile takes the focus from Tab, and Enter on it fetches its file as a click does; Space is
// the transport's, and leaves the tile alone.
TEST (KeyboardAccess, EnterOnAFocusedTileFetchesItAndSpaceLeavesIt)
{
    SignedInWindow w;
    ASSERT_TRUE (w.reaches (TarnEditor::Screen::ready));
    auto& e = *w.editor;
    onScreen (e);
    auto& grid = e.getTakesPane().fileGrid();
    ASSERT_GE (grid.files().size(), 2);
    ASSERT_NE (grid.tileFor (1), nullptr);

    auto& tile = *grid.tileFor (0);
    auto& file = *tile.shownFile();
    ASSERT_FALSE (file.isReady());
    tile.grabKeyboardFocus();
    ASSERT_TRUE (waitFor ([&tile] { return tile.hasKeyboardFocus (false); }));
    const auto focused = tile.createComponentSnapshot (tile.getLocalBounds());
    EXPECT_EQ (focused.getPixelAt (tile.getWidth() / 2, 1), tarn::flare) << "the focus is the tile's outline";

    EXPECT_FALSE (e.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::spaceKey, {}, ' ')));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    EXPECT_FALSE (file.isReady()) << "Space fetched nothing";

    pressKey (e, juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_TRUE (waitFor ([&file] { return file.isReady(); })) << file.name();

    EXPECT_FALSE (grid.tileFor (0)->keyPressed (juce::KeyPress ('a'))) << "other keys go on to the window";
}

// Tab walks every file of a take, scrolling each tile into view, though the grid keeps tiles only
// for the files in view; past the last file it leaves the grid, and Shift+Tab walks back.
TEST (KeyboardAccess, TabWalksEveryFileOfALongTake)
{
    SignedInWindow w;
    ASSERT_TRUE (w.reaches (TarnEditor::Screen::ready));
    auto& e = *w.editor;
    onScreen (e);
    const auto* song = e.getSession().getSong();
    const auto* take = e.getSession().getTake();
    ASSERT_NE (take, nullptr);

    std::vector<catalogue::TrackFile> files;
    for (int i = 0; i < 20; ++i)
        files.push_back ({ "Channel " + juce::String (i + 1), "stem", "key-" + juce::String (i) });

    e.getSession().setTakeFiles (song->id, take->id, files);
    auto& grid = e.getTakesPane().fileGrid();
    grid.rebuild();
    ASSERT_EQ (grid.files().size(), 20);
    ASSERT_EQ (grid.tileFor (19), nullptr) << "the last files are out of view";

    grid.tileFor (0)->grabKeyboardFocus();
    ASSERT_TRUE (waitFor ([&grid] { return grid.tileFor (0)->hasKeyboardFocus (false); }));
    const auto shownFile = [&grid]
    {
        auto* tile = dynamic_cast<FileTile*> (juce::Component::getCurrentlyFocusedComponent());
        return tile != nullptr && tile->shownFile() != nullptr ? grid.files().indexOf (tile->shownFile()) : -1;
    };
    const auto inView = [&grid] (int index)
    { return grid.viewport().getViewArea().contains (grid.tileBounds (index)); };

    for (int i = 1; i < 20; ++i)
    {
        pressKey (e, juce::KeyPress (juce::KeyPress::tabKey));
        ASSERT_EQ (shownFile(), i) << describe (juce::Component::getCurrentlyFocusedComponent());
        EXPECT_TRUE (inView (i)) << i;
    }

    pressKey (e, juce::KeyPress (juce::KeyPress::tabKey));
    EXPECT_EQ (shownFile(), -1) << "past the last file the focus leaves the grid";

    pressKey (e, juce::KeyPress (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0));
    EXPECT_EQ (shownFile(), 19);

    for (int i = 18; i >= 0; --i)
    {
        pressKey (e, juce::KeyPress (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0));
        ASSERT_EQ (shownFile(), i);
        EXPECT_TRUE (inView (i)) << i;
    }
}

namespace
{
/** A press and release of the left button at a point of c (its middle by default), through the
    window's peer, as the mouse gives them. */
void clickOn (juce::Component& c, std::optional<juce::Point<int>> point = {})
{
    auto* peer = c.getPeer();
    ASSERT_NE (peer, nullptr);
    const auto local = point.value_or (c.getLocalBounds().getCentre());
    const auto where = peer->getComponent().getLocalPoint (&c, local).toFloat();
    // A button asks where the pointer really is when it is released.
    juce::Desktop::setMousePosition (c.localPointToGlobal (local));
    const auto time = juce::Time::currentTimeMillis();
    using Source = juce::MouseInputSource;
    peer->handleMouseEvent (Source::InputSourceType::mouse, where, {}, Source::defaultPressure,
                            Source::defaultOrientation, time);
    peer->handleMouseEvent (Source::InputSourceType::mouse, where, juce::ModifierKeys::leftButtonModifier,
                            Source::defaultPressure, Source::defaultOrientation, time + 1);
    peer->handleMouseEvent (Source::InputSourceType::mouse, where, {}, Source::defaultPressure,
                            Source::defaultOrientation, time + 60);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
}

/** The ring's colour at the middle of its top edge, in the window as painted. */
juce::Colour ringPixel (TarnEditor& e, juce::Rectangle<int> area)
{
    const auto image = e.createComponentSnapshot (e.getLocalBounds());
    return image.getPixelAt (area.getCentreX(), area.getY());
}

struct ControlKind
{
    const char* kind;
    std::function<juce::Component&(TarnEditor&)> control;
    juce::Colour ring;
    std::function<bool (TarnEditor&)> enterDidIt; // what Enter on it does, seen from outside
};
} // namespace

// Every kind of control the keyboard reaches shows a ring in the palette while it has the keyboard,
// and only then; Enter acts on it, and Space is left to the host's transport.
TEST (KeyboardAccess, FocusedControlsShowARingAndAnswerEnterButNotSpace)
{
    SignedInWindow w;
    ASSERT_TRUE (w.reaches (TarnEditor::Screen::ready));
    auto& e = *w.editor;
    onScreen (e);
    juce::StringArray opened;
    platform::setHookForTests ([&opened] (const juce::String& kind, const juce::StringArray&) { opened.add (kind); });
    auto& pane = e.getTakesPane();
    ASSERT_TRUE (waitFor ([&] { return pane.fileGrid().tileFor (0) != nullptr; }));

    const std::vector<ControlKind> kinds {
        { "button",
          [] (TarnEditor& ed) -> juce::Component& { return windowButton (ed, "Open the TARN folder of downloads"); },
          tarn::flare, [&opened] (TarnEditor&) { return opened.contains ("folder"); } },
        { "tab", [] (TarnEditor& ed) -> juce::Component& { return windowButton (ed, "Lyrics"); }, tarn::flare,
          [] (TarnEditor& ed) { return ed.getPane() == TarnEditor::Pane::lyrics; } },
        { "toggled tab", [] (TarnEditor& ed) -> juce::Component& { return windowButton (ed, "Lyrics"); }, tarn::paper,
          [] (TarnEditor& ed) { return ed.getPane() == TarnEditor::Pane::lyrics; } },
        { "combo box",
          [] (TarnEditor& ed) -> juce::Component&
          { return newTakeBox (ed.getTakesPane().newTakeBar(), "Energy of the new take"); },
          tarn::flare, [] (TarnEditor&) { return juce::PopupMenu::dismissAllActiveMenus(); } },
        { "song row", [] (TarnEditor& ed) -> juce::Component& { return ed.getSongList(); }, tarn::flare, nullptr },
        { "file tile", [] (TarnEditor& ed) -> juce::Component& { return *ed.getTakesPane().fileGrid().tileFor (0); },
          tarn::flare, [] (TarnEditor& ed) { return ed.getTakesPane().fileGrid().files()[0]->isReady(); } },
        { "link", [] (TarnEditor& ed) -> juce::Component& { return sourceLink (ed); }, tarn::flare, nullptr },
    };

    for (const auto& k : kinds)
    {
        SCOPED_TRACE (k.kind);
        const auto toggled = juce::String (k.kind) == "toggled tab";
        e.showPane (toggled ? TarnEditor::Pane::lyrics : TarnEditor::Pane::takes);
        clickOn (e, juce::Point<int> { 30, 27 }); // on the product mark
        ASSERT_TRUE (waitFor ([&] { return e.hasKeyboardFocus (false); }));
        auto& control = k.control (e);
        control.grabKeyboardFocus();
        ASSERT_TRUE (waitFor ([&] { return control.hasKeyboardFocus (true); }));
        const auto ringArea = e.getKeyboardFocusRingArea();
        ASSERT_FALSE (ringArea.isEmpty());
        EXPECT_TRUE (e.getLocalArea (&control, control.getLocalBounds()).contains (ringArea));
        EXPECT_TRUE (waitFor ([&] { return near (ringPixel (e, ringArea), k.ring, 12); }))
            << "the ring is " << ringPixel (e, ringArea).toDisplayString (true);

        clickOn (e, juce::Point<int> { 30, 27 });
        EXPECT_TRUE (waitFor ([&] { return ! near (ringPixel (e, ringArea), k.ring, 12); }))
            << "no ring without the keyboard";
        control.grabKeyboardFocus();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

        EXPECT_FALSE (e.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::spaceKey, {}, ' ')))
            << "Space goes on to the host";

        if (k.enterDidIt == nullptr)
            continue;

        e.showPane (TarnEditor::Pane::takes);
        control.grabKeyboardFocus();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        EXPECT_FALSE (k.enterDidIt (e)) << "Space did nothing to the control";
        pressKey (e, juce::KeyPress (juce::KeyPress::returnKey));
        EXPECT_TRUE (waitFor ([&] { return k.enterDidIt (e); }));
    }
}

namespace
{
/** A JUCE host's window around the plug-in's: it gets the keys the plug-in leaves it. */
struct HostWindow : juce::Component
{
    bool keyPressed (const juce::KeyPress& key) override
    {
        keys.add (key);
        return true;
    }

    juce::Array<juce::KeyPress> keys;
};
} // namespace

// In a DAW, a click on Record arms and leaves the keyboard to the DAW: its Space and Return reach
// the host's window and the recording stays armed.
TEST (KeyboardAccess, AClickLeavesTheKeysToTheHost)
{
    SignedInWindow w;
    ASSERT_TRUE (w.reaches (TarnEditor::Screen::ready));
    auto& e = *w.editor;
    ASSERT_NE (e.getSession().getTake(), nullptr);
    ASSERT_EQ (e.getTransportBar(), nullptr) << "a plug-in in a host";

    HostWindow host;
    host.setSize (e.getWidth(), e.getHeight());
    host.addAndMakeVisible (e);
    host.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    host.setVisible (true);
    host.toFront (true);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    // The notes field had the keyboard before the click.
    auto& notes = notesField (e.getTakesPane().newTakeBar());
    clickOn (notes);
    ASSERT_TRUE (waitFor ([&] { return notes.hasKeyboardFocus (false); })) << "a text field takes the keyboard";

    auto& record = recordButton (e.getTakesPane().recordPanel());
    clickOn (record);
    ASSERT_TRUE (waitFor ([&] { return w.processor->getRecorder().getState() == RecState::armed; }));
    EXPECT_FALSE (record.hasKeyboardFocus (false));
    EXPECT_FALSE (notes.hasKeyboardFocus (false));

    for (const auto key : { juce::KeyPress::spaceKey, juce::KeyPress::returnKey, (int) 'r' })
    {
        host.getPeer()->handleKeyPress (juce::KeyPress (key));
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    }

    ASSERT_EQ (host.keys.size(), 3);
    EXPECT_EQ (host.keys[0], juce::KeyPress (juce::KeyPress::spaceKey, {}, ' '));
    EXPECT_EQ (host.keys[1], juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (w.processor->getRecorder().getState(), RecState::armed);
    EXPECT_TRUE (notes.isEmpty()) << "nothing was typed into TARN";
    EXPECT_TRUE (e.getKeyboardFocusRingArea().isEmpty()) << "no ring after a click";

    // Tab still brings the keyboard into the window's controls.
    host.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::tabKey));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_TRUE (e.isParentOf (juce::Component::getCurrentlyFocusedComponent()));

    w.processor->getRecorder().disarm();
    host.removeChildComponent (&e);
}

// An action that uses one of the month's tracks asks first when the keyboard starts it, naming
// the cost; a click starts it at once.
TEST (KeyboardAccess, TheKeyboardAsksBeforeUsingATrackAndAClickDoesNot)
{
    SignedInWindow w;
    ASSERT_TRUE (w.reaches (TarnEditor::Screen::ready));
    auto& e = *w.editor;
    onScreen (e);
    ASSERT_TRUE (waitFor ([&] { return e.getConnection().getTracksLeft().isNotEmpty(); }));
    const auto left = e.getConnection().getTracksLeft();
    auto& button = newTakeButton (e.getTakesPane().newTakeBar());

    button.grabKeyboardFocus();
    ASSERT_TRUE (waitFor ([&] { return button.hasKeyboardFocus (false); }));
    pressKey (e, juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (waitFor ([] { return openAlert() != nullptr; }));
    // What a screen reader says of the box: its title, then its message.
    EXPECT_EQ (openAlert()->getDescription(), "REC new take. This uses 1 of your " + left + " tracks left this month.");
    EXPECT_NE (dynamic_cast<TarnLook*> (&openAlert()->getLookAndFeel()), nullptr) << "the window's own box";
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    EXPECT_EQ (w.service.countRequests ("/api/audio"), 0) << "nothing is spent before the answer";

    // Escape keeps the track.
    openAlert()->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
    ASSERT_TRUE (waitFor ([] { return openAlert() == nullptr; }));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    EXPECT_EQ (w.service.countRequests ("/api/audio"), 0);

    // Return on the box goes ahead.
    button.grabKeyboardFocus();
    pressKey (e, juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (waitFor ([] { return openAlert() != nullptr; }));
    openAlert()->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (w.arrives ("/api/audio", 1));
    ASSERT_TRUE (waitFor ([&] { return ! e.getTakesPane().newTakeBar().isGenerating(); }, 20000));
    ASSERT_TRUE (waitFor ([&] { return button.isEnabled() && button.isShowing(); }));

    // A click acts at once.
    clickOn (button);
    EXPECT_TRUE (w.arrives ("/api/audio", 2));
    EXPECT_EQ (openAlert(), nullptr);
}

// The header's buttons say what they do when the pointer rests on them, as Play does.
TEST (KeyboardAccess, HeaderButtonsHaveTooltips)
{
    OpenEditor o;
    o.showSongs (manySongs());
    auto& e = *o.editor;
    EXPECT_EQ (windowButton (e, "Open the TARN folder of downloads").getTooltip(),
               "Show the folder where TARN saves the files you get");
    EXPECT_EQ (windowButton (e, "Refresh the songs").getTooltip(), "Load your songs and takes from TARN again");
    EXPECT_EQ (windowButton (e, "Disconnect from TARN").getTooltip(), "Sign this plug-in out of your TARN account");
}
