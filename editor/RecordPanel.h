#pragma once

#include "editor/TakesMessage.h"
#include "plugin/SessionModel.h"
#include "plugin/VocalRecorder.h"

/** The panel at the foot of the takes pane that records the user's vocal onto the selected
    take: its button arms and cancels the recorder, its field says where the take starts in the
    DAW, and its paragraph tells the takes pane's message, else the recorder's, else how
    recording works. It follows the recorder through the session. Message thread only.
*/
class RecordPanel
    : public juce::Component
    , private SessionModel::Listener
    , private juce::Timer
{
public:
    /** message is the takes pane's: a refusal is said there, and arming clears it. With
        playsTheTake (the Standalone) the panel explains its own transport instead of a DAW's. */
    RecordPanel (VocalRecorder&, SessionModel&, bool playsTheTake, TakesMessage& message);
    ~RecordPanel() override;

    /** Arms the recorder onto the selected take, or cancels an armed recording. */
    void recordClicked();

    /** The panel's message: the pane's own, the recorder's, or the explanation. */
    juce::String text() const;

    juce::TextButton& recordButton() { return button; }
    juce::Label& takeStartLabel() { return startLabel; }
    juce::Label& takeStartField() { return startField; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void recorderChanged() override;
    void takeStartChanged() override;
    void timerCallback() override;
    void takeStartTyped();
    /** Whether the button's own text is shown whole at this width. */
    bool buttonTextFits (int buttonWidth);
    void showTakeStart();

    VocalRecorder& recorder;
    SessionModel& session;
    const bool playsTheTake;
    TakesMessage& takesMessage;

    juce::TextButton button { "Record my vocal onto this take" };
    juce::Label startLabel { {}, "Take starts in my DAW at (seconds)" };
    juce::Label startField;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RecordPanel)
};
