/*
 * Follows a download from the name it gets on disk to the bytes that land there. The helpers build
 * JSON objects, run TarnApi::prepare to its end and fetch the same file directly for comparison.
 * The tests share one pattern: work out the path with targetFor, plant a fault or a file,
 * download, then check the error text, the target and its part file. A file already on disk is
 * delivered without a request, so cases that reuse a target delete it or put those that fail
 * first. A record in the song's folder tells apart files whose names would be the same.
 */
#include "ApiRig.h"

#include <sys/stat.h>

namespace
{
// The returned var takes shared ownership of the object, so nothing here deletes it.
juce::var object (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    auto* o = new juce::DynamicObject();

    for (auto& [name, value] : properties)
        o->setProperty (name, value);

    return juce::var (o);
}

// What prepare hands to its callback: a file with an empty error, or an empty juce::File with the
// text to show.
struct Outcome
{
    juce::File file;
    juce::String error;
};

// Starts prepare and waits up to 60 s for its callback. The optional tells "no answer yet" from an
// answer whose error is empty. On a time-out the expectation fails and the test goes on with an
// empty Outcome. The handle that prepare returns is dropped here, which does not cancel the
// download.
Outcome download (ApiRig& rig, const Pick& p, bool wav = true,
                  std::function<void (juce::int64, juce::int64)> progress = nullptr)
{
    std::optional<Outcome> outcome;
    rig.api->prepare (
        catalogue::songFrom (p.song), catalogue::takeFrom (p.take), catalogue::fileFrom (p.file), wav,
        [&] (juce::File f, juce::String e) {
            outcome = Outcome { f, e };
        },
        progress);
    EXPECT_TRUE (waitFor ([&] { return outcome.has_value(); }, 60000));
    return outcome.value_or (Outcome());
}

// Copies by way of text, because copying a juce::var that holds an object only shares it. Setting
// a title on such a copy would change the original pick and with it the other cases.
juce::var copyOf (const juce::var& value)
{
    return juce::JSON::parse (juce::JSON::toString (value));
}

// What the service sends for the file, fetched by the test itself.
juce::MemoryBlock served (ApiRig& rig, const Pick& p, bool wav)
{
    // The ids go through juce::URL so that they are escaped in the query. The request is a real
    // one and would use up a waiting fault, so it belongs after the download being tested.
    const auto path = juce::URL ("/api/desktop/file")
                          .withParameter ("song", p.song["id"].toString())
                          .withParameter ("file", p.file["file"].toString())
                          .withParameter ("format", wav ? "wav" : "mp3")
                          .toString (true);
    return rig.service.send ("GET", path, juce::String(), rig.api->currentToken()).data;
}

// A file that can't be read gives an empty block, which then fails the comparison with the bytes
// that were served.
juce::MemoryBlock contentOf (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return data;
}

// The ending is added to the whole name and replaces nothing: "Song.wav" becomes "Song.wav.part".
juce::File partOf (const juce::File& target)
{
    return juce::File (target.getFullPathName() + ".part");
}

// File names are limited in bytes while juce::String counts characters: one CJK character of a
// title is typically three bytes in UTF-8.
size_t bytesOf (const juce::String& text)
{
    return text.getNumBytesAsUTF8();
}

// The file's answer as a proxy, a captive portal or a broken store might send it, in ways the
// local service never does.
std::string fileAnswer (const std::string& headers, const std::string& body)
{
    // The headers are joined directly to the Connection line, so each one passed in has to end
    // with its own line break. Nothing is added or checked, which lets a caller send contradictory
    // lengths.
    return "HTTP/1.1 200 OK\r\n" + headers + "Connection: close\r\n\r\n" + body;
}

std::string typedFileAnswer (const std::string& contentType, const std::string& body)
{
    // The length comes from the std::string and not from a terminator, so bodies may contain zero
    // bytes.
    return fileAnswer ("Content-Type: " + contentType + "\r\nContent-Length: " + std::to_string (body.size()) + "\r\n",
                       body);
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

    // Characters a path can't hold are dropped, not replaced, so "AC/DC: Live?" becomes "ACDC
    // Live". A part left with nothing, or with only dots, becomes "Untitled", whereas "../../x"
    // just loses its slashes and reads "....x". A tempo halfway between two numbers goes to the
    // even one: 92.5 gives 92 and 93.5 gives 94. A tempo of 0 is left out like a missing tempo or
    // key.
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
        // No part of a name carries a control character: C0 and C1 controls and DEL go, line
        // breaks and tabs become blanks.
        { object ({ { "title", juce::String::fromUTF8 ("T\x1b]0;x\x07") } }),
          object ({ { "number", "1\r\n2\x07\x1b[31m" }, { "key", "A\x1b minor" } }),
          object ({ { "name", juce::String::fromUTF8 ("M\x7f\xc2\x85\xc2\x9b\x01") } }), true,
          "T]0;x/T]0;x - Take 1 2[31m - M - A minor.wav" },
        // A path starting with "~" means a home folder to juce::File: a name never does.
        { object ({ { "title", "~" } }), object ({ { "number", 1 } }), mix, true, "~/~ - Take 1 - Mix.wav" },
        { object ({ { "title", "~root" } }), object ({ { "number", 1 } }), mix, false,
          "~root/~root - Take 1 - Mix.mp3" },
    };

