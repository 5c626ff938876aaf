/*
 * Drives the plugin's window against a local service and checks the takes pane: its file grid, the
 * controls for all channels at once, splitting a take, and making a new one. The tests build a
 * SignedInWindow, which opens on a song and take, swaps in other file lists, and reads back what
 * the pane shows, what was dragged and what the service was asked. Clicks and answers are
 * asynchronous, so the tests poll with waitFor, which needs a condition that is not already true
 * beforehand. Delays and faults are set on the service before the click they should affect.
 */
#include "EditorTestKit.h"
#include "FakeHost.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
// Makes one file entry in the form catalogue::filesFrom reads. The key is the name in lower case
// without spaces and brackets, so "Vocals (2 stems)" gives "vocals2stems", while "md-3-mix" stays
// as it is and can name a file the service really has.
juce::var fileInfo (const juce::String& name, const juce::String& kind)
{
    // The unique_ptr owns the object until release() hands it to the var, which then keeps it by
    // reference count. Passing get() instead would delete it twice.
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty ("name", name);
    object->setProperty ("kind", kind);
    object->setProperty ("file", name.toLowerCase().removeCharacters (" ()"));
    return juce::var (object.release());
}

/** A signed-in window on the local service, showing the main screen. */
struct SignedInWindow : editortest::SignedInWindow
{
    /** Waits for the main screen, then shows the take. */
    bool opens (const juce::String& songId, const juce::String& takeId)
    {
        // The song and take can be picked only once the main screen is there, so a window that
        // never gets that far fails here.
        if (! reaches (TarnEditor::Screen::ready))
            return false;

        // show() does nothing when the song has no such take, so the result is read back from the
        // session instead of being assumed.
        show (songId, takeId);
        const auto* take = editor->getSession().getTake();
        return take != nullptr && take->id == takeId;
    }

    /** Picks the take in the window as a user would: the song row, then the take box. */
    void show (const juce::String& songId, const juce::String& takeId)
    {
        // The song goes first because the take box lists the takes of the selected song. The index
        // found in song->takes is used as the box's item index, so both must keep the same order.
        // The synchronous notification makes the box's change handlers run before this returns.
        editor->getSession().selectSong (songId);
        if (const auto* song = editor->getSession().getSong())
            for (int i = 0; i < (int) song->takes.size(); ++i)
                if (song->takes[(size_t) i].id == takeId)
                    editortest::takeBox (editor->getTakesPane()).setSelectedItemIndex (i, juce::sendNotificationSync);
    }

    /** Gives the shown take another file list, as a catalogue reload would. */
    void showFiles (juce::Array<juce::var> files)
    {
        // A song and a take must be selected, as neither pointer is checked. The ids are copied
        // out, so they don't depend on the catalogue entry that setTakeFiles then changes.
        const auto songId = editor->getSession().getSong()->id;
        const auto takeId = editor->getSession().getTake()->id;
        editor->getSession().setTakeFiles (songId, takeId, catalogue::filesFrom (files));
        editor->getTakesPane().fileGrid().rebuild();
    }

    /** Clicks "Split into channels" with the service's answer held back, so the split stays in flight. */
    bool startsSlowSplit()
    {
        // The hold has to be in place before the click, or a quick answer could end the split
        // before waitFor sees it. The path is the start of the split's own, such as
        // /api/desktop/songs/paper-planes/stems.
        service.hold ("POST", "/api/desktop/songs", 500);
        editortest::takesButton (editor->getTakesPane(), "Split into channels").triggerClick();
        return waitFor ([this] { return editor->getTakesPane().isSplitting(); });
    }

    // Names come in grid order and leave out files that are not channels, such as the mix, so
    // tests can compare the whole list.
    juce::StringArray channelNames() const
    {
        juce::StringArray names;
        for (auto* row : editor->getTakesPane().fileGrid().channels())
            names.add (row->name());
        return names;
    }

    // Joins what is visible with "+", so two controls shown at once give "get+drag" and fail a
    // comparison with either word. Nothing visible gives an empty string.
    juce::String groupControl() const
    {
        // A control shows only while the takes pane does.
        auto& pane = editor->getTakesPane();
        // isVisible() reads only a component's own flag, hence the separate check of the pane.
        // isShowing() would also need the window to be on the desktop, which most of these tests
        // never do.
        const auto showing = [&pane] (juce::Component& c) { return pane.isVisible() && c.isVisible(); };

        juce::StringArray shown;
        if (showing (editortest::takesButton (pane, "Get all channels")))
            shown.add ("get");
        if (showing (editortest::dragAllLabel (pane)))
            shown.add ("drag");
        if (showing (editortest::takesButton (pane, "Split into channels")))
            shown.add ("split");
        return shown.joinIntoString ("+");
    }

    // An empty grid counts as not ready: all_of is true for no rows, and a wait on it would end
    // before any channel was listed.
    bool allChannelsOnDisk() const
    {
        const auto rows = editor->getTakesPane().fileGrid().channels();
        return ! rows.isEmpty()
               && std::all_of (rows.begin(), rows.end(), [] (TakeFile* row) { return row->isReady(); });
    }

    // Matches the whole path, unlike a hold, and keeps the order of the log, so [0] is the
    // earliest request since the log was last cleared.
    juce::Array<juce::var> requestsTo (const juce::String& method, const juce::String& path)
    {
        juce::Array<juce::var> found;
        // The log is kept in a local because getArray() points into it, and the loop below needs
        // it alive.
        const auto log = service.requests();
        if (auto* entries = log.getArray())
            for (const auto& entry : *entries)
                if (entry["method"].toString() == method && entry["path"].toString() == path)
                    found.add (entry);
        return found;
    }

