#pragma once

#include <JuceHeader.h>

/** True when a saved-state chunk can be handed to juce::ValueTree::readFromStream safely.

    The reader trusts the counts and sizes inside the data: a damaged project can claim
    billions of properties, children or array elements, or gigabytes of binary, and would
    freeze or crash the host while reading. This walks the same layout first and refuses
    any count or size larger than the bytes that are actually there, and nesting deeper
    than a saved state ever has.
*/
bool isSafeToReadAsValueTree (const void* data, size_t size);
