#pragma once

#include "api/Catalogue.h"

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

    /** The rows, in order, whose song holds every word of the query in its title or genre;
        every row when the query has no words. */
    std::vector<int> matching (const juce::String& query) const;

    int size() const { return (int) ends.size() / 2; }

private:
    // Every title and genre folded, one after the other in one text: song i's title ends at
    // ends[2 i] and its genre at ends[2 i + 1].
    std::string text;
    std::vector<size_t> ends;
};
} // namespace songfilter
