#include "ApiRig.h"

namespace
{
juce::var object (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    auto* o = new juce::DynamicObject();

    for (auto& [name, value] : properties)
        o->setProperty (name, value);

    return juce::var (o);
}

// The first take of the catalogue that has files, with its song.
struct Pick
{
    juce::var song, take, file;
};

Pick firstFile (ApiRig& rig)
{
    const auto songs = rig.await ([&] (auto done) { rig.api->songs (done); }).json;

    for (auto& song : *songs.getArray())
        for (auto& take : *song["takes"].getArray())
            if (auto* files = take["files"].getArray(); files != nullptr && ! files->isEmpty())
                return { song, take, files->getFirst() };

    ADD_FAILURE() << "the catalogue has no files";
    return {};
}

struct Outcome
{
    juce::File file;
    juce::String error;
};

Outcome download (ApiRig& rig, const Pick& p, bool wav = true,
                  std::function<void (juce::int64, juce::int64)> progress = nullptr)
{
    std::optional<Outcome> outcome;
    rig.api->prepare (
        p.song, p.take, p.file, wav,
        [&] (juce::File f, juce::String e) {
            outcome = Outcome { f, e };
        },
        progress);
    EXPECT_TRUE (waitFor ([&] { return outcome.has_value(); }, 60000));
    return outcome.value_or (Outcome());
}
} // namespace

TEST (Downloads, NamesAreReadableAndSafe)
{
    TestProfile profile;
    const auto root = profile.musicDir().getChildFile ("TARN");
    const auto take = object ({ { "number", 2 }, { "bpm", 92.5 }, { "key", "A minor" } });
    const auto mix = object ({ { "name", "Mix" } });

    struct Case
    {
        juce::var song, take, file;
        bool wav;
        juce::String relativePath;
    };

    const Case cases[] = {
        { object ({ { "title", "AC/DC: Live?" } }), take, mix, true,
          "ACDC Live/ACDC Live - Take 2 - Mix - 92 BPM - A minor.wav" },
        { object ({ { "title", "\\/:*?\"<>| \t" } }), object ({ { "number", 1 } }), mix, false,
          "Untitled/Untitled - Take 1 - Mix.mp3" },
        { object ({ { "title", "Song" } }), object ({ { "number", 3 }, { "bpm", 93.5 } }), mix, true,
          "Song/Song - Take 3 - Mix - 94 BPM.wav" },
        { object ({ { "title", "Song" } }), object ({ { "number", 3 }, { "bpm", 0 } }),
          object ({ { "name", "Lead\r\n  vocal" } }), true, "Song/Song - Take 3 - Lead vocal.wav" },
        { object ({ { "title", ".." } }), object ({ { "number", "../../x" } }), object ({ { "name", "." } }), true,
          "Untitled/Untitled - Take ....x - Untitled.wav" },
    };

    for (const auto& c : cases)
    {
        const auto target = TarnApi::targetFor (c.song, c.take, c.file, c.wav);
        EXPECT_EQ (target.getRelativePathFrom (root), c.relativePath);
        EXPECT_TRUE (target.isAChildOf (root));
    }

    const auto longTitle = juce::String::repeatedString ("abcdefghij", 10);
    EXPECT_EQ (cleanName (longTitle), longTitle.substring (0, 80));
    EXPECT_EQ (cleanName (juce::String::repeatedString ("é", 100)).length(), 80);
    EXPECT_EQ (cleanName ("  a    b  "), "a b");
    EXPECT_EQ (songPath ("a b/c", "lyrics"), "/api/desktop/songs/a%20b%2Fc/lyrics");
}

TEST (Downloads, FetchesIntoMusicAndReportsProgress)
{
    ApiRig rig;
    rig.signIn();
    const auto pick = firstFile (rig);
    const auto target = TarnApi::targetFor (pick.song, pick.take, pick.file, true);

    // A part file left by an earlier attempt is rewritten, not appended to.
    target.getParentDirectory().createDirectory();
    target.withFileExtension ("wav.part").replaceWithText ("stale bytes");

    juce::Array<std::pair<juce::int64, juce::int64>> reports;
    const auto outcome = download (rig, pick, true,
                                   [&] (juce::int64 done, juce::int64 total) {
                                       reports.add ({ done, total });
                                   });

    ASSERT_EQ (outcome.error, "");
    EXPECT_EQ (outcome.file, target);
    EXPECT_FALSE (target.withFileExtension ("wav.part").exists());

    const auto query = rig.requestsTo ("/api/desktop/file").getLast()["query"].toString();
    EXPECT_EQ (query, "song=" + juce::URL::addEscapeChars (pick.song["id"].toString(), true)
                          + "&file=" + juce::URL::addEscapeChars (pick.file["file"].toString(), true) + "&format=wav");

    juce::MemoryBlock wanted, got;
    auto direct = juce::URL (rig.service.url() + "/api/desktop/file?" + query)
                      .createInputStream (juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                                              .withExtraHeaders ("Authorization: Bearer " + rig.api->currentToken()));
    ASSERT_NE (direct, nullptr);
    direct->readIntoMemoryBlock (wanted);
    target.loadFileAsData (got);
    EXPECT_GT (got.getSize(), 0u);
    EXPECT_TRUE (got == wanted);

    // The first piece is reported at once, later ones at most every 100 ms.
    ASSERT_FALSE (reports.isEmpty());

    for (auto [done, total] : reports)
        EXPECT_TRUE (done > 0 && done <= total && total == target.getSize());

    // Once on disk, a file is never fetched again.
    rig.service.clearRequests();
    bool reported = false;
    rig.api->prepare (pick.song, pick.take, pick.file, true,
                      [&] (juce::File f, juce::String e) { reported = f == target && e.isEmpty(); });
    EXPECT_TRUE (reported);
    EXPECT_TRUE (rig.requestsTo ("/api/desktop/file").isEmpty());
}

TEST (Downloads, FailuresLeaveNothingBehind)
{
    struct Case
    {
        const char* what;
        int status;
        juce::var json;
        juce::String body, mode, error;
    };

    const Case cases[] = {
        { "404 with error", 404, jsonOf (R"({"error":"That file is gone."})"), {}, "status", "That file is gone." },
        { "404 without error", 404, {}, "Not found", "status", "Download failed." },
        { "401", 401, jsonOf (R"({"error":"Sign in again."})"), {}, "status", "Sign in again." },
        { "cut in half", 200, {}, {}, "truncate", "Download failed." },
        { "a page instead of the file",
          200,
          {},
          "<html>Sign in to the hotel wifi</html>",
          "status",
          "Download failed." },
        { "a message instead of the file", 200, jsonOf (R"({"error":"Try later."})"), {}, "status", "Try later." },
    };

    ApiRig rig;
    rig.signIn();
    const auto pick = firstFile (rig);
    const auto target = TarnApi::targetFor (pick.song, pick.take, pick.file, false);

    for (const auto& c : cases)
    {
        rig.fault ("GET", "/api/desktop/file", c.status, c.json, c.body, c.mode);
        const auto outcome = download (rig, pick, false);
        EXPECT_EQ (outcome.error, c.error) << c.what;
        EXPECT_EQ (outcome.file, juce::File()) << c.what;
        EXPECT_FALSE (target.exists()) << c.what;
        EXPECT_FALSE (target.withFileExtension ("mp3.part").exists()) << c.what;
        EXPECT_TRUE (rig.api->isSignedIn()) << c.what;
    }

    rig.service.stop();
    EXPECT_EQ (download (rig, pick, false).error, "Can't reach TARN.");
}
