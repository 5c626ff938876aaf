#pragma once

#include <JuceHeader.h>

/** Tells each of listeners in turn, the last added first. One may remove itself, or another,
    while it is told: those not told yet and still there are told. (juce::ListenerList does the
    same, but g++ 12 warns about the iterator it keeps.) */
template <typename Listener, typename Tell>
void tellEach (const juce::Array<Listener*>& listeners, Tell&& tell)
{
    for (auto i = listeners.size(); --i >= 0;)
        if (i < listeners.size())
            tell (*listeners.getUnchecked (i));
}
