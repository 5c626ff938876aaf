#include "editor/FileGrid.h"

#include "editor/Platform.h"

#include <algorithm>

namespace
{
constexpr int tileGap = 8;
constexpr int tileHeight = 56;
constexpr int rowPitch = 64;
constexpr int narrowestGrid = 210;

bool isStem (const FileTile* tile)
{
    return tile->info.isStem();
}

bool isPairStem (const FileTile* tile)
{
    return isStem (tile) && tile->info.name.endsWith ("(2 stems)");
}

int columnsFor (int gridWidth)
{
    return juce::jmax (1, ((gridWidth - 10) / 4) / 55);
}
} // namespace

FileGrid::FileGrid (TarnApi& apiToUse, SessionModel& sessionToUse)
    : api (apiToUse)
    , session (sessionToUse)
{
    filesViewport.setViewedComponent (&filesContent, false);
    filesViewport.setScrollBarsShown (true, false);
    addAndMakeVisible (filesViewport);

    session.addListener (this);

    filesViewport.setTitle ("Files of the take");
}

FileGrid::~FileGrid()
{
    session.removeListener (this);
}

void FileGrid::rebuild()
{
    fileTiles.clear();

    if (const auto* take = session.getTake())
    {
        // The song folder's record of downloads is read once for the whole take.
        const auto song = session.getSongs()->shared (session.getSongRow());
        const auto onDisk = TarnApi::downloadedFiles (*song, *take, session.isWav());

        for (size_t i = 0; i < take->files.size(); ++i)
            addTile (song, *take, take->files[i], onDisk[i]);
    }

    changed();
}

void FileGrid::showFilesOnDisk()
{
    const auto* take = session.getTake();

    if (take == nullptr || (size_t) fileTiles.size() != take->files.size())
        return;

    const auto song = session.getSongs()->shared (session.getSongRow());
    const auto onDisk = TarnApi::downloadedFiles (*song, *take, session.isWav());

    for (size_t i = 0; i < onDisk.size(); ++i)
        fileTiles[(int) i]->showOnDisk (onDisk[i]);
}

void FileGrid::addTile (const std::shared_ptr<const catalogue::Song>& song, const catalogue::Take& take,
                        const catalogue::TrackFile& file, const juce::File& onDisk)
{
    auto* tile = fileTiles.add (new FileTile (song, take, file, api, session));
    tile->localFile = onDisk;
    tile->waveforms = &waveformLoader;
    tile->readWaveform();
    tile->onChanged = [self = juce::Component::SafePointer<FileGrid> (this)]
    {
        if (self == nullptr)
            return;

        if (self->onFetchEnded)
            self->onFetchEnded();

        self->changed();
    };

    tile->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    tile->setVisible (true);
    filesContent.addChildComponent (tile);
}

void FileGrid::changed()
{
    layoutTiles();

    if (onChanged)
        onChanged();
}

void FileGrid::resized()
{
    filesViewport.setBounds (getLocalBounds());
    layoutTiles();
}

void FileGrid::layoutTiles()
{
    const auto gridWidth = juce::jmax (filesViewport.getWidth(), narrowestGrid);
    const auto columns = columnsFor (gridWidth);
    const auto tileWidth = (gridWidth - tileGap * columns - 2) / columns;

    for (int i = 0; i < fileTiles.size(); ++i)
        fileTiles[i]->setBounds ((i % columns) * (tileWidth + tileGap), (i / columns) * rowPitch, tileWidth,
                                 tileHeight);

    const auto gridRows = (fileTiles.size() + columns - 1) / columns;
    filesContent.setSize (gridWidth - 10, gridRows * rowPitch);
}

juce::Array<FileTile*> FileGrid::channels() const
{
    // A take that carries a full set of channels next to the two-stem pair offers the full set only.
    const auto full = std::any_of (fileTiles.begin(), fileTiles.end(),
                                   [] (const FileTile* tile) { return isStem (tile) && ! isPairStem (tile); });

    juce::Array<FileTile*> result;

    for (auto* tile : fileTiles)
        if (tile->info.kind == "vocal" || (isStem (tile) && ! (full && isPairStem (tile))))
            result.add (tile);

    return result;
}

bool FileGrid::allChannelsOnDisk() const
{
    const auto channelTiles = channels();
    return std::all_of (channelTiles.begin(), channelTiles.end(),
                        [] (const FileTile* tile) { return tile->isReady(); });
}

void FileGrid::getAllChannels()
{
    for (auto* tile : channels())
        tile->get();
}

void FileGrid::getFirstFile()
{
    if (! fileTiles.isEmpty())
        fileTiles.getFirst()->get();
}

void FileGrid::dragAllChannels (juce::Component& source)
{
    juce::StringArray paths;

    for (auto* tile : channels())
        if (tile->isReady())
            paths.add (tile->localFile.getFullPathName());

    if (! paths.isEmpty())
        platform::dragFilesToHost (paths, &source);
}
