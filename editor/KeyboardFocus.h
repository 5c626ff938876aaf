#pragma once

#include <JuceHeader.h>

/** How a window shares the keyboard with its host. A click gives the keyboard only to a field
    that takes typing; anywhere else the window takes the focus itself, and since it
    uses no key but its own shortcuts, the keys go on to the host. Tab still reaches every
    control, and the control that has the keyboard then shows a ring in the palette, drawn by
    the window over its children. Message thread only.
*/
class KeyboardFocus
    : private juce::MouseListener
    , private juce::FocusChangeListener
{
public:
    explicit KeyboardFocus (juce::Component& window);
    ~KeyboardFocus() override;

    /** Draws the ring around the control that has the keyboard, if any; from the window's
        paintOverChildren. */
    void paintRing (juce::Graphics&) const;

    /** Moves the keyboard to the first control (or the last, backwards) when the window itself
        has it; true when the key was used. */
    bool tabIntoControls (const juce::KeyPress&);

    /** Whether the component takes typed text: a text field, or a label edited on a click. */
    static bool takesTyping (const juce::Component&);

    /** Where the ring goes for the component that has the keyboard, in the window's
        coordinates; empty when no ring is drawn. */
    juce::Rectangle<int> ringArea() const;

private:
    void mouseDown (const juce::MouseEvent&) override;
    void globalFocusChanged (juce::Component*) override;
    juce::Component* ringTarget() const;

    juce::Component& window;
    juce::Rectangle<int> drawnArea; // where the ring was last due, to be cleared when it moves
};
