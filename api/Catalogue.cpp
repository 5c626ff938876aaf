#include "api/Catalogue.h"

#include "api/ServiceJson.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>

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
juce::String textOf (const juce::var& value)
{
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

juce::String fromUtf8 (std::string_view utf8)
{
    return juce::String::fromUTF8 (utf8.data(), (int) utf8.size());
}

/** The texts that many entries repeat (file names and kinds, genres, keys, take numbers), each
    held once for the whole catalogue: copies of a juce::String share their characters. */
class SharedTexts
{
public:
    juce::String of (std::string_view utf8)
    {
        if (utf8.size() > longestShared)
            return fromUtf8 (utf8);

        std::string name (utf8);

        if (const auto found = texts.find (name); found != texts.end())
            return found->second;

        auto text = fromUtf8 (utf8);

        if (texts.size() < mostShared)
            texts.emplace (std::move (name), text);

        return text;
    }

private:
    static constexpr size_t longestShared = 48, mostShared = 4096;
    std::unordered_map<std::string, juce::String> texts;
};

/** Where a value stands in a catalogue answer. Lists and objects in any other place, and values
    of keys that are not read, are skipped with all they hold. */
enum class Place
{
    songs,
    song,
    takes,
    take,
    files,
    file,
    skipped
};

enum class Field
{
    none,
    songId,
    title,
    genre,
    access,
    takes,
    takeId,
    number,
    bpm,
    key,
    files,
    name,
    kind,
    file
};

Field fieldOf (Place place, std::string_view name)
{
    struct Key
    {
        Place place;
        std::string_view name;
        Field field;
    };

    static constexpr Key keys[] = {
        { Place::song, "id", Field::songId },     { Place::song, "title", Field::title },
        { Place::song, "genre", Field::genre },   { Place::song, "access", Field::access },
        { Place::song, "takes", Field::takes },   { Place::take, "id", Field::takeId },
        { Place::take, "number", Field::number }, { Place::take, "bpm", Field::bpm },
        { Place::take, "key", Field::key },       { Place::take, "files", Field::files },
        { Place::file, "name", Field::name },     { Place::file, "kind", Field::kind },
        { Place::file, "file", Field::file },
    };

    for (const auto& key : keys)
        if (key.place == place && key.name == name)
            return key.field;

    return Field::none;
}

bool isRepeatedText (Field field)
{
    return field == Field::genre || field == Field::access || field == Field::number || field == Field::key
           || field == Field::name || field == Field::kind;
}

bool isList (Place place)
{
    return place == Place::songs || place == Place::takes || place == Place::files;
}

// What the entries cost in memory, roughly, beyond their structs: a text's header and its
// allocation, and a song's shared pointer, its control block and its place in the index by id.
constexpr size_t bytesPerText = 24;
constexpr size_t bytesPerSongBeyondIt = 96;

/** Reads songs, takes and files from the values of a catalogue answer as they come, whether
    from its text or from a tree. Reading stops once the entries would cost more than the budget. */
class EntryReader : public servicejson::Reader
{
public:
    EntryReader (Place rootPlace, size_t budgetBytes = std::numeric_limits<size_t>::max())
        : root (rootPlace)
        , budget (budgetBytes)
    {
    }

    bool startObject() override { return open (false); }
    bool startArray() override { return open (true); }
    bool endObject() override { return close(); }
    bool endArray() override { return close(); }

    bool key (std::string_view name) override
    {
        auto& top = frames.back();
        top.field = fieldOf (top.place, name);

        // A key given twice counts with its last value, as in a parsed tree.
        if (top.field == Field::takes)
            song.takes.clear();
        else if (top.field == Field::files)
            take->files.clear();

        return true;
    }

    bool text (std::string_view utf8) override
    {
        const auto field = pendingField();

        if (field == Field::none)
            return true;

        if (isRepeatedText (field))
            return assign (field, shared.of (utf8));

        charge (bytesPerText + utf8.size());
        return assign (field, fromUtf8 (utf8));
    }

    bool scalar (const juce::var& value) override { return assign (pendingField(), value); }

    std::vector<std::shared_ptr<const Song>> songs; // read in a list of songs
    Song song;                                      // the song being read, or the one read alone
    std::vector<TrackFile> files;                   // files read alone or in a list of their own

private:
    struct Frame
    {
        Place place;
        Field field = Field::none; // of the value that comes next, in an object
    };

    Place placeOfNext (bool isArray) const
    {
        const auto wanted = [this]
        {
            if (frames.empty())
                return root;

            const auto& top = frames.back();

            switch (top.place)
            {
                case Place::songs:
                    return Place::song;
                case Place::takes:
                    return Place::take;
                case Place::files:
                    return Place::file;
                case Place::song:
                    return top.field == Field::takes ? Place::takes : Place::skipped;
                case Place::take:
                    return top.field == Field::files ? Place::files : Place::skipped;
                case Place::file:
                case Place::skipped:
                    break;
            }

            return Place::skipped;
        }();

        return isList (wanted) == isArray ? wanted : Place::skipped;
    }

    bool open (bool isArray)
    {
        const auto place = placeOfNext (isArray);

        switch (place)
        {
            case Place::song:
                song = Song();
                break;
            case Place::take:
                take = &song.takes.emplace_back();
                charge (sizeof (Take));
                break;
            case Place::files:
                fileList = frames.empty() ? &files : &take->files;
                break;
            case Place::file:
                if (frames.empty())
                    fileList = &files;

                file = &fileList->emplace_back();
                charge (sizeof (TrackFile));
                break;
            case Place::songs:
            case Place::takes:
            case Place::skipped:
                break;
        }

        frames.push_back ({ place });
        return withinBudget();
    }

    bool close()
    {
        const auto place = frames.back().place;
        frames.pop_back();

        // In a list, an entry without a usable id is one the catalogue can't read.
        if (place == Place::take && ! frames.empty() && ! isUsableId (take->id))
            song.takes.pop_back();
        else if (place == Place::file && ! frames.empty() && ! isUsableId (file->file))
            fileList->pop_back();

        // Songs left out count too: a list of them is no cheaper to read than one of songs.
        if (place == Place::song && root == Place::songs)
        {
            if (isUsableId (song.id))
                songs.push_back (std::make_shared<const Song> (std::move (song)));

            charge (sizeof (Song) + bytesPerSongBeyondIt);
        }

        return withinBudget();
    }

    Field pendingField() const { return frames.empty() ? Field::none : frames.back().field; }

    bool assign (Field field, const juce::var& value)
    {
        switch (field)
        {
            case Field::songId:
                song.id = textOf (value);
                break;
            case Field::title:
                song.title = textOf (value);
                break;
            case Field::genre:
                song.genre = textOf (value);
                break;
            case Field::access:
                song.access = accessOf (textOf (value));
                break;
            case Field::takeId:
                take->id = textOf (value);
                break;
            case Field::number:
                take->number = textOf (value);
                take->numberValue = wholeNumberOf (value);
                break;
            case Field::bpm:
                take->bpm = tempoOf (value);
                break;
            case Field::key:
                take->key = textOf (value);
                break;
            case Field::name:
                file->name = textOf (value);
                break;
            case Field::kind:
                file->kind = textOf (value);
                break;
            case Field::file:
                file->file = textOf (value);
                break;
            case Field::none:
            case Field::takes:
            case Field::files:
                break;
        }

        return withinBudget();
    }

    void charge (size_t bytes) { spent += bytes; }
    bool withinBudget() const { return spent <= budget; }

    const Place root;
    const size_t budget;
    size_t spent = 0;
    std::vector<Frame> frames;
    SharedTexts shared;
    Take* take = nullptr;                       // the take being read, in song.takes
    TrackFile* file = nullptr;                  // the file being read
    std::vector<TrackFile>* fileList = nullptr; // where the files being read go
};

EntryReader entriesOf (const juce::var& json, Place root)
{
    EntryReader reader (root);
    servicejson::walk (json, reader);
    return reader;
}

// How much the entries of a catalogue text may cost: an ordinary catalogue costs about one and
// a half times its text, while a list of empty objects would cost thirty times it. A catalogue
// whose entries fit in the smallest budget is read whatever its text.
constexpr size_t entryBudgetPerTextByte = 3;
constexpr size_t smallestEntryBudget = 32u << 20;
} // namespace

