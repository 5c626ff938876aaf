#include "api/Catalogue.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace catalogue;

namespace
{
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
        const char* number;
        int numberValue;
        double bpm;
        const char* key;
    };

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

    juce::var notANumber (new juce::DynamicObject());
    notANumber.getDynamicObject()->setProperty ("bpm", std::nan (""));
    EXPECT_EQ (takeFrom (notANumber).bpm, 0.0);

    notANumber.getDynamicObject()->setProperty ("bpm", std::numeric_limits<double>::infinity());
    EXPECT_EQ (takeFrom (notANumber).bpm, 0.0);
}

TEST (CatalogueParse, ListsThatAreNotListsHoldNothing)
{
    EXPECT_TRUE (Catalogue::fromJson (json (R"({ "songs": [ { "id": "a" } ] })")).isEmpty());
    EXPECT_TRUE (Catalogue::fromJson (juce::var()).isEmpty());
    EXPECT_TRUE (Catalogue::fromJson (json ("[]")).isEmpty());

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

TEST (CatalogueParse, AccessOtherThanOwnerIsShared)
{
    struct Case
    {
        const char* access;
        Access expected;
    };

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
        { "id": "a", "title": "First" }, { "id": "b" }, { "id": "a", "title": "Second" }, { "id": "" }, { "title": "No id" }
    ])"));

    ASSERT_EQ (songs.size(), 5);
    EXPECT_EQ (songs.rowOf ("a"), 2);
    EXPECT_EQ (songs.rowOf ("b"), 1);
    EXPECT_EQ (songs.rowOf (""), 4);
    EXPECT_EQ (songs.rowOf ("A"), -1);
    EXPECT_EQ (songs.rowOf ("missing", 0), 0);
    EXPECT_EQ (songs.song (songs.rowOf ("a"))->title, "Second");
    EXPECT_EQ (songs.song (5), nullptr);
    EXPECT_EQ (songs.song (-1), nullptr);
}

TEST (CatalogueLookup, NewTakeFilesReachEveryCopyAndLeaveTheOldCatalogueAlone)
{
    const auto songs = Catalogue::fromJson (json (R"([
        { "id": "a", "takes": [ { "id": "t", "files": [] }, { "id": "u", "files": [] } ] },
        { "id": "b", "takes": [ { "id": "t", "files": [] } ] },
        { "id": "a", "takes": [ { "id": "t", "files": [] } ] }
    ])"));

    const auto split = songs.withTakeFiles ("a", "t", { { "Drums", "stem", "k" } });

    EXPECT_EQ (split.song (0)->takes[0].files.size(), 1u);
    EXPECT_TRUE (split.song (0)->takes[1].files.empty());
    EXPECT_TRUE (split.song (1)->takes[0].files.empty());
    EXPECT_EQ (split.song (2)->takes[0].files.size(), 1u);
    EXPECT_EQ (split.rowOf ("a"), 2);
    EXPECT_TRUE (songs.song (0)->takes[0].files.empty());
    EXPECT_EQ (split.shared (1), songs.shared (1));
}
