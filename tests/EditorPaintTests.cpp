/*
 * Checks the texts the editor composes and the pixels it paints, from the header and sign-in cards
 * to the takes, lyrics and record panels. Text builders are called directly with numbers, while
 * painting tests bring an editor to a state, take a snapshot and look at colours. Flat fills are
 * read as single pixels; text is searched for by colour within an area, so the exact shape of the
 * letters does not matter. Snapshots are at scale 1, which lets layout coordinates serve as pixel
 * positions, so a changed layout can break these tests too.
 */
#include "EditorTestKit.h"
#include "FakeHost.h"

using namespace editortest;

namespace
{
// The recorder needs a target file to be armed. This one is in the temporary folder, which keeps
// the tests out of the user's music folder.
juce::File vocalFile()
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("TARN vocal painting.wav");
}
} // namespace

TEST (EditorPainting, DawStatusText)
{
    // A middle dot between double spaces, given as UTF-8 bytes and decoded explicitly because a
    // juce::String built from a plain literal expects ASCII.
    const auto dot = juce::String::fromUTF8 ("  \xc2\xb7  ");

    struct Case
    {
        double bpm;
        bool playing;
        double position;
        juce::String expected;
    };

    // A tempo of zero or less reads as unknown, and a whole tempo drops its decimals, so 120.0
    // gives 120 but 119.5 stays. A negative position leaves the time out altogether, while 0.0 is
    // a real position and is shown; 7.04 is cut to one decimal, 7.0.
    for (auto& c : { Case { 120.0, true, 42.5, "DAW 120 BPM" + dot + "playing" + dot + "42.5 s" },
                     Case { 119.5, false, 0.0, "DAW 119.5 BPM" + dot + "stopped" + dot + "0.0 s" },
                     Case { 98.5, true, -1.0, "DAW 98.5 BPM" + dot + "playing" },
                     Case { 0.0, false, -1.0, "DAW tempo unknown" + dot + "stopped" },
                     Case { -3.0, true, 7.04, "DAW tempo unknown" + dot + "playing" + dot + "7.0 s" } })
        EXPECT_EQ (TarnEditor::dawStatusText (c.bpm, c.playing, c.position), c.expected);
}

TEST (EditorPainting, TempoHintText)
{
    struct Case
    {
        double take, daw;
        bool warning;
        juce::String expected;
    };

    const juce::String matches ("Tempo matches your DAW.");
    const juce::String clickHint ("Click a file to get it, then drag it onto a track. Files are saved in Music/TARN.");

    // A difference of 0.4 BPM still counts as a match and 0.6 does not. The text rounds the tempo,
    // so 120.6 is shown as 121. With no DAW tempo the take's own is suggested without a warning,
    // and a take without a tempo gives the general hint.
    for (auto& c :
         { Case { 92.0, 120.0, true, "This take is 92 BPM and your DAW is at 120. Set the DAW to 92 so it lines up." },
           Case { 120.0, 120.6, true,
                  "This take is 120 BPM and your DAW is at 121. Set the DAW to 120 so it lines up." },
           Case { 120.0, 120.4, false, matches },
           Case { 120.0, 0.0, false, "This take is 120 BPM. Set your DAW to 120 so it lines up." },
           Case { 0.0, 120.0, false, clickHint }, Case { -5.0, 0.0, false, clickHint } })
    {
        // Starts as the opposite of the expected value, so the test fails if the function leaves
        // its output argument unset in either case.
        bool warning = ! c.warning;
        EXPECT_EQ (TakesPane::tempoHintText (c.take, c.daw, warning), c.expected);
        EXPECT_EQ (warning, c.warning) << c.take << " vs " << c.daw;
    }
}

