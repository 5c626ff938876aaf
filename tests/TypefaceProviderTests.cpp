#include "compat/JuceCompat.h"
#include "editor/PluginEditor.h"
#include "editor/TypefaceProvider.h"
#include "support/TestProfile.h"

#include <gtest/gtest.h>

#include <typeinfo>

namespace
{
const juce::String windowText = juce::String::fromUTF8 ("AVAWAYATavLTPTyWaYoFfr. \"Rewrite\" 12:04 \xc2\xb7 "
                                                        "Sending\xe2\x80\xa6 \xe2\x80\xa2 \xe2\x8c\x98S");

/** Everything a typeface tells the renderer about a text: its width, where each glyph goes, and
    each glyph's outline. */
void expectSameText (juce::Typeface& ours, juce::Typeface& juces, const juce::String& text)
{
    SCOPED_TRACE (text);
    EXPECT_EQ (ours.getStringWidth (text), juces.getStringWidth (text));

    juce::Array<int> ourGlyphs, juceGlyphs;
    juce::Array<float> ourOffsets, juceOffsets;
    ours.getGlyphPositions (text, ourGlyphs, ourOffsets);
    juces.getGlyphPositions (text, juceGlyphs, juceOffsets);
    EXPECT_EQ (ourGlyphs, juceGlyphs);
    EXPECT_EQ (ourOffsets, juceOffsets);

    for (const auto glyph : juceGlyphs)
    {
        juce::Path ourPath, jucePath;
        EXPECT_EQ (ours.getOutlineForGlyph (glyph, ourPath), juces.getOutlineForGlyph (glyph, jucePath));
        EXPECT_TRUE (ourPath == jucePath) << "glyph " << glyph;
    }
}
} // namespace

// The typefaces handed out are the provider's own, and tell the renderer exactly what JUCE's tell
// it, for plain and bold type: widths, kerned positions and outlines, whichever order the glyphs
// are first needed in (a pair is kerned when its second glyph loads as well as its first).
TEST (TypefaceProvider, TextComesOutAsWithJucesOwnTypeface)
{
    TypefaceProvider provider;

    for (const auto bold : { false, true })
    {
        const auto font = compat::font (14.0f, bold);
        const auto ours = provider.getTypefaceForFont (font);
        const auto juces = juce::Font::getDefaultTypefaceForFont (font);
        ASSERT_NE (typeid (*ours), typeid (*juces)) << "the provider handed out JUCE's own typeface";
        EXPECT_EQ (ours->getName(), juces->getName());
        EXPECT_EQ (ours->getStyle(), juces->getStyle());
        EXPECT_EQ (ours->getAscent(), juces->getAscent());

        // Kerned pairs whose glyphs load one at a time, in both orders, then together.
        for (const auto* text : { "A", "V", "AV", "VA", "T", "yT", "Ty", "W", "aW" })
            expectSameText (*ours, *juces, text);

        expectSameText (*ours, *juces, windowText);

        juce::String everyPrintable;

        for (juce::juce_wchar c = 32; c < 127; ++c)
            everyPrintable += juce::String::charToString (c);

        expectSameText (*ours, *juces, everyPrintable);
        expectSameText (*ours, *juces, everyPrintable.toLowerCase() + everyPrintable.toUpperCase());

        // A character the font lacks is drawn from the fallback typeface by both.
        expectSameText (*ours, *juces, juce::String::fromUTF8 ("A\xe6\xbc\xa2V"));
    }

    const auto plain = provider.getTypefaceForFont (compat::font (14.0f));
    EXPECT_NE (plain->getStringWidth ("AV"), plain->getStringWidth ("A") + plain->getStringWidth ("V"))
        << "the font has no kerning, so this test shows nothing about it";
}

// A window installs the provider as the default look and feel, which hands out the typefaces of
// every font; the last window to go restores JUCE's own default. A default the application chose
// itself is left alone.
TEST (TypefaceProvider, IsTheDefaultWhileAWindowIsOpen)
{
    TestProfile profile;
    profile.pointAtNothing();
    auto& before = juce::LookAndFeel::getDefaultLookAndFeel();
    ASSERT_EQ (typeid (before), typeid (juce::LookAndFeel_V4));

    {
        TarnProcessor processor;
        auto first = std::make_unique<TarnEditor> (processor);
        auto second = std::make_unique<TarnEditor> (processor);
        EXPECT_NE (dynamic_cast<TypefaceProvider*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);

        first.reset();
        EXPECT_NE (dynamic_cast<TypefaceProvider*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
    }

    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &before);

    juce::LookAndFeel_V3 applications;
    juce::LookAndFeel::setDefaultLookAndFeel (&applications);
    {
        TypefaceProvider provider;
        EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &applications);
    }
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &applications);
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

