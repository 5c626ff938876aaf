/*
 * Gives the window its colours and draws its buttons, menus and alert boxes. The constructor fills
 * JUCE's colour table, and the drawing methods take their colours from it or straight from the
 * tarn constants. Buttons carry their special states as the properties "primary" and "live", which
 * are read at each paint, so no button subclass is needed. An alert box made by createAlertWindow
 * owns a second TarnLook, and its painting comes back to drawAlertBox through that one.
 */
#include "editor/TarnLook.h"
#include "compat/JuceCompat.h"

namespace
{
// The width an alert box keeps free on its left for the icon (JUCE's AlertWindow layout).
constexpr int alertIconColumn = 80;

/** Built before the box it belongs to and let go after it, so the box never points at a look
    that has gone. */
struct OwnLook
{
    TarnLook look;
};

// The order of the bases matters: C++ builds them as listed and destroys them in reverse, so
// OwnLook is there for the whole life of the AlertWindow base. As a member, the look would be gone
// before AlertWindow's destructor ran.
class OwnLookAlertWindow
    : private OwnLook
    , public juce::AlertWindow
{
public:
    OwnLookAlertWindow (const juce::String& title, const juce::String& message, juce::MessageBoxIconType iconType,
                        juce::Component* owner)
        : juce::AlertWindow (title, message, iconType, owner)
    {
        setLookAndFeel (&look);
    }
};

/** A button that stands for something under way, which it can't stop: drawn as in use. */
bool isLive (const juce::Button& b)
{
    return (bool) b.getProperties().getWithDefault ("live", false);
}

// The key is the lower-case letter without modifiers: "Cancel" gives c. An empty text gives key
// code 0, which JUCE treats as no key.
juce::KeyPress firstLetterKey (const juce::String& buttonText)
{
    return juce::KeyPress ((int) juce::CharacterFunctions::toLowerCase (buttonText[0]), 0, 0);
}

void drawAlertIcon (juce::Graphics& g, juce::MessageBoxIconType type, juce::Rectangle<float> area)
{
    // A warning gets the triangle and "!"; the other types share the disc, with "i" for
    // information and "?" for the rest.
    const auto warning = type == juce::MessageBoxIconType::WarningIcon;
    juce::Path shape;

    if (warning)
    {
        shape.addTriangle (area.getCentreX(), area.getY(), area.getRight(), area.getBottom(), area.getX(),
                           area.getBottom());
        shape = shape.createPathWithRoundedCorners (4.0f);
    }
    else
    {
        shape.addEllipse (area);
    }

    g.setColour (tarn::flare);
    g.fillPath (shape);

    // The triangle's mark sits low, where the triangle is wide enough for it.
    const auto markArea = warning ? area.withTrimmedTop (area.getHeight() * 0.3f) : area;
    g.setColour (tarn::ink);
    // Scaled to the icon: an area 40 high gives a mark 22 high. In the triangle the top 30
    // percent, 12 pixels, is cut off before the mark is centred.
    g.setFont (compat::font (area.getHeight() * 0.55f, true));
    g.drawText (warning                                      ? "!"
                : type == juce::MessageBoxIconType::InfoIcon ? "i"
                                                             : "?",
                markArea, juce::Justification::centred, false);
}
} // namespace

TarnLook::TarnLook()
{
    setColour (juce::ResizableWindow::backgroundColourId, tarn::ink);
    setColour (juce::TextButton::buttonColourId, tarn::coal);
    setColour (juce::TextButton::textColourOffId, tarn::paper);
    // Toggled buttons are filled with flare, so their text has to turn dark; this and
    // buttonOnColourId belong together.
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
    setColour (juce::PopupMenu::headerTextColourId, tarn::dust);
    setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    setColour (juce::Label::textColourId, tarn::paper);
    setColour (juce::Label::backgroundWhenEditingColourId, tarn::coal);
    setColour (juce::Label::outlineWhenEditingColourId, tarn::flare);
    setColour (juce::TextEditor::backgroundColourId, tarn::coal);
    setColour (juce::TextEditor::textColourId, tarn::paper);
    // 0x66 is 102 of 255, or 40 percent, so selected text shows through. The cast picks
    // withAlpha's 0 to 255 overload over the one taking a float from 0 to 1.
    setColour (juce::TextEditor::highlightColourId, tarn::flare.withAlpha ((juce::uint8) 0x66));
    setColour (juce::ScrollBar::thumbColourId, tarn::line);
    setColour (juce::AlertWindow::backgroundColourId, tarn::coal);
    setColour (juce::AlertWindow::textColourId, tarn::paper);
    setColour (juce::AlertWindow::outlineColourId, tarn::line);
    setColour (juce::TooltipWindow::backgroundColourId, tarn::coal);
    setColour (juce::TooltipWindow::textColourId, tarn::paper);
    setColour (juce::TooltipWindow::outlineColourId, tarn::line);
}

