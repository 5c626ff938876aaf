/*
 * Runs the panel that records a vocal onto the selected take and, in a second mode, shows and
 * measures the recording delay. Clicks and typed values go to the recorder, the session and the
 * delay objects; their callbacks then bring the controls up to date from the state those objects
 * hold. showingDelay picks the mode: resized() shows the controls that belong to it and text()
 * chooses the paragraph, so switching needs both resized() and repaint(). Refusals are kept apart
 * from the recorder's status and are shown ahead of it.
 */
#include "editor/RecordPanel.h"

#include "compat/JuceCompat.h"
#include "editor/LayoutSteps.h"
#include "editor/TarnLook.h"
#include "editor/TextDrawing.h"

namespace
{
constexpr int clockInterval = 100;
constexpr int rowHeight = 34;

/** The Standalone's own play and stop stand in for the DAW's. */
juce::String recordButtonText (RecState state, bool playsTheTake)
{
    switch (state)
    {
        case RecState::armed:
            return playsTheTake ? "Armed: press play (click to cancel)"
                                : "Armed: press play in your DAW (click to cancel)";
        case RecState::recording:
            return juce::String::fromUTF8 (playsTheTake ? "Recording\xe2\x80\xa6 press stop to finish"
                                                        : "Recording\xe2\x80\xa6 stop your DAW to finish");
        case RecState::sending:
            return juce::String::fromUTF8 ("Sending to TARN\xe2\x80\xa6");
        // The idle state ends up here, which buttonTextFits() relies on when it measures this
        // text.
        default:
            return "Record my vocal onto this take";
    }
}

/** Disabled, the accent fades so far that dark text on it can hardly be read; a disabled
    button is drawn as an ordinary one, whose light text keeps its contrast. */
void showAsPrimary (juce::TextButton& button, bool isPrimary)
{
    if (isPrimary)
    {
        primary (button);
        return;
    }

    button.getProperties().set ("primary", false);
    // Drops the text colour that primary() or showAsLive() may have left on the button, so the
    // look's ordinary one applies again.
    button.removeColour (juce::TextButton::textColourOffId);
}

/** While recording the button can't be pressed, yet it is what is happening: it is drawn live,
    in the recording red at full strength, not faded as a button out of use. */
void showAsLive (juce::TextButton& button, bool isLive)
{
    button.getProperties().set ("live", isLive);

    // Nothing is undone here when isLive is false: the next showAsPrimary() call resets the text
    // colour, so the two are called together, that one first.
    if (isLive)
        button.setColour (juce::TextButton::textColourOffId, tarn::ink); // light text is too faint on the red
}

const char* const listenOnlyRefusal = "This song is shared with you to listen only, so you can't add a vocal.";

juce::File newRecordingFile()
{
    // Dots part the hours, minutes and seconds because a Windows file name can't hold a colon.
    // This builds a path and creates no file.
    return juce::File::getSpecialLocation (juce::File::tempDirectory)
        .getChildFile ("TARN vocal " + juce::Time::getCurrentTime().formatted ("%Y-%m-%d %H.%M.%S") + ".wav");
}
} // namespace

RecordPanel::RecordPanel (VocalRecorder& recorderToUse, SessionModel& sessionToUse, bool playsTakeItself,
                          DelayControls delayToShow)
    : recorder (recorderToUse)
    , session (sessionToUse)
    , playsTheTake (playsTakeItself)
    , delayControls (delayToShow)
{
    refusal.onChange = [this] { repaint(); };

    // The Standalone has no DAW: its timeline is its own.
    const juce::String startText = playsTheTake ? "Take starts at (seconds)" : "Take starts in my DAW at (seconds)";
    startLabel.setText (startText, juce::dontSendNotification);

    primary (button);
    button.onClick = [this] { recordClicked(); };

    for (auto* label : { &startLabel, &delayLabel })
    {
        label->setColour (juce::Label::textColourId, tarn::dust);
        label->setFont (compat::font (12.0f));
    }

    for (auto* field : { &startField, &delayMs })
    {
        // One click opens the field for editing, and leaving it keeps what was typed instead of
        // discarding it.
        field->setEditable (true, false, false);
        field->setColour (juce::Label::backgroundColourId, tarn::coal);
        field->setColour (juce::Label::outlineColourId, tarn::line);
    }

    startField.onTextChange = [this] { takeStartTyped(); };
    showTakeStart();

    delayMs.onTextChange = [this] { delayTyped(); };
    delayToggle.onClick = [this] { toggleDelay(); };
    measure.onClick = [this] { measureClicked(); };
    settings.onClick = [] { StandaloneDevice::openAudioSettings(); };

    for (auto* child : std::initializer_list<juce::Component*> { &button, &startLabel, &startField, &delayToggle })
        addAndMakeVisible (child);

    // Added hidden: these belong to the delay mode or to a missing device, and resized() shows
    // them when their turn comes.
    for (auto* child : std::initializer_list<juce::Component*> { &measure, &delayLabel, &delayMs, &settings })
        addChildComponent (child);

    session.addListener (this);
    delayControls.delay.addChangeListener (this);
    delayControls.measurement.addChangeListener (this);
    delayControls.device.addChangeListener (this);
    // Listeners hear of later changes, so the state as it stands now is read once by hand.
    recorderChanged();
    showDelay();

    // Titles are what a screen reader speaks. This one stays the same while the button's text
    // follows the recorder's state.
    button.setTitle ("Record my vocal onto this take");
    startField.setTitle (startText);
    delayMs.setTitle ("Vocal delay (ms)");
    measure.setTitle (measure.getButtonText());
    settings.setTitle (settings.getButtonText());
}