Access accessOf (const juce::String& text)
{
    if (text == "owner")
        return Access::owner;

    return text == "view" ? Access::view : Access::edit;
}

juce::String idFrom (const juce::var& json)
{
    return textOf (json["id"]);
}

bool isUsableId (const juce::String& id)
{
    return id.isNotEmpty() && id != "." && id != "..";
}

Account accountFrom (const juce::var& json)
{
    return { textOf (json["name"]), textOf (json["tracksLeft"]), textOf (json["tracksPerMonth"]) };
}

TrackFile fileFrom (const juce::var& json)
{
    auto files = entriesOf (json, Place::file).files;
    return files.empty() ? TrackFile() : std::move (files.front());
}

std::vector<TrackFile> filesFrom (const juce::var& json)
{
    return entriesOf (json, Place::files).files;
}

Take takeFrom (const juce::var& json)
{
    auto takes = entriesOf (json, Place::take).song.takes;
    return takes.empty() ? Take() : std::move (takes.front());
}

Song songFrom (const juce::var& json)
{
    return entriesOf (json, Place::song).song;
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
    return Catalogue (entriesOf (json, Place::songs).songs);
}

std::shared_ptr<const Catalogue> catalogueFrom (const juce::var& json)
{
    return std::make_shared<const Catalogue> (Catalogue::fromJson (json));
}

std::shared_ptr<const Catalogue> readCatalogue (std::string text)
{
    const auto textBytes = text.size();
    const auto budget = std::max (textBytes * entryBudgetPerTextByte, smallestEntryBudget);

    auto songs = [&]() -> std::optional<std::vector<std::shared_ptr<const Song>>>
    {
        EntryReader reader (Place::songs, budget);

        if (! servicejson::read (std::move (text), servicejson::catalogueCap, reader))
            return std::nullopt;

        return std::move (reader.songs);
    }();

    // The text, and whatever the reading let go of, go back to the system.
    servicejson::releaseFreedMemory (textBytes);
    return songs.has_value() ? std::make_shared<const Catalogue> (std::move (*songs)) : nullptr;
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
