/*
 * Checks a tile that fetches one audio file of a take on a click and hands it to the DAW on a
 * drag. SignedInTile joins a TakeFile, which holds the state of the fetch, to a FileTile that
 * shows it. The tests send the tile hand-built mouse events, slow down or break the local
 * service's answers, and run the message loop until the fetch has moved on. Then they compare the
 * file's state with the texts, cursors and pixels of the tile. The service has to be set up before
 * the click, as the click starts the request. Pixel positions count in the doubled image.
 */
#include "EditorTestKit.h"
#include "editor/FileTile.h"
#include "editor/TarnLook.h"

#include <gtest/gtest.h>

namespace
{
/** A file of no song or take in particular, for a tile that is never fetched. */
struct LoneFile
{
    // The arguments follow the field order of TrackFile: display name, kind, key. The song and
    // take stay default-built, which is enough for a tile that only shows its file.
    LoneFile (const char* name, const char* kind, const char* key)
        : file { name, kind, key }
    {
    }

    std::shared_ptr<const catalogue::Song> song = std::make_shared<const catalogue::Song>();
    catalogue::Take take;
    catalogue::TrackFile file;
};

// Builds the event a mouse at now would give after a press at down. The two points and the dragged
// flag are independent, so a test can report a drag that hardly moved. Press and event share one
// time, so the event carries no press duration.
juce::MouseEvent mouseEvent (juce::Component& c, juce::Point<float> down, juce::Point<float> now, bool dragged,
                             juce::ModifierKeys mods = {})
{
    const auto t = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), now, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &c, &c, t, down, t, 1, dragged);
}

// Sends only the release, at the point of the press: the tile decides on mouseUp whether the
// gesture was a click, so no mouseDown is needed.
void click (juce::Component& c)
{
    c.mouseUp (mouseEvent (c, { 20, 20 }, { 20, 20 }, false));
}

/** A song and take of the service's catalogue whose files include a mix. */
struct CatalogueTake
{
    std::shared_ptr<const catalogue::Song> song;
    // take and mix point into the lists of a catalogue song, so they hold only as long as that
    // song lives. Both stay null when no mix was found.
    const catalogue::Take* take = nullptr;
    const catalogue::TrackFile* mix = nullptr;
};

// Asks the service for the catalogue and returns the first mix in row, take and file order. The
// answer arrives through the message loop, which waitFor runs. An answer without a catalogue, or a
// catalogue without a mix, gives an empty result.
CatalogueTake takeWithMix (TarnProcessor& processor)
{
    std::optional<TarnApi::Songs> songs;
    processor.getApi().songs ([&songs] (TarnApi::Result, TarnApi::Songs answer) { songs = answer; });
    waitFor ([&songs] { return songs.has_value(); });

    if (songs.has_value() && *songs != nullptr)
        for (int row = 0; row < (*songs)->size(); ++row)
            for (const auto& take : (*songs)->song (row)->takes)
                for (const auto& file : take.files)
                    if (file.kind == "mix")
                        return { (*songs)->shared (row), &take, &file };
    return {};
}

/** Paints the tile at twice its size, so one-pixel strokes cover whole pixels. */
juce::Image paintTile (FileTile& row)
{
    juce::Image image (juce::Image::ARGB, row.getWidth() * 2, row.getHeight() * 2, true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (2.0f));
    row.paint (g);
    return image;
}

/** A signed-in processor on the local service, its window closed, and the tile of one mix of its catalogue. */
struct SignedInTile : editortest::SignedInWindow
{
    // Starts the processor without its window, so the tile under test is the only one. When the
    // catalogue has no mix, file and row stay null; each test that uses this fixture therefore
    // checks row before anything else. The pixel positions in the tests depend on the size set
    // here.
    SignedInTile()
        : SignedInWindow ({ true, editortest::WindowSetup::processor })
    {
        target = takeWithMix (*processor);
        if (target.mix != nullptr)
        {
            file = std::make_unique<TakeFile> (processor->getApi(), processor->getSession(), target.song, *target.take,
                                               *target.mix);
            row = std::make_unique<FileTile>();
            row->show (file.get());
            row->setSize (241, 56);
        }
    }

    // The tile goes first because it points to file. The members follow, and the base class ends
    // the processor last, after the TakeFile that was built on its API and session.
    ~SignedInTile() { row.reset(); }

