#include "api/Catalogue.h"

#include <cmath>
#include <limits>

namespace catalogue
{
namespace
{
// Faster than any song is played: a tempo above it is a broken value, not a tempo.
constexpr double fastestTempo = 10000.0;

bool isScalar (const juce::var& value)
{
    return value.isString() || value.isInt() || value.isInt64() || value.isDouble() || value.isBool();
}

/** The value as text: what the service sent when it is text or a number, else empty. */
juce::String textOf (const juce::var& json, const juce::Identifier& key)
{
    const auto& value = json[key];
    return isScalar (value) ? value.toString() : juce::String();
}

double numberOf (const juce::var& value)
{
    return isScalar (value) ? (double) value : 0.0;
}

double tempoOf (const juce::var& value)
{
    const auto bpm = numberOf (value);
    return std::isfinite (bpm) && bpm > 0.0 && bpm <= fastestTempo ? bpm : 0.0;
}

int wholeNumberOf (const juce::var& value)
{
    const auto number = numberOf (value);

    if (! std::isfinite (number))
        return 0;

    return (int) juce::jlimit ((double) std::numeric_limits<int>::min(), (double) std::numeric_limits<int>::max(),
                               number);
}

/** The objects of a list, read by readOne; anything else in it, or a list that isn't one, is skipped.
    A list inside it is no object, though juce::var counts it as one. */
template <typename Item, typename Reader>
std::vector<Item> listOf (const juce::var& json, Reader readOne)
{
    std::vector<Item> items;

    if (const auto* array = json.getArray())
    {
        items.reserve ((size_t) array->size());

        for (const auto& element : *array)
            if (element.getDynamicObject() != nullptr)
                items.push_back (readOne (element));
    }

    return items;
}
} // namespace

Access accessOf (const juce::String& text)
{
    if (text == "owner")
        return Access::owner;

    return text == "view" ? Access::view : Access::edit;
}

juce::String idFrom (const juce::var& json)
{
    return textOf (json, "id");
}

Account accountFrom (const juce::var& json)
{
    return { textOf (json, "name"), textOf (json, "tracksLeft"), textOf (json, "tracksPerMonth") };
}

TrackFile fileFrom (const juce::var& json)
{
    return { textOf (json, "name"), textOf (json, "kind"), textOf (json, "file") };
}

std::vector<TrackFile> filesFrom (const juce::var& json)
{
    return listOf<TrackFile> (json, fileFrom);
}

Take takeFrom (const juce::var& json)
{
    Take take;
    take.id = idFrom (json);
    take.number = textOf (json, "number");
    take.numberValue = wholeNumberOf (json["number"]);
    take.bpm = tempoOf (json["bpm"]);
    take.key = textOf (json, "key");
    take.files = filesFrom (json["files"]);
    return take;
}

Song songFrom (const juce::var& json)
{
    Song song;
    song.id = idFrom (json);
    song.title = textOf (json, "title");
    song.genre = textOf (json, "genre");
    song.access = accessOf (textOf (json, "access"));
    song.takes = listOf<Take> (json["takes"], takeFrom);
    return song;
}

//==============================================================================
Catalogue::Catalogue (std::vector<std::shared_ptr<const Song>> songsInOrder)
    : songs (std::move (songsInOrder))
{
    lastRowById.reserve (songs.size());

    for (size_t row = 0; row < songs.size(); ++row)
        lastRowById[songs[row]->id] = (int) row;
}

Catalogue Catalogue::fromJson (const juce::var& json)
{
    return Catalogue (listOf<std::shared_ptr<const Song>> (json, [] (const juce::var& song)
                                                           { return std::make_shared<const Song> (songFrom (song)); }));
}

std::shared_ptr<const Catalogue> catalogueFrom (const juce::var& json)
{
    return std::make_shared<const Catalogue> (Catalogue::fromJson (json));
}

const Song* Catalogue::song (int row) const
{
    return row >= 0 && row < size() ? songs[(size_t) row].get() : nullptr;
}

std::shared_ptr<const Song> Catalogue::shared (int row) const
{
    return row >= 0 && row < size() ? songs[(size_t) row] : nullptr;
}

int Catalogue::rowOf (const juce::String& id, int fallback) const
{
    const auto found = lastRowById.find (id);
    return found != lastRowById.end() ? found->second : fallback;
}

Catalogue Catalogue::withTakeFiles (const juce::String& songId, const juce::String& takeId,
                                    const std::vector<TrackFile>& files) const
{
    auto changed = songs;

    for (auto& song : changed)
    {
        if (song->id != songId)
            continue;

        auto copy = std::make_shared<Song> (*song);

        for (auto& take : copy->takes)
            if (take.id == takeId)
                take.files = files;

        song = std::move (copy);
    }

    return Catalogue (std::move (changed));
}
} // namespace catalogue
