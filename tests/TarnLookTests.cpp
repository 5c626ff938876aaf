/*
 * Draws buttons through TarnLook into small off-screen images and compares single pixels with the
 * palette, then checks the fonts and colours the look hands out. One helper paints the background
 * and two others sample it, in the middle for the fill and on the top row for the outline. No
 * window is opened, so hover and press are passed in as flags.
 */
#include "editor/TarnLook.h"

#include <gtest/gtest.h>

namespace
{
juce::Image drawBackground (TarnLook& look, juce::TextButton& button, bool highlighted, bool down)
{
    button.setSize (100, 32);
    // Cleared to transparent, so a sampled pixel's alpha is that of the drawing itself; an opaque
    // backdrop would hide a translucent fill.
    juce::Image image (juce::Image::ARGB, 100, 32, true);
    juce::Graphics g (image);
    // The hot pink argument stays the same while the expected fills differ, so the look must
    // choose the fill from the button's state.
    look.drawButtonBackground (g, button, juce::Colours::hotpink, highlighted, down);
    return image;
}

juce::Colour middle (const juce::Image& image)
{
    return image.getPixelAt (50, 16);
}
juce::Colour edge (const juce::Image& image)
{
    return image.getPixelAt (50, 0);
}
} // namespace

TEST (TarnLook, ButtonFills)
{
    TarnLook look;

    struct Case
    {
        const char* name;
        bool isPrimary, toggled, highlighted, down;
        juce::Colour fill, outline; // outline transparent: filled buttons have none
    };

    const juce::Colour hoverOutline (0xff5a4c40);

    // A press changes the fill of a plain button, but a toggled one that is pressed still expects
    // ember, the same as a primary one that is merely hovered.
    for (auto& c : { Case { "plain", false, false, false, false, tarn::coal, tarn::line },
                     Case { "plain hovered", false, false, true, false, tarn::coal, hoverOutline },
                     Case { "plain pressed", false, false, true, true, tarn::ash, hoverOutline },
                     Case { "primary", true, false, false, false, tarn::flare, {} },
                     Case { "primary hovered", true, false, true, false, tarn::ember, {} },
                     Case { "toggled", false, true, false, false, tarn::flare, {} },
                     Case { "toggled hovered", false, true, true, true, tarn::ember, {} } })
    {
        juce::TextButton button;

        if (c.isPrimary)
            primary (button);

        button.setToggleState (c.toggled, juce::dontSendNotification);
        const auto image = drawBackground (look, button, c.highlighted, c.down);
        EXPECT_EQ (middle (image), c.fill) << c.name;

        if (c.outline.isTransparent())
        {
            EXPECT_LT (edge (image).getAlpha(), 0xff) << c.name << ": only the fill's anti-aliased edge";
        }
        else
        {
            EXPECT_EQ (edge (image), c.outline) << c.name;
        }
    }
}

TEST (TarnLook, DisabledButtonsAreTranslucentButKeepTheirOutline)
{
    TarnLook look;
    juce::TextButton plain, accent;
    primary (accent);
    plain.setEnabled (false);
    accent.setEnabled (false);

    const auto accentImage = drawBackground (look, accent, false, false);
    // 0x73 is 115 of 255, about 45% opacity. The next check sets the alpha back to 0xff so that it
    // compares the colour alone.
    EXPECT_EQ (middle (accentImage).getAlpha(), 0x73);
    EXPECT_EQ (middle (accentImage).withAlpha ((juce::uint8) 0xff), tarn::flare);

    const auto plainImage = drawBackground (look, plain, false, false);
    EXPECT_EQ (middle (plainImage).getAlpha(), 0x73);
    EXPECT_EQ (edge (plainImage), tarn::line);
}

TEST (TarnLook, PrimaryMarksTheButtonAndDarkensItsText)
{
    juce::TextButton button;
    primary (button);
    EXPECT_TRUE ((bool) button.getProperties()["primary"]);
    EXPECT_EQ (button.findColour (juce::TextButton::textColourOffId), tarn::ink);
}

TEST (TarnLook, ButtonFontHeights)
{
    TarnLook look;
    juce::TextButton button;

    // These sizes fit half the button's height, up to 14: 24 gives 12, while 32 would give 16 and
    // is held at 14.
    for (auto [buttonHeight, fontHeight] : { std::pair { 20, 10.0f }, { 24, 12.0f }, { 32, 14.0f }, { 40, 14.0f } })
    {
        const auto font = look.getTextButtonFont (button, buttonHeight);
        EXPECT_FLOAT_EQ (font.getHeight(), fontHeight) << buttonHeight;
        EXPECT_TRUE (font.isBold());
    }
}

TEST (TarnLook, Palette)
{
    TarnLook look;
    EXPECT_EQ (look.findColour (juce::ResizableWindow::backgroundColourId), tarn::ink);
    EXPECT_EQ (look.findColour (juce::TextButton::buttonOnColourId), tarn::flare);
    EXPECT_EQ (look.findColour (juce::TextButton::textColourOnId), tarn::ink);
    EXPECT_EQ (look.findColour (juce::PopupMenu::highlightedBackgroundColourId), tarn::ash);
    EXPECT_EQ (look.findColour (juce::ListBox::backgroundColourId), juce::Colours::transparentBlack);
    // The alpha byte comes first: 0x66 is 102 of 255, a 40% tint.
    EXPECT_EQ (look.findColour (juce::TextEditor::highlightColourId).getARGB(), 0x66ff5f1fu);
    EXPECT_EQ (look.findColour (juce::ScrollBar::thumbColourId), tarn::line);
    EXPECT_EQ (tarn::rec.getARGB(), 0xffff3b30u);
    EXPECT_EQ (tarn::ember.getARGB(), 0xffff7a3du);
}
