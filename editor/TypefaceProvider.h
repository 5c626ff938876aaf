#pragma once

#include <JuceHeader.h>

/** Hands out the process's typefaces while it lives, as the default look and feel, so that the
    first window of a process opens without waiting for its glyphs.

    JUCE's own typeface loads each new glyph with its kerning against every character of the font,
    some six thousand look-ups for a font such as DejaVu Sans, which made loading the two hundred
    glyphs of a window most of its first open. The typefaces given here load a glyph the same way
    but kern it only against the glyphs already loaded, and load every glyph of a text before
    measuring it, so that each pair is kerned exactly as JUCE's would be: the text looks the same,
    to the pixel.

    Only where JUCE draws with FreeType (Linux); elsewhere it leaves JUCE's typefaces alone. A font
    that this cannot find in the font folders JUCE reads is JUCE's own typeface. The look
    is JUCE's default one, so whatever uses the default look and feel looks as it did. Shared by
    the windows of the process (through juce::SharedResourcePointer); it is only installed when
    the default look and feel was JUCE's own.

    Needed only before JUCE 8: its typefaces derive from juce::CustomTypeface, which JUCE 8
    removed with the typeface and text layout code this works around. With JUCE 8 the window
    takes JUCE's own typefaces, and this provider goes.
*/
class TypefaceProvider : public juce::LookAndFeel_V4
{
public:
    TypefaceProvider();
    ~TypefaceProvider() override;

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

private:
    JUCE_DECLARE_NON_COPYABLE (TypefaceProvider)
};
