/*
 * Checks how the song list and the takes box choose a song and a take, and how that choice is
 * remembered. Most tests open an editor on a processor, hand it a list as JSON with showSongs,
 * then act through the list, the box or the session. The result is read twice: as a row and take
 * index through the editor, and as ids through the processor. The ids outlive both an empty list
 * and the window, so a later list can be matched against them. The remaining tests cover row and
 * take texts, row painting, the studio and folder buttons, and the lyrics pane.
 */
#include "EditorTestKit.h"
#include "editor/Platform.h"

using namespace editortest;

TEST (SongList, FirstSongAndTakeChosenWhenNothingRemembered)
{
    OpenEditor o;
    o.showSongs (threeSongs);
    auto& e = *o.editor;

    EXPECT_EQ (e.getScreen(), TarnEditor::Screen::ready);
    EXPECT_EQ (e.getSongList().getNumRows(), 3);
    EXPECT_EQ (e.getSession().getSongRow(), 0);
    EXPECT_EQ (songRows (e.getSongList()).getSelectedRow(), 0);
    EXPECT_EQ (e.getSession().getTakeIndex(), 0);
    EXPECT_EQ (o.processor.getSession().getSongId(), "s1");
    EXPECT_EQ (o.processor.getSession().getTakeId(), "t1");
    EXPECT_EQ (takeBox (e.getTakesPane()).getNumItems(), 2);
    // Item ids in the box are one above the take index, because a JUCE ComboBox keeps id 0 for
    // "nothing selected".
    EXPECT_EQ (takeBox (e.getTakesPane()).getSelectedId(), 1);
    ASSERT_NE (e.getSession().getTake(), nullptr);
    EXPECT_EQ (e.getSession().getTake()->id, "t1");
}

TEST (SongList, RememberedSongAndTakeAreRestored)
{
    OpenEditor o;
    // The ids must be remembered before the list arrives, since showing the list is what looks
    // them up.
    o.processor.getSession().rememberSelection ("s1", "t2");
    o.showSongs (threeSongs);
    EXPECT_EQ (o.editor->getSession().getSongRow(), 0);
    EXPECT_EQ (o.editor->getSession().getTakeIndex(), 1);
    EXPECT_EQ (takeBox (o.editor->getTakesPane()).getSelectedId(), 2);

    // The song is found and the take is not, so the two fall back separately: row 1 stays chosen
    // and only the take is replaced.
    o.processor.getSession().rememberSelection ("s2", "not-a-take-of-s2");
    o.showSongs (threeSongs);
    EXPECT_EQ (o.editor->getSession().getSongRow(), 1);
    EXPECT_EQ (songRows (o.editor->getSongList()).getSelectedRow(), 1);
    EXPECT_EQ (o.processor.getSession().getTakeId(), "t3")
        << "an unknown take falls back to the first, which is remembered";
}

TEST (SongList, DuplicateIdsSelectTheLastMatch)
{
    OpenEditor o;
    // With "dup" at rows 0 and 2, the expected row is 2. The session and the list must agree on
    // it, or the highlighted row would differ from the song in use.
    o.processor.getSession().rememberSelection ("dup", {});
    o.showSongs (R"([ { "id": "dup", "title": "A" }, { "id": "x", "title": "B" }, { "id": "dup", "title": "C" } ])");
    EXPECT_EQ (o.editor->getSession().getSongRow(), 2);
    EXPECT_EQ (songRows (o.editor->getSongList()).getSelectedRow(), 2);
}

TEST (SongList, EmptyListSelectsNothing)
{
    OpenEditor o;
    o.showSongs (threeSongs);
    // The second list replaces the first, so this also shows that the old rows and the old
    // selection are dropped.
    o.showSongs ("[]");
    auto& e = *o.editor;
    EXPECT_EQ (e.getScreen(), TarnEditor::Screen::ready);
    EXPECT_EQ (e.getSongList().getNumRows(), 0);
    EXPECT_EQ (e.getSession().getSong(), nullptr);
    EXPECT_EQ (e.getSession().getTake(), nullptr);
    EXPECT_EQ (o.processor.getSession().getSongId(), "s1") << "the remembered song is kept for the next list";
}

TEST (SongList, UnknownSongIdClearsTheSelection)
{
    OpenEditor o;
    o.showSongs (threeSongs);
    auto& e = *o.editor;
    // No row carries this id, yet it is still remembered. The row becomes -1 and the takes box
    // empties.
    e.getSession().selectSong ("gone");
    EXPECT_EQ (e.getSession().getSongRow(), -1);
    EXPECT_EQ (takeBox (e.getTakesPane()).getNumItems(), 0);
    EXPECT_EQ (o.processor.getSession().getSongId(), "gone");
    EXPECT_EQ (o.processor.getSession().getTakeId(), "t1") << "no take: the remembered take is left alone";
    EXPECT_EQ (e.getSession().getTake(), nullptr);
}

