#include "EditorTestKit.h"
#include "editor/FileTile.h"
#include "editor/TarnLook.h"

#include <gtest/gtest.h>

namespace
{
/** A file of no song or take in particular, for a tile that is never fetched. */
struct LoneFile
{
    LoneFile (const char* name, const char* kind, const char* key)
        : file { name, kind, key }
    {
    }

    std::shared_ptr<const catalogue::Song> song = std::make_shared<const catalogue::Song>();
    catalogue::Take take;
    catalogue::TrackFile file;
};

juce::MouseEvent mouseEvent (juce::Component& c, juce::Point<float> down, juce::Point<float> now, bool dragged,
                             juce::ModifierKeys mods = {})
{
    const auto t = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), now, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &c, &c, t, down, t, 1, dragged);
}

void click (juce::Component& c)
{
    c.mouseUp (mouseEvent (c, { 20, 20 }, { 20, 20 }, false));
}

/** A song and take of the service's catalogue whose files include a mix. */
struct CatalogueTake
{
    std::shared_ptr<const catalogue::Song> song;
    const catalogue::Take* take = nullptr;
    const catalogue::TrackFile* mix = nullptr;
};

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
    SignedInTile()
        : SignedInWindow ({ true, editortest::WindowSetup::processor })
    {
        target = takeWithMix (*processor);
        if (target.mix != nullptr)
        {
            row = std::make_unique<FileTile> (target.song, *target.take, *target.mix, processor->getApi(),
                                              processor->getSession());
            row->setSize (241, 56);
        }
    }

    CatalogueTake target;
    std::unique_ptr<FileTile> row;
};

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
    TestProfile profile;
    TarnProcessor processor;
    const LoneFile mix ("Full mix", "mix", "m1");
    FileTile row (mix.song, mix.take, mix.file, processor.getApi(), processor.getSession());
    row.setSize (241, 56);
    const auto dot = juce::Point<int> (38, 56);

    EXPECT_EQ (row.statusLine(), "Click to get WAV");
    EXPECT_EQ (paintTile (row).getPixelAt (dot.x, dot.y), juce::Colour (0xff3a322a));
    processor.getSession().setWav (false);
    EXPECT_EQ (row.statusLine(), "Click to get MP3");

    row.busy = true;
    EXPECT_EQ (row.statusLine(), juce::String::fromUTF8 ("Getting it\xe2\x80\xa6"));
    EXPECT_EQ (paintTile (row).getPixelAt (dot.x, dot.y), juce::Colour (0xffffd23f));

    row.busy = false;
    row.localFile = profile.musicDir().getChildFile ("TARN/Song/Song - Take 1 - Full mix.wav");
    ASSERT_TRUE (row.localFile.getParentDirectory().createDirectory());
    ASSERT_TRUE (row.localFile.replaceWithText ("RIFF"));
    EXPECT_EQ (row.statusLine(), "Drag into your DAW");
    auto ready = paintTile (row);
    EXPECT_EQ (ready.getPixelAt (dot.x, dot.y), tarn::flare);
    EXPECT_EQ (ready.getPixelAt (2, 56), juce::Colour (0xff4a3b2e));

    row.error = "Download failed.";
    EXPECT_EQ (row.statusLine(), "Download failed. Click to try again.");
    EXPECT_TRUE (hasPixelOf (paintTile (row), { 80, 52, 200, 44 }, tarn::ember));

    row.error.clear();
    ASSERT_TRUE (row.localFile.deleteFile());
    EXPECT_EQ (row.statusLine(), "Click to get MP3");
    auto idle = paintTile (row);
    EXPECT_EQ (idle.getPixelAt (dot.x, dot.y), juce::Colour (0xff3a322a));
    EXPECT_EQ (idle.getPixelAt (2, 56), tarn::line);
    EXPECT_EQ (idle.getPixelAt (60, 20), juce::Colour (0xff1c1713));
    EXPECT_TRUE (hasPixelOf (idle, { 80, 16, 200, 36 }, tarn::paper));
    EXPECT_FALSE (hasPixelOf (idle, { 80, 52, 200, 44 }, tarn::ember));
}

TEST (FileTiles, ProgressBarRunsAlongTheLowerEdgeWhileFetching)
{
    TestProfile profile;
    TarnProcessor processor;
    const LoneFile mix ("Full mix", "mix", "m1");
    FileTile row (mix.song, mix.take, mix.file, processor.getApi(), processor.getSession());
    row.setSize (241, 56);
    const int barY = 2 * (55 - 3) + 1;

    row.busy = true;
    EXPECT_FALSE (hasPixelOf (paintTile (row), { 0, barY, 482, 1 }, tarn::flare))
        << "no bar while the length is unknown";

    row.progress = 0.5;
    auto half = paintTile (row);
    const int barStart = 2 * 11;
    const int barEnd = 2 * (11 + (239 - 20) / 2);
    EXPECT_EQ (half.getPixelAt (barStart + 2, barY), tarn::flare);
    EXPECT_EQ (half.getPixelAt (barEnd - 4, barY), tarn::flare);
    EXPECT_EQ (half.getPixelAt (barEnd + 20, barY), juce::Colour (0xff1c1713));
}

