#pragma once

#include "compat/JuceCompat.h"
#include "editor/TarnLook.h"

/** The window's texts: one line cut to its area, or a paragraph of a few lines. */
namespace text
{
inline void drawLine (juce::Graphics& g, const juce::String& line, juce::Rectangle<int> area, juce::Colour colour,
                      float height, bool bold, juce::Justification justification)
{
    g.setColour (colour);
    g.setFont (compat::font (height, bold));
    g.drawText (line, area, justification, true);
}

inline void drawParagraph (juce::Graphics& g, const juce::String& paragraph, juce::Rectangle<int> area,
                           juce::Colour colour, float height, bool bold, int maxLines)
{
    g.setColour (colour);
    g.setFont (compat::font (height, bold));
    g.drawFittedText (paragraph, area, juce::Justification::topLeft, maxLines);
}

/** One line when it fits the area's width, else two rather than lose its end. */
inline void drawLineOrTwo (juce::Graphics& g, const juce::String& line, juce::Rectangle<int> area, juce::Colour colour,
                           float height)
{
    if (compat::stringWidth (compat::font (height), line) <= (float) area.getWidth())
    {
        drawLine (g, line, area, colour, height, false, juce::Justification::centredLeft);
        return;
    }

    g.setColour (colour);
    g.setFont (compat::font (height));
    g.drawFittedText (line, area, juce::Justification::centredLeft, 2, 1.0f);
}

/** A pane's heading: the selected song's title along its title row. */
inline void drawSongTitle (juce::Graphics& g, const juce::String& title, juce::Rectangle<int> row)
{
    drawLine (g, title, row, tarn::paper, 24.0f, true, juce::Justification::centredLeft);
}
} // namespace text
