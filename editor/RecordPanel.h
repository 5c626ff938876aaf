#pragma once

#include "editor/TakesMessage.h"
#include "plugin/DelayControls.h"
#include "plugin/SessionModel.h"
#include "plugin/VocalRecorder.h"

/** The panel at the foot of the takes pane that records the user's vocal onto the selected
    take: its button arms and cancels the recorder, its field says where the take starts in the
    DAW, and its paragraph tells the takes pane's message, else the recorder's, else how
    recording works. It follows the recorder through the session.

    Its heading line tells the delay of the sound card that is taken off where a vocal lands.
    In a host, a click on it turns the panel to that delay: a field to type it in and a button
    that measures it with clicks; another click turns it back. In the Standalone the sound card
    tells the delay, and without a usable sound card the line offers its audio settings instead.
    Message thread only.
*/
class RecordPanel
    : public juce::Component
    , private SessionModel::Listener
    , private juce::ChangeListener
    , private juce::Timer
{
public:
    /** With playsTheTake (the Standalone) the panel explains its own transport instead of a DAW's. */
    RecordPanel (VocalRecorder&, SessionModel&, bool playsTheTake, DelayControls);
    ~RecordPanel() override;

    /** Arms the recorder onto the selected take, or cancels an armed recording. */
    void recordClicked();

    /** The panel's message: why it did not arm, the recorder's, or the explanation; while the
        delay is shown, the measurement's, or how to measure. */
    juce::String text() const;

    juce::Label& takeStartLabel() { return startLabel; }

    /** The heading line's delay, which turns the panel to it and back in a host. */
    juce::TextButton& delayButton() { return delayToggle; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void recorderChanged() override;
    void songSelected() override;
    void takeStartChanged() override;
    /** The button can't act on a song shared for listening, nor while a recording is under way. */
    void showWhetherItCanRecord();
    void timerCallback() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void takeStartTyped();
    void delayTyped();
    void showDelay();
    void toggleDelay();
    void measureClicked();
    /** Whether the button's own text is shown whole at this width. */
    bool buttonTextFits (int buttonWidth);
    void showTakeStart();

    VocalRecorder& recorder;
    SessionModel& session;
    const bool playsTheTake;
    TakesMessage refusal; // why the last click on the button armed nothing
    const DelayControls delayControls;
    bool showingDelay = false;
    juce::String measureRefusal; // why the last click on measure measured nothing

    juce::TextButton button { "Record my vocal onto this take" };
    juce::Label startLabel;
    juce::Label startField;

    juce::TextButton delayToggle;
    juce::TextButton measure { "Measure the delay (plays 5 clicks)" };
    juce::Label delayLabel { {}, "Vocal delay (ms)" };
    juce::Label delayMs;
    juce::TextButton settings { juce::String::fromUTF8 ("Audio settings\xe2\x80\xa6") };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RecordPanel)
};