    for (const auto& c : cases)
    {
        const auto target = TarnApi::targetFor (catalogue::songFrom (c.song), catalogue::takeFrom (c.take),
                                                catalogue::fileFrom (c.file), c.wav);
        EXPECT_EQ (target.getRelativePathFrom (root), c.relativePath);
        // This is the rule behind all the cases: whatever a title says, the file stays below the
        // TARN folder.
        EXPECT_TRUE (target.isAChildOf (root));
    }

    // Ten times ten letters make 100 characters, of which 80 stay. The limit counts characters and
    // not bytes, as the accented letters show: 80 of them are 160 bytes in UTF-8.
    const auto longTitle = juce::String::repeatedString ("abcdefghij", 10);
    EXPECT_EQ (cleanName (longTitle), longTitle.substring (0, 80));
    EXPECT_EQ (cleanName (juce::String::repeatedString ("é", 100)).length(), 80);
    EXPECT_EQ (cleanName ("  a    b  "), "a b");
    EXPECT_EQ (cleanName ("\x1b\x07 \x7f"), "Untitled");
    // The slash inside the id is escaped as well, otherwise it would split the id into two path
    // segments.
    EXPECT_EQ (songPath ("a b/c", "lyrics"), "/api/desktop/songs/a%20b%2Fc/lyrics");
}

TEST (Downloads, FetchesIntoMusicAndReportsProgress)
{
    ApiRig rig;
    rig.signIn();
    const auto pick = rig.firstFile();
    const auto target = TarnApi::targetFor (catalogue::songFrom (pick.song), catalogue::takeFrom (pick.take),
                                            catalogue::fileFrom (pick.file), true);

    // A part file left by an earlier attempt is rewritten, not appended to.
    target.getParentDirectory().createDirectory();
    // Swapping the extension "wav" for "wav.part" gives the same path as partOf.
    target.withFileExtension ("wav.part").replaceWithText ("stale bytes");

    juce::Array<std::pair<juce::int64, juce::int64>> reports;
    const auto outcome = download (rig, pick, true,
                                   [&] (juce::int64 done, juce::int64 total) {
                                       reports.add ({ done, total });
                                   });

    ASSERT_EQ (outcome.error, "");
    EXPECT_EQ (outcome.file, target);
    EXPECT_FALSE (target.withFileExtension ("wav.part").exists());

    // Taken before the direct fetch below, which reuses the same query and so asks for exactly the
    // file the client asked for.
    const auto query = rig.requestsTo ("/api/desktop/file").getLast()["query"].toString();
    EXPECT_EQ (query, "song=" + juce::URL::addEscapeChars (pick.song["id"].toString(), true)
                          + "&file=" + juce::URL::addEscapeChars (pick.file["file"].toString(), true) + "&format=wav");

    juce::MemoryBlock wanted, got;
    // Read through a plain JUCE stream, so the expected bytes don't depend on the download code
    // being tested.
    auto direct = juce::URL (rig.service.url() + "/api/desktop/file?" + query)
                      .createInputStream (juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                                              .withExtraHeaders ("Authorization: Bearer " + rig.api->currentToken()));
    ASSERT_NE (direct, nullptr);
    direct->readIntoMemoryBlock (wanted);
    target.loadFileAsData (got);
    // Two empty blocks would be equal as well, so the comparison needs content to mean anything.
    EXPECT_GT (got.getSize(), 0u);
    EXPECT_TRUE (got == wanted);

    // The first piece is reported at once, later ones at most every 100 ms.
    ASSERT_FALSE (reports.isEmpty());

    for (auto [done, total] : reports)
        EXPECT_TRUE (done > 0 && done <= total && total == target.getSize());

    // Once on disk, a file is never fetched again.
    rig.service.clearRequests();
    // Nothing waits between this call and the check, so for a file on disk the callback has to run
    // before prepare returns.
    bool reported = false;
    rig.api->prepare (catalogue::songFrom (pick.song), catalogue::takeFrom (pick.take), catalogue::fileFrom (pick.file),
                      true, [&] (juce::File f, juce::String e) { reported = f == target && e.isEmpty(); });
    EXPECT_TRUE (reported);
    EXPECT_TRUE (rig.requestsTo ("/api/desktop/file").isEmpty());
}

