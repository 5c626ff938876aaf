#include "api/ServiceJson.h"

#include <limits>

namespace
{
// What a juce::var tree costs for each separator and opening bracket of its text, roughly, and
// how much larger than the biggest answer of its kind a tree may grow: ordinary answers stay
// well inside, while an array of tiny elements, which costs ten times its text and more, does not.
constexpr size_t bytesPerValue = 24;
constexpr size_t treeBudgetPerCapByte = 6;

// Counts the values of the text in one pass, or gives nothing when it nests too deep.
std::optional<size_t> countValues (const std::string& text)
{
    size_t values = 0;
    int depth = 0;
    bool inString = false, escaped = false;

    for (const auto c : text)
    {
        if (inString)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;

            continue;
        }

        switch (c)
        {
            case '"':
                inString = true;
                break;
            case '[':
            case '{':
                if (++depth > servicejson::maxDepth)
                    return std::nullopt;

                ++values;
                break;
            case ']':
            case '}':
                --depth;
                break;
            case ',':
            case ':':
                ++values;
                break;
            default:
                break;
        }
    }

    return values;
}
} // namespace

namespace servicejson
{
std::optional<juce::var> parse (std::string text, size_t capBytes)
{
    if (text.size() > capBytes || text.size() > (size_t) std::numeric_limits<int>::max())
        return std::nullopt;

    const auto values = countValues (text);

    if (! values.has_value() || (*values + 1) * bytesPerValue > capBytes * treeBudgetPerCapByte)
        return std::nullopt;

    if (! juce::CharPointer_UTF8::isValidString (text.data(), (int) text.size()))
        return std::nullopt;

    const auto asString = juce::String::fromUTF8 (text.data(), (int) text.size());
    std::string().swap (text); // the text is held once while its tree grows

    juce::var parsed;

    if (juce::JSON::parse (asString, parsed).failed())
        return std::nullopt;

    return parsed;
}
} // namespace servicejson
