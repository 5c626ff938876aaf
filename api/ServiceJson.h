#pragma once

#include <JuceHeader.h>

#include <optional>
#include <string>
#include <string_view>

/** Reading JSON that came from the network, which may be broken or hostile. The text is read in
    one pass without recursion, so nesting costs no stack, and its values go straight to what
    needs them: a tree only where a caller asks for one, and then within a budget set by the
    text's size and the largest answer of its kind. The nesting must stay shallow and the text
    be valid UTF-8.
*/
namespace servicejson
{
/** Deeper than any answer of the service nests. */
constexpr int maxDepth = 32;

/** The largest answer of each kind that is read at all. A catalogue of a hundred thousand
    songs fits; anything larger is not a catalogue. */
constexpr size_t catalogueCap = 256u << 20;
constexpr size_t lyricsCap = 16u << 20; // lyrics documents and rewrite options
constexpr size_t answerCap = 1u << 20;  // every other answer
constexpr size_t errorPageCap = 64u << 10;

/** Receives the values of a JSON text in the order they come. Texts and names arrive as their
    UTF-8 bytes, which live only for the call; every other value as a juce::var (void for null).
    Returning false stops the reading, which then fails. */
class Reader
{
public:
    virtual ~Reader() = default;
    virtual bool startObject() = 0;
    virtual bool key (std::string_view name) = 0;
    virtual bool endObject() = 0;
    virtual bool startArray() = 0;
    virtual bool endArray() = 0;
    virtual bool text (std::string_view utf8) = 0;
    virtual bool scalar (const juce::var& value) = 0;
};

/** Reads the text into reader; false when it is larger than capBytes, is not one JSON object or
    array, nests deeper than maxDepth, is not valid UTF-8, has an object member without a name,
    or the reader stopped. The text is let go of before this returns. */
bool read (std::string text, size_t capBytes, Reader& reader);

/** Gives reader the values of a tree in the order read would give those of its text; false when
    the reader stopped. */
bool walk (const juce::var& json, Reader& reader);

/** The answer as a tree, or nothing when read refuses it or its tree would grow past a multiple
    of the text or of capBytes, as arrays of tiny values do. An answer of up to capBytes bytes of
    ordinary JSON always stays inside. */
std::optional<juce::var> parse (std::string text, size_t capBytes);

/** Gives the memory that a large answer's reading freed back to the system, where the allocator
    would otherwise keep it for the process's lifetime. */
void releaseFreedMemory (size_t textBytes);
} // namespace servicejson
