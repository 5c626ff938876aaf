/*
 * Opens the editor, or single panes and tiles, on test profiles and checks what the user would
 * read and see. Some tests call the text and colour functions directly, others lay out the window
 * at several sizes and compare component bounds, measured text widths and sampled pixels. Songs,
 * account details, recorder states and host tempo are mostly fed straight into the session,
 * connection or processor; the quota test instead goes through a signed-in window and waits for
 * the answer.
 */
#include "Contrast.h"
#include "EditorTestKit.h"
#include "FakeHost.h"
#include "editor/FileTile.h"
#include "editor/HeaderLines.h"
#include "editor/TakesPane.h"
#include "editor/TarnLook.h"

#include <gtest/gtest.h>

// What the window says and where it says it agree with what the user sees: the hints, the
// header's texts at narrow widths, the record row, the tiles' outlines and the controls' states.

using namespace editortest;

namespace
{
// The separator between header texts, at which header::linesFor may break a line. It is given as
// UTF-8 bytes, so it has to go through fromUTF8.
const auto dot = juce::String::fromUTF8 ("  \xc2\xb7  ");

/** One owned song and one shared for listening, each with a take of a mix only. */
const char* const ownedAndListenOnly = R"([
  { "id": "own", "title": "Mine", "genre": "Pop", "access": "owner",
    "takes": [ { "id": "o1", "number": 1, "bpm": 90, "files": [ { "name": "Mix", "kind": "mix", "file": "mix" } ] } ] },
  { "id": "view", "title": "Theirs", "genre": "Pop", "access": "view",
    "takes": [ { "id": "v1", "number": 1, "bpm": 90, "files": [ { "name": "Mix", "kind": "mix", "file": "mix" } ] } ] }
])";

// A tolerance of 40 lets softened text edges count as the colour.
bool anyPixelOf (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    return hasColour (image, area, colour, 40);
}

// Makes a single-click event without real input. Both the event's component and its original
// component are c, and the position is relative to c, so a listener can tell where the event came
// from.
juce::MouseEvent eventOn (juce::Component& c, juce::Point<float> at, juce::ModifierKeys mods = {})
{
    const auto t = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &c, &c, t, at, t, 1, false);
}
/** The tile of a full mix not yet on disk, on its own processor in an empty profile. */
struct MixTile
{
    // The order of the members matters: the file is built from the processor, take and info
    // declared above it, and the tile points at the file. Destruction runs in reverse, so nothing
    // outlives what it refers to.
    TestProfile profile;
    TarnProcessor processor;
    catalogue::Take take;
    catalogue::TrackFile info { "Full mix", "mix", "m1" }; // the file refers to its take and file
    TakeFile file { processor.getApi(), processor.getSession(), std::make_shared<const catalogue::Song>(), take, info };
    FileTile tile;

    MixTile() { tile.show (&file); }
};
} // namespace

//==============================================================================
TEST (ScreenHints, TempoHintNeverClaimsAMatchWithAnUnknownDawTempo)
{
    struct Case
    {
        double take, daw;
        bool warning;
        juce::String expected;
    };

    // A DAW tempo of zero or below means unknown, so the text must name only the take's tempo.
    // 119.6 is shown as 120, a difference of 0.3 BPM still counts as a match, and a take without a
    // tempo gets the files hint instead.
    for (const auto& c : {
             Case { 92.0, 0.0, false, "This take is 92 BPM. Set your DAW to 92 so it lines up." },
             Case { 119.6, -1.0, false, "This take is 120 BPM. Set your DAW to 120 so it lines up." },
             Case { 92.0, 92.3, false, "Tempo matches your DAW." },
             Case { 92.0, 120.0, true,
                    "This take is 92 BPM and your DAW is at 120. Set the DAW to 92 so it lines up." },
             Case { 0.0, 0.0, false,
                    "Click a file to get it, then drag it onto a track. Files are saved in Music/TARN." },
         })
    {
        // Starts as the opposite of the expected value, so the check fails if the function leaves
        // the flag unset.
        bool warning = ! c.warning;
        EXPECT_EQ (TakesPane::tempoHintText (c.take, c.daw, warning), c.expected) << c.take << " vs " << c.daw;
        EXPECT_EQ (warning, c.warning) << c.take << " vs " << c.daw;
    }
}