    /** The mix made five minutes long (58 MB as WAV) and served at this pace. */
    void paceMix (int bytesPerSecond)
    {
        service.control ("file-duration",
                         juce::JSON::parse ("{\"file\":\"" + target.mix->file + "\",\"seconds\":300}"));
        service.control ("file-rate", juce::JSON::parse ("{\"bytesPerSecond\":" + juce::String (bytesPerSecond) + "}"));
    }

    CatalogueTake target;
    std::unique_ptr<TakeFile> file;
    std::unique_ptr<FileTile> row;
};

// Finds the button whether or not it is visible, so a test has to check isVisible itself. Null
// when no direct child has the title.
juce::Button* cancelButtonOf (FileTile& row)
{
    for (auto* child : row.getChildren())
        if (child->getTitle() == "Cancel download")
            return dynamic_cast<juce::Button*> (child);
    return nullptr;
}

// Wants the exact colour, without the tolerance of editortest::hasColour. That works for text
// because glyphs painted at double size have fully covered pixels inside.
bool hasPixelOf (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y) == colour)
                return true;
    return false;
}
} // namespace

TEST (FileTiles, StatusLineAndDotFollowTheFileOnDisk)
{
    SignedInTile tile;
    ASSERT_NE (tile.row, nullptr);
    auto& row = *tile.row;
    auto& file = *tile.file;
    // In the doubled image this is point (19, 28) of the tile: near its left end, halfway down its
    // 56 pixels.
    const auto dot = juce::Point<int> (38, 56);

    EXPECT_EQ (file.statusLine(), "Click to get WAV");
    EXPECT_EQ (paintTile (row).getPixelAt (dot.x, dot.y), juce::Colour (0xff3a322a));
    tile.processor->getSession().setWav (false);
    EXPECT_EQ (file.statusLine(), "Click to get MP3");

    // Holding back the answer keeps the file in its fetching state long enough to read the text
    // and paint the tile.
    tile.service.hold ("GET", "/api/desktop/file", 400);
    click (row);
    ASSERT_TRUE (file.isFetching());
    EXPECT_EQ (file.statusLine(), juce::String::fromUTF8 ("Getting it\xe2\x80\xa6"));
    EXPECT_EQ (paintTile (row).getPixelAt (dot.x, dot.y), juce::Colour (0xffffd23f));

    ASSERT_TRUE (waitFor ([&file] { return ! file.isFetching(); }));
    ASSERT_TRUE (file.isReady()) << file.statusLine();
    EXPECT_EQ (file.statusLine(), "Drag into your DAW");
    auto ready = paintTile (row);
    EXPECT_EQ (ready.getPixelAt (dot.x, dot.y), tarn::flare);
    // x = 2 is the tile's own column 1, on its border, which has one colour when the file is ready
    // and another when it is idle.
    EXPECT_EQ (ready.getPixelAt (2, 56), juce::Colour (0xff4a3b2e));

    // A file deleted on disk makes its tile idle again at the next paint.
    ASSERT_TRUE (file.localFile().deleteFile());
    EXPECT_EQ (file.statusLine(), "Click to get MP3");
    auto idle = paintTile (row);
    EXPECT_EQ (idle.getPixelAt (dot.x, dot.y), juce::Colour (0xff3a322a));
    EXPECT_EQ (idle.getPixelAt (2, 56), tarn::line);
    EXPECT_EQ (idle.getPixelAt (60, 20), juce::Colour (0xff1c1713));
    // The upper area, rows 8 to 25 of the tile, holds the name. The lower one, from row 26, holds
    // the status line, which turns ember only for an error; the same area is checked again after
    // the failed fetch below.
    EXPECT_TRUE (hasPixelOf (idle, { 80, 16, 200, 36 }, tarn::paper));
    EXPECT_FALSE (hasPixelOf (idle, { 80, 52, 200, 44 }, tarn::ember));

    // The click below can fetch again only because the file was deleted above: a click on a ready
    // tile starts no request.
    tile.service.control ("fault", juce::JSON::parse (R"({"method":"GET","path":"/api/desktop/file","status":404,
                                                         "json":{"error":"Download failed."}})"));
    click (row);
    ASSERT_TRUE (waitFor ([&file] { return ! file.isFetching(); }));
    EXPECT_EQ (file.statusLine(), "Download failed. Click to try again.");
    EXPECT_TRUE (hasPixelOf (paintTile (row), { 80, 52, 200, 44 }, tarn::ember));
}