TEST (EditorPainting, HeaderMarkAndSeparator)
{
    OpenEditor o;
    const auto image = o.paintEditorOnly();

    // The header covers rows 0 to 53, so the separator is the row at 54, and the row just above it
    // must still have the background colour.
    EXPECT_EQ (image.getPixelAt (500, 300), tarn::ink);
    EXPECT_EQ (image.getPixelAt (500, 54), tarn::line);
    EXPECT_EQ (image.getPixelAt (500, 53), tarn::ink);
    EXPECT_EQ (image.getPixelAt (22, 27), tarn::flare) << "mark left of the first bar";
    EXPECT_EQ (image.getPixelAt (31, 27), tarn::ink) << "middle bar";
    EXPECT_EQ (image.getPixelAt (31, 18), tarn::flare) << "above the middle bar";
    EXPECT_EQ (image.getPixelAt (19, 27), tarn::ink) << "left of the mark";
    EXPECT_TRUE (hasColour (image, { 54, 0, 60, 54 }, tarn::paper)) << "product name";
    EXPECT_TRUE (hasColour (image, o.editor->getDawArea(), tarn::dust)) << "DAW status";
}

TEST (EditorPainting, AccountLineOnlyOnTheMainScreen)
{
    OpenEditor o;
    auto& e = *o.editor;
    // The account is known before the first snapshot, so its absence there is down to the screen
    // and not to missing data. The area searched ends at x 520, left of the folder button at 538.
    e.getConnection().showAccount ({ "Mara", "7", "20" });
    const juce::Rectangle<int> accountArea (380, 0, 140, 54);

    EXPECT_FALSE (hasColour (o.paintEditorOnly(), accountArea, tarn::dust));

    o.showSongs (threeSongs);
    EXPECT_TRUE (hasColour (o.paintEditorOnly(), accountArea, tarn::dust));
}

TEST (EditorPainting, SignInCards)
{
    OpenEditor o;
    auto& e = *o.editor;
    // Areas for a 920 by 620 window, where the 520 wide card starts at x 200. The linking text
    // begins lower because the code box comes first: 233 + 64 + 12 = 309.
    const juce::Rectangle<int> title (200, 157, 520, 76), body (200, 233, 520, 60), linkingBody (200, 309, 520, 60);

    // The card is a pane of its own: the window is painted with its children.
    const auto paintWindow = [&e] { return e.createComponentSnapshot (e.getLocalBounds(), true, 1.0f); };

    e.getConnection().showScreen (TarnEditor::Screen::signedOut);
    e.getSignInCard().clear();
    auto image = paintWindow();
    EXPECT_TRUE (hasColour (image, title, tarn::paper));
    EXPECT_TRUE (hasColour (image, body, tarn::dust));
    EXPECT_FALSE (hasColour (image, body, tarn::ember));

    // On the signed-out screen a message replaces the standing text and is painted in the ember
    // colour, so no dust may remain in the body. The linking and unreachable screens below paint
    // their messages in dust.
    e.getSignInCard().setMessage ("You were disconnected. Connect again to continue.");
    image = paintWindow();
    EXPECT_TRUE (hasColour (image, body, tarn::ember));
    EXPECT_FALSE (hasColour (image, body, tarn::dust, 2));

    e.getConnection().showScreen (TarnEditor::Screen::linking);
    e.getSignInCard().setCode ("WXYZ-1234");
    e.getSignInCard().setMessage (
        "Your browser opened TARN. Check that it shows this code, then click Connect the app.");
    image = paintWindow();
    // Row 265 is the middle of the code box, which runs from 233 to 297. The box is 260 wide and
    // ends at x 460, so x 470 already shows the background.
    EXPECT_EQ (image.getPixelAt (205, 265), tarn::coal) << "code box";
    EXPECT_EQ (image.getPixelAt (470, 265), tarn::ink) << "right of the code box";
    EXPECT_TRUE (hasColour (image, { 200, 233, 260, 64 }, tarn::paper)) << "the code";
    EXPECT_TRUE (hasColour (image, linkingBody, tarn::dust));
    EXPECT_FALSE (hasColour (image, { 200, 297, 520, 12 }, tarn::dust, 2)) << "gap between box and body";

    e.getConnection().showScreen (TarnEditor::Screen::unreachable);
    e.getSignInCard().setMessage ("Can't reach TARN. Check your internet connection.");
    image = paintWindow();
    EXPECT_TRUE (hasColour (image, title, tarn::paper));
    EXPECT_TRUE (hasColour (image, body, tarn::dust));
    EXPECT_FALSE (hasColour (image, linkingBody, tarn::dust, 2));
}

