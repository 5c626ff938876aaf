#pragma once

#include <JuceHeader.h>

#include <optional>
#include <string>

/** Reading JSON that came from the network, which may be broken or hostile. JUCE's parser
    recurses once per nesting level and builds a tree many times the size of its text, so an
    answer is checked before it is parsed: its nesting must stay shallow, its text valid UTF-8,
    and its tree within a budget set by the largest answer of its kind.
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

/** The parsed answer, or nothing when the text is not JSON or fails the checks above. An
    answer of up to capBytes bytes of ordinary JSON always passes the budget. */
std::optional<juce::var> parse (std::string text, size_t capBytes);
} // namespace servicejson