TEST (FileTiles, ProgressBarRunsAlongTheLowerEdgeWhileFetching)
{
    SignedInTile tile;
    ASSERT_NE (tile.row, nullptr);
    auto& row = *tile.row;
    auto& file = *tile.file;
    // Row 52 of the tile, 3 above its last row 55. Doubled, that row covers 104 and 105, and the +
    // 1 takes the second of them.
    const int barY = 2 * (55 - 3) + 1;
    tile.service.control ("file-duration",
                          juce::JSON::parse ("{\"file\":\"" + tile.target.mix->file + "\",\"seconds\":300}"));
    tile.service.control ("file-rate", juce::JSON::parse ("{\"bytesPerSecond\":30000000}"));

    click (row);
    ASSERT_TRUE (file.isFetching());
    // No message loop has run since the click, so no length has reached the file yet.
    EXPECT_FALSE (hasPixelOf (paintTile (row), { 0, barY, 482, 1 }, tarn::flare))
        << "no bar while the length is unknown";

    // The bar is as long as the share received, between the rounded corners.
    ASSERT_TRUE (waitFor ([&file] { return file.progress() >= 0.3 || ! file.isFetching(); }, 30000));
    // The wait also ends when the fetch does, so that a failure shows at once instead of after 30
    // seconds. This line tells the two apart.
    ASSERT_TRUE (file.isFetching());
    const auto share = file.progress();
    const auto painted = paintTile (row);
    const int barStart = 2 * 11;
    // The full bar is 219 pixels of the tile, starting at 11. A share of 0.3 gives 65 whole
    // pixels, so the bar ends at 2 * 76 = 152 in the image. The probes at 24 and 148 then lie
    // inside it, and the one at 172 lies beyond it.
    const int barEnd = 2 * (11 + (int) ((239 - 20) * share));
    EXPECT_EQ (painted.getPixelAt (barStart + 2, barY), tarn::flare);
    EXPECT_EQ (painted.getPixelAt (barEnd - 4, barY), tarn::flare);

    // Near the end the probe beyond the bar would come too close to the rounded corner: a full bar
    // ends at 460, and at 0.9 the probe is already at 436.
    if (share < 0.9)
    {
        EXPECT_EQ (painted.getPixelAt (barEnd + 20, barY), juce::Colour (0xff1c1713));
    }

    // Lets the download finish before the fixture is taken down; how it ends does not matter here.
    waitFor ([&file] { return ! file.isFetching(); }, 30000);
}

TEST (FileTiles, ClickFetchesOnceAndADragHandsTheFileToTheHost)
{
    SignedInTile tile;
    ASSERT_NE (tile.row, nullptr);
    auto& row = *tile.row;
    auto& file = *tile.file;
    auto& service = tile.service;
    int changes = 0;
    file.onFetchEnded = [&changes] { ++changes; };

    row.mouseDrag (mouseEvent (row, { 20, 20 }, { 60, 20 }, true));
    row.mouseUp (mouseEvent (row, { 20, 20 }, { 60, 20 }, true));
    EXPECT_TRUE (tile.drags.isEmpty()) << "a tile that is not on disk does not drag";
    EXPECT_FALSE (file.isFetching()) << "a drag is no click";

    service.hold ("GET", "/api/desktop/file", 400);
    // Drops the catalogue request and anything else so far, so the count below covers this fetch
    // alone.
    service.clearRequests();
    click (row);
    EXPECT_TRUE (file.isFetching());
    // Neither a second click nor a direct get() may start another request while one is running.
    // The request count and the single onFetchEnded below prove it.
    click (row);
    file.get();

    ASSERT_TRUE (waitFor ([&file] { return file.isReady(); }));
    EXPECT_EQ (service.countRequests ("/api/desktop/file"), 1);
    EXPECT_EQ (changes, 1);
    EXPECT_FALSE (file.isFetching());
    EXPECT_EQ (file.localFile(), TarnApi::targetFor (*tile.target.song, *tile.target.take, *tile.target.mix, true));
    EXPECT_EQ (row.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::DraggingHandCursor));

    row.mouseDrag (mouseEvent (row, { 20, 20 }, { 23, 20 }, true));
    EXPECT_TRUE (tile.drags.isEmpty()) << "3 pixels are still a click";

    // The fourth pixel turns the press into a drag. The next move belongs to the same gesture and
    // must not hand the file over again, hence exactly one entry in drags.
    row.mouseDrag (mouseEvent (row, { 20, 20 }, { 24, 20 }, true));
    row.mouseDrag (mouseEvent (row, { 20, 20 }, { 40, 20 }, true));
    ASSERT_EQ (tile.drags.size(), 1);
    EXPECT_EQ (tile.drags[0], juce::StringArray (file.localFile().getFullPathName()));

    row.mouseUp (mouseEvent (row, { 20, 20 }, { 40, 20 }, true));
    EXPECT_FALSE (row.isDragging());
    click (row);
    // Gives a request started by mistake time to reach the service before the count is read.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (service.countRequests ("/api/desktop/file"), 1) << "a click on a ready tile fetches nothing";
}