RecordPanel::~RecordPanel()
{
    // The session and the three delay objects must still be alive here, so they have to outlive
    // the panel.
    delayControls.device.removeChangeListener (this);
    delayControls.measurement.removeChangeListener (this);
    delayControls.delay.removeChangeListener (this);
    session.removeListener (this);
}

// One callback serves the delay, the measurement and the device, so it refreshes everything they
// touch. The layout is redone because the device's usability decides whether the heading line
// holds the delay button or the settings button.
void RecordPanel::changeListenerCallback (juce::ChangeBroadcaster*)
{
    showDelay();
    resized();
    repaint();
}

void RecordPanel::showDelay()
{
    const auto& delay = delayControls.delay;
    // The same button opens and closes the delay mode. While it reads "Done", its title still
    // tells the delay.
    delayToggle.setButtonText (showingDelay ? juce::String ("Done") : delay.describe());
    delayToggle.setTitle (delay.describe());
    // A sound card's own delay is not the user's to change.
    delayToggle.setEnabled (! playsTheTake);
    measure.setEnabled (! delayControls.measurement.isRunning());

    // With no source there is no delay to tell, and the field shows zero. Otherwise seconds become
    // milliseconds: 0.0123 s is shown as 12.3.
    const auto ms = delay.getSource() == RecordingDelay::Source::none ? 0.0 : delay.getSeconds() * 1000.0;
    delayMs.setText (compat::decimals (ms, 1), juce::dontSendNotification);
}

void RecordPanel::toggleDelay()
{
    if (playsTheTake)
        return;

    showingDelay = ! showingDelay;
    // An old refusal would otherwise greet the user when the delay is opened again, since text()
    // puts it before the measurement's status.
    measureRefusal = {};

    // Leaving the delay stops a measurement that has not ended: no click goes out unseen.
    if (! showingDelay)
        delayControls.measurement.cancel();

    showDelay();
    resized();
    repaint();
}

void RecordPanel::delayTyped()
{
    const auto value = delayMs.getText().getDoubleValue();
    // Negative numbers and text without a number become 0. showDelay() then rewrites the field
    // from the stored delay without a notification, so this handler isn't called again.
    delayControls.delay.setManual (value > 0.0 ? value : 0.0);
    showDelay();
}

void RecordPanel::measureClicked()
{
    // start() answers with the reason it refused. An empty answer also clears the last refusal,
    // and text() goes on to the measurement's own status.
    measureRefusal = delayControls.measurement.start();
    showDelay();
    repaint();
}

void RecordPanel::recordClicked()
{
    // An armed recorder is disarmed before anything else is checked, so a click can cancel even if
    // the take is gone or the device has become unusable.
    if (recorder.getState() == RecState::armed)
    {
        recorder.disarm();
        return;
    }

    const auto* song = session.getSong();
    const auto* take = session.getTake();

    if (song == nullptr || take == nullptr)
        return;

    // The device is checked before the song's rights, so with both against the recording the user
    // reads about the device first. Each refusal is stored under the song's id and shown for that
    // song.
    if (! delayControls.device.isUsable())
    {
        refusal.set (song->id, StandaloneDevice::noDeviceText());
        return;
    }

    if (song->isListenOnly())
    {
        refusal.set (song->id, listenOnlyRefusal);
        return;
    }

    // Armed, the panel shows the recorder's own instructions.
    refusal.clear();
    // The take start is read from the session at the click, so a typed value has to have reached
    // it through takeStartTyped() by then.
    recorder.arm ({ song->id, take->id, take->numberValue, session.getTakeStart() }, newRecordingFile());
}

