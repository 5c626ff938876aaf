#pragma once

#include <JuceHeader.h>

namespace tarn
{
const juce::Colour ink { 0xff0b0908 };
const juce::Colour coal { 0xff16120f };
const juce::Colour ash { 0xff241e19 };
const juce::Colour line { 0xff2e2721 };
const juce::Colour dust { 0xff9a9188 };
const juce::Colour paper { 0xfff2ede6 };
const juce::Colour flare { 0xffff5f1f };
const juce::Colour ember { 0xffff7a3d };
const juce::Colour rec { 0xffff3b30 };
} // namespace tarn

/** The window's one colour scheme, installed on the editor and inherited by every child. */
class TarnLook : public juce::LookAndFeel_V4
{
public:
    TarnLook();

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& background, bool highlighted,
                               bool down) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
};

/** Marks a button as a primary action: accent fill, dark text. */
void primary (juce::TextButton& button);
