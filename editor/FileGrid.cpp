/*
 * Shows a take's files as a scrolling grid of tiles, keeping one TakeFile per file but FileTiles
 * for little more than the files in view. rebuild() makes the files from the session's take, and
 * changed() lays them out and tells the owner. layoutTiles() fixes the columns and tile width,
 * from which tileBounds() and filesInView() calculate, so it has to run before them;
 * showTilesInView() then hands files to a reused pool of slots. Keyboard focus moves by file,
 * scrolling as it goes, and the channel methods fetch, check or drag the files that channels()
 * picks.
 */
#include "editor/FileGrid.h"

#include "editor/Platform.h"

#include <algorithm>

namespace
{
constexpr int tileGap = 8;
constexpr int tileHeight = 56;
// A tile's height and the gap below it, 56 + 8: change the three together.
constexpr int rowPitch = 64;
constexpr int narrowestGrid = 210;

// The two-stem pair is known only by how its name ends, capitals included.
bool isPairStem (const TakeFile* file)
{
    return file->isStem() && file->name().endsWith ("(2 stems)");
}

// One column for each 220 px of the content's width, rounded down, and at least one, since the
// layout divides by the result. A grid of 900 px gives 890 / 4 = 222, then 222 / 55 = 4 columns.
int columnsFor (int gridWidth)
{
    return juce::jmax (1, ((gridWidth - 10) / 4) / 55);
}

/** JUCE's order of keyboard focus, but from a tile to the tile of the file next to it, which
    the grid scrolls into view: the grid's tiles in view are not all its files. */
class TileTraverser : public juce::ComponentTraverser
{
public:
    TileTraverser (FileGrid& g, std::unique_ptr<juce::ComponentTraverser> outside)
        : grid (g)
        , jucesOrder (std::move (outside))
    {
    }

    juce::Component* getDefaultComponent (juce::Component* parent) override
    {
        return jucesOrder->getDefaultComponent (parent);
    }

    juce::Component* getNextComponent (juce::Component* current) override
    {
        if (auto* next = neighbour (current, 1))
            return next;

        return jucesOrder->getNextComponent (current);
    }

    juce::Component* getPreviousComponent (juce::Component* current) override
    {
        if (auto* previous = neighbour (current, -1))
            return previous;

        return jucesOrder->getPreviousComponent (current);
    }

    std::vector<juce::Component*> getAllComponents (juce::Component* parent) override
    {
        return jucesOrder->getAllComponents (parent);
    }

private:
    // The tile of the file `step` places away, scrolled into view. Null when `current` is not a
    // tile with a file, or at either end of the take, so that JUCE's order takes over and the
    // focus can leave the grid.
    juce::Component* neighbour (juce::Component* current, int step)
    {
        const auto* tile = dynamic_cast<FileTile*> (current);

        if (tile == nullptr || tile->shownFile() == nullptr)
            return nullptr;

        const auto index = grid.files().indexOf (tile->shownFile()) + step;

        if (index < 0 || index >= grid.files().size())
            return nullptr;

        return grid.scrollToFile (index);
    }

    FileGrid& grid;
    std::unique_ptr<juce::ComponentTraverser> jucesOrder;
};
} // namespace

std::unique_ptr<juce::ComponentTraverser> FileGrid::GridContent::createKeyboardFocusTraverser()
{
    // The base class is named in the call because an unqualified one could come back to this
    // override.
    return std::make_unique<TileTraverser> (grid, juce::Component::createKeyboardFocusTraverser());
}

FileGrid::FileGrid (TarnApi& apiToUse, SessionModel& sessionToUse)
    : api (apiToUse)
    , session (sessionToUse)
{
    // False: the content is a member of the grid, so the viewport must not delete it.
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
    juce::OwnedArray<TakeFile> shown;

    if (const auto* take = session.getTake())
    {
        // The song folder's record of downloads is read once for the whole take; each file is
        // looked up in it only when it is shown or counted.
        const auto song = session.getSongs()->shared (session.getSongRow());
        const auto onDisk = std::make_shared<const TarnApi::TakeOnDisk> (*song, *take, session.isWav());

        for (const auto& file : take->files)
            shown.add (makeFile (song, *take, file, onDisk).release());
    }

    // The tiles move to the new files before the old ones go.
    takeFiles.swapWith (shown);
    changed();
}