TEST (Downloads, FailuresLeaveNothingBehind)
{
    // A fault to plant, made of status, json, body and mode, and the exact text that the download
    // must then report.
    struct Case
    {
        const char* what;
        int status;
        juce::var json;
        juce::String body, mode, error;
    };

    // An error text in a JSON answer is passed on, even under status 200. Anything else that isn't
    // the whole file gives the general "Download failed.", including a web page that arrives with
    // status 200.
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
    const auto pick = rig.firstFile();
    const auto target = TarnApi::targetFor (catalogue::songFrom (pick.song), catalogue::takeFrom (pick.take),
                                            catalogue::fileFrom (pick.file), false);

    for (const auto& c : cases)
    {
        rig.fault ("GET", "/api/desktop/file", c.status, c.json, c.body, c.mode);
        const auto outcome = download (rig, pick, false);
        EXPECT_EQ (outcome.error, c.error) << c.what;
        EXPECT_EQ (outcome.file, juce::File()) << c.what;
        EXPECT_FALSE (target.exists()) << c.what;
        EXPECT_FALSE (target.withFileExtension ("mp3.part").exists()) << c.what;
        // This covers the 401 too: refusing a file leaves the user signed in, unlike a 401 from
        // /api/desktop/me, which removes the token.
        EXPECT_TRUE (rig.api->isSignedIn()) << c.what;
    }

    // Stopping the service comes last because no case could be answered after it.
    rig.service.stop();
    EXPECT_EQ (download (rig, pick, false).error, "Can't reach TARN.");
}

TEST (Downloads, LongNamesAreCutToFitAndStillDownload)
{
    ApiRig rig;
    rig.signIn();
    const auto pick = rig.firstFile();

    // The values that go into the name, and the ending that must survive however much of the name
    // is cut.
    struct Case
    {
        const char* what;
        juce::String title, number, ending;
    };

    // The first title has 80 characters of 3 bytes, which makes 240. Its ending adds 38 bytes and
    // ".part" another 5, so the part file's name would reach 283 bytes against a limit of 255. At
    // 4 bytes a character the second title takes 320 bytes and is too long even for the folder's
    // name.
    const Case cases[] = {
        { "an 80-character CJK title", juce::String::repeatedString (juce::String::fromUTF8 ("夜"), 80), "1",
          " - Take 1 - Mix - 92 BPM - A minor.wav" },
        { "a title of 4-byte characters", juce::String::repeatedString (juce::String::fromUTF8 ("🎸"), 80), "2",
          " - Take 2 - Mix - 92 BPM - A minor.wav" },
        { "a long take number", "Song", juce::String::repeatedString ("7", 300), ".wav" },
    };

    for (const auto& c : cases)
    {
        // The picks are copied before they are changed, so each case starts from the service's own
        // values and keeps the ids needed to fetch the file.
        Pick p { copyOf (pick.song), copyOf (pick.take), copyOf (pick.file) };
        p.song.getDynamicObject()->setProperty ("title", c.title);
        p.take.getDynamicObject()->setProperty ("number", c.number);
        p.take.getDynamicObject()->setProperty ("bpm", 92.0);
        p.take.getDynamicObject()->setProperty ("key", "A minor");
        p.file.getDynamicObject()->setProperty ("name", "Mix");

        const auto target = TarnApi::targetFor (catalogue::songFrom (p.song), catalogue::takeFrom (p.take),
                                                catalogue::fileFrom (p.file), true);
        const auto folder = target.getParentDirectory().getFileName();
        EXPECT_LE (bytesOf (folder), 255u) << c.what;
        // A cut inside a character would leave bytes that no longer match the start of the title.
        EXPECT_TRUE (c.title.startsWith (folder)) << c.what << ": cut between characters";
        // The part file has the longer name of the two, so it sets the limit: the final name must
        // leave 5 bytes free for ".part".
        EXPECT_LE (bytesOf (partOf (target).getFileName()), 255u) << c.what;
        EXPECT_TRUE (target.getFileName().endsWith (c.ending)) << c.what;
        // The title is checked again within the file name. There it shares the 255 bytes with the
        // ending, so it may be cut shorter than in the folder's name.
        EXPECT_TRUE (c.title.startsWith (target.getFileName().upToFirstOccurrenceOf (" - ", false, false))) << c.what;

        const auto outcome = download (rig, p);
        EXPECT_EQ (outcome.error, "") << c.what;
        EXPECT_EQ (outcome.file, target) << c.what;
        EXPECT_TRUE (contentOf (target) == served (rig, p, true)) << c.what;
    }
}

