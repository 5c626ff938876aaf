#pragma once

#include <JuceHeader.h>

#include <functional>

/** A button whose action uses one of the month's tracks. A key press can land on it unseen, so
    Return first asks in the window's own alert, naming the cost; a click acts at once.
*/
class TrackSpendingButton : public juce::TextButton
{
public:
    using juce::TextButton::TextButton;

    /** The tracks left this month as the account last said, empty when not known. */
    std::function<juce::String()> tracksLeft;

    bool keyPressed (const juce::KeyPress&) override;

    /** "This uses 1 of your 12 tracks left this month." */
    static juce::String costSentence (const juce::String& tracksLeft);

private:
    void askThenClick();
};
