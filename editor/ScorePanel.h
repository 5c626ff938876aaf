#pragma once

#include <JuceHeader.h>

#include "api/Lyrics.h"

#include <optional>

/** The hit score of the lyrics, drawn by hand inside a scrolling viewport: the overall
    number and band, the five ratings, the hook line, strengths and tips. */
class ScorePanel : public juce::Component
{
public:
    ScorePanel();
    ~ScorePanel() override;

    void paint (juce::Graphics&) override;

    /** Draws the content at the given width when g is not null, and in every case returns the
        height the content needs at that width. */
    int render (juce::Graphics* g, int width) const;

    /** The height render needs at that width. It is measured again only when the score, the
        flags or the width changed: the lyrics refresh asks on every keystroke. */
    int contentHeight (int width);

    std::optional<lyrics::Score> score;
    bool stale = false;
    bool busy = false;

private:
    struct Measured
    {
        std::optional<lyrics::Score> score;
        bool stale = false, busy = false;
        int width = -1, height = 0;
    };

    Measured measured;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScorePanel)
};