TEST (EditorPainting, CheckingShowsLoading)
{
    OpenEditor o;
    o.editor->getConnection().showScreen (TarnEditor::Screen::checking);
    o.editor->resized();
    const auto image = o.paintEditorOnly();
    // The text is expected around the middle of the window, and the corner where the song list
    // would otherwise start must stay free of it.
    EXPECT_TRUE (hasColour (image, { 400, 300, 120, 40 }, tarn::dust));
    EXPECT_FALSE (hasColour (image, { 24, 78, 300, 200 }, tarn::dust, 2));
}

TEST (EditorPainting, MainScreenTitleHintAndRecordPanel)
{
    OpenEditor o;
    auto& e = *o.editor;
    FakeHost host (o.processor);
    host.playHead.tempo = 120.0;
    // The tempo reaches the processor through the play head during a block, so setting it on the
    // host is not enough; a block has to run before painting.
    host.processOneBlock (16);
    o.showSongs (threeSongs); // first song, take 1 at 92 BPM: a mismatch

    // The takes pane paints itself: the window is painted with its children.
    const auto paintWindow = [&e] { return e.createComponentSnapshot (e.getLocalBounds(), true, 1.0f); };
    const auto titleArea = e.getTakesPane().titleArea() + e.getTakesPane().getPosition();
    const auto hintArea = e.getTakesPane().hintArea() + e.getTakesPane().getPosition();

    auto image = paintWindow();
    EXPECT_TRUE (hasColour (image, titleArea, tarn::paper));
    EXPECT_TRUE (hasColour (image, hintArea, tarn::ember));

    // At the default size the panel is 300, 432, 596, 150, so the fill is sampled at 306, 522 and
    // the outline at 320, 432. The offsets follow the panel if it moves.
    const auto r = e.getLocalArea (&e.getTakesPane().recordPanel(), e.getTakesPane().recordPanel().getLocalBounds());
    EXPECT_EQ (image.getPixelAt (r.getX() + 6, r.getBottom() - 60), tarn::coal);
    EXPECT_EQ (image.getPixelAt (r.getX() + 20, r.getY()), tarn::line) << "outline";
    EXPECT_TRUE (hasColour (image, { r.getX() + 14, r.getY() + 12, 200, 20 }, tarn::paper)) << "heading";
    EXPECT_TRUE (hasColour (image, { r.getX() + 14, r.getY() + 36, r.getWidth() - 28, 60 }, tarn::dust));
    // Nothing is recording yet, so the square around 872, 453 must hold no red. The same point is
    // read again further down, once recording has begun.
    EXPECT_FALSE (hasColour (image, { r.getRight() - 30, r.getY() + 15, 12, 12 }, tarn::rec, 2));

    // 92.2 against the take's 92 differs by 0.2, which counts as a match, so the hint turns from
    // ember to dust.
    host.playHead.tempo = 92.2;
    host.processOneBlock (16);
    EXPECT_TRUE (hasColour (paintWindow(), hintArea, tarn::dust));

    // Arming comes first, then the transport starts and blocks run; the state is asserted before
    // painting, so a recorder that failed to start is not mistaken for a painting fault.
    ASSERT_TRUE (o.processor.getRecorder().arm ({ "s1", "t1", 1, 0.0 }, vocalFile()));
    host.playHead.isPlaying = true;
    host.run (96000);
    ASSERT_EQ (o.processor.getRecorder().getState(), RecState::recording);
    image = paintWindow();
    EXPECT_EQ (image.getPixelAt (r.getRight() - 24, r.getY() + 21), tarn::rec) << "recording dot";
    EXPECT_TRUE (hasColour (image, { r.getRight() - 110, r.getY() + 10, 70, 22 }, tarn::paper)) << "clock";
}

