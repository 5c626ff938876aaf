#pragma once

#include "api/TarnApi.h"

#include <functional>

/** The takes pane's line atop the record panel: the progress, outcome or refusal of its last
    action on one song. Each text is about something and goes once that is over, so that the
    panel falls back to the recorder's message and its own instructions.
*/
class TakesMessage
{
public:
    /** After every change of the text, so that whoever paints it can repaint. */
    std::function<void()> onChange;

    enum class About
    {
        action,         // progress, outcome or refusal of an action on the song
        noAnswer,       // a call that found no service
        gettingChannels // the channels of a split are on their way
    };

    void set (const juce::String& song, const juce::String& newText, About newAbout = About::action)
    {
        songId = song;
        text = newText;
        about = newAbout;

        if (onChange)
            onChange();
    }

    /** A failed call's error; one that found no service lasts only until the service answers. */
    void setFailure (const juce::String& song, const TarnApi::Result& result)
    {
        set (song, result.error, result.status == 0 ? About::noAnswer : About::action);
    }

    /** The text while the song is shown; a message about another song says nothing. */
    juce::String textFor (const juce::String& shownSongId) const
    {
        return songId == shownSongId ? text : juce::String();
    }
    const juce::String& getText() const { return text; }

    /** Signed in afresh, or armed to record: nothing said before is current. */
    void clear() { set ({}, {}); }

    /** Another song is shown. */
    void songShown (const juce::String& shownSongId)
    {
        if (shownSongId != songId)
            clear();
    }

    /** A call reached the service. */
    void serviceAnswered()
    {
        if (about == About::noAnswer)
            clear();
    }

    /** Every channel of the shown take is on disk. */
    void channelsArrived()
    {
        if (about == About::gettingChannels)
            clear();
    }

private:
    juce::String songId;
    juce::String text;
    About about = About::action;
};
