#pragma once

#include <JuceHeader.h>

/** True when a saved-state chunk can be handed to juce::ValueTree::readFromStream and
    applied: the chunk starts with one whole tree, exactly as juce::ValueTree::writeToStream
    lays it out, and its take start is a finite number. Bytes after the tree are ignored, as
    the reader ignores them: a host may pad the chunk it gives back.

    The reader trusts the counts and sizes inside the data and gives no sign of trouble: a
    damaged project can claim billions of properties, children or array elements, or gigabytes
    of binary, and would freeze or crash the host while reading; a chunk cut short still reads
    as a tree, with the missing properties or values read as zeros. This walks the same layout
    first and refuses anything cut short, any count or size larger than the bytes that are
    actually there or than its value takes, and nesting deeper than a saved state ever has.
*/
bool isSafeToReadAsValueTree (const void* data, size_t size);
