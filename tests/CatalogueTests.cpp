/*
 * Checks how the service's JSON turns into songs, takes and files, and how the finished catalogue
 * is searched and changed. There are two ways in: Catalogue::fromJson walks a parsed juce::var,
 * while readCatalogue takes the text itself, and entriesOf flattens both results so they can be
 * compared. Entries that can't be read are dropped one by one and the rest kept, but readCatalogue
 * answers null for a text it refuses as a whole. A catalogue isn't altered in place: withTakeFiles
 * returns a new one.
 */
#include "api/Catalogue.h"
#include "api/ServiceJson.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace catalogue;

namespace
{
// Text that doesn't parse comes back as a void value, so a slip in a test's JSON shows up as empty
// results and not as an error here.
juce::var json (const char* text)
{
    return juce::JSON::parse (juce::String::fromUTF8 (text));
}

Take takeOf (const char* text)
{
    return takeFrom (json (text));
}
} // namespace

TEST (CatalogueParse, AccountTracksReadTheSameAsNumberOrText)
{
    struct Case
    {
        const char* body;
        const char* name;
        const char* left;
        const char* perMonth;
    };

    // Track counts are kept as text, so 7 and "7" end up equal. A list or object in place of a
    // value reads as empty, even a list holding just the right name, and so does a body that isn't
    // an object.
    const Case cases[] = {
        { R"({ "name": "Mia", "tracksLeft": 7, "tracksPerMonth": 20 })", "Mia", "7", "20" },
        { R"({ "name": "Mia", "tracksLeft": "7", "tracksPerMonth": "20" })", "Mia", "7", "20" },
        { R"({ "name": ["Mia"], "tracksLeft": { "n": 7 } })", "", "", "" },
        { R"({})", "", "", "" },
        { R"([1, 2])", "", "", "" },
        { R"("just text")", "", "", "" },
    };

    for (const auto& c : cases)
    {
        const auto account = accountFrom (json (c.body));
        EXPECT_EQ (account.name, juce::String (c.name)) << c.body;
        EXPECT_EQ (account.tracksLeft, juce::String (c.left)) << c.body;
        EXPECT_EQ (account.tracksPerMonth, juce::String (c.perMonth)) << c.body;
    }
}

TEST (CatalogueParse, TakeValuesOfEveryTypeAndRange)
{
    struct Case
    {
        const char* body;
        // Null leaves the text unchecked: for 1e300 only the clamped numberValue matters, not how
        // such a number is written out.
        const char* number;
        int numberValue;
        double bpm;
        const char* key;
    };

    // A tempo that is negative, absurdly large or not a number becomes 0, which stands for none. A
    // take number too big for an int stops at 2147483647, and one given as text, like "4", still
    // fills numberValue. A plain number as key turns into its text, "5".
    const Case cases[] = {
        { R"({ "number": 3, "bpm": 92, "key": "F minor" })", "3", 3, 92.0, "F minor" },
        { R"({ "number": "4", "bpm": 91.5 })", "4", 4, 91.5, "" },
        { R"({ "bpm": -12 })", "", 0, 0.0, "" },
        { R"({ "bpm": 1e308, "number": 1e300 })", nullptr, 2147483647, 0.0, "" },
        { R"({ "bpm": "fast", "key": 5 })", "", 0, 0.0, "5" },
        { R"({ "bpm": { "value": 90 }, "key": [ "C" ], "number": [ 1 ] })", "", 0, 0.0, "" },
        { R"({ "bpm": null, "number": null })", "", 0, 0.0, "" },
    };

    for (const auto& c : cases)
    {
        const auto take = takeOf (c.body);
        EXPECT_EQ (take.numberValue, c.numberValue) << c.body;
        EXPECT_DOUBLE_EQ (take.bpm, c.bpm) << c.body;
        EXPECT_EQ (take.key, juce::String (c.key)) << c.body;

        if (c.number != nullptr)
        {
            EXPECT_EQ (take.number, juce::String (c.number)) << c.body;
        }
    }

    // JSON has no way to write NaN or infinity, so these are set on an object directly. The var
    // owns the object, and the second setProperty replaces the NaN.
    juce::var notANumber (new juce::DynamicObject());
    notANumber.getDynamicObject()->setProperty ("bpm", std::nan (""));
    EXPECT_EQ (takeFrom (notANumber).bpm, 0.0);

    notANumber.getDynamicObject()->setProperty ("bpm", std::numeric_limits<double>::infinity());
    EXPECT_EQ (takeFrom (notANumber).bpm, 0.0);
}

