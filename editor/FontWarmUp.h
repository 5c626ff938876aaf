#pragma once

#include <JuceHeader.h>

/** Loads the glyphs of the window's fonts a few at a time while the message thread has nothing
    else to do, so that the first window of the process opens without waiting for them: loading a
    glyph costs a fraction of a millisecond (its outline and its kerning against every other
    character of the font), and a window draws some two hundred of them.

    The glyphs belong to the typefaces JUCE shares within the process, so the work is done once
    per process (again after JUCE has shut down and started anew), whichever instance does it.
    The work is done on the message thread, between its other messages, and nowhere else;
    destroying the owner stops it at once.
*/
class FontWarmUp : private juce::Timer
{
public:
    FontWarmUp();
    ~FontWarmUp() override;

    /** Whether every glyph of the list is loaded in this process. */
    static bool isDone();

private:
    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE (FontWarmUp)
};