void RecordPanel::takeStartTyped()
{
    const auto value = startField.getText().getDoubleValue();
    session.setTakeStart (value > 0.0 ? value : 0.0);
    // Writes back what the session holds, so the field shows the value in use and not the raw
    // text: "-3" turns into zero.
    showTakeStart();
}

void RecordPanel::showTakeStart()
{
    startField.setText (compat::decimals (session.getTakeStart(), 2), juce::dontSendNotification);
}

void RecordPanel::takeStartChanged()
{
    showTakeStart();
}

// Brings the controls in line with the recorder's state as the session reports it, and runs the
// timer just while recording: at 100 ms the seconds are redrawn about ten times a second. The
// constructor calls it too, so a panel made in the middle of a recording starts right.
void RecordPanel::recorderChanged()
{
    const auto state = session.getRecorderState();
    button.setButtonText (recordButtonText (state, playsTheTake));
    const auto underWay = VocalRecorder::isUnderWay (state);
    showWhetherItCanRecord();
    measure.setEnabled (! delayControls.measurement.isRunning() && state != RecState::armed && ! underWay);

    // While recording, the seconds count moves on between the recorder's reports.
    if (state == RecState::recording)
        startTimer (clockInterval);
    else
        stopTimer();

    repaint();
}

void RecordPanel::songSelected()
{
    // Tells the stored refusal which song is now shown, before the button is set for that song's
    // rights.
    refusal.songShown (session.getSongId());
    showWhetherItCanRecord();
}

void RecordPanel::showWhetherItCanRecord()
{
    const auto* song = session.getSong();
    const auto listenOnly = song != nullptr && song->isListenOnly();
    const auto canAct = ! listenOnly && ! VocalRecorder::isUnderWay (session.getRecorderState());

    // The order matters: with canAct false, showAsPrimary() removes the text colour, and
    // showAsLive() then sets the dark one for a recording. The other way round, the dark text
    // would be lost.
    showAsPrimary (button, canAct);
    showAsLive (button, session.getRecorderState() == RecState::recording);
    button.setEnabled (canAct);
    button.setTooltip (listenOnly ? listenOnlyRefusal : juce::String());
}

void RecordPanel::timerCallback()
{
    repaint();
}

// Picks the one paragraph to show; the first that applies wins. In the delay mode that is a
// measurement refusal, then the measurement's status, then the instructions. Otherwise it is a
// refusal for the selected song, the recording text, the recorder's status, and last the general
// help. A new message must be placed by what it may hide.
juce::String RecordPanel::text() const
{
    if (showingDelay)
    {
        const auto& said = measureRefusal.isNotEmpty() ? measureRefusal : delayControls.measurement.getStatus();
        return said.isNotEmpty() ? said
                                 : "Connect TARN's output to its input with a cable, or put the microphone near the "
                                   "speakers, then measure: TARN plays five clicks and times their return. Or type "
                                   "the delay your DAW reports as its round trip.";
    }

    const auto* song = session.getSong();
    const auto refused = refusal.textFor (song != nullptr ? song->id : juce::String());

    if (refused.isNotEmpty())
        return refused;

    // The recorder's message still tells how to start: once under way, the panel says what is on.
    if (session.getRecorderState() == RecState::recording)
        return playsTheTake ? "Recording. Press stop to finish; the vocal then goes to this take."
                            : "Recording. Stop your DAW to finish; the vocal then goes to this take.";

    const auto recorderMessage = recorder.getStatus();

    if (recorderMessage.isNotEmpty())
        return recorderMessage;

    if (playsTheTake)
        return "Arm, press play and sing along to the take's mix; when you press stop, the vocal goes to this take "
               "in time. Uploading costs no tracks.";

    return "Put TARN on your vocal track with input monitoring on. Arm, press play in your DAW and sing; when you "
           "stop the DAW, the vocal goes to this take in time. Uploading costs no tracks.";
}

bool RecordPanel::buttonTextFits (int buttonWidth)
{
    // The look's indents on either side are never wider than the font is high.
    const auto font = getLookAndFeel().getTextButtonFont (button, rowHeight);
    // The idle text is measured whatever the state, so the layout doesn't jump when recording
    // starts. Two font heights are added for the indents: with a font 15 high, the text needs its
    // own width plus 30.
    return compat::stringWidth (font, recordButtonText (RecState::idle, false)) + 2.0f * font.getHeight()
           <= (float) buttonWidth;
}

