#pragma once

#include "editor/FileTile.h"

#include <functional>

/** The tiles of the selected take's files, in as many columns as the width allows, scrolling
    down. It rebuilds them whenever the session shows another take or format, and knows which of
    them are the take's channels. Message thread only.
*/
class FileGrid
    : public juce::Component
    , private SessionModel::Listener
{
public:
    FileGrid (TarnApi&, SessionModel&);
    ~FileGrid() override;

    /** When a tile's fetch ended, before onChanged. */
    std::function<void()> onFetchEnded;
    /** After the tiles were rebuilt, or a tile's fetch ended. */
    std::function<void()> onChanged;

    /** New tiles for the selected take, each told whether its file is on disk already. */
    void rebuild();
    /** Shows the tiles whose files have reached the disk by another way than their own fetch
        (the Standalone's transport fetches the mix it plays) as ready. */
    void showFilesOnDisk();

    /** The take's channels: its stems (the full set when it has one) and its vocal. */
    juce::Array<FileTile*> channels() const;
    bool allChannelsOnDisk() const;
    /** Fetches every channel not yet on disk. */
    void getAllChannels();
    /** Drags every channel on disk into the DAW at once, from source. */
    void dragAllChannels (juce::Component& source);
    /** Fetches the take's first file, as after a new take. */
    void getFirstFile();

    const juce::OwnedArray<FileTile>& tiles() const { return fileTiles; }
    juce::Viewport& viewport() { return filesViewport; }
    juce::Component& content() { return filesContent; }

    void resized() override;

private:
    void songSelected() override { rebuild(); }
    void takeSelected() override { rebuild(); }
    void formatChanged() override { rebuild(); }

    void addTile (const std::shared_ptr<const catalogue::Song>& song, const catalogue::Take& take,
                  const catalogue::TrackFile& file, const juce::File& onDisk);
    void layoutTiles();
    void changed();

    TarnApi& api;
    SessionModel& session;
    juce::Viewport filesViewport;
    juce::Component filesContent;
    // Declared before the tiles, which hold on to it and go first.
    WaveformLoader waveformLoader;
    juce::OwnedArray<FileTile> fileTiles;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FileGrid)
};
