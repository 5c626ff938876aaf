/*
 * Drives the record button, the take start field and the recorder together, and checks that
 * button, status text, recorder state and files on disk agree. A click on a RecordRig goes through
 * the message loop to the recorder, whose state is then reported to the session so that the panel
 * can follow. Tests that record also run blocks through a FakeHost, because the recorder learns of
 * a transport change from the blocks it is given. After such blocks the tests report the new state
 * themselves before they read the button or the panel text.
 */
#include "EditorTestKit.h"
#include "FakeHost.h"
#include "editor/PluginEditor.h"
#include "support/LocalService.h"
#include "support/TestProfile.h"

#include <gtest/gtest.h>

namespace
{
// Builds a song as parsed JSON would look, with `take` as its only take. The returned var takes
// over the reference-counted object, so nothing here deletes it.
juce::var makeSong (const char* access, juce::var take)
{
    auto* song = new juce::DynamicObject();
    song->setProperty ("id", "song-1");
    song->setProperty ("access", access);
    song->setProperty ("takes", juce::Array<juce::var> { take });
    return song;
}

// Without a number the property is left out altogether, not set to 0, so the reader of the take
// has to supply its own default.
juce::var makeTake (bool withNumber = true)
{
    auto* take = new juce::DynamicObject();
    take->setProperty ("id", "take-9");

    if (withNumber)
        take->setProperty ("number", 2);

    return take;
}

/** An editor on a fresh processor with one song and its take selected. */
struct RecordRig
{
    explicit RecordRig (const char* access = "edit", juce::var take = makeTake())
    {
        // Runs after all members are built, since the session is reached through the editor.
        editor.getSession().showSongs (catalogue::catalogueFrom (juce::Array<juce::var> { makeSong (access, take) }));
    }

    // A disabled button ignores a triggered click, so this also shows what a user can't do. Tests
    // that need the handler to run regardless call recordClicked() directly.
    void click()
    {
        editortest::recordButton (editor.getTakesPane().recordPanel())
            .triggerClick(); // delivered through the message loop, as a real click
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        // What the processor's timer tells the session after its hand-off.
        processor.getSession().recorderReported (processor.getRecorder().getState(),
                                                 processor.getRecorder().getStatus());
    }

    void typeTakeStart (const juce::String& text)
    {
        // The synchronous notification makes the field's listeners run before setText returns, so
        // the stored take start can be read straight away.
        editortest::takeStartField (editor.getTakesPane().recordPanel()).setText (text, juce::sendNotificationSync);
    }

    // Lists the files directly in the temp folder whose names fit the pattern, whichever recorder
    // made them; subfolders are not searched.
    juce::Array<juce::File> recordings() const
    {
        return juce::File::getSpecialLocation (juce::File::tempDirectory)
            .findChildFiles (juce::File::findFiles, false, "TARN vocal *.wav");
    }

    // The order of these three matters: members are built from top to bottom and destroyed in
    // reverse. The editor holds on to the processor, so it must go first, and the profile has to
    // be in place before the processor starts.
    TestProfile home;
    TarnProcessor processor;
    TarnEditor editor { processor };
};
} // namespace