    // Hands the pane a drag that began at (10, 10) on the label and has reached `to`, so { 40, 10
    // } is a move of 30 pixels and { 13, 10 } one of 3. The event goes straight to the pane, so it
    // arrives even while the label is hidden.
    void dragAllLabel (juce::Point<float> to, juce::ModifierKeys mods = {})
    {
        auto& label = editortest::dragAllLabel (editor->getTakesPane());
        const auto t = juce::Time::getCurrentTime();
        editor->getTakesPane().mouseDrag (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), to, mods,
                                                            1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &label, &label, t,
                                                            { 10.0f, 10.0f }, t, 1, true));
    }
};

// The six channels of a full split, in the order the grid lists them for md-3.
juce::StringArray splitChannelNames()
{
    return { "Vocals", "Drums", "Bass", "Guitar", "Piano", "Other" };
}
} // namespace

// Follows the group control through its states: "get" while channels are missing, "drag" once all
// are on disk, and "get" again when one goes missing.
TEST (FilesPane, ChannelsAreFetchedTogetherThenDraggedTogether)
{
    SignedInWindow window;
    ASSERT_TRUE (window.opens ("midnight-drive", "md-3"));
    auto& editor = *window.editor;

    // The mix at index 0 and the six channels after it. Later checks rely on that order.
    ASSERT_EQ (editor.getTakesPane().fileGrid().files().size(), 7);
    EXPECT_EQ (window.channelNames(), splitChannelNames());
    EXPECT_EQ (window.groupControl(), "get");

    editortest::takesButton (editor.getTakesPane(), "Get all channels").triggerClick();
    ASSERT_TRUE (waitFor ([&window] { return window.allChannelsOnDisk(); }));
    EXPECT_FALSE (editor.getTakesPane().fileGrid().files()[0]->isReady()) << "the mix is not a channel";
    EXPECT_EQ (window.groupControl(), "drag");

    // The first two moves are long enough for a drag, so only the modifier can stop them. The
    // third has no modifier, so only its 3 pixels can.
    window.dragAllLabel ({ 40, 10 }, juce::ModifierKeys::rightButtonModifier);
    window.dragAllLabel ({ 40, 10 }, juce::ModifierKeys::ctrlModifier);
    window.dragAllLabel ({ 13, 10 });
    EXPECT_TRUE (window.drags.isEmpty()) << "menu gestures and short moves start no drag";

    window.dragAllLabel ({ 40, 10 });
    ASSERT_EQ (window.drags.size(), 1);
    // Built from the rows in grid order, because the drag must carry the full paths in that same
    // order.
    juce::StringArray expected;
    for (auto* row : editor.getTakesPane().fileGrid().channels())
        expected.add (row->localFile().getFullPathName());
    EXPECT_EQ (window.drags[0], expected);

    // A channel deleted on disk is offered for fetching again, and left out of the drag.
    auto* drums = editor.getTakesPane().fileGrid().channels()[1];
    // The file goes without the pane being told. The row's status line must notice by itself,
    // while the group control changes only with the update asked for below.
    ASSERT_TRUE (drums->localFile().deleteFile());
    EXPECT_EQ (drums->statusLine(), "Click to get WAV");
    editor.getTakesPane().updateGroupControls();
    EXPECT_EQ (window.groupControl(), "get");
    // The label is hidden now, but the drag still reaches the pane and must carry the five
    // channels that are left.
    window.dragAllLabel ({ 40, 10 });
    ASSERT_EQ (window.drags.size(), 2);
    // Index 1 is Drums, the same place as in channels() above.
    expected.remove (1);
    EXPECT_EQ (window.drags[1], expected);
}

// A window opened while the service is away shows the kept catalogue: the files on disk are
// ready with their waveforms and drag one by one or all together, and a file that is not on
// disk, or a split, says at once on its own control that it needs the service.
TEST (FilesPane, FilesOnDiskStayReadyAndDragWhileTheServiceIsAway)
{
    SignedInWindow window;
    ASSERT_TRUE (window.opens ("midnight-drive", "md-3"));
    editortest::takesButton (window.editor->getTakesPane(), "Get all channels").triggerClick();
    ASSERT_TRUE (waitFor ([&window] { return window.allChannelsOnDisk(); }));
    // The next window can only show this take offline if the catalogue was kept, so the service
    // must not stop before the file exists.
    ASSERT_TRUE (
        waitFor ([&window] { return window.profile.appDir().getChildFile ("catalogue.kept").existsAsFile(); }));

    // The window closes before the service stops, so the offline state is met by a fresh window
    // and not by the one that did the fetching. References into the old editor end here, which is
    // why `editor` is taken from open().
    window.close();
    window.service.stop();
    auto& editor = window.open();
    ASSERT_TRUE (window.reaches (TarnEditor::Screen::ready));
    ASSERT_TRUE (editor.getConnection().isOffline());
    ASSERT_NE (editor.getSession().getTake(), nullptr);
    EXPECT_EQ (editor.getSession().getTake()->id, "md-3") << "the take chosen before";

    const auto channels = editor.getTakesPane().fileGrid().channels();
    ASSERT_EQ (channels.size(), 6);
    EXPECT_TRUE (window.allChannelsOnDisk());
    auto& grid = editor.getTakesPane().fileGrid();
    // scrollToFile counts among all files, not among channels. The mix comes first, so channel 0
    // is file 1, and indexOf makes the conversion.
    for (auto* channel : channels)
    {
        // A file's waveform is read once its tile comes into view.
        grid.scrollToFile (grid.files().indexOf (channel));
        EXPECT_TRUE (waitFor ([channel] { return channel->waveform() != nullptr; }))
            << channel->name() << " with its waveform";
    }

    EXPECT_EQ (window.groupControl(), "drag");
    window.dragAllLabel ({ 40, 10 });
    ASSERT_EQ (window.drags.size(), 1);
    EXPECT_EQ (window.drags[0].size(), 6);

    // Scrolling brings the first channel's tile back into view, since the loop above ended at the
    // last one. The drag below goes to that tile itself, 20 pixels from where the button went
    // down.
    auto* vocals = grid.scrollToFile (grid.files().indexOf (channels[0]));
    ASSERT_NE (vocals, nullptr);
    const auto t = juce::Time::getCurrentTime();
    vocals->mouseDrag (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 40.0f, 20.0f }, {}, 1.0f,
                                         0.0f, 0.0f, 0.0f, 0.0f, vocals, vocals, t, { 20.0f, 20.0f }, t, 1, true));
    ASSERT_EQ (window.drags.size(), 2);
    EXPECT_EQ (window.drags[1], juce::StringArray (channels[0]->localFile().getFullPathName()));

    const juce::String refusal (TarnApi::offlineRefusal);
    auto* mix = grid.files()[0];
    ASSERT_FALSE (mix->isReady());
    mix->get();
    // The short limit is part of the check: offline, a fetch must be refused without waiting for a
    // connection to time out.
    ASSERT_TRUE (waitFor ([&] { return ! mix->isFetching(); }, 1000)) << "refused at once";
    EXPECT_EQ (mix->statusLine(), refusal + " Click to try again.");
}