TEST (Downloads, AnswersThatAreNotAudioLeaveNothing)
{
    ApiRig rig;
    rig.signIn();
    const auto pick = rig.firstFile();

    // An answer of 200 with nothing in it, as a broken proxy or store may send.
    rig.fault ("GET", "/api/desktop/file", 200, {}, {}, "empty");
    // Asking the service directly shows that the fault really yields a 200 with an announced
    // length of 0. That request uses the fault up, which is why the loop plants it again before
    // each download.
    const auto reply = rig.service.send ("GET", "/api/desktop/file", juce::String(), rig.api->currentToken());
    ASSERT_EQ (reply.status, 200);
    ASSERT_EQ (reply.announcedLength, 0);

    for (const bool wav : { true, false })
    {
        const auto target = TarnApi::targetFor (catalogue::songFrom (pick.song), catalogue::takeFrom (pick.take),
                                                catalogue::fileFrom (pick.file), wav);
        rig.fault ("GET", "/api/desktop/file", 200, {}, {}, "empty");
        EXPECT_EQ (download (rig, pick, wav).error, "Download failed.") << wav;
        EXPECT_FALSE (target.exists() || partOf (target).exists()) << wav;

        // It wasn't taken for the file: the next click fetches it.
        EXPECT_EQ (download (rig, pick, wav).error, "") << wav;
        EXPECT_TRUE (contentOf (target) == served (rig, pick, wav)) << wav;
        // A file on disk would be delivered without a request, so it has to go before the cases
        // below use the same path.
        target.deleteFile();
    }

    // Bodies of a binary type judged by their first bytes, which the file must open with.
    const std::string wavOpening ("RIFF\x24\x08\0\0WAVEfmt \x10\0\0\0", 20);
    const std::string id3Opening ("ID3\x04\0\0\0\0\0\x21TIT2", 14);

    // A body to send, the format that was asked for, and whether the body counts as that format.
    struct Case
    {
        const char* what;
        bool wav;
        std::string body;
        bool isAudio;
    };

    // A WAV needs both "RIFF" and the "WAVE" that begins at the ninth byte, so four bytes are too
    // few. An MP3 opens with "ID3" or with a frame sync, which is 0xFF followed by a byte whose
    // top three bits are set: 0xFB is 11111011 and passes, 0x1F is 00011111 and fails. Four bytes
    // are enough for that. Real audio of the other format is refused as well.
    const Case cases[] = {
        { "text as WAV", true, "hello world, this is no audio", false },
        { "text as MP3", false, "hello world, this is no audio", false },
        { "RIFF that is not WAVE", true, std::string ("RIFF\x24\x08\0\0AVI LIST", 16), false },
        { "a WAV asked for as MP3", false, wavOpening, false },
        { "an MP3 asked for as WAV", true, id3Opening, false },
        { "0xFF without a frame sync", false, std::string ("\xff\x1f\x90\x64\0\0\0\0\0\0\0\0\0\0", 14), false },
        { "fewer bytes than a WAV opens with", true, "RIFF", false },
        { "a WAV", true, wavOpening, true },
        { "an MP3 with an ID3 tag", false, id3Opening, true },
        { "an MP3 that opens with a frame", false, std::string ("\xff\xfb\x90\x64\0\0\0\0\0\0\0\0\0\0\0\0", 16), true },
        { "an MP3 of a single frame header", false, std::string ("\xff\xfb\x90\x64", 4), true },
    };

    for (const auto& c : cases)
    {
        const auto target = TarnApi::targetFor (catalogue::songFrom (pick.song), catalogue::takeFrom (pick.take),
                                                catalogue::fileFrom (pick.file), c.wav);
        // The announced type says only that the body is binary, so the decision has to come from
        // the bytes.
        rig.fault (
            ApiRig::rawAnswer ("GET", "/api/desktop/file", typedFileAnswer ("application/octet-stream", c.body)));

        const auto outcome = download (rig, pick, c.wav);
        EXPECT_EQ (outcome.error, c.isAudio ? "" : "Download failed.") << c.what;
        EXPECT_EQ (target.existsAsFile(), c.isAudio) << c.what;
        EXPECT_FALSE (partOf (target).exists()) << c.what;

        if (c.isAudio)
        {
            EXPECT_TRUE (contentOf (target) == juce::MemoryBlock (c.body.data(), c.body.size())) << c.what;
        }

        target.deleteFile();
    }
}

