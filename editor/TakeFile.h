#pragma once

#include "plugin/SessionModel.h"
#include "plugin/Waveform.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

/** One downloadable file of a take as the window knows it, whether or not a tile shows it:
    where it is on disk, its fetch into Music/TARN and its waveform. The file grid keeps one for
    every file of the take it shows and lends them to the few tiles in view. Message thread only.
*/
class TakeFile
{
public:
    /** The take and file belong to the song, which is kept. Where the file is on disk is looked
        up in onDisk the first time it is asked for, and again once the user's Music folder moved;
        once fetched or shown on disk, the file is where it landed. Without onDisk, the file is
        on disk only once fetched or shown on disk. */
    TakeFile (TarnApi&, SessionModel&, std::shared_ptr<const catalogue::Song> song, const catalogue::Take& take,
              const catalogue::TrackFile& file, std::shared_ptr<const TarnApi::TakeOnDisk> onDisk = nullptr);

    /** After anything drawn changed: the fetch's state or progress, or the waveform arrived. */
    std::function<void()> onChanged;
    /** When a fetch ended, well or not, after onChanged. */
    std::function<void()> onFetchEnded;

    const catalogue::Take& take() const { return fileTake; }
    const catalogue::TrackFile& info() const { return fileInfo; }
    const juce::String& name() const { return fileInfo.name; }
    bool isStem() const { return fileInfo.isStem(); }

    /** Fetches the file unless it is already on disk or being fetched. */
    void get();
    /** Stops a fetch under way; its part file is removed and the file can be fetched again. */
    void cancel();

    /** The file is on disk; checked afresh each time, so a file deleted meanwhile counts as missing. */
    bool isReady() const;
    bool isFetching() const { return busy; }
    /** Share of the download received so far, from 0 to 1; negative while the length is unknown. */
    double progress() const { return received; }
    /** The last fetch's error; empty when it did not fail. */
    const juce::String& error() const { return fetchError; }
    /** Where the file is or was on disk; File() while none is known. */
    juce::File localFile() const;

    /** The line under the name: the error, what the user can do next, or the fetch in progress. */
    juce::String statusLine() const;
    /** The line under the name of a file in that state; an error outweighs the rest. */
    static juce::String statusLineFor (const juce::String& error, bool ready, bool fetching, bool wav);

    /** The file is on disk, fetched by another way than its own fetch: it shows ready. */
    void showOnDisk (const juce::File& file);

    /** Has the waveform of the file on disk read from loader once, to draw when it arrives. */
    void wantWaveform (WaveformLoader& loader);
    /** Drawn behind the text while the file is ready; null until it has been read. */
    const Waveform* waveform() const { return shape.get(); }

private:
    void fetchFinished (const juce::File& file, const juce::String& message);
    void showProgress (juce::int64 written, juce::int64 total);
    void readWaveform();
    void changed();

    TarnApi& api;
    SessionModel& session;
    const std::shared_ptr<const catalogue::Song> song;
    const catalogue::Take& fileTake;
    const catalogue::TrackFile& fileInfo;
    std::shared_ptr<const TarnApi::TakeOnDisk> onDisk; // dropped once the file landed

    mutable juce::File found;
    mutable std::optional<std::string> foundIn; // the Music folder's version when found was looked up
    TarnApi::Download download;
    bool busy = false;
    double received = -1.0;
    juce::String fetchError;

    WaveformLoader* waveforms = nullptr;
    std::shared_ptr<const Waveform> shape;
    std::unique_ptr<WaveformLoader::Request> waveformRequest;

    JUCE_DECLARE_WEAK_REFERENCEABLE (TakeFile)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TakeFile)
};