TEST (FileTiles, ClickFetchesOnceAndADragHandsTheFileToTheHost)
{
    SignedInTile tile;
    ASSERT_NE (tile.row, nullptr);
    auto& row = *tile.row;
    auto& service = tile.service;
    int changes = 0;
    row.onChanged = [&changes] { ++changes; };

    row.mouseDrag (mouseEvent (row, { 20, 20 }, { 60, 20 }, true));
    row.mouseUp (mouseEvent (row, { 20, 20 }, { 60, 20 }, true));
    EXPECT_TRUE (tile.drags.isEmpty()) << "a tile that is not on disk does not drag";
    EXPECT_FALSE (row.busy) << "a drag is no click";

    service.hold ("GET", "/api/desktop/file", 400);
    service.clearRequests();
    click (row);
    EXPECT_TRUE (row.busy);
    click (row);
    row.get();

    ASSERT_TRUE (waitFor ([&row] { return row.isReady(); }));
    EXPECT_EQ (service.countRequests ("/api/desktop/file"), 1);
    EXPECT_EQ (changes, 1);
    EXPECT_FALSE (row.busy);
    EXPECT_EQ (row.localFile, TarnApi::targetFor (*tile.target.song, *tile.target.take, *tile.target.mix, true));
    EXPECT_EQ (row.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::DraggingHandCursor));

    row.mouseDrag (mouseEvent (row, { 20, 20 }, { 23, 20 }, true));
    EXPECT_TRUE (tile.drags.isEmpty()) << "3 pixels are still a click";

    row.mouseDrag (mouseEvent (row, { 20, 20 }, { 24, 20 }, true));
    row.mouseDrag (mouseEvent (row, { 20, 20 }, { 40, 20 }, true));
    ASSERT_EQ (tile.drags.size(), 1);
    EXPECT_EQ (tile.drags[0], juce::StringArray (row.localFile.getFullPathName()));

    row.mouseUp (mouseEvent (row, { 20, 20 }, { 40, 20 }, true));
    EXPECT_FALSE (row.dragging);
    click (row);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (service.countRequests ("/api/desktop/file"), 1) << "a click on a ready tile fetches nothing";
}

TEST (FileTiles, FailedFetchShowsTheErrorUntilTheNextClick)
{
    SignedInTile tile;
    ASSERT_NE (tile.row, nullptr);
    auto& row = *tile.row;

    tile.service.control ("fault", juce::JSON::parse (R"({"method":"GET","path":"/api/desktop/file","status":404,
                                                         "json":{"error":"That file is gone."}})"));
    click (row);
    ASSERT_TRUE (waitFor ([&row] { return ! row.busy; }));
    EXPECT_EQ (row.statusLine(), "That file is gone. Click to try again.");
    EXPECT_EQ (row.getTooltip(), row.statusLine()) << "whole, however narrow the tile";
    EXPECT_FALSE (row.isReady());
    EXPECT_TRUE (hasPixelOf (paintTile (row), { 80, 52, 200, 44 }, tarn::ember));

    // A slow press, which JUCE reports as dragged, is still a click while it stays within 4 pixels.
    row.mouseUp (mouseEvent (row, { 20, 20 }, { 23, 20 }, true));
    EXPECT_TRUE (row.busy);
    EXPECT_TRUE (row.error.isEmpty());
    EXPECT_TRUE (row.getTooltip().isEmpty());
    ASSERT_TRUE (waitFor ([&row] { return row.isReady(); }));
    EXPECT_EQ (row.statusLine(), "Drag into your DAW");
}

TEST (FileTiles, LongDownloadShowsItsProgress)
{
    SignedInTile tile;
    ASSERT_NE (tile.row, nullptr);
    auto& row = *tile.row;
    tile.service.control ("file-duration",
                          juce::JSON::parse ("{\"file\":\"" + tile.target.mix->file + "\",\"seconds\":300}"));
    // Loopback is faster than the tile's 100 ms progress steps: pace the 58 MB over about 2 s.
    tile.service.control ("file-rate", juce::JSON::parse ("{\"bytesPerSecond\":30000000}"));

    double seen = -1.0;
    click (row);
    ASSERT_TRUE (waitFor (
        [&]
        {
            if (row.busy)
                seen = juce::jmax (seen, row.progress);
            return ! row.busy;
        },
        30000));
    EXPECT_TRUE (row.isReady());
    EXPECT_GT (seen, 0.0);
    EXPECT_LT (seen, 1.0);
    EXPECT_LT (row.progress, 0.0) << "a finished fetch draws no bar";
}