// Checks which files count as channels and which group control follows. The two-stem pair counts
// only when no fuller set of stems is there.
TEST (FilesPane, GroupControlFollowsTheTakesChannels)
{
    SignedInWindow window;
    ASSERT_TRUE (window.opens ("midnight-drive", "md-1"));
    EXPECT_EQ (window.channelNames(),
               juce::StringArray ({ "Lead vocal", "Vocals (2 stems)", "Instrumental (2 stems)" }))
        << "a take with only the pair offers the pair";
    EXPECT_EQ (window.groupControl(), "get");

    window.show ("paper-planes", "pp-1");
    EXPECT_EQ (window.editor->getTakesPane().fileGrid().files().size(), 2);
    EXPECT_EQ (window.groupControl(), "split");
    EXPECT_EQ (editortest::takesButton (window.editor->getTakesPane(), "Split into channels").getButtonText(),
               "Split into channels");
    EXPECT_TRUE (editortest::takesButton (window.editor->getTakesPane(), "Split into channels").isEnabled());

    // One file list, with the channel names and the groupControl() answer expected for it.
    struct Case
    {
        const char* what;
        juce::Array<juce::var> files;
        juce::StringArray channels;
        juce::String control;
    };

    // Two or more missing channels give "get" and none gives "split". A single stem gives no
    // control at all: the take already has a channel, but there is no group to fetch. In the third
    // case six files leave three channels, as the full set pushes out the pair.
    const Case cases[] = {
        { "mix, four stems and a vocal",
          { fileInfo ("Mix", "mix"), fileInfo ("Drums", "stem"), fileInfo ("Bass", "stem"), fileInfo ("Keys", "stem"),
            fileInfo ("Other", "stem"), fileInfo ("Lead vocal", "vocal") },
          { "Drums", "Bass", "Keys", "Other", "Lead vocal" },
          "get" },
        { "exactly one stem", { fileInfo ("Mix", "mix"), fileInfo ("Drums", "stem") }, { "Drums" }, "" },
        { "the pair beside a full set",
          { fileInfo ("Mix", "mix"), fileInfo ("Vocals (2 stems)", "stem"), fileInfo ("Instrumental (2 stems)", "stem"),
            fileInfo ("Vocals", "stem"), fileInfo ("Drums", "stem"), fileInfo ("Bass", "stem") },
          { "Vocals", "Drums", "Bass" },
          "get" },
        { "other kinds are never channels", { fileInfo ("Mix", "mix"), fileInfo ("Cover", "image") }, {}, "split" },
    };

    for (const auto& c : cases)
    {
        // Each case replaces the files of the same selected take, so the answer must follow the
        // list alone and not a change of take.
        window.showFiles (c.files);
        // Files that are not channels must still be in the grid, so the count is that of the whole
        // list.
        EXPECT_EQ (window.editor->getTakesPane().fileGrid().files().size(), c.files.size()) << c.what;
        EXPECT_EQ (window.channelNames(), c.channels) << c.what;
        EXPECT_EQ (window.groupControl(), c.control) << c.what;
    }

    // The last case left "split" showing, so the empty answer here comes from the takes pane being
    // hidden, not from the control's own flag.
    window.editor->showPane (TarnEditor::Pane::lyrics);
    EXPECT_EQ (window.groupControl(), "");
}

TEST (FilesPane, GridColumnsFollowTheViewportWidth)
{
    SignedInWindow window;
    ASSERT_TRUE (window.opens ("midnight-drive", "md-3"));
    auto& editor = *window.editor;
    ASSERT_EQ (editor.getTakesPane().fileGrid().files().size(), 7);

    // The first tile must have the second one's size, at the origin, so only the second is spelled
    // out.
    struct Case
    {
        int viewportWidth;
        juce::Rectangle<int> secondTile;
        int contentWidth, contentHeight;
    };

    // The content is 10 pixels narrower than the viewport. At 500 that is 490, two tiles of 241
    // with a gap of 8, so the second starts at 249, and seven files take four rows of 56 + 8 = 64.
    // At 300 one column of 290 is left. At 150 the tile stops shrinking at 200 and the content is
    // wider than the viewport.
    const Case cases[] = {
        { 500, { 249, 0, 241, 56 }, 490, 4 * 64 },
        { 300, { 0, 64, 290, 56 }, 290, 7 * 64 },
        { 150, { 0, 64, 200, 56 }, 200, 7 * 64 },
    };

    for (const auto& c : cases)
    {
        // The 128 pixels show two rows, so the second file has a tile even in a single column.
        // Less height could leave tileFor (1) null.
        editor.getTakesPane().fileGrid().setSize (c.viewportWidth, 128);
        EXPECT_EQ (editor.getTakesPane().fileGrid().tileFor (0)->getBounds(), c.secondTile.withPosition (0, 0))
            << c.viewportWidth;
        EXPECT_EQ (editor.getTakesPane().fileGrid().tileFor (1)->getBounds(), c.secondTile) << c.viewportWidth;
        EXPECT_EQ (editor.getTakesPane().fileGrid().content().getWidth(), c.contentWidth) << c.viewportWidth;
        EXPECT_EQ (editor.getTakesPane().fileGrid().content().getHeight(), c.contentHeight) << c.viewportWidth;
    }

    // With no files the content must shrink to nothing and not keep the height of the last list.
    window.showFiles ({});
    EXPECT_EQ (editor.getTakesPane().fileGrid().content().getHeight(), 0);
}