// The background colour JUCE passes in is ignored, so setting buttonColourId on a single button
// does not change its fill.
void TarnLook::drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour&, bool highlighted,
                                     bool down)
{
    const auto bounds = b.getLocalBounds().toFloat();
    // Moved in by half a pixel so that the 1-pixel outline falls on whole pixels: a 100 by 30
    // button gives 99 by 29 at (0.5, 0.5). The jmax keeps a button without size from getting a
    // negative one.
    const juce::Rectangle<float> shape (0.5f, 0.5f, juce::jmax (0.0f, bounds.getWidth() - 1.0f),
                                        juce::jmax (0.0f, bounds.getHeight() - 1.0f));
    const auto isPrimary = (bool) b.getProperties().getWithDefault ("primary", false);
    const auto live = isLive (b);
    const auto filled = b.getToggleState() || isPrimary || live;

    // Live comes before everything else. A filled button reacts to the pointer but not to the
    // press; an unfilled one shows the press in its fill and the pointer in its outline below.
    auto fill = live ? tarn::rec : filled ? (highlighted ? tarn::ember : tarn::flare) : (down ? tarn::ash : tarn::coal);

    // 0x73 is 115 of 255, about 45 percent. A live button is usually out of use as well, and
    // fading it would hide that something is running.
    if (! b.isEnabled() && ! live)
        fill = fill.withAlpha ((juce::uint8) 0x73);

    g.setColour (fill);
    g.fillRoundedRectangle (shape, 8.0f);

    if (! filled)
    {
        g.setColour (highlighted ? juce::Colour (0xff5a4c40) : tarn::line);
        g.drawRoundedRectangle (shape, 8.0f, 1.0f);
    }
}

void TarnLook::drawButtonText (juce::Graphics& g, juce::TextButton& b, bool highlighted, bool down)
{
    // Only a live button that is disabled needs its own drawing; the rest is left to JUCE.
    if (! isLive (b) || b.isEnabled())
    {
        juce::LookAndFeel_V4::drawButtonText (g, b, highlighted, down);
        return;
    }

    // JUCE fades the text of a button out of use; a live one's is placed as JUCE places it, at
    // full strength.
    const auto font = getTextButtonFont (b, b.getHeight());
    const auto yIndent = juce::jmin (4, b.proportionOfHeight (0.3f));
    const auto cornerSize = juce::jmin (b.getHeight(), b.getWidth()) / 2;
    // For a button 100 by 32 with a 14-pixel font: fontHeight is 8 and cornerSize 16, so each
    // indent is min (8, 2 + 16 / 2) = 8 and the text gets 84. A side joined to another button uses
    // 2 + 16 / 4 = 6.
    const auto fontHeight = juce::roundToInt (font.getHeight() * 0.6f);
    const auto leftIndent = juce::jmin (fontHeight, 2 + cornerSize / (b.isConnectedOnLeft() ? 4 : 2));
    const auto rightIndent = juce::jmin (fontHeight, 2 + cornerSize / (b.isConnectedOnRight() ? 4 : 2));
    const auto textWidth = b.getWidth() - leftIndent - rightIndent;

    if (textWidth <= 0)
        return;

    g.setFont (font);
    g.setColour (b.findColour (juce::TextButton::textColourOffId));
    g.drawFittedText (b.getButtonText(), leftIndent, yIndent, textWidth, b.getHeight() - yIndent * 2,
                      juce::Justification::centred, 2);
}

