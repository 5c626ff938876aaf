#pragma once

#include "api/Catalogue.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

/** Finding songs by what the user types: a song matches when every word typed appears in its
    title or its genre, whatever the letter case and accents on either side.
*/
namespace songfilter
{
/** The text as it is compared, in UTF-8: lowercased and without accents, so "Café BÉBÉ" reads
    "cafe bebe". JUCE has no Unicode normaliser, so Latin letters with diacritics fold by a table
    (Latin-1, Latin Extended-A and the Romanian comma letters), ligatures and the sharp s are
    spelt out ("æ" reads "ae", "ß" reads "ss"), and combining marks are dropped, which folds
    text written decomposed (as macOS file names are) as well. Other letters are only
    lowercased. Control characters read as blanks. */
std::string fold (const juce::String& text);

/** The songs of one catalogue with their titles and genres folded once, so that a query only
    folds itself and searches. */
class Index
{
public:
    Index() = default;
    explicit Index (const catalogue::Catalogue&);
    /** Stops early, with the songs folded so far, once shouldStop answers true; it is asked
        every few hundred songs. */
    Index (const catalogue::Catalogue&, const std::function<bool()>& shouldStop);

    /** The rows, in order, whose song holds every word of the query in its title or genre;
        every row when the query has no words. */
    std::vector<int> matching (const juce::String& query) const;
    /** Keeps of rows (ascending) only those that match, as when a query grows from one whose
        matches they are: the words of heldAlready (a folded query) are not looked for again.
        The rows keep their storage, which a list of many songs reuses. */
    void narrow (std::vector<int>& rows, const juce::String& query, const std::string& heldAlready = {}) const;

    int size() const { return (int) ends.size() / 2; }

    /** Whether the query holds a word to look for; one that doesn't matches every song. */
    static bool looksForWords (const juce::String& query);

private:
    bool holdsEvery (size_t row, const std::vector<std::string>& words) const;

    // Every title and genre folded, one after the other in one text: song i's title ends at
    // ends[2 i] and its genre at ends[2 i + 1].
    std::string text;
    std::vector<size_t> ends;
};

/** Builds the index of one catalogue at a time on a thread of its own, and hands it to the
    message thread. A newer catalogue stops the build of the older one, whose index never
    arrives; so does destroying the builder, which waits only for the song being folded. */
class IndexBuilder
    : private juce::Thread
    , private juce::AsyncUpdater
{
public:
    IndexBuilder();
    ~IndexBuilder() override;

    /** Calls done on the message thread with the catalogue's index, unless another build or
        the builder's end comes first. Message thread only. */
    void build (std::shared_ptr<const catalogue::Catalogue>, std::function<void (Index)> done);
    /** Stops the build in progress, whose index then never arrives. */
    void cancel();

private:
    void run() override;
    void handleAsyncUpdate() override;

    std::shared_ptr<const catalogue::Catalogue> pending; // message thread
    std::function<void (Index)> onBuilt;
    juce::CriticalSection lock;
    std::optional<Index> built; // under lock
};
} // namespace songfilter