// A take of many files keeps tiles only for the files in view, each in its file's place: scrolling
// lends them to the files that come into view, and another take to its own files, in the same places.
TEST (FilesPane, ALongTakeHasTilesOnlyForTheFilesInView)
{
    SignedInWindow window;
    ASSERT_TRUE (window.opens ("midnight-drive", "md-3"));
    auto& grid = window.editor->getTakesPane().fileGrid();
    juce::Array<juce::var> files;
    for (int i = 0; i < 999; ++i)
        files.add (fileInfo ("Channel " + juce::String (i), "stem"));
    // It is file 999, the last one, in the right-hand column. Its key is one the service has, so
    // it can be fetched further down.
    files.add (fileInfo ("md-3-mix", "stem")); // the service's key of the take's mix

    window.showFiles (files);
    ASSERT_EQ (grid.files().size(), 1000);
    EXPECT_EQ (grid.content().getHeight(), 500 * 64) << "two columns of 500 rows";

    // Only visible children are counted, so tiles kept hidden for later use don't add to the
    // number.
    const auto tilesShown = [&grid]
    {
        int shown = 0;
        for (auto* child : grid.content().getChildren())
            shown += child->isVisible() ? 1 : 0;
        return shown;
    };
    EXPECT_EQ (tilesShown(), 4) << "two rows of two in the 128 pixels of the default window";
    ASSERT_NE (grid.tileFor (3), nullptr);
    EXPECT_EQ (grid.tileFor (4), nullptr);
    EXPECT_EQ (grid.tileFor (3)->getBounds(), grid.tileBounds (3));
    EXPECT_EQ (grid.tileFor (3)->getTitle(), "Channel 3");

    // Kept to check further down that the same tile object is used again for another take.
    auto* topLeft = grid.tileFor (0);
    // Integer division gives row 499, so y is 499 * 64 = 31936. The content is 32000 high and the
    // view 128, so the viewport stops at 31872, with the last two rows in view.
    grid.viewport().setViewPosition (0, 999 / 2 * 64);
    ASSERT_NE (grid.tileFor (999), nullptr);
    // The right-hand column starts one tile and one gap in: 289 + 8 = 297.
    EXPECT_EQ (grid.tileFor (999)->getBounds(), juce::Rectangle<int> (297, 499 * 64, 289, 56));
    EXPECT_EQ (grid.tileFor (999)->shownFile(), grid.files()[999]);
    EXPECT_EQ (grid.tileFor (0), nullptr);
    // Allows three rows of two, as a view that is not lined up with the rows can touch three of
    // them.
    EXPECT_LE (tilesShown(), 6);

    // Back at the top before the take changes, so place 0 is in view and its tile can be compared
    // with topLeft.
    grid.viewport().setViewPosition (0, 0);
    window.show ("midnight-drive", "md-2");
    ASSERT_FALSE (grid.files().isEmpty());
    EXPECT_EQ (grid.tileFor (0), topLeft) << "a tile stays where it was, showing the new take's file";
    EXPECT_EQ (grid.tileFor (0)->shownFile(), grid.files()[0]);
    EXPECT_EQ (grid.tileFor (0)->getTitle(), grid.files()[0]->name());
    // A take with fewer than four files must not leave tiles of the last one visible.
    EXPECT_EQ (tilesShown(), juce::jmin (4, grid.files().size()));

    // A file out of view still fetches, and shows ready once it comes into view.
    window.show ("midnight-drive", "md-3");
    window.showFiles (files);
    // Called on the file and not on a tile, since none exists for it while it is out of view.
    grid.files()[999]->get();
    ASSERT_TRUE (waitFor ([&grid] { return ! grid.files()[999]->isFetching(); }));
    EXPECT_TRUE (grid.files()[999]->isReady()) << grid.files()[999]->statusLine();
    grid.viewport().setViewPosition (0, 999 / 2 * 64);
    ASSERT_NE (grid.tileFor (999), nullptr);
    // The cursor is read from the tile, so this checks that a tile given to a file fetched earlier
    // takes on its ready state, not only its name and place.
    EXPECT_EQ (grid.tileFor (999)->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::DraggingHandCursor));
}

// A file out of view is looked up on disk only once shown or fetched; a file of the same name
// fetched for another key meanwhile is not taken for it.
TEST (FilesPane, AFileOutOfViewIsNotTakenForAnotherOfItsNameFetchedMeanwhile)
{
    SignedInWindow window;
    ASSERT_TRUE (window.opens ("midnight-drive", "md-3"));
    auto& grid = window.editor->getTakesPane().fileGrid();
    // File 0 has the name that file 9 will share. The eight between them push file 9 to row 4, at
    // y = 256, below the 128 pixels in view.
    juce::Array<juce::var> files { fileInfo ("md-3-mix", "mix") };
    for (int i = 1; i < 9; ++i)
        files.add (fileInfo ("Channel " + juce::String (i), "stem"));
    auto sameName = fileInfo ("md-3-mix", "stem");
    // fileInfo made the key from the name, which would make this the same file as the first.
    // Another key leaves two files that share only their name.
    sameName.getDynamicObject()->setProperty ("file", "md-3-vocals");
    files.add (sameName);

    window.showFiles (files);
    // If file 9 had a tile it would already have been looked up on disk, and the case under test
    // would not arise.
    ASSERT_EQ (grid.tileFor (9), nullptr);
    grid.files()[0]->get();
    ASSERT_TRUE (waitFor ([&grid] { return grid.files()[0]->isReady(); }));

    auto& other = *grid.files()[9];
    // This is the first look for file 9, made when a file of its name is already on disk. The key
    // has to decide, not the name.
    EXPECT_FALSE (other.isReady()) << other.localFile().getFullPathName();
    other.get();
    ASSERT_TRUE (waitFor ([&other] { return other.isReady(); }));
    // Both are on disk now, so they need separate paths, or the second would have overwritten the
    // first.
    EXPECT_NE (other.localFile(), grid.files()[0]->localFile());
}