std::unique_ptr<TakeFile> FileGrid::makeFile (const std::shared_ptr<const catalogue::Song>& song,
                                              const catalogue::Take& take, const catalogue::TrackFile& file,
                                              const std::shared_ptr<const TarnApi::TakeOnDisk>& onDisk)
{
    auto made = std::make_unique<TakeFile> (api, session, song, take, file, onDisk);
    // The callback needs this address after `made` has been handed to the caller; moving the
    // unique_ptr leaves the object where it is.
    auto* madeFile = made.get();

    // The files go with the grid, before it.
    made->onChanged = [this, madeFile] { refreshTileOf (madeFile); };
    made->onFetchEnded = [this]
    {
        if (onFetchEnded)
            onFetchEnded();

        changed();
    };

    return made;
}

// Updates the files in place, without making new ones. They are matched to the take's by position,
// so nothing is done when the counts differ.
void FileGrid::showFilesOnDisk()
{
    const auto* take = session.getTake();

    if (take == nullptr || (size_t) takeFiles.size() != take->files.size())
        return;

    const auto song = session.getSongs()->shared (session.getSongRow());
    // Read afresh: the record the files share dates from rebuild().
    const TarnApi::TakeOnDisk onDisk (*song, *take, session.isWav());

    for (int i = 0; i < takeFiles.size(); ++i)
        if (auto* file = takeFiles[i]; ! file->isFetching() && ! file->isReady())
            file->showOnDisk (onDisk.find (take->files[(size_t) i]));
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
    // A viewport without a width yet still gets a sensible layout: 210 px makes one column of 210
    // - 8 - 2 = 200 px.
    const auto gridWidth = juce::jmax (filesViewport.getWidth(), narrowestGrid);
    columns = columnsFor (gridWidth);
    tileWidth = (gridWidth - tileGap * columns - 2) / columns;

    // Rounded up, so a last row that is not full counts: 9 files in 4 columns take 3 rows, 192 px.
    const auto gridRows = (takeFiles.size() + columns - 1) / columns;
    filesContent.setSize (gridWidth - 10, gridRows * rowPitch);
    showTilesInView();
}

juce::Rectangle<int> FileGrid::tileBounds (int index) const
{
    return { (index % columns) * (tileWidth + tileGap), (index / columns) * rowPitch, tileWidth, tileHeight };
}

// The files of the rows at least partly in view, as a first index and one past the last. With 4
// columns, a view from y = 100 to 300 touches rows 1 to 4, so files 4 up to 20, or fewer if the
// take ends sooner.
std::pair<int, int> FileGrid::filesInView() const
{
    const auto view = filesViewport.getViewArea();

    if (view.isEmpty())
        return { 0, 0 };

    const auto firstRow = view.getY() / rowPitch;
    // The bottom edge is exclusive: a view ending at 128 ends in row 1, not in row 2.
    const auto lastRow = (view.getBottom() - 1) / rowPitch;
    return { juce::jmin (takeFiles.size(), firstRow * columns),
             juce::jmin (takeFiles.size(), (lastRow + 1) * columns) };
}

