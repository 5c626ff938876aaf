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

/** The window's one colour scheme, installed on the editor and inherited by every child, and
    drawn on the pop-ups it opens: menus, alert boxes and tooltips. */
class TarnLook : public juce::LookAndFeel_V4
{
public:
    TarnLook();

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& background, bool highlighted,
                               bool down) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    /** A live button's text keeps its full strength while the button can't be pressed. */
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    juce::Font getPopupMenuFont() override;

    /** A box that carries a look of its own, so that it stays drawn this way after the window
        that opened it has closed. */
    juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message,
                                          const juce::String& button1, const juce::String& button2,
                                          const juce::String& button3, juce::MessageBoxIconType iconType,
                                          int numButtons, juce::Component* associatedComponent) override;
    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                       juce::TextLayout&) override;
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;

    /** Where an alert box draws its icon: inside the column the box keeps free for it. */
    static juce::Rectangle<float> alertIconArea();
};

/** Marks a button as a primary action: accent fill, dark text. */
void primary (juce::TextButton& button);