TEST (ScreenHints, SplitIsNotOfferedOnASongSharedForListening)
{
    editortest::TakesPaneAlone alone;
    auto& pane = alone.pane;
    auto& session = alone.processor.getSession();
    session.showSongs (songsFrom (ownedAndListenOnly));

    session.selectSong ("own");
    EXPECT_TRUE (takesButton (pane, "Split into channels").isVisible()) << "a take of an owned song without channels";

    session.selectSong ("view");
    // Without a selected take the buttons could be hidden for that reason alone, and the checks
    // below would prove nothing about access.
    ASSERT_NE (session.getTake(), nullptr);
    EXPECT_FALSE (takesButton (pane, "Split into channels").isVisible());
    EXPECT_FALSE (takesButton (pane, "Get all channels").isVisible());

    // Called directly because the button is hidden: the pane itself has to refuse the request and
    // explain why.
    pane.splitChannels();
    EXPECT_FALSE (pane.isSplitting()) << "nothing is sent";
    EXPECT_EQ (pane.hintLineText(), "This song is shared with you to listen only.");
}

TEST (ScreenHints, AFailedTileSaysAClickTriesAgain)
{
    MixTile rig;
    EXPECT_EQ (rig.file.statusLine(), "Click to get WAV");

    struct Case
    {
        const char* error;
        bool busy;
        juce::String expected;
    };

    // An error takes precedence over a download in progress: the last case is busy, yet it shows
    // the error and the offer to try again.
    for (const auto& c :
         { Case { "", false, "Click to get WAV" }, Case { "", true, juce::String::fromUTF8 ("Getting it\xe2\x80\xa6") },
           Case { "Download failed.", false, "Download failed. Click to try again." },
           Case { "That file is gone.", true, "That file is gone. Click to try again." } })
    {
        EXPECT_EQ (TakeFile::statusLineFor (c.error, false, c.busy, true), c.expected) << c.error;
    }
}

TEST (ScreenHints, TileOutlinesAreCrispOnePixelLines)
{
    MixTile rig;
    auto& tile = rig.tile;
    tile.setSize (241, 56);

    // Starts fully transparent, so a pixel the tile leaves alone keeps an alpha of 0.
    juce::Image image (juce::Image::ARGB, 241, 56, true);
    {
        // The context ends with this block, before any pixel is read, so no drawing can still be
        // pending.
        juce::Graphics g (image);
        tile.paint (g);
    }

    const juce::Colour fill (0xff1c1713);

    struct Edge
    {
        const char* name;
        juce::Point<int> outside, outline, inside;
    };

    // Each edge is sampled at its middle, away from the corners: one pixel outside, one on the
    // line, one inside.
    for (const auto& e :
         { Edge { "left", { 0, 28 }, { 1, 28 }, { 2, 28 } }, Edge { "right", { 240, 28 }, { 239, 28 }, { 238, 28 } },
           Edge { "top", { 120, 0 }, { 120, 1 }, { 120, 2 } },
           Edge { "bottom", { 120, 55 }, { 120, 54 }, { 120, 53 } } })
    {
        EXPECT_EQ (image.getPixelAt (e.outside.x, e.outside.y).getAlpha(), 0) << e.name;
        // Compared exactly, without a tolerance. A line lying across two pixels would blend into
        // both, and this pixel would no longer be the pure line colour.
        EXPECT_EQ (image.getPixelAt (e.outline.x, e.outline.y), tarn::line) << e.name;
        EXPECT_EQ (image.getPixelAt (e.inside.x, e.inside.y), fill) << e.name;
    }
}