TEST (CatalogueParse, ListsThatAreNotListsHoldNothing)
{
    // A list wrapped in an object isn't unwrapped: only a list at the top holds songs.
    EXPECT_TRUE (Catalogue::fromJson (json (R"({ "songs": [ { "id": "a" } ] })")).isEmpty());
    EXPECT_TRUE (Catalogue::fromJson (juce::var()).isEmpty());
    EXPECT_TRUE (Catalogue::fromJson (json ("[]")).isEmpty());

    // The bare 7 is skipped, so song b moves up to row 1. Song a stays although its takes are an
    // object and read as none. In b the 1 is skipped, t1 stays without files because its files are
    // a text, and t2 keeps only the entry that is an object.
    const auto songs = Catalogue::fromJson (json (R"([
        { "id": "a", "takes": { "id": "t" } },
        7,
        { "id": "b", "takes": [ 1, { "id": "t1", "files": "mix.wav" },
                                { "id": "t2", "files": [ "x", { "name": "Mix", "kind": "mix", "file": "k1" } ] } ] }
    ])"));

    ASSERT_EQ (songs.size(), 2);
    EXPECT_TRUE (songs.song (0)->takes.empty());

    const auto& takes = songs.song (1)->takes;
    ASSERT_EQ (takes.size(), 2u);
    EXPECT_TRUE (takes[0].files.empty());
    ASSERT_EQ (takes[1].files.size(), 1u);
    EXPECT_EQ (takes[1].files[0].name, "Mix");
    EXPECT_EQ (takes[1].files[0].kind, "mix");
    EXPECT_EQ (takes[1].files[0].file, "k1");
    EXPECT_FALSE (takes[1].files[0].isStem());
}