void RecordPanel::resized()
{
    using namespace layout;

    const auto area = getLocalBounds();
    auto inner = area.reduced (14, 12);
    const auto row = bottom (inner, rowHeight);
    // The row is laid out from its left within 680 at most. In a panel 728 wide, inner is 700 and
    // a is 680: the button spans 14 to 394, the label 406 to 626 and the field 626 to 696.
    const auto a = juce::jmin (inner.getWidth(), 680);
    const auto field = row.withX (area.getX() + a - 54)
                           .withWidth (juce::jmax (0, juce::jmin (inner.getWidth() - (a - 300), 302) - 232));
    const auto wide = buttonTextFits (a - 300);

    // Too narrow for the button's text beside the label: the label goes above the field, on the
    // free line under the panel's paragraph, and the button takes the row up to the field.
    const auto buttonArea =
        wide ? row.withWidth (juce::jmax (0, a - 300)) : row.withRight (juce::jmax (row.getX(), field.getX() - 8));
    // In a panel 400 wide, inner and a are 372 and the field spans 318 to 386. If the text doesn't
    // fit in the 72 left for the button, the button runs from 14 to 310 and the label, 220 wide,
    // sits above, ending with the field at 386.
    const auto labelWidth = juce::jmin (field.getRight() - row.getX(), 220);
    const auto labelArea = wide ? row.withX (area.getX() + a - 274).withWidth (220)
                                : juce::Rectangle<int> (field.getRight() - labelWidth, row.getY() - 18, labelWidth, 18);
    const auto labelJustification = wide ? juce::Justification::centredLeft : juce::Justification::centredRight;

    // The heading line's right end, clear of the recording clock.
    const auto heading =
        juce::Rectangle<int> (area.getX() + 150, area.getY() + 10, juce::jmax (0, area.getWidth() - 150 - 120), 22);

    // Everything is hidden first, then the controls for this mode and device are placed and shown.
    // A control added to the panel has to join this list, or it stays on screen in the wrong mode.
    for (auto* c : std::initializer_list<juce::Component*> { &button, &startLabel, &startField, &measure, &delayLabel,
                                                             &delayMs, &settings, &delayToggle })
        c->setVisible (false);

    auto& rowButton = showingDelay ? static_cast<juce::Component&> (measure) : button;
    auto& rowLabel = showingDelay ? delayLabel : startLabel;
    placeAndShow (rowButton, buttonArea);
    placeAndShow (rowLabel, labelArea);
    rowLabel.setJustificationType (labelJustification);
    placeAndShow (showingDelay ? delayMs : startField, field);

    // Without a usable device the way to the audio settings takes the delay button's place.
    placeAndShow (delayControls.device.isUsable() ? delayToggle : settings, heading);
}

void RecordPanel::paint (juce::Graphics& g)
{
    using text::drawLine;

    const auto r = getLocalBounds();
    g.setColour (tarn::coal);
    g.fillRoundedRectangle (r.toFloat(), 12.0f);
    g.setColour (tarn::line);
    // Half a pixel in, so the outline one pixel wide falls wholly inside the bounds and isn't cut
    // off at the edge.
    g.drawRoundedRectangle (r.toFloat().reduced (0.5f), 12.0f, 1.0f);

    drawLine (g, "Record your vocal",
              { r.getX() + 14, r.getY() + 12, juce::jmax (0, r.getWidth() - 28),
                juce::jmin (juce::jmax (0, r.getHeight() - 24), 20) },
              tarn::paper, 14.0f, true, juce::Justification::centredLeft);

    if (recorder.getState() == RecState::recording)
    {
        g.setColour (tarn::rec);
        g.fillEllipse ((float) (r.getRight() - 30), (float) (r.getY() + 15), 12.0f, 12.0f);

        // The clock spans 110 to 40 from the right edge and the dot starts at 30, both in the 120
        // that resized() keeps free of the heading button.
        drawLine (g, juce::String (recorder.getSecondsRecorded(), 1) + " s",
                  { r.getRight() - 110, r.getY() + 10, 70, 22 }, tarn::paper, 14.0f, true,
                  juce::Justification::centredRight);
    }

    // The paragraph keeps clear of the button row: in a panel 200 high it runs from 36 to 148, and
    // the row starts at 154. In a very low panel its height becomes 0 and not negative.
    text::drawParagraph (
        g, text(),
        { r.getX() + 14, r.getY() + 36, juce::jmax (0, r.getWidth() - 28), juce::jmax (64, r.getHeight() - 24) - 64 },
        tarn::dust, 12.0f, false, 3);
}
