#include "editor/TarnLook.h"
#include "compat/JuceCompat.h"

TarnLook::TarnLook()
{
    setColour (juce::ResizableWindow::backgroundColourId, tarn::ink);
    setColour (juce::TextButton::buttonColourId, tarn::coal);
    setColour (juce::TextButton::textColourOffId, tarn::paper);
    setColour (juce::TextButton::textColourOnId, tarn::ink);
    setColour (juce::TextButton::buttonOnColourId, tarn::flare);
    setColour (juce::ComboBox::backgroundColourId, tarn::coal);
    setColour (juce::ComboBox::outlineColourId, tarn::line);
    setColour (juce::ComboBox::textColourId, tarn::paper);
    setColour (juce::ComboBox::arrowColourId, tarn::dust);
    setColour (juce::PopupMenu::backgroundColourId, tarn::coal);
    setColour (juce::PopupMenu::textColourId, tarn::paper);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, tarn::ash);
    setColour (juce::PopupMenu::highlightedTextColourId, tarn::paper);
    setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    setColour (juce::Label::textColourId, tarn::paper);
    setColour (juce::Label::backgroundWhenEditingColourId, tarn::coal);
    setColour (juce::Label::outlineWhenEditingColourId, tarn::flare);
    setColour (juce::TextEditor::backgroundColourId, tarn::coal);
    setColour (juce::TextEditor::textColourId, tarn::paper);
    setColour (juce::TextEditor::highlightColourId, tarn::flare.withAlpha ((juce::uint8) 0x66));
    setColour (juce::ScrollBar::thumbColourId, tarn::line);
}

void TarnLook::drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour&, bool highlighted,
                                     bool down)
{
    const auto bounds = b.getLocalBounds().toFloat();
    const juce::Rectangle<float> shape (0.5f, 0.5f, juce::jmax (0.0f, bounds.getWidth() - 1.0f),
                                        juce::jmax (0.0f, bounds.getHeight() - 1.0f));
    const auto isPrimary = (bool) b.getProperties().getWithDefault ("primary", false);
    const auto filled = b.getToggleState() || isPrimary;

    auto fill = filled ? (highlighted ? tarn::ember : tarn::flare) : (down ? tarn::ash : tarn::coal);

    if (! b.isEnabled())
        fill = fill.withAlpha ((juce::uint8) 0x73);

    g.setColour (fill);
    g.fillRoundedRectangle (shape, 8.0f);

    if (! filled)
    {
        g.setColour (highlighted ? juce::Colour (0xff5a4c40) : tarn::line);
        g.drawRoundedRectangle (shape, 8.0f, 1.0f);
    }
}

juce::Font TarnLook::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    return compat::font (juce::jmin (0.5f * (float) buttonHeight, 14.0f), true);
}

void primary (juce::TextButton& button)
{
    button.getProperties().set ("primary", true);
    button.setColour (juce::TextButton::textColourOffId, tarn::ink);
}
