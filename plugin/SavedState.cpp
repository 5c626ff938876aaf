#include "plugin/SavedState.h"

namespace
{
constexpr int maxDepth = 16;

// The markers juce::var writes in front of each value.
enum Marker
{
    intMarker = 1,
    trueMarker = 2,
    falseMarker = 3,
    int64Marker = 6,
    doubleMarker = 4,
    arrayMarker = 7
};

bool fitsIn (juce::MemoryInputStream& in, juce::int64 count)
{
    return count >= 0 && count <= in.getNumBytesRemaining();
}

bool isSafeValue (juce::MemoryInputStream& in, int depth)
{
    const auto numBytes = in.readCompressedInt();

    if (! fitsIn (in, numBytes))
        return false;

    if (numBytes == 0)
        return true;

    // Each case consumes exactly what juce::var::readFromStream consumes, so that the walk
    // stays in step with the reader whatever the size field claims.
    switch (in.readByte())
    {
        case trueMarker:
        case falseMarker:
            return true;
        case intMarker:
            in.skipNextBytes (4);
            return true;
        case int64Marker:
        case doubleMarker:
            in.skipNextBytes (8);
            return true;
        case arrayMarker:
        {
            const auto numElements = in.readCompressedInt();

            if (depth >= maxDepth || ! fitsIn (in, numElements))
                return false;

            for (int i = 0; i < numElements; ++i)
                if (! isSafeValue (in, depth + 1))
                    return false;

            return true;
        }
        default:
            in.skipNextBytes (numBytes - 1);
            return true;
    }
}

bool isSafeTree (juce::MemoryInputStream& in, int depth)
{
    if (in.readString().isEmpty())
        return true; // the reader stops here with an invalid tree

    const auto numProperties = in.readCompressedInt();

    if (numProperties < 0)
        return true; // the reader gives up on the properties

    if (! fitsIn (in, numProperties))
        return false;

    for (int i = 0; i < numProperties; ++i)
        if (in.readString().isNotEmpty() && ! isSafeValue (in, depth))
            return false;

    const auto numChildren = in.readCompressedInt();

    if (numChildren <= 0)
        return true;

    if (depth >= maxDepth || ! fitsIn (in, numChildren))
        return false;

    for (int i = 0; i < numChildren; ++i)
        if (! isSafeTree (in, depth + 1))
            return false;

    return true;
}
} // namespace

bool isSafeToReadAsValueTree (const void* data, size_t size)
{
    juce::MemoryInputStream in (data, size, false);
    return isSafeTree (in, 0);
}