// An id names a song, take or file in the service's paths and addresses: one that names nothing,
// or that a path reads as the place it is in or the one above, makes an entry that can't be read.
TEST (CatalogueParse, EntriesWithoutAUsableIdAreLeftOut)
{
    struct Case
    {
        // Raw JSON including any quotes, so that null, lists, objects and numbers can stand where
        // an id belongs.
        const char* id;
        bool usable;
    };

    // Only an empty id and the exact texts "." and ".." are refused, along with values that have
    // no text form. Nothing is trimmed, so " . " counts as usable, and the number 0 reads as the
    // id "0".
    const Case cases[] = { { R"("")", false },   { R"(".")", false },  { R"("..")", false },  { "null", false },
                           { "[]", false },      { R"({})", false },   { R"("...")", true },  { R"(".a")", true },
                           { R"("a..")", true }, { R"(" . ")", true }, { R"("../x")", true }, { "0", true } };

    for (const auto& c : cases)
    {
        // The id under test goes in at three levels: as the second of four songs, as the middle of
        // three takes in s, and as the last of two files in f. An unusable one costs just that
        // entry, so the counts drop from 4 to 3, 3 to 2 and 2 to 1 while the neighbours stay.
        const auto text = juce::String (R"([ { "id": "kept", "takes": [ { "id": "t", "files": [ { "file": "k" } ] } ] },
            { "id": )") + c.id
                          + R"(, "takes": [ { "id": "t", "files": [] } ] },
            { "id": "s", "takes": [ { "id": "t" }, { "id": )"
                          + c.id + R"( }, { "id": "u" } ] },
            { "id": "f", "takes": [ { "id": "t", "files": [ { "file": "k" }, { "file": )"
                          + c.id + R"( } ] } ] } ])";
        const auto songs = Catalogue::fromJson (juce::JSON::parse (text));
        const auto expected = c.usable ? 4 : 3;

        ASSERT_EQ (songs.size(), expected) << c.id;
        EXPECT_EQ (songs.song (0)->id, "kept") << c.id;
        // Looked up by id because the row of s depends on whether the song before it was kept: 2
        // if so, otherwise 1.
        EXPECT_EQ ((int) songs.song (songs.rowOf ("s"))->takes.size(), c.usable ? 3 : 2) << c.id;
        // The take after the dropped one is still there, so reading goes on past a bad entry.
        EXPECT_EQ (songs.song (songs.rowOf ("s"))->takes.back().id, "u") << c.id;
        EXPECT_EQ ((int) songs.song (songs.rowOf ("f"))->takes[0].files.size(), c.usable ? 2 : 1) << c.id;
        EXPECT_EQ (isUsableId (idFrom (juce::JSON::parse (R"({ "id": )" + juce::String (c.id) + " }"))), c.usable)
            << c.id;
    }

    // A channel split's files are read the same way.
    EXPECT_EQ (filesFrom (json (R"([ { "file": ".." }, { "file": "" }, { "name": "Mix" }, { "file": "m" } ])")).size(),
               1u);
}

TEST (CatalogueParse, AccessOtherThanOwnerIsShared)
{
    struct Case
    {
        const char* access;
        Access expected;
    };

    // The match is exact, including case. Whatever isn't "owner" or "view" becomes edit, so an
    // unknown value makes a song shared but not listen-only.
    const Case cases[] = { { R"("owner")", Access::owner },
                           { R"("view")", Access::view },
                           { R"("edit")", Access::edit },
                           { R"("Owner")", Access::edit },
                           { R"("VIEW")", Access::edit },
                           { "null", Access::edit },
                           { "1", Access::edit } };

    for (const auto& c : cases)
    {
        const auto body = juce::String (R"({ "id": "s", "access": )") + c.access + " }";
        const auto song = songFrom (juce::JSON::parse (body));
        EXPECT_EQ (song.access, c.expected) << c.access;
        EXPECT_EQ (song.isShared(), c.expected != Access::owner) << c.access;
        EXPECT_EQ (song.isListenOnly(), c.expected == Access::view) << c.access;
    }
}

TEST (CatalogueLookup, TheLastSongWithAnIdIsFound)
{
    const auto songs = Catalogue::fromJson (json (R"([
        { "id": "a", "title": "First" }, { "id": "b" }, { "id": "a", "title": "Second" }, { "id": 7 }
    ])"));

    ASSERT_EQ (songs.size(), 4);
    // Rows 0 and 2 both have the id "a", and the later one wins.
    EXPECT_EQ (songs.rowOf ("a"), 2);
    EXPECT_EQ (songs.rowOf ("b"), 1);
    EXPECT_EQ (songs.rowOf ("7"), 3);
    // An id that isn't found gives -1, or the second argument if there is one, as the 0 for
    // "missing" shows.
    EXPECT_EQ (songs.rowOf (""), -1);
    EXPECT_EQ (songs.rowOf ("A"), -1);
    EXPECT_EQ (songs.rowOf ("missing", 0), 0);
    EXPECT_EQ (songs.song (songs.rowOf ("a"))->title, "Second");
    // A row outside the list gives null, so the -1 of a failed rowOf can go straight into song as
    // long as the result is checked.
    EXPECT_EQ (songs.song (4), nullptr);
    EXPECT_EQ (songs.song (-1), nullptr);
}

TEST (CatalogueLookup, NewTakeFilesReachEveryCopyAndLeaveTheOldCatalogueAlone)
{
    const auto songs = Catalogue::fromJson (json (R"([
        { "id": "a", "takes": [ { "id": "t", "files": [] }, { "id": "u", "files": [] } ] },
        { "id": "b", "takes": [ { "id": "t", "files": [] } ] },
        { "id": "a", "takes": [ { "id": "t", "files": [] } ] }
    ])"));

    // Both the song id and the take id have to match. Rows 0 and 2 are copies of song a and both
    // get the file; take u in row 0 and the take t of song b don't.
    const auto split = songs.withTakeFiles ("a", "t", { { "Drums", "stem", "k" } });

    EXPECT_EQ (split.song (0)->takes[0].files.size(), 1u);
    EXPECT_TRUE (split.song (0)->takes[1].files.empty());
    EXPECT_TRUE (split.song (1)->takes[0].files.empty());
    EXPECT_EQ (split.song (2)->takes[0].files.size(), 1u);
    EXPECT_EQ (split.rowOf ("a"), 2);
    // The catalogue the call was made on still has no files, so whoever holds it sees no change.
    EXPECT_TRUE (songs.song (0)->takes[0].files.empty());
    // A song that didn't change is the same object in both catalogues, not a copy.
    EXPECT_EQ (split.shared (1), songs.shared (1));
}

namespace
{
// Every value of the catalogue the window reads, one line per song, take and file.
juce::StringArray entriesOf (const Catalogue& songs)
{
    // Takes follow their song and files their take, so an entry that is lost, added or put under
    // the wrong parent shifts the lines and fails the comparison.
    juce::StringArray lines;

    for (int row = 0; row < songs.size(); ++row)
    {
        const auto& song = *songs.song (row);
        lines.add ("song " + song.id + "|" + song.title + "|" + song.genre + "|" + juce::String ((int) song.access));

        for (const auto& take : song.takes)
        {
            lines.add ("take " + take.id + "|" + take.number + "|" + juce::String (take.numberValue) + "|"
                       + juce::String (take.bpm) + "|" + take.key);

            for (const auto& file : take.files)
                lines.add ("file " + file.name + "|" + file.kind + "|" + file.file);
        }
    }

    return lines;
}

std::string repeated (const char* piece, int times)
{
    return juce::String::repeatedString (piece, times).toStdString();
}
} // namespace

TEST (CatalogueText, ReadsAsTheTreeOfTheSameTextReads)
{
    // The texts mix number, text and boolean values, repeated member names, escapes, entries of
    // the wrong type and members the catalogue doesn't use. What counts is that both readers agree
    // on each; the parse tests above settle what single values become.
    const char* const texts[] = {
        R"([{ "id": "a", "title": "First", "genre": "Pop", "access": "owner",
              "takes": [ { "id": "t1", "number": 3, "bpm": 92.5, "key": "F minor",
                           "files": [ { "name": "Mix", "kind": "mix", "file": "k1" },
                                      { "name": "Vocals", "kind": "stem", "file": "k2", "size": [1, {"x": 2}] } ] } ] }])",
        R"([ { "id": 42, "title": 7.5, "genre": true, "access": "view", "takes": [ { "id": 9, "number": "4", "bpm": "120" } ] } ])",
        R"([ { "id": "a", "takes": { "id": "t" } }, 7, "x", null, [ { "id": "nested" } ],
             { "id": "b", "takes": [ 1, { "id": "t1", "files": "mix.wav" },
                                     { "id": "t2", "files": [ "x", [], { "name": "Mix", "kind": "mix", "file": "k1" } ] } ] } ])",
        R"([ { "id": "a", "id": "b", "takes": [ { "id": "t" } ], "takes": [ { "id": "u", "files": [ {"name": "A"} ], "files": [] } ] } ])",
        R"([ { "bpm": -12, "takes": [ { "bpm": 1e308, "number": 1e300 }, { "number": 4294967296, "bpm": null },
                                      { "number": -7, "bpm": 10001 }, { "number": [1], "key": { "k": "C" } } ] } ])",
        R"([ { "title": "Caf\u00e9 \"quoted\" \\ \/ \n\t", "genre": "\u00fcber" } ])",
        R"({ "songs": [ { "id": "a" } ] })",
        R"([])",
        R"([ {}, { "takes": [] }, { "takes": [ {} ] }, { "takes": [ { "files": [ {} ] } ] } ])",
    };

    for (const auto* text : texts)
    {
        // An object at the top is accepted and gives an empty catalogue, not null. The assertion
        // has to stop the test on null, since the pointer is followed next.
        const auto fromText = readCatalogue (text);
        ASSERT_NE (fromText, nullptr) << text;
        EXPECT_EQ (entriesOf (*fromText).joinIntoString ("\n"),
                   entriesOf (Catalogue::fromJson (json (text))).joinIntoString ("\n"))
            << text;
    }

    // A character outside the first plane, escaped as the two halves of a pair, reads as itself.
    const auto guitar = readCatalogue (R"([ { "id": "g", "title": "\ud83c\udfb8 Riff" } ])");
    ASSERT_EQ (guitar->size(), 1);
    // The pair joins as 0x10000 + (0x3c << 10) + 0x3b8 = 0x1f3b8, which takes the four bytes
    // written here.
    EXPECT_EQ (guitar->song (0)->title, juce::String::fromUTF8 ("\xf0\x9f\x8e\xb8 Riff"));

    // Repeated texts are held once, and a text's copy reads as its own.
    const auto songs = readCatalogue (
        R"([ { "id": "1", "genre": "Pop" }, { "id": "2", "genre": "Pop" }, { "id": "3", "genre": "Rock" } ])");
    ASSERT_EQ (songs->size(), 3);
    // Compares the addresses of the characters, not the characters, so two separate copies of
    // "Pop" would fail.
    EXPECT_EQ (songs->song (0)->genre.getCharPointer(), songs->song (1)->genre.getCharPointer());
    EXPECT_EQ (songs->song (2)->genre, "Rock");
}

