/*
 * Lets the editor arm or cancel a recording, take a typed take start into the session, and refresh
 * the record button on a timer. A click reads the song and take from the session and hands them,
 * with a new temp file, to the recorder, whose state timerCallback() turns into the button's text.
 */
#include "compat/JuceCompat.h"
#include "editor/PluginEditor.h"

namespace
{
juce::String recordButtonText (RecState state)
{
    switch (state)
    {
        case RecState::armed:
            return "Armed: press play in your DAW (click to cancel)";
        case RecState::recording:
            return juce::String::fromUTF8 ("Recording\xe2\x80\xa6 stop your DAW to finish");
        case RecState::sending:
            return juce::String::fromUTF8 ("Sending to TARN\xe2\x80\xa6");
        default:
            return "Record my vocal onto this take";
    }
}

juce::File newRecordingFile()
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory)
        .getChildFile ("TARN vocal " + juce::Time::getCurrentTime().formatted ("%Y-%m-%d %H.%M.%S") + ".wav");
}
} // namespace

void TarnEditor::recordClicked()
{
    auto& recorder = processorRef.recorder;

    if (recorder.getState() == RecState::armed)
    {
        // Cancelling comes before the song and take checks, so it works even with neither
        // selected.
        recorder.disarm();
        return;
    }

    const auto* song = session.getSong();
    const auto* take = session.getTake();

    if (song == nullptr || take == nullptr)
        return;

    if (song->isListenOnly())
    {
        takesMessage.set (song->id, "This song is shared with you to listen only, so you can't add a vocal.");
        return;
    }

    // Armed, the panel shows the recorder's own instructions.
    takesMessage.clear();
    recorder.arm ({ song->id, take->id, take->numberValue, session.getTakeStart() }, newRecordingFile());
}

void TarnEditor::takeStartTyped()
{
    const auto value = takeStartField.getText().getDoubleValue();
    // Text without a number reads as 0, and a negative value becomes 0. The field is then
    // rewritten from the session without firing its own change.
    session.setTakeStart (value > 0.0 ? value : 0.0);
    takeStartField.setText (compat::decimals (session.getTakeStart(), 2), juce::dontSendNotification);
}

void TarnEditor::timerCallback()
{
    const auto state = processorRef.recorder.getState();
    recordButton.setButtonText (recordButtonText (state));
    recordButton.setEnabled (! VocalRecorder::isUnderWay (state));

    // dawArea is first set 280 wide from x = 130, which can reach past a narrow window, hence the
    // clipping.
    for (const auto& area : { dawArea, recordArea, headerArea })
        repaint (area.getIntersection (getLocalBounds()));
}
