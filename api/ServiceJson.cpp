#include "api/ServiceJson.h"

#include <rapidjson/reader.h>

#if JUCE_LINUX
#include <malloc.h>
#endif

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

namespace
{
using servicejson::Reader;

juce::String fromUtf8 (std::string_view utf8)
{
    return juce::String::fromUTF8 (utf8.data(), (int) utf8.size());
}

// Hands the parser's values on to a reader, numbers as the types juce::JSON gives them, and
// refuses what no answer of the service holds: a nesting deeper than it goes, a root that is not
// an object or array, a member without a name.
class Events : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, Events>
{
public:
    explicit Events (Reader& r)
        : reader (r)
    {
    }

    bool Null() { return value (juce::var()); }
    bool Bool (bool b) { return value (b); }
    bool Int (int i) { return value (i); }
    bool Uint (unsigned u) { return u <= (unsigned) intMax ? value ((int) u) : value ((juce::int64) u); }
    bool Int64 (int64_t i) { return value ((juce::int64) i); }
    bool Uint64 (uint64_t u) { return u <= (uint64_t) int64Max ? value ((juce::int64) u) : value ((double) u); }
    bool Double (double d) { return value (d); }
    bool String (const char* text, rapidjson::SizeType length, bool)
    {
        return depth > 0 && reader.text ({ text, length });
    }
    bool Key (const char* name, rapidjson::SizeType length, bool)
    {
        return length > 0 && reader.key ({ name, length });
    }
    bool StartObject() { return open() && reader.startObject(); }
    bool EndObject (rapidjson::SizeType) { return close() && reader.endObject(); }
    bool StartArray() { return open() && reader.startArray(); }
    bool EndArray (rapidjson::SizeType) { return close() && reader.endArray(); }

private:
    static constexpr auto intMax = std::numeric_limits<int>::max();
    static constexpr auto int64Max = std::numeric_limits<juce::int64>::max();

    bool value (const juce::var& v) { return depth > 0 && reader.scalar (v); }
    bool open() { return ++depth <= servicejson::maxDepth; }

    bool close()
    {
        --depth;
        return true;
    }

    Reader& reader;
    int depth = 0;
};

// What a juce::var tree costs for each of its values, roughly, and how large a tree may grow:
// up to a multiple of its own text that an array of single digits, costing about twelve times
// its text, stays inside, and never beyond a multiple of the largest answer of its kind that
// ordinary answers of that size stay well inside. Small answers all get the budget of a small one.
constexpr size_t bytesPerValue = 24;
constexpr size_t treeBudgetPerTextByte = 16;
constexpr size_t treeBudgetPerCapByte = 6;
constexpr size_t smallestBudgetedText = 64u << 10;

size_t treeBudgetOf (size_t textBytes, size_t capBytes)
{
    return std::min (std::max (textBytes, smallestBudgetedText) * treeBudgetPerTextByte,
                     capBytes * treeBudgetPerCapByte);
}

// Builds the tree of a text as juce::JSON would, refusing it once it grows past its budget.
class TreeBuilder : public Reader
{
public:
    explicit TreeBuilder (size_t budgetBytes)
        : maxValues (budgetBytes / bytesPerValue)
    {
    }

    bool startObject() override { return open (juce::var (new juce::DynamicObject())); }
    bool startArray() override { return open (juce::var (juce::Array<juce::var>())); }
    bool endObject() override { return close(); }
    bool endArray() override { return close(); }

    bool key (std::string_view name) override
    {
        levels.back().key = juce::Identifier (fromUtf8 (name));
        return true;
    }

    bool text (std::string_view utf8) override { return add (fromUtf8 (utf8)); }
    bool scalar (const juce::var& value) override { return add (value); }

    juce::var tree;

private:
    struct Level
    {
        juce::var container;
        juce::Identifier key; // of the member whose value comes next, in an object
    };

    bool open (juce::var container)
    {
        if (! counted())
            return false;

        levels.push_back ({ std::move (container), {} });
        return true;
    }

    bool close()
    {
        auto finished = std::move (levels.back().container);
        levels.pop_back();
        place (std::move (finished));
        return true;
    }

    bool add (juce::var value)
    {
        if (! counted())
            return false;

        place (std::move (value));
        return true;
    }

    void place (juce::var value)
    {
        if (levels.empty())
            tree = std::move (value);
        else if (auto* array = levels.back().container.getArray())
            array->add (std::move (value));
        else
            levels.back().container.getDynamicObject()->setProperty (levels.back().key, std::move (value));
    }

    bool counted() { return ++values <= maxValues; }

    const size_t maxValues;
    size_t values = 0;
    std::vector<Level> levels;
};
} // namespace

namespace servicejson
{
bool read (std::string text, size_t capBytes, Reader& reader)
{
    if (text.size() > capBytes)
        return false;

    // Parsed in place, without recursion: texts are decoded inside the text itself.
    constexpr auto flags =
        rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag | rapidjson::kParseInsituFlag;
    Events events (reader);
    rapidjson::InsituStringStream stream (text.data());
    rapidjson::Reader parser;
    const auto parsed = ! parser.Parse<flags> (stream, events).IsError();

    // The parser takes a NUL for the end of the text: what follows one must not go unread.
    const auto readToTheEnd = stream.Tell() == text.size();
    std::string().swap (text);
    return parsed && readToTheEnd;
}

bool walk (const juce::var& json, Reader& reader)
{
    if (const auto* array = json.getArray())
    {
        if (! reader.startArray())
            return false;

        for (const auto& element : *array)
            if (! walk (element, reader))
                return false;

        return reader.endArray();
    }

    if (auto* object = json.getDynamicObject())
    {
        if (! reader.startObject())
            return false;

        for (const auto& property : object->getProperties())
        {
            const auto name = property.name.toString();

            if (! reader.key ({ name.toRawUTF8(), name.getNumBytesAsUTF8() }) || ! walk (property.value, reader))
                return false;
        }

        return reader.endObject();
    }

    if (json.isString())
    {
        const auto text = json.toString();
        return reader.text ({ text.toRawUTF8(), text.getNumBytesAsUTF8() });
    }

    return reader.scalar (json);
}

std::optional<juce::var> parse (std::string text, size_t capBytes)
{
    TreeBuilder builder (treeBudgetOf (text.size(), capBytes));

    if (! read (std::move (text), capBytes, builder))
        return std::nullopt;

    return std::move (builder.tree);
}

void releaseFreedMemory (size_t textBytes)
{
#if JUCE_LINUX
    // Trimming walks the allocator's heaps; only a large answer frees enough to be worth it.
    constexpr size_t largeAnswer = 1u << 20;

    if (textBytes >= largeAnswer)
        malloc_trim (0);
#else
    juce::ignoreUnused (textBytes);
#endif
}
} // namespace servicejson