//==============================================================================
TEST (ScreenHints, HeaderTextsBreakAtTheirLastSeparatorWhenTooWide)
{
    const auto font = compat::font (13.0f);
    const auto account = "Demo Artist" + dot + "12 of 20 tracks left";
    const auto daw = TarnEditor::dawStatusText (119.5, true, 9999.9);

    struct Case
    {
        juce::String text;
        int width;
        juce::StringArray expected;
    };

    // Only the last separator gives way. At 200 the DAW text keeps the one before "playing" and
    // moves just the seconds to a second line; the separator at the break is dropped from both
    // lines.
    for (const auto& c :
         { Case { account, 1000, juce::StringArray (account) },
           Case { account, 140, { "Demo Artist", "12 of 20 tracks left" } }, Case { daw, 280, juce::StringArray (daw) },
           Case { daw, 200, { "DAW 119.5 BPM" + dot + "playing", "9999.9 s" } } })
    {
        const auto lines = header::linesFor (c.text, font, c.width);
        EXPECT_EQ (lines, c.expected) << c.text << " in " << c.width;

        if (c.width >= 1000)
            continue;

        // Splitting is not enough: each part must also fit the width in the font it was split for.
        for (const auto& line : lines)
            EXPECT_LE (compat::stringWidth (font, line), (float) c.width) << line << " whole in " << c.width;
    }
}

TEST (ScreenHints, AccountLineIsDrawnWholeAtTheDefaultWidth)
{
    OpenEditor o;
    auto& e = *o.editor;
    o.showSongs (threeSongs);
    e.getConnection().showAccount ({ "Demo Artist", "12", "20" });
    ASSERT_EQ (e.getConnection().getQuotaText(), "12 of 20 tracks left");

    const auto image = o.paintEditorOnly();
    // The two lines of 16 pixels are centred in the header of 54: (54 - 32) / 2 = 11, so the name
    // starts at 11 and the quota at 27.
    EXPECT_TRUE (anyPixelOf (image, { 380, 11, 140, 16 }, tarn::dust)) << "the name";
    EXPECT_TRUE (anyPixelOf (image, { 380, 27, 140, 16 }, tarn::dust)) << "the quota below it";
    EXPECT_FALSE (anyPixelOf (image, { 520, 0, 400, 54 }, tarn::dust)) << "nothing runs on towards the buttons";
}

/** Whether text laid out in area as the window lays it out (up to lines lines, never squeezed)
    shows every character of it inside the area. */
static bool shownWhole (const juce::String& text, float height, juce::Rectangle<int> area, int lines)
{
    // Fitted text that does not fit is cut short with an ellipsis, so the characters laid out
    // differ from the text. The minimum scale of 1 keeps JUCE from narrowing the glyphs to make
    // them fit.
    juce::GlyphArrangement glyphs;
    glyphs.addFittedText (compat::font (height), text, (float) area.getX(), (float) area.getY(),
                          (float) area.getWidth(), (float) area.getHeight(), juce::Justification::centredLeft, lines,
                          1.0f);
    juce::String shown;

    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
        shown << juce::String::charToString (glyphs.getGlyph (i).getCharacter());

    const auto box = glyphs.getBoundingBox (0, -1, true);
    // Spaces are left out of the comparison because a line break may swallow one. The half pixel
    // allows for rounding in the glyph positions.
    return shown.removeCharacters (" ") == text.removeCharacters (" ") && area.toFloat().expanded (0.5f).contains (box);
}