TEST (RecordControls, ButtonFollowsTheRecordingState)
{
    // Each state as a recording reaches it. The service is down, so the upload's failure waits
    // in the message queue until the loop runs.
    TestProfile home;
    home.pointAtNothing();
    TarnProcessor processor;
    FakeHost host (processor);
    TarnEditor editor (processor);
    auto& recorder = processor.getRecorder();

    // Checks the recorder first, so that a wrong button isn't blamed for a wrong state. A failed
    // ASSERT_EQ leaves only this lambda; the test itself carries on with the next step.
    const auto expectButton = [&] (RecState state, const char* text, bool enabled)
    {
        ASSERT_EQ (recorder.getState(), state);
        // What the processor's timer tells the session after its hand-off.
        processor.getSession().recorderReported (recorder.getState(), recorder.getStatus());
        // Some labels contain an ellipsis written as UTF-8 bytes, which a plain juce::String
        // constructor would not decode.
        EXPECT_EQ (editortest::recordButton (editor.getTakesPane().recordPanel()).getButtonText(),
                   juce::String::fromUTF8 (text));
        EXPECT_EQ (editortest::recordButton (editor.getTakesPane().recordPanel()).isEnabled(), enabled) << text;
    };

    expectButton (RecState::idle, "Record my vocal onto this take", true);

    recorder.arm ({ "song-1", "take-9", 2, 0.0 },
                  juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("TARN vocal button.wav"));
    expectButton (RecState::armed, "Armed: press play in your DAW (click to cancel)", true);

    host.playHead.isPlaying = true;
    host.run (48000, true);
    expectButton (RecState::recording, "Recording\xe2\x80\xa6 stop your DAW to finish", false);

    host.playHead.isPlaying = false;
    // One block with the transport stopped is needed: clearing isPlaying alone tells the recorder
    // nothing.
    host.run (512);
    // A stopped recording already shows the idle label but stays disabled until the upload has
    // ended, so it can't be replaced before it is sent.
    expectButton (RecState::stopped, "Record my vocal onto this take", false);

    recorder.handOff();
    expectButton (RecState::sending, "Sending to TARN\xe2\x80\xa6", false);

    // Waits for the end of sending, not for failure, so that any other outcome shows up at once in
    // the check below instead of as a timeout.
    ASSERT_TRUE (waitFor ([&] { return recorder.getState() != RecState::sending; }));
    expectButton (RecState::failed, "Record my vocal onto this take", true);
}

TEST (RecordControls, ArmsOntoTheSelectedTakeAndCancels)
{
    RecordRig panel;
    // The start has to be typed before the click, because arming copies it into the recorder's
    // take.
    panel.typeTakeStart ("11.5");
    panel.click();

    auto& p = panel.processor;
    ASSERT_EQ (p.getRecorder().getState(), RecState::armed);
    EXPECT_EQ (p.getRecorder().getTake().song, "song-1");
    EXPECT_EQ (p.getRecorder().getTake().takeId, "take-9");
    EXPECT_EQ (p.getRecorder().getTake().number, 2);
    EXPECT_EQ (p.getRecorder().getTake().start, 11.5);
    EXPECT_EQ (p.getRecorder().getStatus(), "Armed. Press play in your DAW and sing; stop the DAW to finish.");
    EXPECT_EQ (editortest::recordButton (panel.editor.getTakesPane().recordPanel()).getButtonText(),
               "Armed: press play in your DAW (click to cancel)");
    // ASSERT guards the index on the next line: with no file there would be no element 0 to
    // compare.
    ASSERT_EQ (panel.recordings().size(), 1);
    EXPECT_EQ (panel.recordings()[0], p.getRecorder().getFile());
    EXPECT_TRUE (p.getRecorder().getFile().getFileName().startsWith ("TARN vocal 20"));
    // Checks the shape of the name without depending on the clock: 11 characters of prefix, 19 of
    // date and time and 4 of extension make 34. A " (2)" added for a name already in use would
    // make it 38.
    EXPECT_EQ (p.getRecorder().getFile().getFileName().length(),
               juce::String ("TARN vocal 2025-03-07 21.04.09.wav").length());

    // Changing the take start now does not move the armed recording.
    panel.typeTakeStart ("20");
    EXPECT_EQ (p.getRecorder().getTake().start, 11.5);

    panel.click(); // cancel
    EXPECT_EQ (p.getRecorder().getState(), RecState::idle);
    EXPECT_EQ (p.getRecorder().getStatus(), "");
    // Cancelling also deletes the file that arming had created.
    EXPECT_TRUE (panel.recordings().isEmpty());
    EXPECT_EQ (editortest::recordButton (panel.editor.getTakesPane().recordPanel()).getButtonText(),
               "Record my vocal onto this take");
}