TEST (Downloads, ALinkAtThePartFileLeadsNowhere)
{
    ApiRig rig;
    rig.signIn();
    const auto pick = rig.firstFile();
    const auto target = TarnApi::targetFor (catalogue::songFrom (pick.song), catalogue::takeFrom (pick.take),
                                            catalogue::fileFrom (pick.file), true);
    const auto precious = rig.profile.home().getChildFile ("precious.txt");

    // An empty faultMode means that no fault is planted and the service sends the real file.
    struct Case
    {
        const char* what;
        juce::String faultMode, error;
    };

    // The failing case has to come first. Once the whole file is on disk, a later download would
    // be answered from there and never touch the part file.
    const Case cases[] = {
        { "an empty answer", "empty", "Download failed." },
        { "the whole file", {}, "" },
    };

    for (const auto& c : cases)
    {
        precious.replaceWithText ("keep me");
        target.getParentDirectory().createDirectory();
        // The link lies at the part file's path and points to precious.txt. Opening that path for
        // writing without removing the link first would overwrite the text file through it.
        ASSERT_TRUE (precious.createSymbolicLink (partOf (target), true)) << c.what;

        if (c.faultMode.isNotEmpty())
            rig.fault ("GET", "/api/desktop/file", 200, {}, {}, c.faultMode);

        EXPECT_EQ (download (rig, pick).error, c.error) << c.what;
        EXPECT_EQ (precious.loadFileAsString(), "keep me") << c.what;
        // exists() follows a link to its target, so a link that leads nowhere would look like no
        // file. The second check looks at the link itself.
        EXPECT_FALSE (partOf (target).exists() || partOf (target).isSymbolicLink()) << c.what;
        // If the link had been kept and renamed into place, the finished download would be a link
        // to precious.txt and not a file.
        EXPECT_FALSE (target.isSymbolicLink()) << c.what;
        EXPECT_EQ (target.existsAsFile(), c.error.isEmpty()) << c.what;

        if (c.error.isEmpty())
        {
            EXPECT_TRUE (contentOf (target) == served (rig, pick, true)) << c.what;
        }
    }
}

TEST (Downloads, FilesThatShareANameEachGetTheirOwn)
{
    ApiRig rig;
    rig.signIn();
    const auto picks = rig.everyFile();

    // a: a file whose take has another file; b: a file of another song.
    const auto* a = std::find_if (picks.begin(), picks.end(),
                                  [] (const Pick& p) { return p.take["files"].getArray()->size() > 1; });
    ASSERT_NE (a, picks.end());
    const auto* other =
        std::find_if (picks.begin(), picks.end(), [a] (const Pick& p) { return p.song["id"] != a->song["id"]; });
    ASSERT_NE (other, picks.end());

    // The same names for another song (its title cleans to the same text), another take of the
    // same song, and another file of the same take.
    const auto withNamesOf = [a] (const Pick& from)
    {
        Pick p { copyOf (from.song), copyOf (from.take), copyOf (from.file) };
        p.song.getDynamicObject()->setProperty ("title", a->song["title"].toString() + "?");

        for (const auto* key : { "number", "bpm", "key" })
            p.take.getDynamicObject()->setProperty (key, a->take[key]);

        p.file.getDynamicObject()->setProperty ("name", a->file["name"]);
        return p;
    };

    auto otherTake = withNamesOf (*a);
    // Only the id of the take differs here. The request names the song and the file but not the
    // take, so the service can still answer it.
    otherTake.take.getDynamicObject()->setProperty ("id", a->take["id"].toString() + "-again");
    const auto secondFile = a->take["files"][1];
    const auto otherFile = withNamesOf ({ a->song, a->take, secondFile });

    // A pick and the suffix its file name must get, which is empty for the one that comes first.
    struct Case
    {
        const char* what;
        Pick pick;
        juce::String copy;
    };

    // The order matters, since the numbers are given out as the files land: the first keeps the
    // plain name, and the next ones get (2), (3) and (4).
    const Case cases[] = {
        { "the first", *a, "" },
        { "another song's", withNamesOf (*other), " (2)" },
        { "another take's", otherTake, " (3)" },
        { "another file's", otherFile, " (4)" },
    };

    const auto first = TarnApi::targetFor (catalogue::songFrom (a->song), catalogue::takeFrom (a->take),
                                           catalogue::fileFrom (a->file), true);

    for (const auto& c : cases)
    {
        // Makes sure the names really collide, as the case would prove nothing otherwise.
        ASSERT_EQ (TarnApi::targetFor (catalogue::songFrom (c.pick.song), catalogue::takeFrom (c.pick.take),
                                       catalogue::fileFrom (c.pick.file), true),
                   first)
            << c.what;
        // From the second case on, a file with this name is already on disk. It belongs to another
        // pick, so this one must still count as not downloaded.
        EXPECT_EQ (TarnApi::downloadedFile (catalogue::songFrom (c.pick.song), catalogue::takeFrom (c.pick.take),
                                            catalogue::fileFrom (c.pick.file), true),
                   juce::File())
            << c.what;

        rig.service.clearRequests();
        const auto outcome = download (rig, c.pick);
        ASSERT_EQ (outcome.error, "") << c.what;
        EXPECT_EQ (outcome.file.getFileName(), first.getFileNameWithoutExtension() + c.copy + ".wav") << c.what;
        EXPECT_EQ (rig.requestsTo ("/api/desktop/file").size(), 1) << c.what << ": fetched, not another's taken";
        EXPECT_TRUE (contentOf (outcome.file) == served (rig, c.pick, true)) << c.what;
    }

    // If both songs had the same audio, a file taken from the wrong song would pass the
    // comparisons above.
    EXPECT_FALSE (contentOf (first) == served (rig, cases[1].pick, true)) << "the songs' audio differs";

    // Each is ready where it landed, and only there.
    rig.service.clearRequests();

    // A second pass once all four are on disk. Each pick must find its own file again, not the one
    // with the plain name, and without asking the service.
    for (const auto& c : cases)
    {
        const auto expected = first.getSiblingFile (first.getFileNameWithoutExtension() + c.copy + ".wav");
        EXPECT_EQ (TarnApi::downloadedFile (catalogue::songFrom (c.pick.song), catalogue::takeFrom (c.pick.take),
                                            catalogue::fileFrom (c.pick.file), true),
                   expected)
            << c.what;
        EXPECT_EQ (download (rig, c.pick).file, expected) << c.what;
    }

    EXPECT_TRUE (rig.requestsTo ("/api/desktop/file").isEmpty());
}