TEST (CatalogueText, TextsThatCannotBeBelievedGiveNoCatalogue)
{
    struct Case
    {
        // Printed on failure in place of the text, which may be megabytes long or hold invalid
        // bytes.
        const char* what;
        // A std::string knows its length, so the case with a NUL keeps all 15 bytes; a plain C
        // string would end after "[]".
        std::string text;
        bool read;
    };

    // The outer list and the song object are two levels already, so depth - 2 brackets bring the
    // total to exactly depth.
    const auto deepInsideASong = [] (int depth)
    { return "[{\"id\":\"a\",\"extra\":" + repeated ("[", depth - 2) + repeated ("]", depth - 2) + "}]"; };

    // Values the catalogue skips still have to be valid, as the 0xff byte under "other" and the
    // brackets under "extra" show. Size alone doesn't condemn a text: about 25 MB of zeros reads
    // as an empty catalogue, while about 38 MB of empty objects is refused.
    const Case cases[] = {
        { "nested as deep as allowed", deepInsideASong (servicejson::maxDepth), true },
        { "one level deeper", deepInsideASong (servicejson::maxDepth + 1), false },
        { "a hundred thousand brackets", repeated ("[", 100000), false },
        { "invalid UTF-8 in a title", "[{\"title\":\"\xc3\x28\"}]", false },
        { "invalid UTF-8 in a skipped value", "[{\"other\":\"\xff\"}]", false },
        { "not JSON", "Service Unavailable", false },
        { "a text on its own", R"("just text")", false },
        { "a number on its own", "7", false },
        { "only white space", "  \n", false },
        { "cut short", R"([{"id":"a"},{"id":)", false },
        { "something after the list", R"([{"id":"a"}] [])", false },
        { "something hidden after a NUL", std::string ("[]\0[{\"id\":\"a\"}]", 15), false },
        { "a member without a name", R"([{"id":"a","":1}])", false },
        { "twenty-five megabytes of zeros", "[" + repeated ("0,", 12 << 20) + "0]", true },
        { "songs that are empty objects, many times their text", "[" + repeated ("{},", 12 << 20) + "{}]", false },
    };

    for (const auto& c : cases)
    {
        const auto songs = readCatalogue (c.text);
        EXPECT_EQ (songs != nullptr, c.read) << c.what;

        if (songs != nullptr && c.read)
        {
            // The nested case holds one song and the zeros hold none, as numbers in the list are
            // skipped.
            EXPECT_LE (songs->size(), 1) << c.what;
        }
    }
}