namespace
{
/** How far each row of a glyph drawn in white on black is from black at its inkiest pixel, 0 to 1,
    from the top row down. */
std::vector<float> rowInk (const juce::Font& font, const juce::String& text, float x, float baseline)
{
    juce::Image image (juce::Image::RGB, 40, 60, true);
    {
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        g.setFont (font);
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (font, text, x, baseline);
        glyphs.draw (g);
    }

    std::vector<float> rows;

    for (int y = 0; y < image.getHeight(); ++y)
    {
        auto ink = 0.0f;

        for (int column = 0; column < image.getWidth(); ++column)
            ink = juce::jmax (ink, image.getPixelAt (column, y).getBrightness());

        rows.push_back (ink);
    }

    return rows;
}

/** The first and last column with ink of a text drawn in white on black. */
std::pair<int, int> inkedColumns (const juce::Font& font, const juce::String& text, float x, float baseline)
{
    juce::Image image (juce::Image::RGB, 200, 60, true);
    {
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        g.setFont (font);
        g.drawSingleLineText (text, juce::roundToInt (x), juce::roundToInt (baseline));
    }

    std::pair<int, int> extent { image.getWidth(), -1 };

    for (int column = 0; column < image.getWidth(); ++column)
        for (int y = 0; y < image.getHeight(); ++y)
            if (image.getPixelAt (column, y).getBrightness() > 0.1f)
                extent = { juce::jmin (extent.first, column), juce::jmax (extent.second, column) };

    return extent;
}

/** True when, between the first row with ink and the last, a row is as good as background. */
bool hasGapRow (const std::vector<float>& rows)
{
    const auto inked = [] (float ink) { return ink > 0.1f; };
    const auto first = std::find_if (rows.begin(), rows.end(), inked);
    const auto last = std::find_if (rows.rbegin(), rows.rend(), inked).base();
    return first < last && std::any_of (first, last, [] (float ink) { return ink <= 0.1f; });
}
} // namespace

// At every size and style the window writes in, and wherever a text starts between pixels, an "i"
// keeps a clean row between its dot and its stem, and reads as another letter than "l": small bold
// titles such as "Midnight Drive" must not read as "Mldnight Drlve".
TEST (TypefaceProvider, AnIKeepsTheGapBelowItsDotAtEveryWindowSize)
{
    TypefaceProvider provider;

    struct Style
    {
        float height;
        int flags;
    };

    for (const auto style : { Style { 11.0f, 0 }, Style { 12.0f, 0 }, Style { 12.0f, 1 }, Style { 12.5f, 0 },
                              Style { 13.0f, 0 }, Style { 13.0f, 1 }, Style { 14.0f, 0 }, Style { 14.0f, 1 },
                              Style { 14.0f, 2 }, Style { 15.0f, 0 }, Style { 15.0f, 1 }, Style { 18.0f, 1 } })
    {
        const auto font =
            juce::Font (provider.getTypefaceForFont (juce::Font (style.height, style.flags))).withHeight (style.height);

        for (const auto offset : { 0.0f, 0.3f, 0.5f, 0.75f })
        {
            SCOPED_TRACE (juce::String (style.height) + " px, style " + juce::String (style.flags) + ", offset "
                          + juce::String (offset));
            const auto i = rowInk (font, "i", 10.0f + offset, 30.0f + offset);
            EXPECT_TRUE (hasGapRow (i));
            EXPECT_NE (i, rowInk (font, "l", 10.0f + offset, 30.0f + offset));
        }

        // Only heights move onto the pixel grid: a title starts and ends where JUCE's own
        // typeface puts it.
        const auto juces = juce::Font (juce::Font::getDefaultTypefaceForFont (juce::Font (style.height, style.flags)))
                               .withHeight (style.height);
        EXPECT_EQ (inkedColumns (font, "Midnight Drive", 10.0f, 30.0f),
                   inkedColumns (juces, "Midnight Drive", 10.0f, 30.0f));
    }
}
