#pragma once

#include "compat/JuceCompat.h"

/** The header's texts, the DAW status and the account line, in a box that may be narrower
    than they are: on one line when they fit, else broken at their last separator into two
    lines, one above the other.
*/
namespace header
{
inline const juce::String& separator()
{
    static const juce::String dot = juce::String::fromUTF8 ("  \xc2\xb7  ");
    return dot;
}

/** The text as it is drawn in a box of this width. */
inline juce::StringArray linesFor (const juce::String& text, const juce::Font& font, int width)
{
    if (compat::stringWidth (font, text) <= (float) width || ! text.contains (separator()))
        return juce::StringArray (text);

    return { text.upToLastOccurrenceOf (separator(), false, false),
             text.fromLastOccurrenceOf (separator(), false, false) };
}

/** Draws the text's lines centred on the box's middle; each is cut with an ellipsis if need be. */
inline void draw (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> box, juce::Colour colour,
                  juce::Justification justification)
{
    constexpr int lineHeight = 16;
    const auto font = compat::font (13.0f);
    const auto lines = linesFor (text, font, box.getWidth());

    g.setColour (colour);
    g.setFont (font);

    if (lines.size() == 1)
    {
        g.drawText (lines[0], box, justification, true);
        return;
    }

    const auto top = box.getCentreY() - lineHeight;
    g.drawText (lines[0], box.withY (top).withHeight (lineHeight), justification, true);
    g.drawText (lines[1], box.withY (top + lineHeight).withHeight (lineHeight), justification, true);
}
} // namespace header