// Gives each file in view a slot in three passes: keep or free the slots in use, fill the gaps
// from free slots or new ones, then bring every tile up to date. An index of -1 marks a free slot.
void FileGrid::showTilesInView()
{
    const auto [first, end] = filesInView();
    std::vector<bool> taken ((size_t) (end - first), false);

    // A tile keeps the place of its file: moving a tile on screen asks the X server whether the
    // window is minimised. The tile with the keyboard focus keeps its file out of view too.
    for (auto& slot : slots)
    {
        const auto inView = slot.index >= first && slot.index < end && ! taken[(size_t) (slot.index - first)];

        if (inView)
            taken[(size_t) (slot.index - first)] = true;
        else if (slot.index >= takeFiles.size() || ! slot.tile->hasKeyboardFocus (false))
            slot.index = -1;
    }

    auto free = slots.begin();

    for (int index = first; index < end; ++index)
    {
        if (taken[(size_t) (index - first)])
            continue;

        // The search goes on from the last slot filled, as the slots before it are all in use by
        // now.
        free = std::find_if (free, slots.end(), [] (const Slot& slot) { return slot.index < 0; });

        if (free == slots.end())
        {
            slots.push_back ({ std::make_unique<FileTile>(), -1 });
            filesContent.addChildComponent (*slots.back().tile);
            // Adding to the slots may have invalidated the iterator, so it is taken again.
            free = std::prev (slots.end());
        }

        free->index = index;
    }

    // Slots that kept their index are shown again too: after rebuild() the same index stands for a
    // new TakeFile, and the old one is about to be deleted.
    for (auto& slot : slots)
    {
        // Within range, since the first pass freed the slots whose index lies past the end of the
        // take.
        auto* file = slot.index >= 0 ? takeFiles[slot.index] : nullptr;
        slot.tile->show (file);

        if (file == nullptr)
        {
            slot.tile->setVisible (false);
            continue;
        }

        file->wantWaveform (waveformLoader);
        slot.tile->setBounds (tileBounds (slot.index));
        slot.tile->setVisible (true);
    }
}

FileTile* FileGrid::tileFor (int index) const
{
    // The check on `index` keeps -1 from matching a free slot.
    for (const auto& slot : slots)
        if (slot.index == index && index >= 0)
            return slot.tile.get();

    return nullptr;
}

// Scrolls no further than needed. In a view 200 px high at the top, a tile in row 4 ends at 256 +
// 56 = 312, so the view moves to 112. Null for an index outside the take, or when no slot holds
// the file.
FileTile* FileGrid::scrollToFile (int index)
{
    if (index < 0 || index >= takeFiles.size())
        return nullptr;

    const auto bounds = tileBounds (index);
    const auto view = filesViewport.getViewArea();

    if (bounds.getBottom() > view.getBottom())
        filesViewport.setViewPosition (view.getX(), bounds.getBottom() - view.getHeight());

    // The position is read again because the step above may have moved it. In a view lower than a
    // tile, the tile's top wins.
    if (bounds.getY() < filesViewport.getViewPositionY())
        filesViewport.setViewPosition (view.getX(), bounds.getY());

    return tileFor (index);
}

// A file without a tile is passed over.
void FileGrid::refreshTileOf (const TakeFile* file)
{
    for (const auto& slot : slots)
        if (slot.tile->shownFile() == file)
            slot.tile->fileChanged();
}

juce::Array<TakeFile*> FileGrid::channels() const
{
    // A take that carries a full set of channels next to the two-stem pair offers the full set only.
    const auto full = std::any_of (takeFiles.begin(), takeFiles.end(),
                                   [] (const TakeFile* file) { return file->isStem() && ! isPairStem (file); });

    juce::Array<TakeFile*> result;

    // Vocals always count. "Band (2 stems)" is left out beside a stem "Bass", but stays when no
    // stem other than a pair is there.
    for (auto* file : takeFiles)
        if (file->info().kind == "vocal" || (file->isStem() && ! (full && isPairStem (file))))
            result.add (file);

    return result;
}

// Also true for a take without any channels.
bool FileGrid::allChannelsOnDisk() const
{
    const auto channelFiles = channels();
    return std::all_of (channelFiles.begin(), channelFiles.end(),
                        [] (const TakeFile* file) { return file->isReady(); });
}

void FileGrid::getAllChannels()
{
    for (auto* file : channels())
        file->get();
}

void FileGrid::getFirstFile()
{
    if (! takeFiles.isEmpty())
        takeFiles.getFirst()->get();
}

// Drags the channels that are ready and leaves out the rest; with none ready, no drag starts.
void FileGrid::dragAllChannels (juce::Component& source)
{
    juce::StringArray paths;

    for (auto* file : channels())
        if (file->isReady())
            paths.add (file->localFile().getFullPathName());

    if (! paths.isEmpty())
        platform::dragFilesToHost (paths, &source);
}
