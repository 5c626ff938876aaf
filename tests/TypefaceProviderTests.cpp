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