juce::Font TarnLook::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // Half the button's height up to 14: a button 20 high gets 10, and from 28 on it stays at 14.
    return compat::font (juce::jmin (0.5f * (float) buttonHeight, 14.0f), true);
}

void TarnLook::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.fillAll (findColour (juce::PopupMenu::backgroundColourId));
    g.setColour (tarn::line);
    g.drawRect (0, 0, width, height);
}

juce::Font TarnLook::getPopupMenuFont()
{
    return compat::font (14.0f);
}

juce::AlertWindow* TarnLook::createAlertWindow (const juce::String& title, const juce::String& message,
                                                const juce::String& button1, const juce::String& button2,
                                                const juce::String& button3, juce::MessageBoxIconType iconType,
                                                int numButtons, juce::Component* associatedComponent)
{
    // Handed to the caller, who owns the box, as JUCE expects of this method.
    auto* box = new OwnLookAlertWindow (title, message, iconType, associatedComponent);
    const juce::KeyPress escape (juce::KeyPress::escapeKey), enter (juce::KeyPress::returnKey);

    // The results and keys of JUCE's own boxes: the first button answers Return, the last Escape.
    if (numButtons == 1)
    {
        // A lone button answers both keys and returns 0, the result Escape gives in the larger
        // boxes too.
        box->addButton (button1, 0, escape, enter);
        return box;
    }

    const auto key1 = firstLetterKey (button1);
    // When both texts start with the same letter, as in "Save" and "Skip", the first button keeps
    // the key and the second gets an empty KeyPress, which matches nothing.
    const auto key2 = firstLetterKey (button2) == key1 ? juce::KeyPress() : firstLetterKey (button2);

    if (numButtons == 2)
    {
        box->addButton (button1, 1, enter, key1);
        box->addButton (button2, 0, escape, key2);
    }
    else if (numButtons == 3)
    {
        // With three buttons none is tied to Return: the first two answer their letters and the
        // third answers Escape.
        box->addButton (button1, 1, key1);
        box->addButton (button2, 2, key2);
        box->addButton (button3, 0, escape);
    }

    return box;
}

juce::Rectangle<float> TarnLook::alertIconArea()
{
    // Ends at x = 62, inside the 80 pixels that drawAlertBox leaves free before the text.
    return { 22.0f, 28.0f, 40.0f, 40.0f };
}

void TarnLook::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>&,
                             juce::TextLayout& textLayout)
{
    const auto bounds = alert.getLocalBounds();
    // Asked of the box, not of this look, so a colour set on a single box is respected.
    g.fillAll (alert.findColour (juce::AlertWindow::backgroundColourId));
    g.setColour (alert.findColour (juce::AlertWindow::outlineColourId));
    g.drawRect (bounds);

    const auto hasIcon = alert.getAlertType() != juce::MessageBoxIconType::NoIcon;

    if (hasIcon)
        drawAlertIcon (g, alert.getAlertType(), alertIconArea());

    // The text starts at x = 81 beside an icon, or at 1 without one.
    const auto textLeft = 1 + (hasIcon ? alertIconColumn : 0);
    // The line breaks are already fixed in textLayout; this rectangle only places them, above the
    // row of buttons.
    textLayout.draw (g, juce::Rectangle<int> (textLeft, 30, bounds.getWidth() - 2,
                                              bounds.getHeight() - getAlertWindowButtonHeight() - 22)
                            .toFloat());
}

// JUCE measures the text with these fonts when it sizes a box, so a change here also changes the
// size of the box.
juce::Font TarnLook::getAlertWindowTitleFont()
{
    return compat::font (18.0f, true);
}

juce::Font TarnLook::getAlertWindowMessageFont()
{
    return compat::font (14.0f);
}

juce::Font TarnLook::getAlertWindowFont()
{
    return compat::font (13.0f);
}

void primary (juce::TextButton& button)
{
    // The name must match the one drawButtonBackground reads.
    button.getProperties().set ("primary", true);
    // Set on the button itself: an untoggled button uses the "off" text colour, whose default,
    // paper, is meant for the dark fill.
    button.setColour (juce::TextButton::textColourOffId, tarn::ink);
}
