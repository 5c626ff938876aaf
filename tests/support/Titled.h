#pragma once

#include <JuceHeader.h>

#include <stdexcept>

// Finds a control the way a screen reader names it: by the accessible title the code gives it,
// among the components of one type under a root, shown or not. A title that matches no
// component, or several, fails the test that asked, naming the title.
namespace titled
{
namespace detail
{
template <typename Type>
void collect (juce::Component& parent, const juce::String& title, bool deep, juce::Array<Type*>& found)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* match = dynamic_cast<Type*> (child); match != nullptr && child->getTitle() == title)
            found.add (match);

        if (deep)
            collect (*child, title, deep, found);
    }
}

template <typename Type>
Type& only (juce::Component& root, const juce::String& title, bool deep)
{
    juce::Array<Type*> found;
    collect (root, title, deep, found);

    if (found.size() == 1)
        return *found.getFirst();

    const auto count = found.isEmpty() ? juce::String ("No") : juce::String (found.size());
    const auto where = deep ? " under \"" : " among the children of \"";
    throw std::runtime_error (
        (count + " controls titled \"" + title + "\"" + where + root.getTitle() + "\"").toStdString());
}
} // namespace detail

/** The one component of Type titled title anywhere under root. */
template <typename Type>
Type& find (juce::Component& root, const juce::String& title)
{
    return detail::only<Type> (root, title, true);
}

/** The one child of root of Type titled title, where a pane deeper down uses the same title for a
    control of its own (the window's Disconnect beside the sign-in card's). */
template <typename Type>
Type& child (juce::Component& root, const juce::String& title)
{
    return detail::only<Type> (root, title, false);
}
} // namespace titled