// At the smallest sizes the account line leaves the crowded header for the window's foot, and
// the files hint takes two lines: both are read whole.
TEST (ScreenHints, AccountLineAndFilesHintAreWholeAtTheSmallestSizes)
{
    const juce::String filesHint ("Click a file to get it, then drag it onto a track. Files are saved in Music/TARN.");
    const auto font = compat::font (13.0f);

    // A fresh editor is opened for each size, so no layout carries over from the one before.
    for (const auto size : { juce::Point<int> (720, 560), juce::Point<int> (728, 624), juce::Point<int> (800, 600) })
    {
        SCOPED_TRACE (juce::String (size.x) + "x" + juce::String (size.y));
        OpenEditor o;
        auto& e = *o.editor;
        o.showSongs (threeSongs);
        e.getConnection().showAccount ({ "Demo Artist", "12", "20" });
        e.setSize (size.x, size.y);
        e.getSession().selectTake (1); // no tempo: the files hint

        const auto account = e.getAccountArea();
        // Must come first: an empty area intersects nothing, so the overlap loop below would pass
        // without checking anything.
        ASSERT_FALSE (account.isEmpty());
        EXPECT_TRUE (e.getLocalBounds().contains (account));
        for (auto* child : e.getChildren())
        {
            // Hidden children take no room on screen, and the resize corner is allowed to share
            // the foot with the account line.
            const auto overlaps =
                child->isVisible() && child != e.resizableCorner.get() && child->getBounds().intersects (account);
            EXPECT_FALSE (overlaps) << child->getTitle();
        }

        const auto line = "Demo Artist" + dot + "12 of 20 tracks left";
        for (const auto& part : header::linesFor (line, font, account.getWidth()))
            EXPECT_LE (compat::stringWidth (font, part), (float) account.getWidth()) << part;
        EXPECT_TRUE (anyPixelOf (o.paintEditorOnly(), account, tarn::dust)) << "the account line is drawn";

        auto& pane = e.getTakesPane();
        ASSERT_EQ (pane.hintLineText(), filesHint);
        const auto hint = pane.hintArea();
        EXPECT_TRUE (shownWhole (filesHint, 13.0f, hint, 2)) << hint.toString();
        // The hint fills exactly the space between the new-take bar and the file grid, so a second
        // line has to come out of the grid's height, which must stay above zero.
        EXPECT_EQ (hint.getY(), pane.newTakeBar().getBottom());
        EXPECT_EQ (hint.getBottom(), pane.fileGrid().getY());
        EXPECT_GT (pane.fileGrid().getHeight(), 0);
    }

    // Wide enough, the account line stays in the header and the hint on one line.
    OpenEditor o;
    o.showSongs (threeSongs);
    o.editor->getConnection().showAccount ({ "Demo Artist", "12", "20" });
    o.editor->getSession().selectTake (1);
    // The same 140 pixels at which the account text breaks into two lines, over the header's full
    // height.
    EXPECT_EQ (o.editor->getAccountArea(), juce::Rectangle<int> (380, 0, 140, 54));
    EXPECT_EQ (o.editor->getTakesPane().hintArea().getHeight(), 24);
}

TEST (ScreenHints, DawStatusKeepsClearOfTheHeaderButtons)
{
    for (const auto width : { 720, 800, 920 })
    {
        OpenEditor o;
        auto& e = *o.editor;
        o.showSongs (threeSongs);
        e.setSize (width, 600);
        FakeHost host (o.processor);
        host.playHead.tempo = 119.5;
        host.playHead.isPlaying = true;
        host.playHead.timeInSeconds = 9999.9;
        // The processor learns tempo, position and play state while it processes a block, so one
        // block must run before the header can show them.
        host.processOneBlock (16);

        const auto folder = windowButton (e, "Open the TARN folder of downloads").getBounds();
        const auto daw = e.getDawArea();
        // At least 8 pixels stay free before the first button.
        EXPECT_LE (daw.getRight(), folder.getX() - 8) << width;

        const auto image = o.paintEditorOnly();
        // Bounds alone do not show where text ends up, so the strip from the folder button to the
        // window's right edge is also searched for the text colour.
        EXPECT_FALSE (anyPixelOf (image, { folder.getX(), 0, width - folder.getX(), 54 }, tarn::dust)) << width;

        for (const auto& line :
             header::linesFor (TarnEditor::dawStatusText (119.5, true, 9999.9), compat::font (13.0f), daw.getWidth()))
            EXPECT_LE (compat::stringWidth (compat::font (13.0f), line), (float) daw.getWidth())
                << line << " at " << width;
    }
}