TEST (RecordControls, AClickJustAfterTheDawStopsLeavesThatRecordingToBeSent)
{
    RecordRig panel;
    panel.click();
    auto& p = panel.processor;
    // Remembered before the late click, so that a new recording swapped in by it would be noticed.
    const auto recorded = p.getRecorder().getFile();
    FakeHost host (p);
    host.playHead.isPlaying = true;
    host.run (512);
    host.playHead.isPlaying = false;
    host.run (512);
    ASSERT_EQ (p.getRecorder().getState(), RecState::stopped);

    // The transport has stopped and the click arrives before the processor's timer hands the
    // recording off (the button may have been pressed just before it was disabled).
    panel.editor.getTakesPane().recordPanel().recordClicked();

    EXPECT_EQ (p.getRecorder().getState(), RecState::stopped);
    EXPECT_EQ (p.getRecorder().getFile(), recorded);
    // Exactly the one file is left: the click neither deleted it, as cancelling would, nor started
    // a second.
    EXPECT_EQ (panel.recordings(), juce::Array<juce::File> { recorded });
}

TEST (RecordControls, RefusesASongSharedForListening)
{
    RecordRig panel ("view");
    auto& button = editortest::recordButton (panel.editor.getTakesPane().recordPanel());
    EXPECT_FALSE (button.isEnabled()) << "it can't act on this song";
    EXPECT_EQ (button.getTooltip(), "This song is shared with you to listen only, so you can't add a vocal.");
    panel.click();
    EXPECT_NE (panel.processor.getRecorder().getState(), RecState::armed);

    // Asked all the same, it says why it does nothing.
    panel.editor.getTakesPane().recordPanel().recordClicked();
    EXPECT_EQ (panel.editor.getTakesPane().recordPanel().text(),
               "This song is shared with you to listen only, so you can't add a vocal.");
    EXPECT_EQ (panel.processor.getRecorder().getState(), RecState::idle);
    // An empty File shows that arming was never reached, not that a file was made and then
    // removed.
    EXPECT_EQ (panel.processor.getRecorder().getFile(), juce::File());
    EXPECT_TRUE (panel.recordings().isEmpty());
}

TEST (RecordControls, DoesNothingWithoutASongOrTake)
{
    RecordRig panel;
    // An empty id matches no song, which leaves nothing selected.
    panel.editor.getSession().selectSong ({});
    panel.click();
    EXPECT_EQ (panel.processor.getRecorder().getState(), RecState::idle);

    RecordRig noTakes;
    // The song has a single take, so 5 selects none of them.
    noTakes.editor.getSession().selectTake (5);
    noTakes.click();
    EXPECT_EQ (noTakes.processor.getRecorder().getState(), RecState::idle);
    EXPECT_TRUE (noTakes.recordings().isEmpty());
}

TEST (RecordControls, TakeWithoutNumberArmsAsTakeZero)
{
    RecordRig panel ("edit", makeTake (false));
    panel.click();
    EXPECT_EQ (panel.processor.getRecorder().getState(), RecState::armed);
    EXPECT_EQ (panel.processor.getRecorder().getTake().number, 0);
    // Disarming deletes the file that arming made, so nothing stays behind in the temp folder.
    panel.processor.getRecorder().disarm();
}

TEST (RecordControls, FailedArmCanBeRetried)
{
    RecordRig panel;
    const auto temp = juce::File::getSpecialLocation (juce::File::tempDirectory);
    // The recording file is created in this folder, so arming has to fail while it is gone.
    ASSERT_TRUE (temp.deleteRecursively());

    panel.click();
    EXPECT_EQ (panel.processor.getRecorder().getState(), RecState::failed);
    EXPECT_EQ (panel.processor.getRecorder().getStatus(), "Couldn't start a recording file.");
    EXPECT_EQ (editortest::recordButton (panel.editor.getTakesPane().recordPanel()).getButtonText(),
               "Record my vocal onto this take");

    // With the folder back, a click in the failed state arms again; no reset is needed in between.
    ASSERT_TRUE (temp.createDirectory());
    panel.click();
    EXPECT_EQ (panel.processor.getRecorder().getState(), RecState::armed);
    panel.processor.getRecorder().disarm();
}