// The user may point their Music folder elsewhere while the window is open: a file found on
// disk is looked for again there, and fetched there.
TEST (FilesPane, AFileFoundOnDiskIsLookedForAgainInTheMusicFolderTheUserMovedTo)
{
    SignedInWindow window;
    ASSERT_TRUE (window.opens ("midnight-drive", "md-3"));
    auto& grid = window.editor->getTakesPane().fileGrid();
    // Two entries for the same file: the first is fetched, while the second is never asked to, so
    // it can be ready only by being found on disk.
    const juce::Array<juce::var> files { fileInfo ("md-3-mix", "stem"), fileInfo ("md-3-mix", "stem") };
    window.showFiles (files);
    grid.files()[0]->get();
    ASSERT_TRUE (waitFor ([&grid] { return grid.files()[0]->isReady(); }));
    const auto firstPlace = grid.files()[0]->localFile();

    // Showing the list again makes the grid look for its files afresh, now that the first fetch
    // has put one on disk.
    window.showFiles (files);
    auto& found = *grid.files()[1];
    ASSERT_TRUE (found.isReady()) << "the same file of the same take, on disk already";
    EXPECT_EQ (found.localFile(), firstPlace);

    // On Linux the Music folder is read from user-dirs.dirs in the home folder, here the test
    // profile's own. The folder is made before the setting names it.
    const auto home = window.profile.home();
    home.getChildFile ("Other Music").createDirectory();
    ASSERT_TRUE (
        home.getChildFile (".config/user-dirs.dirs").replaceWithText ("XDG_MUSIC_DIR=\"$HOME/Other Music\"\n"));

    // The same file object as before, with no rebuild in between, so the place must be worked out
    // again when asked and not remembered from the first find.
    EXPECT_FALSE (found.isReady()) << found.localFile().getFullPathName();
    EXPECT_TRUE (found.statusLine().startsWith ("Click to get")) << found.statusLine();

    found.get();
    ASSERT_TRUE (waitFor ([&found] { return found.isReady(); })) << found.statusLine();
    EXPECT_TRUE (found.localFile().isAChildOf (home.getChildFile ("Other Music/TARN")))
        << found.localFile().getFullPathName();
}

// Follows a split from the click to the last file: the busy state, one request, the new file list,
// the fetches, and the usual hint at the end.
TEST (ChannelSplit, SplitStoresTheChannelsAndFetchesThem)
{
    SignedInWindow window;
    ASSERT_TRUE (window.opens ("paper-planes", "pp-1"));
    auto& editor = *window.editor;
    window.service.clearRequests();
    // Slows the file downloads, so that "Getting them" is still in the hint line when it is
    // checked after the split.
    window.service.hold ("GET", "/api/desktop/file", 300);
    ASSERT_TRUE (window.startsSlowSplit());
    // The ellipsis is written as its UTF-8 bytes. The space after \xa6 matters: a letter such as
    // "a" right behind it would be read as part of the hex escape.
    EXPECT_EQ (editor.getTakesPane().hintLineText(),
               juce::String::fromUTF8 ("Splitting the take into channels\xe2\x80\xa6 a minute or two."));
    EXPECT_EQ (editortest::takesButton (editor.getTakesPane(), "Split into channels").getButtonText(),
               juce::String::fromUTF8 ("Splitting\xe2\x80\xa6"));
    EXPECT_FALSE (editortest::takesButton (editor.getTakesPane(), "Split into channels").isEnabled());
    // Called directly because the button is disabled. The method itself must refuse a second split
    // while one is running.
    editor.getTakesPane().splitChannels();

    ASSERT_TRUE (waitFor ([&editor] { return ! editor.getTakesPane().isSplitting(); }));
    const auto sent = window.requestsTo ("POST", "/api/desktop/songs/paper-planes/stems");
    ASSERT_EQ (sent.size(), 1) << "the second click started nothing";
    EXPECT_EQ (juce::JSON::parse (sent[0]["body"].toString())["trackId"].toString(), "pp-1");
    EXPECT_EQ (editor.getTakesPane().hintLineText(),
               juce::String::fromUTF8 ("Channels ready. Getting them\xe2\x80\xa6"));

    ASSERT_NE (editor.getSession().getTake(), nullptr);
    // The grid and the session must agree, so the answer has to reach both the catalogue and the
    // tiles.
    EXPECT_EQ ((size_t) editor.getTakesPane().fileGrid().files().size(), editor.getSession().getTake()->files.size());
    for (const auto& name : splitChannelNames())
        EXPECT_TRUE (window.channelNames().contains (name)) << name;

    ASSERT_TRUE (waitFor ([&window] { return window.allChannelsOnDisk(); }));
    EXPECT_EQ (window.groupControl(), "drag");
    // The hint returns some time after the last file is on disk, so it is waited for. It is
    // compared with what shownHint gives for the take, and the warning flag is not needed here.
    EXPECT_TRUE (waitFor (
        [&editor]
        {
            bool isWarning = false;
            const auto& pane = editor.getTakesPane();
            return pane.hintLineText() == pane.shownHint (*editor.getSession().getTake(), isWarning);
        }))
        << "once every channel has arrived, the line above the files gives its hint again";
}

