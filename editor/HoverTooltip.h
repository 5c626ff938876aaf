#pragma once

#include <JuceHeader.h>

#include <memory>

/** The tooltip window of a component, which exists only while the pointer is over the component
    or one of its children.

    JUCE's tooltip window asks eight times a second where the pointer is, for as long as it
    exists: a plug-in window left open and untouched would wake the host for nothing.
*/
class HoverTooltip
    : private juce::MouseListener
    , private juce::AsyncUpdater
{
public:
    explicit HoverTooltip (juce::Component& componentToWatch)
        : owner (componentToWatch)
    {
        owner.addMouseListener (this, true);
    }

    ~HoverTooltip() override
    {
        cancelPendingUpdate();
        owner.removeMouseListener (this);
    }

    /** The tooltip window, made now when the pointer has not brought it yet. */
    juce::TooltipWindow& window()
    {
        if (tips == nullptr)
            tips = std::make_unique<juce::TooltipWindow> (&owner);

        return *tips;
    }

private:
    void mouseEnter (const juce::MouseEvent&) override { window(); }

    // Moving from one child to the next exits the first: whether the pointer left the component
    // is known once the event has been dispatched.
    void mouseExit (const juce::MouseEvent&) override { triggerAsyncUpdate(); }

    void handleAsyncUpdate() override
    {
        if (! owner.isMouseOver (true))
            tips.reset();
    }

    juce::Component& owner;
    std::unique_ptr<juce::TooltipWindow> tips;

    JUCE_DECLARE_NON_COPYABLE (HoverTooltip)
};