TEST (RecordControls, TakeStartFieldClampsAndShowsTwoDecimals)
{
    RecordRig panel;

    struct Case
    {
        const char* typed;
        double stored;
        const char* shown;
    };

    // The stored value keeps full precision and only the text is rounded: 3.14159 stays 3.14159
    // but shows 3.14. Negative numbers and plain words give 0, and text after a number is ignored,
    // so "7 s" is 7. 0.125 lies exactly halfway between two decimals and shows as 0.12, not 0.13.
    const Case cases[] = {
        { "12.5", 12.5, "12.50" },    { "3.14159", 3.14159, "3.14" }, { "-4", 0.0, "0.00" },
        { "soon", 0.0, "0.00" },      { "7 s", 7.0, "7.00" },         { "0.125", 0.125, "0.12" },
        { "1e3", 1000.0, "1000.00" },
    };

    for (const auto& c : cases)
    {
        panel.typeTakeStart (c.typed);
        EXPECT_EQ (panel.processor.getSession().getTakeStart(), c.stored) << c.typed;
        EXPECT_EQ (editortest::takeStartField (panel.editor.getTakesPane().recordPanel()).getText(), c.shown)
            << c.typed;
    }
}

// While the DAW records, the panel says so instead of how to start, and the button that can't be
// pressed then is drawn as what is on, in the recording red at full strength, not faded.
TEST (RecordControls, WhileRecordingThePanelSaysSoAndTheButtonIsLive)
{
    TestProfile home;
    home.pointAtNothing();
    TarnProcessor processor;
    FakeHost host (processor);
    TarnEditor editor (processor);
    editor.getSession().showSongs (catalogue::catalogueFrom (juce::Array<juce::var> { makeSong ("edit", makeTake()) }));
    auto& recorder = processor.getRecorder();
    auto& panel = editor.getTakesPane().recordPanel();
    auto& button = editortest::recordButton (panel);

    recorder.arm ({ "song-1", "take-9", 2, 0.0 },
                  juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("TARN vocal live.wav"));
    // The recorder was armed directly, not through the button, so the panel knows nothing of it
    // until this report.
    processor.getSession().recorderReported (recorder.getState(), recorder.getStatus());
    EXPECT_EQ (panel.text(), "Armed. Press play in your DAW and sing; stop the DAW to finish.");

    host.playHead.isPlaying = true;
    host.run (48000, true);
    ASSERT_EQ (recorder.getState(), RecState::recording);
    processor.getSession().recorderReported (recorder.getState(), recorder.getStatus());
    EXPECT_EQ (panel.text(), "Recording. Stop your DAW to finish; the vocal then goes to this take.");
    EXPECT_FALSE (button.isEnabled());

    button.setSize (268, 34); // as at the window's first size: signed out, the pane is not laid out
    const auto image = button.createComponentSnapshot (button.getLocalBounds());
    // Three pixels below the top edge, halfway across, lies above the text, so this reads the fill
    // alone.
    EXPECT_EQ (image.getPixelAt (button.getWidth() / 2, 3), tarn::rec) << "the fill, at full strength";
    bool darkText = false;

    // Scans the middle row, where the label runs, and stops at the first pixel close to the ink
    // colour. The tolerance of 8 allows for smoothed letter edges.
    for (int x = 0; x < image.getWidth() && ! darkText; ++x)
        darkText = editortest::near (image.getPixelAt (x, button.getHeight() / 2), tarn::ink, 8);

    EXPECT_TRUE (darkText) << "the text, not faded";

    host.playHead.isPlaying = false;
    host.run (512);
    processor.getSession().recorderReported (recorder.getState(), recorder.getStatus());
    // `image` still holds the button as drawn during recording, so the same pixel is compared
    // before and after the stop.
    EXPECT_NE (image.getPixelAt (button.getWidth() / 2, 3),
               button.createComponentSnapshot (button.getLocalBounds()).getPixelAt (button.getWidth() / 2, 3))
        << "once stopped, no longer live";
    recorder.disarm();
}
