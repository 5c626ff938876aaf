/*
 * Finds songs by the words of a query, ignoring case and Latin diacritics. Songs and queries go
 * through the same folding, so a plain byte search can compare them. Index keeps the folded titles
 * and genres in one string, with ends marking where each stops; matching goes through the whole
 * index, while narrow cuts down an earlier result. IndexBuilder fills an Index on its own thread
 * and hands it over in handleAsyncUpdate on the message thread, passing it through built under the
 * lock.
 */
#include "editor/SongFilter.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace songfilter
{
namespace
{
// The letters U+00C0 to U+00FF as they are compared; null keeps the character (× and ÷).
const char* const latin1Letters[64] = {
    "a", "a", "a", "a", "a", "a", "ae", "c",     "e", "e", "e", "e", "i", "i", "i",  "i",  //
    "d", "n", "o", "o", "o", "o", "o",  nullptr, "o", "u", "u", "u", "u", "y", "th", "ss", //
    "a", "a", "a", "a", "a", "a", "ae", "c",     "e", "e", "e", "e", "i", "i", "i",  "i",  //
    "d", "n", "o", "o", "o", "o", "o",  nullptr, "o", "u", "u", "u", "u", "y", "th", "y",
};

// The base letters of U+0100 to U+017F; '?' marks the ligatures, spelt out separately.
const char* const latinExtendedA = "aaaaaaccccccccdd"
                                   "ddeeeeeeeeeegggg"
                                   "gggghhhhiiiiiiii"
                                   "ii??jjkkklllllll"
                                   "lllnnnnnnnnnoooo"
                                   "oo??rrrrrrssssss"
                                   "ssttttttuuuuuuuu"
                                   "uuuuwwyyyzzzzzzs";

// Folding drops these marks, so an e followed by U+0301 compares the same as the single letter
// U+00E9.
bool isCombiningMark (juce::juce_wchar c)
{
    return (c >= 0x300 && c <= 0x36f) || (c >= 0x1ab0 && c <= 0x1aff) || (c >= 0x1dc0 && c <= 0x1dff)
           || (c >= 0x20d0 && c <= 0x20ff) || (c >= 0xfe20 && c <= 0xfe2f);
}

// A character takes at most 4 bytes in UTF-8. The byte count is passed to append because write
// adds no terminator.
void appendUtf8 (std::string& out, juce::juce_wchar c)
{
    char bytes[4] = {};
    juce::CharPointer_UTF8 writer (bytes);
    writer.write (c);
    out.append (bytes, (size_t) juce::CharPointer_UTF8::getBytesRequiredFor (c));
}

/** Appends the folded spelling of a Latin letter with a diacritic, or of a ligature; false for
    any other character. */
bool appendLatinFolding (std::string& out, juce::juce_wchar c)
{
    // U+00C9 gives index 9 and so "e"; a null entry falls through to the end and returns false.
    // The ligatures must be tested before the range U+0100 to U+017F that contains them, or their
    // '?' would be added.
    if (c >= 0xc0 && c <= 0xff && latin1Letters[c - 0xc0] != nullptr)
        out += latin1Letters[c - 0xc0];
    else if (c == 0x132 || c == 0x133)
        out += "ij";
    else if (c == 0x152 || c == 0x153)
        out += "oe";
    else if (c >= 0x100 && c <= 0x17f)
        out += latinExtendedA[c - 0x100];
    else if (c == 0x218 || c == 0x219) // Romanian S and T with a comma below
        out += 's';
    else if (c == 0x21a || c == 0x21b)
        out += 't';
    else
        return false;

    return true;
}

std::vector<std::string> wordsOf (const std::string& folded)
{
    std::vector<std::string> words;
    size_t start = 0;

    while (start < folded.size())
    {
        // Without a further space find returns npos, which min turns into the size, and end + 1
        // then ends the loop. Runs of spaces give empty pieces, which are skipped.
        const auto end = std::min (folded.find (' ', start), folded.size());

        if (end > start)
            words.push_back (folded.substr (start, end - start));

        start = end + 1;
    }

    return words;
}

void appendFolded (std::string& out, const juce::String& text)
{
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        // Control characters and the no-break space become spaces, so wordsOf has a single
        // separator to look for.
        if (c < 0x20 || c == 0x7f || c == 0xa0)
            out += ' ';
        else if (c < 0x80)
            out += (char) (c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
        else if (isCombiningMark (c))
            continue;
        else if (! appendLatinFolding (out, c))
            appendUtf8 (out, juce::CharacterFunctions::toLowerCase (c));
    }
}

} // namespace

std::string fold (const juce::String& text)
{
    std::string out;
    out.reserve ((size_t) text.getNumBytesAsUTF8());
    appendFolded (out, text);
    return out;
}

Index::Index (const catalogue::Catalogue& catalogue)
    : Index (catalogue, [] { return false; })
{
}

Index::Index (const catalogue::Catalogue& catalogue, const std::function<bool()>& shouldStop)
{
    constexpr int songsBetweenChecks = 256;
    ends.reserve ((size_t) catalogue.size() * 2);

    for (int row = 0; row < catalogue.size(); ++row)
    {
        // Asks at rows 0, 256, 512 and so on. Stopping leaves an index of just the rows done so
        // far.
        if (row % songsBetweenChecks == 0 && shouldStop())
            return;

        const auto* song = catalogue.song (row);
        appendFolded (text, song->title);
        // Two ends are stored per song: "Ab" with genre "Pop" and "Cd" with "Rap" make the text
        // abpopcdrap and the ends 2, 5, 7 and 10.
        ends.push_back (text.size());
        appendFolded (text, song->genre);
        ends.push_back (text.size());
    }
}

bool Index::looksForWords (const juce::String& query)
{
    // False for an empty query or one of spaces alone, for which matching returns every row.
    return ! wordsOf (fold (query)).empty();
}

std::vector<int> Index::matching (const juce::String& query) const
{
    const auto words = wordsOf (fold (query));
    std::vector<int> rows;
    rows.reserve ((size_t) size());

    for (size_t row = 0; row < (size_t) size(); ++row)
        if (holdsEvery (row, words))
            rows.push_back ((int) row);

    return rows;
}

// Removes the rows that do not match the query, trusting that they already hold the words of
// heldAlready, which must come folded. Only equal words are skipped: after "love", the query "love
// po" tests just "po", but going from "lov" to "love" tests "love". Rows dropped earlier can't
// come back, so a query that lost a word needs matching instead.
void Index::narrow (std::vector<int>& rows, const juce::String& query, const std::string& heldAlready) const
{
    auto words = wordsOf (fold (query));
    const auto held = wordsOf (heldAlready);
    words.erase (std::remove_if (words.begin(), words.end(),
                                 [&held] (const std::string& word)
                                 { return std::find (held.begin(), held.end(), word) != held.end(); }),
                 words.end());

    if (words.empty())
        return;

    // Row numbers outside the index are dropped too, before holdsEvery could read past ends.
    const auto unmatched = [this, &words] (int row)
    { return row < 0 || row >= size() || ! holdsEvery ((size_t) row, words); };

    rows.erase (std::remove_if (rows.begin(), rows.end(), unmatched), rows.end());
}

bool Index::holdsEvery (size_t row, const std::vector<std::string>& words) const
{
    const std::string_view all (text);
    // Row 1 starts at ends[1], where the genre of row 0 stops. Searching title and genre as
    // separate views keeps a word from matching across a border: "popc" finds nothing in
    // abpopcdrap.
    const auto start = row == 0 ? size_t (0) : ends[2 * row - 1];
    const auto title = all.substr (start, ends[2 * row] - start);
    const auto genre = all.substr (ends[2 * row], ends[2 * row + 1] - ends[2 * row]);

    // Each word may be in the title or the genre, also inside a longer word. Without words the
    // result is true.
    return std::all_of (words.begin(), words.end(),
                        [&] (const std::string& word) {
                            return title.find (word) != std::string_view::npos
                                   || genre.find (word) != std::string_view::npos;
                        });
}

IndexBuilder::IndexBuilder()
    : juce::Thread ("TARN song index")
{
}

IndexBuilder::~IndexBuilder()
{
    // run uses the members, so the thread has to end before they are destroyed.
    cancel();
}

void IndexBuilder::build (std::shared_ptr<const catalogue::Catalogue> catalogue, std::function<void (Index)> done)
{
    // The earlier thread must be gone before pending is replaced, as run reads it without the
    // lock. For the same reason pending is set before the new thread starts.
    cancel();
    pending = std::move (catalogue);
    onBuilt = std::move (done);
    startThread (juce::Thread::Priority::low);
}

void IndexBuilder::cancel()
{
    // The build looks at the flag every few hundred songs, well within the wait.
    stopThread (10000);
    // Comes after stopThread, since a running thread could still post an update.
    cancelPendingUpdate();
    const juce::ScopedLock sl (lock);
    built.reset();
    pending.reset();
}

void IndexBuilder::run()
{
    Index index (*pending, [this] { return threadShouldExit(); });

    // A stopped build holds only part of the songs, so it is dropped here.
    if (threadShouldExit())
        return;

    {
        const juce::ScopedLock sl (lock);
        built = std::move (index);
    }

    triggerAsyncUpdate();
}

void IndexBuilder::handleAsyncUpdate()
{
    std::optional<Index> index;

    {
        const juce::ScopedLock sl (lock);
        index.swap (built);
    }

    if (! index.has_value())
        return;

    // The thread ends as soon as it has posted; only then is the catalogue let go.
    stopThread (10000);
    pending.reset();

    // onBuilt is emptied before the call, so done may call build and set a new callback that
    // nothing wipes afterwards.
    if (auto done = std::exchange (onBuilt, nullptr))
        done (std::move (*index));
}
} // namespace songfilter
