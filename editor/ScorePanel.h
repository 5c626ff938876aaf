#pragma once

#include <JuceHeader.h>

/** Shows the hit score of the lyrics. */
class ScorePanel : public juce::Component
{
};
