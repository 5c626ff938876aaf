#pragma once

#include "api/TarnApi.h"
#include "plugin/SessionModel.h"
#include "plugin/Waveform.h"

/** The tile of one downloadable file of a take: a click fetches it into Music/TARN, and once
    it is on disk it is dragged straight onto a DAW track.
*/
class FileTile
    : public juce::Component
    , public juce::SettableTooltipClient
{
public:
    /** The take and file belong to the song, which the tile keeps. */
    FileTile (std::shared_ptr<const catalogue::Song> songToUse, const catalogue::Take& takeToUse,
              const catalogue::TrackFile& fileInfo, TarnApi& apiToUse, SessionModel& sessionToUse);

    void paint (juce::Graphics&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    /** Enter fetches the file, as a click does; Space is left to the transport. */
    bool keyPressed (const juce::KeyPress&) override;
    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;

    /** Fetches the file unless it is already on disk or being fetched. */
    void get();

    /** The file is on disk; checked afresh each time, so a file deleted meanwhile counts as missing. */
    bool isReady() const;

    /** The line under the name: the error, what the user can do next, or the fetch in progress. */
    juce::String statusLine() const;

    /** Has the waveform of the file on disk read, to draw once it arrives; drops the one drawn. */
    void readWaveform();

    /** The file is on disk, fetched by another way than this tile: the tile shows it ready. */
    void showOnDisk (const juce::File& file);

    const std::shared_ptr<const catalogue::Song> song;
    const catalogue::Take& take;
    const catalogue::TrackFile& info;
    TarnApi& api;
    SessionModel& session;
    std::function<void()> onChanged;
    juce::File localFile;
    bool busy = false;
    bool dragging = false;
    juce::String error;

    /** Share of the download received so far, from 0 to 1; negative while the length is unknown. */
    double progress = -1.0;

    /** Where the tile has its file's waveform read; without one it draws none. */
    WaveformLoader* waveforms = nullptr;
    /** Drawn behind the text while the tile is ready; null until the file's has been read. */
    std::shared_ptr<const Waveform> waveform;

private:
    void fetchFinished (const juce::File& file, const juce::String& message);
    void showProgress (juce::int64 written, juce::int64 total);
    juce::Colour outlineColour() const;
    juce::Colour dotColour() const;

    std::unique_ptr<WaveformLoader::Request> waveformRequest;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FileTile)
};