TEST (FileTiles, FailedFetchShowsTheErrorUntilTheNextClick)
{
    SignedInTile tile;
    ASSERT_NE (tile.row, nullptr);
    auto& row = *tile.row;
    auto& file = *tile.file;

    // The fault answers one request only: the retry further down succeeds without it being lifted.
    tile.service.control ("fault", juce::JSON::parse (R"({"method":"GET","path":"/api/desktop/file","status":404,
                                                         "json":{"error":"That file is gone."}})"));
    click (row);
    ASSERT_TRUE (waitFor ([&file] { return ! file.isFetching(); }));
    EXPECT_EQ (file.statusLine(), "That file is gone. Click to try again.");
    EXPECT_EQ (row.getTooltip(), file.statusLine()) << "whole, however narrow the tile";
    EXPECT_FALSE (file.isReady());
    EXPECT_EQ (row.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    EXPECT_TRUE (hasPixelOf (paintTile (row), { 80, 52, 200, 44 }, tarn::ember));

    // A slow press, which JUCE reports as dragged, is still a click while it stays within 4 pixels.
    row.mouseUp (mouseEvent (row, { 20, 20 }, { 23, 20 }, true));
    EXPECT_TRUE (file.isFetching());
    // The old error goes as soon as the retry starts, not when it succeeds, and the tooltip goes
    // with it.
    EXPECT_TRUE (file.error().isEmpty());
    EXPECT_TRUE (row.getTooltip().isEmpty());
    ASSERT_TRUE (waitFor ([&file] { return file.isReady(); }));
    EXPECT_EQ (file.statusLine(), "Drag into your DAW");
}

TEST (FileTiles, LongDownloadShowsItsProgress)
{
    SignedInTile tile;
    ASSERT_NE (tile.row, nullptr);
    auto& row = *tile.row;
    auto& file = *tile.file;
    // Loopback is faster than the tile's 100 ms progress steps: pace the 58 MB over about 2 s.
    tile.paceMix (30000000);

    // Starts below any real share, as progress() is negative while there is no bar to draw. The
    // wait's condition samples progress on each check, and only during the fetch, so seen ends as
    // the largest share before the finish.
    double seen = -1.0;
    int repaints = 0;
    file.onChanged = [&repaints] { ++repaints; };
    click (row);
    ASSERT_TRUE (waitFor (
        [&]
        {
            if (file.isFetching())
                seen = juce::jmax (seen, file.progress());
            return ! file.isFetching();
        },
        30000));
    EXPECT_TRUE (file.isReady());
    EXPECT_GT (seen, 0.0);
    EXPECT_LT (seen, 1.0);
    EXPECT_GT (repaints, 2) << "each step of the download is shown";
    EXPECT_LT (file.progress(), 0.0) << "a finished fetch draws no bar";
}

// A tile given another file shows that one: its name to a screen reader, its state, its fetch.
TEST (FileTiles, ATileShowsTheFileItIsGiven)
{
    TestProfile profile;
    TarnProcessor processor;
    const LoneFile mix ("Full mix", "mix", "m1");
    const LoneFile vocal ("Lead vocal", "vocal", "v1");
    TakeFile mixFile (processor.getApi(), processor.getSession(), mix.song, mix.take, mix.file);
    TakeFile vocalFile (processor.getApi(), processor.getSession(), vocal.song, vocal.take, vocal.file);
    // Declared after both TakeFiles so that it is destroyed before them: the tile keeps a pointer
    // to the file it shows.
    FileTile row;
    row.setSize (241, 56);

    EXPECT_FALSE (row.keyPressed (juce::KeyPress (juce::KeyPress::returnKey))) << "a tile without a file";
    row.show (&mixFile);
    EXPECT_EQ (row.getTitle(), "Full mix");

    const auto onDisk = profile.musicDir().getChildFile ("TARN/Song/Song - Take 1 - Lead vocal.wav");
    ASSERT_TRUE (onDisk.getParentDirectory().createDirectory());
    // A few bytes are enough, since the tile only needs the file to be there; nothing here plays
    // it.
    ASSERT_TRUE (onDisk.replaceWithText ("RIFF"));
    vocalFile.showOnDisk (onDisk);
    row.show (&vocalFile);
    EXPECT_EQ (row.getTitle(), "Lead vocal");
    EXPECT_EQ (paintTile (row).getPixelAt (38, 56), tarn::flare) << "the vocal is on disk, the mix is not";
    EXPECT_EQ (row.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::DraggingHandCursor));

    // Going back to the mix shows that dot and cursor come from the file given, with nothing left
    // over from the vocal.
    row.show (&mixFile);
    EXPECT_EQ (paintTile (row).getPixelAt (38, 56), juce::Colour (0xff3a322a));
    EXPECT_EQ (row.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
}

// A busy tile offers Cancel: the download stops, what arrived is removed, and a click fetches
// the file again from the start.
TEST (FileTiles, CancelStopsTheFetchAndRemovesWhatArrived)
{
    SignedInTile tile;
    ASSERT_NE (tile.row, nullptr);
    auto& row = *tile.row;
    auto& file = *tile.file;
    // At this pace the 58 MB take about a minute, so the download cannot finish before it is
    // cancelled.
    tile.paceMix (1000000);
    const auto target = TarnApi::targetFor (*tile.target.song, *tile.target.take, *tile.target.mix, true);
    // Data arrives under this name beside the target, so the target itself does not exist until
    // the download is complete.
    const juce::File part (target.getFullPathName() + ".part");

    auto* cancel = cancelButtonOf (row);
    ASSERT_NE (cancel, nullptr);
    EXPECT_FALSE (cancel->isVisible()) << "nothing to cancel yet";

    // As the grid tells the tile of its file.
    file.onChanged = [&row] { row.fileChanged(); };
    int ended = 0;
    file.onFetchEnded = [&ended] { ++ended; };
    click (row);
    // Waits for the first bytes on disk, so that the cancel has something to remove.
    ASSERT_TRUE (waitFor ([&part] { return part.getSize() > 0; }));
    EXPECT_TRUE (cancel->isVisible());
    EXPECT_GT (cancel->getX(), 40) << "beside the text, at the tile's right end";
    EXPECT_LE (cancel->getRight(), row.getWidth() - 6);

    cancel->triggerClick();
    // triggerClick only posts the click; it is carried out once the message loop runs.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_FALSE (file.isFetching());
    EXPECT_FALSE (cancel->isVisible());
    EXPECT_EQ (ended, 1);
    // A cancel is not a failure: the tile returns to its idle text, without an error or an offer
    // to try again.
    EXPECT_EQ (file.error(), "");
    EXPECT_EQ (file.statusLine(), "Click to get WAV");
    EXPECT_TRUE (waitFor ([&part] { return ! part.exists(); }, 5000)) << "what arrived is removed";
    EXPECT_FALSE (target.exists());
    // Here the wait is expected to run out: it watches for half a second for a late second report.
    EXPECT_FALSE (waitFor ([&ended] { return ended > 1; }, 500)) << "the cancelled download reports nothing more";

    // Lifts the slow pace, at which the second fetch would outlast the 30 seconds allowed below.
    tile.paceMix (0);
    click (row);
    ASSERT_TRUE (waitFor ([&file] { return file.isReady(); }, 30000));
    EXPECT_EQ (file.localFile(), target);
}