TEST (SongList, ClickingRowsAndChangingTakes)
{
    OpenEditor o;
    o.showSongs (threeSongs);
    auto& e = *o.editor;

    // Selecting the row in the list box itself tests the way from the list to the session; the
    // last step of this test goes the other way.
    songRows (e.getSongList()).selectRow (1);
    EXPECT_EQ (e.getSession().getSongRow(), 1);
    EXPECT_EQ (o.processor.getSession().getSongId(), "s2");
    EXPECT_EQ (takeBox (e.getTakesPane()).getItemText (0), juce::String::fromUTF8 ("Take 3  \xc2\xb7  120 BPM"));

    songRows (e.getSongList()).selectRow (0);
    // Id 2 is take index 1. The synchronous notification runs the change handler before the call
    // returns, so the next lines can check the result without waiting.
    takeBox (e.getTakesPane()).setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (e.getSession().getTakeIndex(), 1);
    EXPECT_EQ (o.processor.getSession().getTakeId(), "t2");

    // A song the session selects, as a new take does, is the one the list shows.
    o.processor.getSession().selectSong ("s3");
    EXPECT_EQ (songRows (e.getSongList()).getSelectedRow(), 2);
    EXPECT_EQ (takeBox (e.getTakesPane()).getNumItems(), 0);
}

TEST (SongList, TakeLabels)
{
    const auto dot = juce::String::fromUTF8 ("  \xc2\xb7  ");

    // A tempo is rounded to a whole number, 91.5 giving 92. Zero, negative and absent tempos are
    // left out together with their separator, while a key after them is still shown.
    for (auto& c : std::vector<std::pair<const char*, juce::String>> {
             { R"({ "number": 3, "bpm": 92, "key": "F minor" })", "Take 3" + dot + "92 BPM" + dot + "F minor" },
             { R"({ "number": 1, "bpm": 0 })", "Take 1" },
             { R"({ "number": 2, "bpm": 91.5 })", "Take 2" + dot + "92 BPM" },
             { R"({ "number": 4, "bpm": -10, "key": "C" })", "Take 4" + dot + "C" },
             { R"({ "number": 5 })", "Take 5" } })
        EXPECT_EQ (TakesPane::takeLabel (catalogue::takeFrom (juce::JSON::parse (c.first))), c.second) << c.first;
}

TEST (SongList, RowDetails)
{
    const auto dot = juce::String::fromUTF8 (" \xc2\xb7 ");

    // The take with id ".." isn't counted, so three entries give "2 takes", and a value that is no
    // array gives 0. Only the exact word "owner" avoids "shared": "Owner" doesn't. A missing genre
    // leaves the separator at the front.
    for (auto& c : std::vector<std::pair<const char*, juce::String>> {
             { R"({ "genre": "Pop", "access": "owner", "takes": [ { "id": 1 }, { "id": 2 }, { "id": 3 } ] })",
               "Pop" + dot + "3 takes" },
             { R"({ "genre": "Soul", "access": "editor", "takes": [ { "id": 1 } ] })",
               "Soul" + dot + "1 take" + dot + "shared" },
             { R"({ "access": "owner", "takes": [ { "id": 1 }, { "id": 2 }, { "id": ".." } ] })", dot + "2 takes" },
             { R"({ "genre": "Rock", "access": "Owner", "takes": "many" })",
               "Rock" + dot + "0 takes" + dot + "shared" },
             { R"({ "genre": "Jazz", "access": "owner" })", "Jazz" + dot + "0 takes" } })
        EXPECT_EQ (SongListPane::songRowDetail (catalogue::songFrom (juce::JSON::parse (c.first))), c.second)
            << c.first;
}

TEST (SongList, SelectedRowIsHighlighted)
{
    OpenEditor o;
    o.showSongs (threeSongs);
    // The image starts out fully transparent, so an alpha of 0 later on means that nothing was
    // painted there.
    juce::Image image (juce::Image::ARGB, 252, 52, true);

    {
        // The inner scope ends the graphics context, so that drawing is complete before pixels are
        // read.
        juce::Graphics g (image);
        o.editor->getSongList().paintListBoxItem (0, g, 252, 52, true);
    }

    // This pixel lies left of the texts, which begin at x 12, and below them, as the second ends
    // at y 26 + 18 = 44. It therefore shows the row's background.
    EXPECT_EQ (image.getPixelAt (6, 48), tarn::ash);
    EXPECT_TRUE (hasColour (image, { 12, 6, 232, 20 }, tarn::paper));
    EXPECT_TRUE (hasColour (image, { 12, 26, 232, 18 }, tarn::dust));

    juce::Image plain (juce::Image::ARGB, 252, 52, true);

    {
        juce::Graphics g (plain);
        o.editor->getSongList().paintListBoxItem (0, g, 252, 52, false);
    }

    EXPECT_EQ (plain.getPixelAt (6, 48).getAlpha(), 0) << "unselected rows show the window behind";
}

