#include "editor/KeyboardFocus.h"
#include "editor/TarnLook.h"

namespace
{
constexpr float ringThickness = 2.0f;
constexpr float ringCorner = 8.0f;

/** Accent-filled controls (primary and toggled buttons) take a light ring, the others the accent. */
bool isFilledWithAccent (const juce::Component& c)
{
    const auto* button = dynamic_cast<const juce::Button*> (&c);
    return button != nullptr
           && (button->getToggleState() || (bool) button->getProperties().getWithDefault ("primary", false));
}
} // namespace

KeyboardFocus::KeyboardFocus (juce::Component& windowToUse)
    : window (windowToUse)
{
    window.addMouseListener (this, true);
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

KeyboardFocus::~KeyboardFocus()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    window.removeMouseListener (this);
}

bool KeyboardFocus::takesTyping (const juce::Component& c)
{
    if (dynamic_cast<const juce::TextInputTarget*> (&c) != nullptr)
        return true;

    const auto* label = dynamic_cast<const juce::Label*> (&c);
    return label != nullptr && label->isEditableOnSingleClick();
}

// Runs after the clicked component has taken the focus, as JUCE gives it on a press.
void KeyboardFocus::mouseDown (const juce::MouseEvent& e)
{
    for (auto* c = e.originalComponent; c != nullptr && c != &window; c = c->getParentComponent())
        if (takesTyping (*c))
            return;

    // The window holds the keyboard itself, so that it still hears Tab and the shortcuts it
    // uses; it wants it only while it holds it, or a window brought to the front would take it
    // back from the control that had it.
    window.setWantsKeyboardFocus (true);
    window.grabKeyboardFocus();
}

bool KeyboardFocus::tabIntoControls (const juce::KeyPress& key)
{
    if (! key.isKeyCode (juce::KeyPress::tabKey) || ! window.hasKeyboardFocus (false))
        return false;

    auto traverser = window.createKeyboardFocusTraverser();
    const auto controls = traverser->getAllComponents (&window);

    if (controls.empty())
        return false;

    (key.getModifiers().isShiftDown() ? controls.back() : controls.front())->grabKeyboardFocus();
    return true;
}

juce::Component* KeyboardFocus::ringTarget() const
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();

    if (focused == nullptr || ! window.isParentOf (focused) || takesTyping (*focused) || ! focused->isShowing())
        return nullptr;

    // A list has the keyboard for its selected row.
    if (auto* list = dynamic_cast<juce::ListBox*> (focused))
        if (auto* row = list->getComponentForRowNumber (list->getSelectedRow()); row != nullptr && row->isShowing())
            return row;

    return focused;
}

juce::Rectangle<int> KeyboardFocus::ringArea() const
{
    auto* target = ringTarget();

    if (target == nullptr)
        return {};

    // Only the part that shows: a tile scrolled half out of its viewport is ringed where it shows.
    auto area = window.getLocalArea (target, target->getLocalBounds());

    for (auto* p = target->getParentComponent(); p != nullptr && p != &window; p = p->getParentComponent())
        area = area.getIntersection (window.getLocalArea (p, p->getLocalBounds()));

    return area;
}

void KeyboardFocus::paintRing (juce::Graphics& g) const
{
    auto* target = ringTarget();
    const auto clip = ringArea();

    if (target == nullptr || clip.isEmpty())
        return;

    const auto bounds = window.getLocalArea (target, target->getLocalBounds()).toFloat();
    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (clip);
    g.setColour (isFilledWithAccent (*target) ? tarn::paper : tarn::flare);
    g.drawRoundedRectangle (bounds.reduced (ringThickness / 2.0f), ringCorner, ringThickness);
}

void KeyboardFocus::globalFocusChanged (juce::Component* focused)
{
    // While no component has the keyboard (the desktop window is in the back) the window keeps
    // its claim, to have the keyboard again when it comes to the front.
    if (focused != nullptr && focused != &window)
        window.setWantsKeyboardFocus (false);

    const auto area = ringArea();

    if (area == drawnArea)
        return;

    window.repaint (drawnArea);
    window.repaint (area);
    drawnArea = area;
}
