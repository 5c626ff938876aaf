/*
 * Checks that the takes pane and the record panel keep up with a processor's session without an
 * editor window around them. The pane test loads a two-take catalogue, then acts now on the
 * widgets, now on the session, and reads the result from both. The panel test hands recorder
 * states to the session directly, so nothing is recorded.
 */
#include "EditorTestKit.h"
#include "editor/TakesPane.h"

#include <gtest/gtest.h>

using namespace editortest;

namespace
{
/** One song with two takes of different files, for panes that live without a window. */
const char* const twoTakes = R"([
  { "id": "s1", "title": "Night Drive", "genre": "Pop", "access": "owner",
    "takes": [ { "id": "t1", "number": 1, "bpm": 92, "key": "F minor",
                 "files": [ { "name": "Mix", "kind": "mix", "file": "mix" } ] },
               { "id": "t2", "number": 2, "bpm": 0,
                 "files": [ { "name": "Mix", "kind": "mix", "file": "mix" },
                            { "name": "Lead vocal", "kind": "vocal", "file": "vocal" } ] } ] }
])";

juce::StringArray takeBoxItems (juce::ComboBox& box)
{
    juce::StringArray items;
    for (int i = 0; i < box.getNumItems(); ++i)
        items.add (box.getItemText (i));
    return items;
}
} // namespace

// The pane follows the session by itself: no window tells it of a new song, take or format.
TEST (TakesPane, FollowsTheSessionWithoutAWindow)
{
    editortest::TakesPaneAlone alone;
    auto& pane = alone.pane;
    auto& session = alone.processor.getSession();

    session.showSongs (songsFrom (twoTakes));
    // A take's label joins its number, tempo and key; the second take has bpm 0 and no key, so
    // just "Take 2" is left.
    const juce::StringArray labels { juce::String::fromUTF8 ("Take 1  \xc2\xb7  92 BPM  \xc2\xb7  F minor"),
                                     juce::String ("Take 2") };
    EXPECT_EQ (takeBoxItems (takeBox (pane)), labels);
    EXPECT_EQ (takeBox (pane).getSelectedId(), 1);
    ASSERT_EQ (pane.fileGrid().files().size(), 1);

    // The synchronous notification runs the box's handler inside this call, so the session can be
    // read on the next line. Item ids start at 1 while selectTake() counts from 0: selectTake (0)
    // below comes back as id 1.
    takeBox (pane).setSelectedId (2, juce::sendNotificationSync);
    ASSERT_EQ (session.getTake()->id, "t2");
    ASSERT_EQ (pane.fileGrid().files().size(), 2);
    EXPECT_EQ (pane.fileGrid().channels().size(), 1) << "the vocal";
    EXPECT_EQ (pane.fileGrid().files()[1]->statusLine(), "Click to get WAV");

    takesButton (pane, "Get files as MP3").triggerClick();
    // triggerClick() posts its click as a message, so the format changes only once the message
    // loop has run.
    ASSERT_TRUE (waitFor ([&] { return ! session.isWav(); }));
    EXPECT_TRUE (takesButton (pane, "Get files as MP3").getToggleState());
    EXPECT_FALSE (takesButton (pane, "Get files as WAV").getToggleState());
    EXPECT_EQ (pane.fileGrid().files()[1]->statusLine(), "Click to get MP3") << "tiles rebuilt for the format";

    session.selectTake (0);
    EXPECT_EQ (takeBox (pane).getSelectedId(), 1) << "a take selected elsewhere";
    EXPECT_EQ (pane.fileGrid().files().size(), 1);
}

// The record panel learns of the recorder and the take start through the session alone.
TEST (TakesPane, RecordPanelFollowsTheRecorderThroughTheSession)
{
    TestProfile profile;
    TarnProcessor processor;
    RecordPanel panel (processor.getRecorder(), processor.getSession(), false, processor.getDelayControls());
    auto& session = processor.getSession();

    // The button is read straight after the report, with no wait, so the panel has to update
    // before recorderReported() returns.
    const auto expectButton = [&] (RecState state, const char* text, bool enabled)
    {
        session.recorderReported (state, {});
        EXPECT_EQ (recordButton (panel).getButtonText(), juce::String::fromUTF8 (text));
        EXPECT_EQ (recordButton (panel).isEnabled(), enabled) << text;
    };

    expectButton (RecState::armed, "Armed: press play in your DAW (click to cancel)", true);
    expectButton (RecState::recording, "Recording\xe2\x80\xa6 stop your DAW to finish", false);
    expectButton (RecState::idle, "Record my vocal onto this take", true);

    session.setTakeStart (12.5);
    EXPECT_EQ (takeStartField (panel).getText(), "12.50");
}
