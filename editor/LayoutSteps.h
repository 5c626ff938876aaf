#pragma once

#include <JuceHeader.h>

/** Steps of the window's layouts. Every step takes at most what is left and never a negative
    amount, so that tiny windows collapse controls to zero size instead of producing inverted
    rectangles.
*/
namespace layout
{
inline juce::Rectangle<int> left (juce::Rectangle<int>& r, int n)
{
    return r.removeFromLeft (juce::jmax (0, n));
}

inline juce::Rectangle<int> right (juce::Rectangle<int>& r, int n)
{
    return r.removeFromRight (juce::jmax (0, n));
}

inline juce::Rectangle<int> top (juce::Rectangle<int>& r, int n)
{
    return r.removeFromTop (juce::jmax (0, n));
}

inline juce::Rectangle<int> bottom (juce::Rectangle<int>& r, int n)
{
    return r.removeFromBottom (juce::jmax (0, n));
}

inline void placeAndShow (juce::Component& c, juce::Rectangle<int> bounds)
{
    c.setBounds (bounds);
    c.setVisible (true);
}
} // namespace layout