TEST (ScreenHints, QuotaFollowsANewTake)
{
    editortest::SignedInWindow window;
    // The quota is known only once the window is signed in and ready.
    ASSERT_TRUE (window.reaches (TarnEditor::Screen::ready));
    auto& editor = *window.editor;
    ASSERT_EQ (editor.getConnection().getQuotaText(), "12 of 20 tracks left");

    editor.getSession().selectSong ("midnight-drive");
    newTakeButton (editor.getTakesPane().newTakeBar()).triggerClick();
    // The click is delivered through the message loop and the new count arrives later still, so
    // this waits for the text to change from 12 to 11 rather than reading it once.
    EXPECT_TRUE (waitFor ([&editor] { return editor.getConnection().getQuotaText() == "11 of 20 tracks left"; }));
}

//==============================================================================
TEST (ScreenHints, RecordButtonShowsItsTextWholeAtEveryWidth)
{
    for (const auto width : { 720, 800, 920, 1600 })
    {
        OpenEditor o;
        auto& e = *o.editor;
        o.showSongs (threeSongs);
        e.setSize (width, 620);

        auto& panel = e.getTakesPane().recordPanel();
        auto& button = recordButton (panel);
        const auto buttonFont = e.getLookAndFeel().getTextButtonFont (button, button.getHeight());
        // Asks for one font height of free space on either side of the text, using the font the
        // look and feel picks for this button.
        EXPECT_LE (compat::stringWidth (buttonFont, button.getButtonText()) + 2.0f * buttonFont.getHeight(),
                   (float) button.getWidth())
            << width;

        auto& label = panel.takeStartLabel();
        const auto labelText = compat::stringWidth (label.getFont(), label.getText());
        // A label's border takes width away from its text, so it is added to what the text needs.
        EXPECT_LE (labelText + (float) label.getBorderSize().getLeftAndRight(), (float) label.getWidth()) << width;

        const auto field = takeStartField (panel).getBounds();
        EXPECT_FALSE (button.getBounds().intersects (label.getBounds())) << width;
        EXPECT_FALSE (button.getBounds().intersects (field)) << width;
        EXPECT_FALSE (label.getBounds().intersects (field)) << width;
        // The field is the last in the row and must leave a margin of 14 at the panel's right
        // edge.
        EXPECT_LE (field.getRight(), panel.getWidth() - 14) << width;
    }
}

TEST (ScreenHints, DisabledRecordButtonKeepsItsTextReadable)
{
    OpenEditor o;
    o.showSongs (threeSongs);
    auto& panel = o.editor->getTakesPane().recordPanel();
    auto& button = recordButton (panel);

    for (const auto state : { RecState::idle, RecState::armed, RecState::recording, RecState::sending })
    {
        // The state is reported to the session directly, so each look can be checked without
        // recording anything.
        o.processor.getSession().recorderReported (state, {});
        // The snapshot covers only the button, so the pixel positions below are relative to its
        // corner.
        const auto image = panel.createComponentSnapshot (button.getBounds(), true, 1.0f);

        // Above the text, clear of the outline.
        const auto background = image.getPixelAt (button.getWidth() / 2, 3);
        // JUCE fades a disabled button's text, except on a live one (a recording under way).
        const auto live = (bool) button.getProperties().getWithDefault ("live", false);
        // Rebuilds the colour the text is drawn in: full strength when enabled or live, otherwise
        // half.
        const auto text = button.findColour (juce::TextButton::textColourOffId)
                              .withMultipliedAlpha (button.isEnabled() || live ? 1.0f : 0.5f);
        // Laying the half-transparent text over the background gives the colour actually seen, and
        // the contrast is measured on that.
        EXPECT_GE (contrast (background.overlaidWith (text), background), 4.5) << (int) state;
    }

    // Puts the session back to idle before the editor and processor are torn down.
    o.processor.getSession().recorderReported (RecState::idle, {});
}

