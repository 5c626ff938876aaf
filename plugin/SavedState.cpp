#include "plugin/SavedState.h"

#include <climits>
#include <cmath>
#include <cstring>

namespace
{
constexpr int maxDepth = 16;

// The markers juce::var writes in front of each value.
enum Marker
{
    intMarker = 1,
    trueMarker = 2,
    falseMarker = 3,
    doubleMarker = 4,
    int64Marker = 6,
    arrayMarker = 7
};

// Reads the pieces of JUCE's binary layout, refusing what its writer never writes rather than
// reading zeros past the end, as juce::InputStream does.
class Cursor
{
public:
    Cursor (const juce::uint8* start, size_t numBytes)
        : data (start)
        , size (numBytes)
    {
    }

    size_t remaining() const { return size - pos; }

    bool skip (size_t numBytes)
    {
        if (numBytes > remaining())
            return false;

        pos += numBytes;
        return true;
    }

    /** A type or property name: never empty, always terminated. */
    bool name()
    {
        const auto* start = data + pos;
        const auto* terminator = static_cast<const juce::uint8*> (std::memchr (start, 0, remaining()));

        return terminator != nullptr && terminator != start && skip ((size_t) (terminator - start) + 1);
    }

    /** A compressed integer used as a count or size: never negative, never more than the bytes
        left after it. */
    bool count (int& value)
    {
        if (remaining() == 0)
            return false;

        const auto sizeByte = data[pos++];
        const auto numBytes = (size_t) (sizeByte & 0x7f);

        if ((sizeByte & 0x80) != 0 || numBytes > 4 || numBytes > remaining())
            return false;

        juce::uint32 number = 0;

        for (size_t i = 0; i < numBytes; ++i)
            number |= (juce::uint32) data[pos++] << (8 * i);

        if (number > (juce::uint32) INT_MAX || number > remaining())
            return false;

        value = (int) number;
        return true;
    }

    bool byte (juce::uint8& value)
    {
        if (remaining() == 0)
            return false;

        value = data[pos++];
        return true;
    }

    /** The next numBytes, to be read on their own; count has made sure they are there. */
    Cursor take (size_t numBytes)
    {
        Cursor part (data + pos, numBytes);
        pos += numBytes;
        return part;
    }

private:
    const juce::uint8* data;
    size_t size;
    size_t pos = 0;
};

bool isWholeValue (Cursor& in, int depth);

// A value's marker and contents, which must fill exactly the size written before them.
bool isWholeValueBody (Cursor body, int depth)
{
    juce::uint8 marker = 0;

    if (! body.byte (marker))
        return false;

    switch (marker)
    {
        case trueMarker:
        case falseMarker:
            break;
        case intMarker:
            return body.skip (4) && body.remaining() == 0;
        case int64Marker:
        case doubleMarker:
            return body.skip (8) && body.remaining() == 0;
        case arrayMarker:
        {
            int numElements = 0;

            if (depth >= maxDepth || ! body.count (numElements))
                return false;

            for (int i = 0; i < numElements; ++i)
                if (! isWholeValue (body, depth + 1))
                    return false;

            break;
        }
        default:
            return true; // text, binary and the rest: the reader takes all that is left
    }

    return body.remaining() == 0;
}

bool isWholeValue (Cursor& in, int depth)
{
    int numBytes = 0;

    if (! in.count (numBytes))
        return false;

    return numBytes == 0 || isWholeValueBody (in.take ((size_t) numBytes), depth); // 0 is a void value
}

bool isWholeTree (Cursor& in, int depth)
{
    int numProperties = 0;

    if (! in.name() || ! in.count (numProperties))
        return false;

    for (int i = 0; i < numProperties; ++i)
        if (! in.name() || ! isWholeValue (in, depth))
            return false;

    int numChildren = 0;

    if (! in.count (numChildren) || (numChildren > 0 && depth >= maxDepth))
        return false;

    for (int i = 0; i < numChildren; ++i)
        if (! isWholeTree (in, depth + 1))
            return false;

    return true;
}

// What follows a whole tree is left alone, as the reader leaves it: hosts may pad a chunk.
bool isWholeTree (const void* data, size_t size)
{
    Cursor in (static_cast<const juce::uint8*> (data), size);
    return isWholeTree (in, 0);
}

bool holdsAFiniteTakeStart (const void* data, size_t size)
{
    juce::MemoryInputStream in (data, size, false);
    return std::isfinite ((double) juce::ValueTree::readFromStream (in).getProperty ("takeStart", 0.0));
}
} // namespace

bool isSafeToReadAsValueTree (const void* data, size_t size)
{
    return data != nullptr && isWholeTree (data, size) && holdsAFiniteTakeStart (data, size);
}
