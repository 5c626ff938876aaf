#pragma once

#include <JuceHeader.h>

#include <iomanip>
#include <locale>
#include <sstream>

// The few JUCE 8 calls this code is written against, in their JUCE 7.0.5 form.
namespace compat
{
/** JUCE 8: juce::FontOptions (height).withStyle (...) */
inline juce::Font font (float height, bool bold = false)
{
    return juce::Font (height, bold ? juce::Font::bold : juce::Font::plain);
}

/** JUCE 8: juce::FontOptions (height).withStyle ("Italic") */
inline juce::Font italicFont (float height)
{
    return juce::Font (height, juce::Font::italic);
}

/** JUCE 8: juce::GlyphArrangement::getStringWidth (font, text) */
inline float stringWidth (const juce::Font& font, const juce::String& text)
{
    return font.getStringWidthFloat (text);
}

/** JUCE 8: juce::FontOptions with a typeface name. */
inline juce::Font font (const juce::String& typefaceName, float height, bool bold = false)
{
    return juce::Font (typefaceName, height, bold ? juce::Font::bold : juce::Font::plain);
}

/** JUCE 8: juce::MessageBoxOptions::makeOptionsOkCancel. */
inline juce::MessageBoxOptions okCancelOptions (juce::MessageBoxIconType icon, const juce::String& title,
                                                const juce::String& message, const juce::String& okText,
                                                const juce::String& cancelText, juce::Component* associated)
{
    return juce::MessageBoxOptions()
        .withIconType (icon)
        .withTitle (title)
        .withMessage (message)
        .withButton (okText)
        .withButton (cancelText)
        .withAssociatedComponent (associated);
}

/** JUCE 8: WavAudioFormat::createWriterFor with AudioFormatWriterOptions (integer PCM, no metadata).
    On success the writer owns the stream. */
inline std::unique_ptr<juce::AudioFormatWriter> createWavWriter (juce::OutputStream* stream, double sampleRate,
                                                                 int numChannels, int bitsPerSample)
{
    juce::WavAudioFormat format;
    return std::unique_ptr<juce::AudioFormatWriter> (
        format.createWriterFor (stream, sampleRate, (unsigned int) numChannels, bitsPerSample, {}, 0));
}

/** JUCE 8: juce::String (value, places): fixed notation with exactly that many digits after a
    point, rounded from the double's exact value as the C library does, whatever the host's locale. */
inline juce::String decimals (double value, int places)
{
    std::ostringstream text;
    text.imbue (std::locale::classic());
    text << std::fixed << std::setprecision (places) << value;
    return text.str();
}
} // namespace compat