TEST (ScreenHints, DragAllChannelsAnswersHoverAndPress)
{
    struct Case
    {
        bool over, pressed;
        juce::Colour expected;
    };

    // Pressed is tested together with over, and wins over the hover colour.
    for (const auto& c : { Case { false, false, tarn::flare }, Case { true, false, tarn::ember },
                           Case { true, true, tarn::flare.darker (0.15f) } })
        EXPECT_EQ (TakesPane::dragAllColour (c.over, c.pressed), c.expected) << c.over << c.pressed;

    // Dark text stays readable on every face of the label.
    for (const auto& face : { tarn::flare, tarn::ember, TakesPane::dragAllColour (true, true) })
        EXPECT_GE (contrast (tarn::ink, face), 4.5);

    editortest::TakesPaneAlone alone;
    auto& pane = alone.pane;
    auto& label = dragAllLabel (pane);
    // Reads the colour afresh at each call, so it shows the effect of the latest event.
    const auto background = [&label] { return label.findColour (juce::Label::backgroundColourId); };
    const auto inside = label.getLocalBounds().getCentre().toFloat();
    const auto down = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);

    // The events go to the pane, which handles the label's mouse events and tells them apart by
    // the component each one names.
    pane.mouseEnter (eventOn (label, inside));
    EXPECT_EQ (background(), tarn::ember);
    pane.mouseDown (eventOn (label, inside, down));
    EXPECT_EQ (background(), TakesPane::dragAllColour (true, true));
    pane.mouseUp (eventOn (label, inside, down));
    // Released inside, the label goes back to hovered, as the mouse is still over it.
    EXPECT_EQ (background(), tarn::ember);
    pane.mouseDown (eventOn (label, inside, down));
    // Released far outside, it must drop the hover colour at once: no exit event is sent here that
    // could clear it.
    pane.mouseUp (eventOn (label, { -300.0f, -300.0f }, down));
    EXPECT_EQ (background(), tarn::flare) << "a drag that ended in the DAW";
    pane.mouseEnter (eventOn (label, inside));
    pane.mouseExit (eventOn (label, { -1.0f, -1.0f }));
    EXPECT_EQ (background(), tarn::flare);

    pane.mouseEnter (eventOn (pane, { 5.0f, 5.0f }));
    EXPECT_EQ (background(), tarn::flare) << "the pane's own events leave the label alone";
}

//==============================================================================
TEST (ScreenHints, TakeStartFieldIsFilledAsItIsTyped)
{
    // Halves that a rounding of the decimal text and one of the double's exact value tell apart.
    for (const auto value : { 0.125, 0.375, 2.675, 1.005, 12.5 })
    {
        TestProfile profile;
        TarnProcessor processor;
        // Set before the panel exists, so the field must be filled from the session when the panel
        // is built.
        processor.getSession().setTakeStart (value);
        RecordPanel panel (processor.getRecorder(), processor.getSession(), false, processor.getDelayControls());
        const auto filled = takeStartField (panel).getText();
        // The double for 2.675 lies slightly below it, so rounding its exact value gives 2.67
        // while rounding the decimal text gives 2.68. The field must agree with compat::decimals.
        EXPECT_EQ (filled, compat::decimals (value, 2)) << value;

        // Types the value with six decimals, such as 2.675000. The synchronous notification runs
        // the panel's reaction within this call, so the next line already sees the field's final
        // text, which must match the one filled in at the start.
        takeStartField (panel).setText (juce::String (value, 6), juce::sendNotificationSync);
        EXPECT_EQ (takeStartField (panel).getText(), filled) << value;
    }
}