// A split belongs to the take it was started on. When the user has moved on, its answer must
// neither change the shown files nor fetch anything.
TEST (ChannelSplit, AnswerForATakeNoLongerShownOnlyUpdatesTheCatalogue)
{
    SignedInWindow window;
    ASSERT_TRUE (window.opens ("midnight-drive", "md-2"));
    auto& editor = *window.editor;
    ASSERT_TRUE (window.startsSlowSplit());
    window.show ("paper-planes", "pp-1");
    // Drops what was logged so far, so that a file request found below can only have come after
    // the move to the other take.
    window.service.clearRequests();

    ASSERT_TRUE (waitFor ([&editor] { return ! editor.getTakesPane().isSplitting(); }));
    EXPECT_EQ (editor.getTakesPane().fileGrid().files().size(), 2);
    EXPECT_EQ (editor.getTakesPane().fileGrid().files()[0]->take().id, "pp-1");
    // A request that must not happen can't be waited for, so the message loop runs for a while to
    // give a wrong one time to reach the log.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    EXPECT_TRUE (window.requestsTo ("GET", "/api/desktop/file").isEmpty()) << "no channel of another take is fetched";

    // The channels must be there on return, which shows that the answer was stored for md-2 though
    // another take was shown.
    window.show ("midnight-drive", "md-2");
    for (const auto& name : splitChannelNames())
        EXPECT_TRUE (window.channelNames().contains (name)) << name;
}

TEST (ChannelSplit, ASplitAnsweredAfterTheWindowClosedReachesTheSession)
{
    SignedInWindow window;
    ASSERT_TRUE (window.opens ("paper-planes", "pp-1"));
    ASSERT_TRUE (window.startsSlowSplit());
    // Closing destroys the editor while the answer is still held back. The session belongs to the
    // processor and lives on, so it is what the test reads from here.
    window.close();
    window.service.clearRequests();

    // The take's files as the next window finds them, with no catalogue asked for again.
    const auto& session = window.processor->getSession();
    // Looks the take up anew on each poll, since the session may swap its data when the answer
    // arrives. No take counts as no channels.
    const auto hasChannels = [&session]
    {
        const auto* take = session.getTake();
        juce::StringArray names;

        if (take != nullptr)
            for (const auto& file : take->files)
                names.add (file.name);

        for (const auto& name : splitChannelNames())
            if (! names.contains (name))
                return false;

        return true;
    };

    EXPECT_TRUE (waitFor (hasChannels));
    EXPECT_EQ (window.service.countRequests ("/api/desktop/songs"), 0);
}

TEST (ChannelSplit, ButtonExplainsItselfWhenThePointerRestsOnIt)
{
    SignedInWindow window;
    ASSERT_TRUE (window.opens ("paper-planes", "pp-1"));
    auto& editor = *window.editor;
    // A tooltip needs a component that is really on screen, so this test puts the editor on the
    // desktop.
    editor.addToDesktop (0);
    editor.setVisible (true);
    ASSERT_TRUE (editortest::takesButton (editor.getTakesPane(), "Split into channels").isShowing());

    // JUCE shows tooltips only while the process is in the foreground, so the pointer is moved
    // only after that is so.
    editor.toFront (true);
    ASSERT_TRUE (waitFor ([] { return juce::Process::isForegroundProcess(); }));
    juce::Desktop::setMousePosition (
        editortest::takesButton (editor.getTakesPane(), "Split into channels").getScreenBounds().getCentre());
    // A longer wait than usual, as the tooltip comes only after the pointer has rested on the
    // button for a while.
    ASSERT_TRUE (waitFor ([&editor] { return editor.getTooltipWindow().isVisible(); }, 5000));
    EXPECT_EQ (
        editor.getTooltipWindow().getTipFor (editortest::takesButton (editor.getTakesPane(), "Split into channels")),
        "TARN separates this take into vocals, drums, bass, guitar, piano and other; then drag them all in "
        "at once");
}

// Three answers that bring no channels, each set up just before its click. The refusal for a lost
// sign-in comes last, because it leaves the main screen.
TEST (ChannelSplit, FailureLeavesTheTakeAsItWas)
{
    SignedInWindow window;
    ASSERT_TRUE (window.opens ("paper-planes", "pp-1"));
    auto& editor = *window.editor;

    // The service's own error text is what the hint line must show, and the button must be ready
    // for another try.
    window.service.control ("fault",
                            juce::JSON::parse (R"({"method":"POST","path":"/api/desktop/songs/paper-planes/stems",
                                                           "status":503,"json":{"error":"The splitter is busy."}})"));
    editortest::takesButton (editor.getTakesPane(), "Split into channels").triggerClick();
    ASSERT_TRUE (waitFor ([&editor] { return editor.getTakesPane().hintLineText() == "The splitter is busy."; }));
    EXPECT_FALSE (editor.getTakesPane().isSplitting());
    EXPECT_EQ (editor.getTakesPane().fileGrid().files().size(), 2);
    EXPECT_EQ (window.groupControl(), "split");
    EXPECT_TRUE (editortest::takesButton (editor.getTakesPane(), "Split into channels").isEnabled());
    EXPECT_EQ (editortest::takesButton (editor.getTakesPane(), "Split into channels").getButtonText(),
               "Split into channels");

    // A success status is not enough: without channels in the answer the split counts as failed
    // and the files stay as they were.
    window.service.control ("fault",
                            juce::JSON::parse (R"({"method":"POST","path":"/api/desktop/songs/paper-planes/stems",
                                                           "status":200,"json":{"ok":true}})"));
    editortest::takesButton (editor.getTakesPane(), "Split into channels").triggerClick();
    ASSERT_TRUE (
        waitFor ([&editor]
                 { return editor.getTakesPane().hintLineText() == "TARN answered without the channels. Try again."; }));
    EXPECT_FALSE (editor.getTakesPane().isSplitting());
    EXPECT_EQ (editor.getTakesPane().fileGrid().files().size(), 2) << "the mix is still there";
    EXPECT_EQ (window.groupControl(), "split");

    // A 401 is treated as the end of the sign-in and not as a failed split, and the split must not
    // be left marked as running.
    window.service.control ("fault",
                            juce::JSON::parse (R"({"method":"POST","path":"/api/desktop/songs/paper-planes/stems",
                                                           "status":401,"json":{"error":"Signed out."}})"));
    editortest::takesButton (editor.getTakesPane(), "Split into channels").triggerClick();
    ASSERT_TRUE (waitFor ([&editor] { return editor.getScreen() == TarnEditor::Screen::signedOut; }));
    EXPECT_EQ (editor.getSignInCard().getMessage(), "You were disconnected. Connect again to continue.");
    EXPECT_FALSE (editor.getTakesPane().isSplitting());
}

