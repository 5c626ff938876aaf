#pragma once

#include "editor/FileTile.h"

#include <functional>
#include <utility>

/** The tiles of the selected take's files, in as many columns as the width allows, scrolling
    down. It knows every file of the take shown, and which of them are its channels, but keeps
    tiles only for the files in view, as a list box keeps rows: another take or a scroll lends
    the same tiles to other files, so its cost follows what the user sees, however many files
    the take has. Message thread only.
*/
class FileGrid
    : public juce::Component
    , private SessionModel::Listener
{
public:
    FileGrid (TarnApi&, SessionModel&);
    ~FileGrid() override;

    /** When a file's fetch ended, before onChanged. */
    std::function<void()> onFetchEnded;
    /** After the files were rebuilt, or a file's fetch ended. */
    std::function<void()> onChanged;

    /** The files of the selected take afresh, each to be looked up on disk when first needed. */
    void rebuild();
    /** Shows the files that have reached the disk by another way than their own fetch (the
        Standalone's transport fetches the mix it plays) as ready. */
    void showFilesOnDisk();

    /** The take's files, in its order, whether in view or not. */
    const juce::OwnedArray<TakeFile>& files() const { return takeFiles; }

    /** The take's channels: its stems (the full set when it has one) and its vocal. */
    juce::Array<TakeFile*> channels() const;
    bool allChannelsOnDisk() const;
    /** Fetches every channel not yet on disk. */
    void getAllChannels();
    /** Drags every channel on disk into the DAW at once, from source. */
    void dragAllChannels (juce::Component& source);
    /** Fetches the take's first file, as after a new take. */
    void getFirstFile();

    /** Where the tile of the file at index is in the content, in view or not. */
    juce::Rectangle<int> tileBounds (int index) const;
    /** The tile showing the file at index; nullptr while the file is out of view. */
    FileTile* tileFor (int index) const;
    /** Scrolls the least that brings the file's tile into view, and answers that tile. */
    FileTile* scrollToFile (int index);

    juce::Viewport& viewport() { return filesViewport; }
    juce::Component& content() { return filesContent; }

    void resized() override;

private:
    void songSelected() override { rebuild(); }
    void takeSelected() override { rebuild(); }
    void formatChanged() override { rebuild(); }

    std::unique_ptr<TakeFile> makeFile (const std::shared_ptr<const catalogue::Song>& song, const catalogue::Take& take,
                                        const catalogue::TrackFile& file,
                                        const std::shared_ptr<const TarnApi::TakeOnDisk>& onDisk);
    void layoutTiles();
    /** Lends tiles to the files in view, keeping each tile on the file it shows where it can. */
    void showTilesInView();
    std::pair<int, int> filesInView() const;
    void refreshTileOf (const TakeFile*);
    void changed();

    /** The viewport tells the grid when the part of the content in view moved. */
    struct GridViewport : juce::Viewport
    {
        explicit GridViewport (FileGrid& g)
            : grid (g)
        {
        }

        void visibleAreaChanged (const juce::Rectangle<int>&) override { grid.showTilesInView(); }

        FileGrid& grid;
    };

    /** Tab from a tile goes on to the next file's tile, out of view or not. */
    struct GridContent : juce::Component
    {
        explicit GridContent (FileGrid& g)
            : grid (g)
        {
        }

        std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;

        FileGrid& grid;
    };

    /** A tile and the index of the file it shows, or -1 while it shows none. */
    struct Slot
    {
        std::unique_ptr<FileTile> tile;
        int index = -1;
    };

    TarnApi& api;
    SessionModel& session;
    GridViewport filesViewport { *this };
    GridContent filesContent { *this };
    int columns = 1;
    int tileWidth = 0;
    // Declared before the files, which hold on to it and go first.
    WaveformLoader waveformLoader;
    juce::OwnedArray<TakeFile> takeFiles;
    std::vector<Slot> slots;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FileGrid)
};
