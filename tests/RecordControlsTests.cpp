#include "TempHome.h"
#include "editor/PluginEditor.h"

#include <gtest/gtest.h>

namespace
{
juce::var makeSong (const char* access, juce::var take)
{
    auto* song = new juce::DynamicObject();
    song->setProperty ("id", "song-1");
    song->setProperty ("access", access);
    song->setProperty ("takes", juce::Array<juce::var> { take });
    return song;
}

juce::var makeTake (bool withNumber = true)
{
    auto* take = new juce::DynamicObject();
    take->setProperty ("id", "take-9");

    if (withNumber)
        take->setProperty ("number", 2);

    return take;
}

/** An editor on a fresh processor with one song and its take selected. */
struct RecordPanel
{
    explicit RecordPanel (const char* access = "edit", juce::var take = makeTake())
    {
        editor.songs = juce::Array<juce::var> { makeSong (access, take) };
        editor.selectedSong = 0;
        editor.selectedTake = 0;
    }

    void click()
    {
        editor.recordButton.triggerClick(); // delivered through the message loop, as a real click
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        editor.timerCallback();
    }

    void typeTakeStart (const juce::String& text) { editor.takeStartField.setText (text, juce::sendNotificationSync); }

    juce::Array<juce::File> recordings() const
    {
        return juce::File::getSpecialLocation (juce::File::tempDirectory)
            .findChildFiles (juce::File::findFiles, false, "TARN vocal *.wav");
    }

    TempHome home;
    TarnProcessor processor;
    TarnEditor editor { processor };
};
} // namespace

TEST (RecordControls, ButtonFollowsTheRecordingState)
{
    RecordPanel panel;

    struct Case
    {
        RecState state;
        const char* text;
        bool enabled;
    };

    const Case cases[] = {
        { idle, "Record my vocal onto this take", true },
        { armed, "Armed: press play in your DAW (click to cancel)", true },
        { recording, "Recording\xe2\x80\xa6 stop your DAW to finish", false },
        { sending, "Sending to TARN\xe2\x80\xa6", false },
        { stopped, "Record my vocal onto this take", true },
        { failed, "Record my vocal onto this take", true },
    };

    for (const auto& c : cases)
    {
        panel.processor.recState = c.state;
        panel.editor.timerCallback();
        EXPECT_EQ (panel.editor.recordButton.getButtonText(), juce::String::fromUTF8 (c.text));
        EXPECT_EQ (panel.editor.recordButton.isEnabled(), c.enabled) << c.text;
    }

    panel.processor.recState = idle;
}

TEST (RecordControls, DoesNothingWithoutASongOrTake)
{
    RecordPanel panel;
    panel.editor.selectedSong = -1;
    panel.click();
    EXPECT_EQ (panel.processor.recState.load(), idle);

    RecordPanel noTakes;
    noTakes.editor.selectedTake = 5;
    noTakes.click();
    EXPECT_EQ (noTakes.processor.recState.load(), idle);
    EXPECT_TRUE (noTakes.recordings().isEmpty());
}

TEST (RecordControls, TakeStartFieldClampsAndShowsTwoDecimals)
{
    RecordPanel panel;

    struct Case
    {
        const char* typed;
        double stored;
        const char* shown;
    };

    const Case cases[] = {
        { "12.5", 12.5, "12.50" },    { "3.14159", 3.14159, "3.14" }, { "-4", 0.0, "0.00" },
        { "soon", 0.0, "0.00" },      { "7 s", 7.0, "7.00" },         { "0.125", 0.125, "0.12" },
        { "1e3", 1000.0, "1000.00" },
    };

    for (const auto& c : cases)
    {
        panel.typeTakeStart (c.typed);
        EXPECT_EQ (panel.processor.takeStart, c.stored) << c.typed;
        EXPECT_EQ (panel.editor.takeStartField.getText(), c.shown) << c.typed;
    }
}