// Checks how the notes, the three boxes and the host's tempo turn into the style and voices sent
// to the service.
TEST (NewTake, StyleIsComposedFromTheChoices)
{
    SignedInWindow window;
    ASSERT_TRUE (window.opens ("midnight-drive", "md-1"));
    auto& editor = *window.editor;
    FakeHost host (*window.processor);

    struct Case
    {
        const char* notes;
        int energy, tempo, voice;
        // The tempo the host reports, which is used only when the tempo box is set to 2.
        double dawBpm;
        const char* style;
        juce::StringArray voices;
    };

    // Parts are joined with ", " and empty ones left out. In the second case the notes lose their
    // outer spaces, energy 4 adds "driving energy" and 127.6 is rounded to 128. The first has a
    // tempo but doesn't ask for it. With tempo 2, a host at 0 or 200 adds no BPM, while 60 does.
    // Voice 1 sends no voice.
    const Case cases[] = {
        { "", 3, 1, 1, 120.0, "steady energy", {} },
        { "  warm pads, no drums \t",
          4,
          2,
          3,
          127.6,
          "warm pads, no drums, driving energy, exactly 128 BPM",
          { "Raspy" } },
        { "", 1, 2, 9, 0.0, "laid-back energy", { "Young" } },
        { "", 5, 2, 1, 200.0, "explosive energy", {} },
        { "", 2, 2, 2, 60.0, "relaxed energy, exactly 60 BPM", { "Warm" } },
    };

    for (const auto& c : cases)
    {
        editortest::notesField (editor.getTakesPane().newTakeBar()).setText (c.notes);
        editortest::newTakeBox (editor.getTakesPane().newTakeBar(), "Energy of the new take").setSelectedId (c.energy);
        editortest::newTakeBox (editor.getTakesPane().newTakeBar(), "Tempo of the new take").setSelectedId (c.tempo);
        editortest::newTakeBox (editor.getTakesPane().newTakeBar(), "Voice of the new take").setSelectedId (c.voice);
        host.playHead.tempo = c.dawBpm;
        // The tempo reaches the plugin through the play head while audio is processed, so a block
        // has to run before the click.
        host.processOneBlock (16);
        // Cleared for each case, so [0] below is this case's request and not an earlier one.
        window.service.clearRequests();

        editortest::newTakeButton (editor.getTakesPane().newTakeBar()).triggerClick();
        // The request is awaited first, as isGenerating() is also false before the click has been
        // handled. Checking that alone could pass before anything started.
        ASSERT_TRUE (waitFor ([&window] { return ! window.requestsTo ("POST", "/api/audio").isEmpty(); })) << c.style;
        ASSERT_TRUE (waitFor ([&editor] { return ! editor.getTakesPane().newTakeBar().isGenerating(); })) << c.style;

        const auto body = juce::JSON::parse (window.requestsTo ("POST", "/api/audio")[0]["body"].toString());
        EXPECT_EQ (body["songId"].toString(), "midnight-drive");
        EXPECT_EQ (body["style"].toString(), c.style);
        juce::StringArray voices;
        // The request must hold voiceStyle as an array even when no voice is chosen, as the
        // pointer is used unchecked.
        for (const auto& v : *body["voiceStyle"].getArray())
            voices.add (v.toString());
        EXPECT_EQ (voices, c.voices) << c.style;
    }
}

// A song shared for listening must be refused in two places: the button is disabled, and the call
// behind it sends nothing.
TEST (NewTake, ListenOnlySongIsRefused)
{
    SignedInWindow window;
    ASSERT_TRUE (window.opens ("salt-and-sky", "ss-1"));
    auto& editor = *window.editor;
    window.service.clearRequests();

    auto& button = editortest::newTakeButton (editor.getTakesPane().newTakeBar());
    EXPECT_FALSE (button.isEnabled()) << "it can't act on this song";
    EXPECT_EQ (button.getTooltip(),
               "This song is shared with you to listen only, so TARN can't make a new take of it.");

    // Asked all the same, it says why it does nothing.
    editor.getTakesPane().newTakeBar().makeNewTake();
    ASSERT_TRUE (waitFor ([&editor] { return editor.getTakesPane().message().getText().isNotEmpty(); }));
    EXPECT_EQ (editor.getTakesPane().hintLineText(), "This song is shared with you to listen only.");
    // Gives a request that should not be sent time to show up in the log before the log is
    // checked.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_TRUE (window.requestsTo ("POST", "/api/audio").isEmpty());
    EXPECT_FALSE (editor.getTakesPane().newTakeBar().isGenerating());

    // Nothing is left on its way: on a song of the user's own the button acts again.
    editor.getSession().selectSong ("paper-planes");
    EXPECT_TRUE (editortest::newTakeButton (editor.getTakesPane().newTakeBar()).isEnabled());
    EXPECT_TRUE (button.getTooltip().isEmpty());
}