TEST (SongList, ChoiceSurvivesReopeningTheWindow)
{
    OpenEditor o;
    o.showSongs (threeSongs);
    songRows (o.editor->getSongList()).selectRow (0);
    takeBox (o.editor->getTakesPane()).setSelectedId (2, juce::sendNotificationSync);

    // The new editor is built before the assignment destroys the old one, so for a moment both
    // exist on the same processor.
    o.editor = std::make_unique<TarnEditor> (o.processor);
    o.showSongs (threeSongs);
    EXPECT_EQ (o.editor->getSession().getSongRow(), 0);
    EXPECT_EQ (o.editor->getSession().getTakeIndex(), 1);
}

TEST (SongList, ChoiceSurvivesSavingAndRestoringTheProject)
{
    OpenEditor o;
    o.showSongs (threeSongs);
    songRows (o.editor->getSongList()).selectRow (1);

    juce::MemoryBlock state;
    o.processor.getStateInformation (state);
    o.editor.reset();

    // Declared before its editor, the processor is destroyed after it, as the editor needs it to
    // the end.
    TarnProcessor restored;
    restored.setStateInformation (state.getData(), (int) state.getSize());
    TarnEditor editor (restored);
    editor.getConnection().showSongs (songsFrom (threeSongs));
    EXPECT_EQ (editor.getSession().getSongRow(), 1);
    // Only the row was clicked, so "t3" is the take that s2 fell back to, and it was saved with
    // the song.
    EXPECT_EQ (restored.getSession().getTakeId(), "t3");
}

TEST (SongList, OpenInStudioEscapesTheIdAndOpensTheBrowserDirectly)
{
    OpenEditor o;
    o.showSongs (R"([ { "id": "../a/b $(touch x)\"", "title": "Odd" } ])");
    juce::StringArray opened;
    // The hook captures a local by reference, so it is removed before the first assertion that
    // could leave the test early.
    platform::setHookForTests ([&] (const juce::String& kind, const juce::StringArray& args)
                               { opened.add (kind + " " + args.joinIntoString (",")); });

    windowButton (*o.editor, "Open the song in the TARN studio").triggerClick();
    // Waiting for the first call before the second click fixes the order in which the two are
    // checked below.
    waitFor ([&] { return ! opened.isEmpty(); });
    windowButton (*o.editor, "Open the TARN folder of downloads").triggerClick();
    waitFor ([&] { return opened.size() == 2; });
    platform::setHookForTests (nullptr);

    ASSERT_EQ (opened.size(), 2);
    // Dots and slashes are escaped too, which keeps the whole id one path segment: "../a" becomes
    // "%2E%2E%2Fa".
    EXPECT_EQ (opened[0], "url " + o.processor.getApi().getBaseUrl() + "/song/%2E%2E%2Fa%2Fb%20%24%28touch%20x%29%22");
    const auto folder = juce::File::getSpecialLocation (juce::File::userMusicDirectory).getChildFile ("TARN");
    EXPECT_EQ (opened[1], "folder " + folder.getFullPathName());
    EXPECT_TRUE (folder.isDirectory());
}

TEST (SongList, ChangingSongEmptiesTheLyricsPane)
{
    OpenEditor o;
    o.showSongs (threeSongs);
    auto& e = *o.editor;
    const lyrics::Document stored { { { "v1", "Verse", "same as the service" } }, 1, catalogue::Access::edit, {} };
    // Showing the document directly fills the pane without a request to a service.
    e.getLyricsDocument().show ("s1", stored);
    ASSERT_EQ (e.getLyricsPane().lyricsEditor().getText(), "[Verse]\nsame as the service");

    songRows (e.getSongList()).selectRow (1);
    EXPECT_TRUE (e.getLyricsDocument().songId().isEmpty());
    EXPECT_TRUE (e.getLyricsDocument().savedText().isEmpty());
    EXPECT_TRUE (e.getLyricsPane().lyricsEditor().getText().isEmpty());

    e.getLyricsDocument().show ("s2", stored);
    // Selecting s2 again is no change of song, so the lyrics must not be emptied as they were
    // above.
    e.getSession().selectSong ("s2");
    EXPECT_EQ (e.getLyricsDocument().songId(), "s2") << "the same song keeps its lyrics";
}