TEST (Downloads, AFileWithoutARecordIsReadyWhateverTheRecordHolds)
{
    ApiRig rig;
    rig.signIn();
    const auto pick = rig.firstFile();
    const auto target = TarnApi::targetFor (catalogue::songFrom (pick.song), catalogue::takeFrom (pick.take),
                                            catalogue::fileFrom (pick.file), true);
    const auto folder = target.getParentDirectory();
    // The record lies in the same folder as the files it names.
    const auto record = folder.getChildFile (".tarn-downloads.json");

    const auto write = [&record] (const juce::String& text) { record.replaceWithText (text); };

    // plant puts something in the record's place after the folder has been made anew.
    struct Case
    {
        const char* what;
        std::function<void()> plant;
    };

    // The deep nesting would exhaust the stack of a parser that calls itself for every bracket.
    // Opening a FIFO to read normally blocks until someone writes to it, so a lookup that simply
    // opened the record would hang.
    const Case cases[] = {
        { "no record", [] {} },
        { "a record cut short", [&] { write (R"({"files":[{"name":")"); } },
        { "a record nested too deep", [&] { write (juce::String::repeatedString ("[", 200000)); } },
        { "a record of the wrong shape", [&] { write (R"({"files":{"name":7}})"); } },
        { "a FIFO in the record's place",
          [&] { ASSERT_EQ (::mkfifo (record.getFullPathName().toRawUTF8(), 0600), 0); } },
        { "a folder in the record's place", [&] { record.createDirectory(); } },
    };

    for (const auto& c : cases)
    {
        // Deletes the whole folder because the last case may have left a file, a FIFO or a folder
        // in the record's place.
        folder.deleteRecursively();
        folder.createDirectory();
        // This text is no audio, yet the file counts as ready: the opening bytes are judged when
        // an answer arrives, not when a file is found on disk.
        target.replaceWithText ("saved before records were kept");
        c.plant();

        rig.service.clearRequests();
        EXPECT_EQ (TarnApi::downloadedFile (catalogue::songFrom (pick.song), catalogue::takeFrom (pick.take),
                                            catalogue::fileFrom (pick.file), true),
                   target)
            << c.what;

        bool reported = false;
        rig.api->prepare (catalogue::songFrom (pick.song), catalogue::takeFrom (pick.take),
                          catalogue::fileFrom (pick.file), true,
                          [&] (juce::File f, juce::String e) { reported = f == target && e.isEmpty(); });
        EXPECT_TRUE (reported) << c.what << ": at once";
        EXPECT_TRUE (rig.requestsTo ("/api/desktop/file").isEmpty()) << c.what;
    }

    // Names in the record are only ever compared: one that leads out of the folder leads nowhere,
    // and a name recorded for another song is left to it.
    folder.deleteRecursively();
    folder.createDirectory();
    // From the song's folder, "../.." leads past the TARN folder to the music folder, and this is
    // the same path built with juce::File.
    const auto escape = folder.getParentDirectory().getSiblingFile ("escaped.wav");
    const auto entry = [] (const juce::String& name, const juce::var& song, const juce::var& take,
                           const juce::var& file) {
        return object ({ { "name", name }, { "song", song }, { "take", take }, { "file", file } });
    };
    // The first entry carries the ids of the pick but a name outside the folder, so it must not
    // count as its download. The second reserves the plain name for another song, although no such
    // file exists.
    juce::Array<juce::var> entries { entry ("../../escaped.wav", pick.song["id"], pick.take["id"], pick.file["file"]),
                                     entry (target.getFileName(), "another song", pick.take["id"], pick.file["file"]) };
    write (juce::JSON::toString (object ({ { "files", entries } })));

    const auto outcome = download (rig, pick);
    ASSERT_EQ (outcome.error, "");
    // The plain name is free on disk but recorded for another song, so the download moves on to
    // the next one.
    EXPECT_EQ (outcome.file, target.getSiblingFile (target.getFileNameWithoutExtension() + " (2).wav"));
    EXPECT_FALSE (escape.exists());
    EXPECT_FALSE (target.exists());
}

TEST (Downloads, ATakeIsLookedUpWholeAsEachOfItsFilesIs)
{
    ApiRig rig;
    rig.signIn();
    const auto picks = rig.everyFile();
    // Three files are needed, one for each state set up below: recorded under another name, saved
    // without a record, and not on disk.
    const auto* a = std::find_if (picks.begin(), picks.end(),
                                  [] (const Pick& p) { return p.take["files"].getArray()->size() >= 3; });
    ASSERT_NE (a, picks.end());

    const auto song = catalogue::songFrom (a->song);
    const auto take = catalogue::takeFrom (a->take);
    const auto targetOf = [&] (size_t i) { return TarnApi::targetFor (song, take, take.files[i], true); };

    // The first file's name is taken by another song's download, so it lands on the next name;
    // the second was saved before records were kept; the rest are not on disk.
    const auto* other =
        std::find_if (picks.begin(), picks.end(), [a] (const Pick& p) { return p.song["id"] != a->song["id"]; });
    ASSERT_NE (other, picks.end());
    // Another song's file that carries the names of a's, made in the same way as in the test
    // above.
    Pick twin { copyOf (other->song), copyOf (other->take), copyOf (other->file) };
    twin.song.getDynamicObject()->setProperty ("title", a->song["title"].toString() + "?");

    for (const auto* key : { "number", "bpm", "key" })
        twin.take.getDynamicObject()->setProperty (key, a->take[key]);

    twin.file.getDynamicObject()->setProperty ("name", a->take["files"][0]["name"]);
    // The twin has to land first. It takes the plain name and so pushes the take's own first file
    // to another one.
    ASSERT_EQ (download (rig, twin).file, targetOf (0));
    const auto first = download (rig, *a);
    ASSERT_EQ (first.error, "");
    ASSERT_NE (first.file, targetOf (0));
    targetOf (1).replaceWithText ("saved before records were kept");

    // In the order of take.files. Entries that are not set stay empty, which is how a file that
    // isn't on disk is reported.
    std::vector<juce::File> expected (take.files.size());
    expected[0] = first.file;
    expected[1] = targetOf (1);

    // The formats are looked up separately: the WAVs on disk must not make the MP3s look
    // downloaded.
    for (const auto wav : { true, false })
    {
        std::vector<juce::File> eachAlone;

        for (const auto& file : take.files)
            eachAlone.push_back (TarnApi::downloadedFile (song, take, file, wav));

        EXPECT_EQ (TarnApi::downloadedFiles (song, take, wav), eachAlone) << wav;
        // Ties both lookups to the known state of the disk, since they could otherwise agree and
        // both be wrong.
        EXPECT_EQ (eachAlone, wav ? expected : std::vector<juce::File> (take.files.size())) << wav;
    }

    EXPECT_TRUE (TarnApi::downloadedFiles (song, {}, true).empty());
}

TEST (Downloads, AnswersThatBreakHttpLeaveNothing)
{
    const auto unreadable = "TARN sent an answer the plug-in can't read. Try again later.";
    const std::string wavOpening ("RIFF\x24\x08\0\0WAVEfmt \x10\0\0\0", 20);
    // The 20 opening bytes and 980 zeros make 1000, the length that the answers below announce.
    const auto body = wavOpening + std::string (980, '\0');
    const auto wavType = std::string ("Content-Type: audio/wav\r\n");

    struct Case
    {
        const char* what;
        juce::var fault;
        juce::String error;
        std::string kept; // what the file holds once believed; empty: the service's own file
    };

    // The body fits the first of the two differing lengths, so a client that believed the first
    // header would take the answer for whole. The same length sent twice is no contradiction and
    // passes. With "bytes" set the chunks stop early, and without it they carry the whole file.
    const Case cases[] = {
        { "two lengths that disagree",
          ApiRig::rawAnswer ("GET", "/api/desktop/file",
                             fileAnswer (wavType + "Content-Length: 1000\r\nContent-Length: 5044\r\n", body)),
          unreadable },
        { "garbage instead of HTTP", ApiRig::rawAnswer ("GET", "/api/desktop/file", "RIFF and nothing else\r\n\r\n"),
          unreadable },
        { "chunks that break off",
          object ({ { "method", "GET" }, { "path", "/api/desktop/file" }, { "mode", "chunked" }, { "bytes", 100000 } }),
          "Download failed." },

        // What HTTP allows.
        { "one length sent twice",
          ApiRig::rawAnswer ("GET", "/api/desktop/file",
                             fileAnswer (wavType + "Content-Length: 1000\r\nContent-Length: 1000\r\n", body)),
          {},
          body },
        { "the whole file in chunks",
          object ({ { "method", "GET" }, { "path", "/api/desktop/file" }, { "mode", "chunked" } }),
          {} },
    };

    ApiRig rig;
    rig.signIn();
    const auto pick = rig.firstFile();
    const auto target = TarnApi::targetFor (catalogue::songFrom (pick.song), catalogue::takeFrom (pick.take),
                                            catalogue::fileFrom (pick.file), true);

    for (const auto& c : cases)
    {
        rig.fault (c.fault);
        const auto outcome = download (rig, pick, true);
        EXPECT_EQ (outcome.error, c.error) << c.what;
        EXPECT_EQ (target.existsAsFile(), c.error.isEmpty()) << c.what;
        EXPECT_FALSE (partOf (target).exists()) << c.what;

        if (c.error.isEmpty())
        {
            const auto expected =
                c.kept.empty() ? served (rig, pick, true) : juce::MemoryBlock (c.kept.data(), c.kept.size());
            EXPECT_TRUE (contentOf (target) == expected) << c.what;
        }

        // The next case must fetch again and not find this file on disk.
        target.deleteFile();
    }
}

TEST (Downloads, ATrickleFailsAndACancelledDownloadLeavesNothing)
{
    ApiRig rig;
    rig.signIn();
    auto stalls = TarnApi::Stalls();
    // Shortens the window over which the speed is judged to 3 s so that the test needn't wait a
    // minute. The error text is fixed and speaks of a minute all the same.
    stalls.slowDownloadWindowMs = 3000;
    rig.api->setStalls (stalls);
    const auto pick = rig.firstFile();
    const auto target = TarnApi::targetFor (catalogue::songFrom (pick.song), catalogue::takeFrom (pick.take),
                                            catalogue::fileFrom (pick.file), true);

    // Bytes keep coming, never 30 s apart, but under 1 KB/s.
    rig.service.control ("file-rate", object ({ { "bytesPerSecond", 400 } }));
    const auto slow = download (rig, pick, true);
    EXPECT_EQ (slow.error, "The download was slower than 1 KB/s for a minute. Try again.");
    EXPECT_FALSE (target.exists() || partOf (target).exists());

    // At 4 KB/s it goes on past the window, until it is cancelled.
    rig.service.control ("file-rate", object ({ { "bytesPerSecond", 4000 } }));
    std::optional<juce::String> error;
    juce::int64 arrived = 0;
    // The handle is kept this time because the download is cancelled through it.
    auto fetch = rig.api->prepare (
        catalogue::songFrom (pick.song), catalogue::takeFrom (pick.take), catalogue::fileFrom (pick.file), true,
        [&] (juce::File, juce::String e) { error = e; }, [&] (juce::int64 written, juce::int64) { arrived = written; });

    // Five seconds without an outcome take the download past the 3 s window. At 4000 bytes a
    // second that window accounts for 12,000 bytes, so more than that shows it went on afterwards.
    EXPECT_FALSE (waitFor ([&] { return error.has_value(); }, 5000));
    EXPECT_GT (arrived, 12000);
    EXPECT_TRUE (partOf (target).existsAsFile());

    fetch.cancel();
    // The part file is removed by the download itself as it stops, so it may be there for a moment
    // after cancel returns.
    EXPECT_TRUE (waitFor ([&] { return ! partOf (target).exists(); }, 5000));
    EXPECT_FALSE (target.exists());
    // A cancelled download reports nothing, neither a file nor an error.
    EXPECT_FALSE (waitFor ([&] { return error.has_value(); }, 500));

    // The file is not taken for busy afterwards: it can be fetched again.
    rig.service.control ("file-rate", object ({ { "bytesPerSecond", 0 } }));
    EXPECT_EQ (download (rig, pick, true).error, "");
    EXPECT_TRUE (contentOf (target) == served (rig, pick, true));
}