// After a refusal the user must be able to try again without typing the notes again, and the take
// chosen before must stay chosen.
TEST (NewTake, FailureKeepsTheNotes)
{
    SignedInWindow window;
    ASSERT_TRUE (window.opens ("paper-planes", "pp-1"));
    auto& editor = *window.editor;
    window.service.control ("fault", juce::JSON::parse (R"({"method":"POST","path":"/api/audio","status":402,
                                                           "json":{"error":"No tracks left this month."}})"));

    editortest::notesField (editor.getTakesPane().newTakeBar()).setText ("brushed drums");
    editortest::newTakeButton (editor.getTakesPane().newTakeBar()).triggerClick();
    ASSERT_TRUE (waitFor ([&editor] { return editor.getTakesPane().hintLineText() == "No tracks left this month."; }));
    EXPECT_FALSE (editor.getTakesPane().newTakeBar().isGenerating());
    EXPECT_TRUE (editortest::newTakeButton (editor.getTakesPane().newTakeBar()).isEnabled());
    EXPECT_EQ (editortest::notesField (editor.getTakesPane().newTakeBar()).getText(), "brushed drums");
    EXPECT_EQ (window.processor->getSession().getTakeId(), "pp-1");
}

TEST (NewTake, NewTakeIsSelectedAndItsFirstFileFetched)
{
    SignedInWindow window;
    ASSERT_TRUE (window.opens ("midnight-drive", "md-2"));
    auto& editor = *window.editor;
    // Holds the answer back long enough for the recording state, its hint and the disabled button
    // to be seen.
    window.service.hold ("POST", "/api/audio", 300);

    editortest::notesField (editor.getTakesPane().newTakeBar()).setText ("tape hiss");
    editortest::newTakeButton (editor.getTakesPane().newTakeBar()).triggerClick();
    ASSERT_TRUE (waitFor ([&editor] { return editor.getTakesPane().newTakeBar().isGenerating(); }));
    EXPECT_EQ (editor.getTakesPane().hintLineText(),
               juce::String::fromUTF8 ("Recording a new take in TARN\xe2\x80\xa6 about a minute."));
    EXPECT_FALSE (editortest::newTakeButton (editor.getTakesPane().newTakeBar()).isEnabled());

    ASSERT_TRUE (waitFor ([&editor] { return ! editor.getTakesPane().newTakeBar().isGenerating(); }));
    EXPECT_EQ (editor.getTakesPane().hintLineText(), "New take ready: drag it onto a track.");
    EXPECT_TRUE (editortest::newTakeButton (editor.getTakesPane().newTakeBar()).isEnabled());
    // The notes are cleared only on success; FailureKeepsTheNotes checks the other side.
    EXPECT_TRUE (editortest::notesField (editor.getTakesPane().newTakeBar()).isEmpty());
    const auto newTake = window.processor->getSession().getTakeId();
    EXPECT_TRUE (newTake.isNotEmpty());
    EXPECT_NE (newTake, "md-2");
    EXPECT_EQ (window.processor->getSession().getSongId(), "midnight-drive");

    // The session can know the new take's id before its catalogue holds the take, so getTake() may
    // still be null here and is checked on each poll.
    ASSERT_TRUE (
        waitFor ([&editor, newTake]
                 { return editor.getSession().getTake() != nullptr && editor.getSession().getTake()->id == newTake; }));
    ASSERT_TRUE (waitFor (
        [&editor]
        {
            return ! editor.getTakesPane().fileGrid().files().isEmpty()
                   && editor.getTakesPane().fileGrid().files()[0]->isReady();
        }));
    EXPECT_EQ (editor.getTakesPane().fileGrid().files()[0]->take().id, newTake);
}

// The service answers only once the take exists, so an answer without its id still made one:
// the catalogue that holds it selects the song's newest take, and fetches its first file.
TEST (NewTake, ATakeAnsweredWithoutItsIdIsSelectedAsTheNewest)
{
    SignedInWindow window;
    ASSERT_TRUE (window.opens ("midnight-drive", "md-1"));
    auto& editor = *window.editor;
    // Takes the id out of an otherwise good answer, so the new take can be found only through the
    // catalogue.
    window.service.control ("fault", juce::JSON::parse (R"({"method":"POST","path":"/api/audio","mode":"omit",
                                                           "keys":["id"]})"));

    editortest::newTakeButton (editor.getTakesPane().newTakeBar()).triggerClick();
    ASSERT_TRUE (waitFor ([&window] { return ! window.requestsTo ("POST", "/api/audio").isEmpty(); }));
    ASSERT_TRUE (waitFor ([&editor] { return ! editor.getTakesPane().newTakeBar().isGenerating(); }));
    EXPECT_EQ (editor.getTakesPane().hintLineText(), "New take ready: drag it onto a track.");

    // The demo's song has three takes; the service numbers the new one 4.
    ASSERT_TRUE (waitFor (
        [&editor]
        {
            const auto* song = editor.getSession().getSong();
            return song != nullptr && song->id == "midnight-drive" && song->takes.size() == 4;
        }));
    // Read after the wait, since a pointer taken earlier might belong to the catalogue from before
    // the new take.
    const auto* take = editor.getSession().getTake();
    ASSERT_NE (take, nullptr);
    EXPECT_EQ (take->numberValue, 4);
    EXPECT_TRUE (take->id.startsWith ("midnight-drive-take-")) << take->id;
    EXPECT_EQ (window.processor->getSession().getTakeId(), take->id);

    // A copy, because the wait below runs messages, and the session may replace its takes
    // meanwhile and leave the pointer behind.
    const auto newTake = take->id;
    ASSERT_TRUE (waitFor (
        [&editor]
        {
            return ! editor.getTakesPane().fileGrid().files().isEmpty()
                   && editor.getTakesPane().fileGrid().files()[0]->isReady();
        }));
    EXPECT_EQ (editor.getTakesPane().fileGrid().files()[0]->take().id, newTake);
}