// The lyrics pane writes the song's title in its own title row, as the takes pane does, and a
// click there is the pane's.
TEST (EditorPainting, LyricsPaneWritesTheSongTitle)
{
    OpenEditor o;
    o.processor.getApi().setToken ("token"); // signed in, so the lyrics load failing does not sign out
    auto& e = *o.editor;
    o.showSongs (threeSongs);
    e.showPane (TarnEditor::Pane::lyrics);
    auto& pane = e.getLyricsPane();
    ASSERT_TRUE (pane.isVisible());

    // The pane is painted by itself here, so its title area can be used as it is, without adding
    // the pane's position.
    const auto image = pane.createComponentSnapshot (pane.getLocalBounds(), true, 1.0f);
    EXPECT_TRUE (hasColour (image, pane.titleArea(), tarn::paper));
    // getComponentAt returns the deepest component at a point, so getting the pane itself shows
    // that no child covers the middle of the title.
    EXPECT_EQ (pane.getComponentAt (pane.titleArea().getCentre()), &pane);
}

TEST (EditorPainting, NoTakeNoHintButStillThePanel)
{
    OpenEditor o;
    auto& e = *o.editor;
    // The selection is remembered before the songs are shown, so that they come up with this song
    // and no take. The assertion below confirms that state, as the checks for a missing hint would
    // mean nothing with a take selected.
    o.processor.getSession().rememberSelection ("s3", {});
    o.showSongs (threeSongs);
    ASSERT_EQ (e.getSession().getTake(), nullptr);

    const auto image = e.createComponentSnapshot (e.getLocalBounds(), true, 1.0f);
    const auto hintArea = e.getTakesPane().hintArea() + e.getTakesPane().getPosition();
    const auto recordArea =
        e.getLocalArea (&e.getTakesPane().recordPanel(), e.getTakesPane().recordPanel().getLocalBounds());
    EXPECT_FALSE (hasColour (image, hintArea, tarn::dust, 2));
    EXPECT_FALSE (hasColour (image, hintArea, tarn::ember, 2));
    EXPECT_EQ (image.getPixelAt (recordArea.getX() + 6, recordArea.getBottom() - 60), tarn::coal);
}

// Follows the panel's text through idle, armed and idle again. No painting is needed, as the texts
// are read straight from the panes.
TEST (EditorPainting, RecordPanelMessagePriority)
{
    OpenEditor o;
    auto& e = *o.editor;
    EXPECT_EQ (e.getTakesPane().recordPanel().text(),
               "Put TARN on your vocal track with input monitoring on. Arm, press play in your DAW and sing; when you "
               "stop the DAW, the vocal goes to this take in time. Uploading costs no tracks.");

    ASSERT_TRUE (o.processor.getRecorder().arm ({ "s1", "t1", 1, 0.0 }, vocalFile()));
    EXPECT_EQ (e.getTakesPane().recordPanel().text(),
               "Armed. Press play in your DAW and sing; stop the DAW to finish.");

    e.getTakesPane().message().set ({}, "Splitting into channels");
    EXPECT_EQ (e.getTakesPane().hintLineText(), "Splitting into channels");
    EXPECT_EQ (e.getTakesPane().recordPanel().text(), "Armed. Press play in your DAW and sing; stop the DAW to finish.")
        << "the takes pane's message is said above the files, not in the record panel";

    // Clearing the message and disarming must bring the idle text back, so neither state leaves a
    // trace; its ending is enough to tell it from the armed text.
    e.getTakesPane().message().clear();
    o.processor.getRecorder().disarm();
    EXPECT_TRUE (e.getTakesPane().recordPanel().text().endsWith ("Uploading costs no tracks."));
}
