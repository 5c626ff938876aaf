#pragma once

#include "editor/FileGrid.h"
#include "editor/NewTakeBar.h"
#include "editor/RecordPanel.h"
#include "editor/TakesMessage.h"

#include <functional>

/** The takes side of the main screen, below the tab row: the selected song's title row with
    the download format, the take box with the control for the take's channels as a group, the
    new-take bar, the tempo hint, the file grid and the record panel. It follows the session's
    selection on its own; its message (splits, new takes, recording refusals) is painted atop
    the record panel. Message thread only.
*/
class TakesPane
    : public juce::Component
    , private SessionModel::Listener
{
public:
    /** playsTheTake: the Standalone, whose transport plays the take at its own tempo. The
        record panel shows and changes the recording delay. */
    TakesPane (TarnApi&, SessionModel&, VocalRecorder&, const DawTransport&, bool playsTheTake, DelayControls);
    ~TakesPane() override;

    /** When a split finds the client signed out. */
    std::function<void()> onSignedOut;
    /** Asks the window for the catalogue afresh; then runs once the window shows it. */
    std::function<void (std::function<void()> then)> onCatalogueWanted;
    /** A new take used one of the month's tracks: the account's count is out of date. */
    std::function<void()> onTracksUsed;
    /** The tracks left this month, as the account last said; empty when not known. Named when
        the keyboard asks for an action that uses one. */
    std::function<juce::String()> tracksLeft;

    //==============================================================================
    /** Has TARN split the selected take into channels, then fetches them. */
    void splitChannels();
    bool isSplitting() const { return splitting; }

    /** Shows the one group control (get all, drag all, split) that fits the take's channels. */
    void updateGroupControls();

    /** The take box's item: "Take 3  ·  120 BPM  ·  F minor". */
    static juce::String takeLabel (const catalogue::Take& take);
    /** The line above the file tiles; isWarning tells whether it asks the user to act. */
    static juce::String tempoHintText (double takeBpm, double dawBpm, bool& isWarning);
    /** The line above the file tiles as the pane shows it for take. */
    juce::String shownHint (const catalogue::Take& take, bool& isWarning) const;
    /** The line above the file tiles compares the take's tempo with the DAW's. */
    void dawTempoChanged() { showHintLine(); }
    /** What the line above the file tiles shows: the pane's message while it has one for the
        shown song, else the hint for the selected take (nothing without one). */
    juce::String hintLineText() const;

    //==============================================================================
    TakesMessage& message() { return takesMessage; }

    /** Where the pane writes the song's title, left of the format buttons. */
    juce::Rectangle<int> titleArea() const { return titleRow; }
    /** The hint line above the file grid: one line high, or two when its text needs them. */
    juce::Rectangle<int> hintArea() const { return hintRow; }

    FileGrid& fileGrid() { return grid; }
    NewTakeBar& newTakeBar() { return newTake; }
    RecordPanel& recordPanel() { return recorder; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    /** "Drag all channels" in the accent, lighter under the pointer and darker while pressed. */
    static juce::Colour dragAllColour (bool pointerOver, bool pressed);

private:
    void showDragAllFeedback (const juce::MouseEvent&, bool pointerOver, bool pressed);
    void songSelected() override;
    void takeSelected() override;
    void formatChanged() override;
    void recorderChanged() override;

    /** The hint line's text and colour. */
    juce::String hintLine (juce::Colour& colour) const;
    int hintLineHeight (int width) const;
    /** Repaints the hint line, laying the pane out again when its text needs another height. */
    void showHintLine();

    void showFormat();
    void channelsSplit (const juce::String& songId, const juce::String& takeId, const TarnApi::Result&);
    void filesChanged();

    TarnApi& api;
    SessionModel& session;
    const DawTransport& daw;
    const bool playsTheTake;
    TakesMessage takesMessage;
    bool splitting = false;

    juce::Rectangle<int> titleRow, hintRow;

    juce::TextButton wav { "WAV" };
    juce::TextButton mp3 { "MP3" };
    juce::ComboBox takes;
    juce::TextButton getAll { "Get all channels" };
    juce::Label dragAll { {}, "Drag all channels" };
    TrackSpendingButton split { "Split into channels" };
    NewTakeBar newTake;
    FileGrid grid;
    RecordPanel recorder;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TakesPane)
};
