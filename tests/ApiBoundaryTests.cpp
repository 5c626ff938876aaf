/*
 * Checks how the client copes with bad answers by making a local service misbehave on demand. Most
 * tests sign an ApiRig in, arm a fault for one method and path, make the matching call through
 * rig.api and compare the error text, the HTTP status and what was handed over. Tables of cases
 * share one rig, so a fault has to be used up by its own call before the next case starts, and the
 * calls after a loop count on the service answering normally again. Other tests read the service's
 * request log, hold or slow its answers, or hand text straight to the JSON parser.
 */
#include "ApiRig.h"

#include "api/ServiceJson.h"
#include "SuiteLabels.h"

#include <algorithm>
#include <cstring>

// What the client makes of answers that are broken, hostile or not the service's at all.

namespace
{
// The two texts part two kinds of failure: cantReach when no whole answer came (cut off, too slow,
// no trusted connection), unreadable when something came that can't be believed.
const juce::String cantReach = "Can't reach TARN. Check your internet connection.";
const juce::String unreadable = "TARN sent an answer the plug-in can't read. Try again later.";

// The returned var holds a counted reference to the new object and frees it with the last one.
// Copying the var copies the reference, not the object, so setting a property through a copy also
// changes the original.
juce::var spec (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    auto* o = new juce::DynamicObject();

    for (auto& [name, value] : properties)
        o->setProperty (name, value);

    return juce::var (o);
}

// Has to run before the call it is meant for, since the fault waits in the service for a matching
// request.
void injectFault (ApiRig& rig, const juce::var& fault)
{
    rig.service.control ("fault", fault);
}

// The memory is reserved up front because some callers ask for millions of pieces.
std::string repeated (const std::string& piece, size_t times)
{
    std::string text;
    text.reserve (piece.size() * times);

    for (size_t i = 0; i < times; ++i)
        text += piece;

    return text;
}

// A catalogue of songs in the service's shape, each with the given takes and files.
std::string catalogueOf (int songs, int takesPerSong, int filesPerTake)
{
    // All songs, takes and files repeat the same ids and names: only the shape and the size of the
    // text matter to the parser.
    const std::string file = R"({"name":"Vocals","kind":"stem","file":"take-vocals-0001"})";
    std::string take = R"({"id":"take-0001","number":1,"bpm":120,"key":"A minor","files":[)";

    // The comma goes before each item but the first, here and in the two loops below, so a count
    // of 0 still leaves a valid empty list.
    for (int i = 0; i < filesPerTake; ++i)
        take += (i > 0 ? "," : "") + file;

    take += "]}";
    std::string song = R"({"id":"song-000001","title":"A song title","genre":"Synthwave","access":"owner","takes":[)";

    for (int i = 0; i < takesPerSong; ++i)
        song += (i > 0 ? "," : "") + take;

    song += "]}";
    std::string text = "[";

    for (int i = 0; i < songs; ++i)
        text += (i > 0 ? "," : "") + song;

    return text + "]";
}
} // namespace

TARN_THREADED_SUITE (Client);

// Each refused answer must leave three things behind: the expected error, the HTTP status that
// came with it and no JSON at all. The sign-in must survive as well, so the token is compared
// after each case.
TEST (Client, AnswersThatCannotBeBelievedAreFailures)
{
    struct Case
    {
        const char* what;
        juce::String method, path;
        juce::var fault;
        juce::String error;
        // The status is kept even when the body is refused, so a failed call can well carry 200.
        int status;
        // Rows that leave this out are quick calls.
        TarnApi::CallKind kind = TarnApi::CallKind::quick;
    };

    const auto lyrics = songPath ("midnight-drive", "lyrics");
    const auto catalogueCall = TarnApi::CallKind::catalogue;
    const auto lyricsCall = TarnApi::CallKind::lyrics;

    // A 500 whose body can't be read falls back to "TARN answered 500" rather than the unreadable
    // text, as the status alone already tells of a failure. The redirects of PUT and POST are not
    // followed even though they point at an endpoint that would answer a GET, and a GET is not led
    // to a file: address. Both report the redirect's own status.
    const Case cases[] = {
        { "deep catalogue", "GET", "/api/desktop/songs", spec ({ { "mode", "deep" }, { "depth", 100000 } }), unreadable,
          200, catalogueCall },
        { "deep account", "GET", "/api/desktop/me", spec ({ { "mode", "deep" }, { "depth", 33 } }), unreadable, 200 },
        { "deep error", "GET", "/api/desktop/me", spec ({ { "mode", "deep" }, { "depth", 100000 }, { "status", 500 } }),
          "TARN answered 500", 500 },
        { "account past its cap", "GET", "/api/desktop/me", spec ({ { "mode", "huge" }, { "bytes", 2 << 20 } }),
          unreadable, 200 },
        { "catalogue past its cap", "GET", "/api/desktop/songs",
          spec ({ { "mode", "huge" }, { "bytes", (juce::int64) 300 << 20 } }), unreadable, 200, catalogueCall },
        { "lyrics cut mid-way", "GET", lyrics, spec ({ { "mode", "cut" } }), cantReach, 200, lyricsCall },
        { "account cut mid-way", "GET", "/api/desktop/me", spec ({ { "mode", "cut" } }), cantReach, 200 },
        { "a page instead of lyrics", "GET", lyrics,
          spec ({ { "status", 200 }, { "body", "<html><body>Sign in to the hotel wifi</body></html>" } }), unreadable,
          200, lyricsCall },
        { "an empty account", "GET", "/api/desktop/me", spec ({ { "mode", "empty" } }), unreadable, 200 },
        { "an empty save", "PUT", lyrics, spec ({ { "mode", "empty" } }), unreadable, 200, lyricsCall },
        { "a save redirected", "PUT", lyrics,
          spec ({ { "mode", "redirect" }, { "status", 303 }, { "location", "/api/desktop/me" } }), "TARN answered 303",
          303, lyricsCall },
        { "a poll redirected", "POST", "/api/desktop/poll",
          spec ({ { "mode", "redirect" }, { "status", 302 }, { "location", "/api/desktop/me" } }), "TARN answered 302",
          302 },
        { "a redirect off the web", "GET", "/api/desktop/me",
          spec ({ { "mode", "redirect" }, { "status", 302 }, { "location", "file:///etc/passwd" } }),
          "TARN answered 302", 302 },
    };

    ApiRig rig;
    rig.signIn();
    const auto token = rig.api->currentToken();
    // Asked of the service directly, past the client, as a baseline that no fault has touched. The
    // same request after the loop shows whether one of the PUT cases changed the lyrics.
    const auto storedLyrics = rig.service.send ("GET", lyrics, {}, token).body();

    for (const auto& c : cases)
    {
        // This copy shares its object with the case, so method and path are written into the
        // table's own fault. That works because each row built an object of its own.
        auto fault = c.fault;
        fault.getDynamicObject()->setProperty ("method", c.method);
        fault.getDynamicObject()->setProperty ("path", c.path);
        injectFault (rig, fault);

        // Only the writing calls carry a body. An empty section list is sent on purpose: if it got
        // through to the stored lyrics, the comparison after the loop would show it.
        const auto body = c.method == "PUT" ? R"({"sections":[]})" : (c.method == "POST" ? R"({"poll":"x"})" : "");
        // Twenty seconds keep the call's deadline out of play, so that the error comes from the
        // answer itself.
        const auto r = rig.call (c.path, c.method, body, 20000, c.kind);

        EXPECT_FALSE (r.ok()) << c.what;
        EXPECT_EQ (r.error, c.error) << c.what;
        EXPECT_EQ (r.status, c.status) << c.what;
        EXPECT_TRUE (r.json.isVoid()) << c.what;
        EXPECT_EQ (rig.api->currentToken(), token) << c.what;
    }

    // Nothing the refused answers said reached the lyrics, and the client goes on working.
    EXPECT_EQ (rig.service.send ("GET", lyrics, {}, token).body(), storedLyrics);
    EXPECT_TRUE (rig.call ("/api/desktop/me", "GET").ok());
}

// The same answer of 2 << 20 = 2097152 bytes goes to four kinds of call. How long a call may take
// says nothing about how much it may read: a lengthy call is held to a small answer just as a
// quick one is.
TEST (Client, EachKindOfCallReadsAnswersUpToItsOwnSize)
{
    struct Case
    {
        const char* what;
        juce::String method, path;
        TarnApi::CallKind kind;
        // Whether an answer of this size is accepted.
        bool read;
    };

    // Larger than any small answer, well within a catalogue or lyrics.
    const auto twoMegabytes = spec ({ { "mode", "huge" }, { "bytes", 2 << 20 } });
    const Case cases[] = {
        { "account", "GET", "/api/desktop/me", TarnApi::CallKind::quick, false },
        { "new take", "POST", "/api/audio", TarnApi::CallKind::lengthy, false },
        { "catalogue", "GET", "/api/desktop/songs", TarnApi::CallKind::catalogue, true },
        { "lyrics", "GET", songPath ("midnight-drive", "lyrics"), TarnApi::CallKind::lyrics, true },
    };

    ApiRig rig;
    rig.signIn();

    for (const auto& c : cases)
    {
        // A plain copy would share one object among all four cases, and each would overwrite the
        // method and path of the one before. clone gives each case its own.
        auto fault = twoMegabytes.clone();
        fault.getDynamicObject()->setProperty ("method", c.method);
        fault.getDynamicObject()->setProperty ("path", c.path);
        injectFault (rig, fault);

        const auto r = rig.call (c.path, c.method, c.method == "POST" ? "{}" : "", 20000, c.kind);
        EXPECT_EQ (r.ok(), c.read) << c.what << ": " << r.error;
        // A refusal for size reads the same to the user as broken JSON.
        EXPECT_EQ (r.error, c.read ? juce::String() : unreadable) << c.what;
    }
}

// A 2xx is not enough for a split: without at least one usable file the client turns the answer
// into a failure of its own. Entries that aren't file objects are passed over, so [7, {file}]
// gives one file, while [1, "Vocals", null, []] gives none and fails.
TEST (ChannelSplit, AnAnswerWithoutFilesIsAFailure)
{
    struct Case
    {
        const char* what;
        juce::var fault;
        juce::String error;
        // The length of the list handed over; 0 also stands for no list at all.
        int files;
    };

    const auto withoutChannels = "TARN answered without the channels. Try again.";
    // Wraps a body in a 200, so that these rows differ in nothing but the JSON.
    const auto answer = [] (const char* json) { return spec ({ { "status", 200 }, { "json", jsonOf (json) } }); };

    // A 204 has no body by definition, so it is reported as lacking the channels and not as
    // unreadable. An HTML page under a 200 is unreadable, and an error status with an "error" text
    // passes that text on.
    const Case cases[] = {
        { "no files", answer (R"({"ok":true})"), withoutChannels, 0 },
        { "files as an object", answer (R"({"files":{"name":"Vocals","kind":"stem","file":"v"}})"), withoutChannels,
          0 },
        { "files as text", answer (R"({"files":"Vocals"})"), withoutChannels, 0 },
        { "an empty list", answer (R"({"files":[]})"), withoutChannels, 0 },
        { "a list of no file objects", answer (R"({"files":[1,"Vocals",null,[]]})"), withoutChannels, 0 },
        { "an empty answer that says so", spec ({ { "status", 204 } }), withoutChannels, 0 },
        { "a page instead of the files", spec ({ { "status", 200 }, { "body", "<html>Wifi sign-in</html>" } }),
          unreadable, 0 },
        { "the service's own error", spec ({ { "status", 503 }, { "json", jsonOf (R"({"error":"Busy."})") } }), "Busy.",
          0 },
        { "files among things that aren't",
          answer (R"({"files":[7,{"name":"Vocals","kind":"stem","file":"v"}]})"),
          {},
          1 },
    };

    ApiRig rig;
    rig.signIn();
    const auto token = rig.api->currentToken();
    const auto path = songPath ("midnight-drive", "stems");

    for (const auto& c : cases)
    {
        auto fault = c.fault;
        fault.getDynamicObject()->setProperty ("method", "POST");
        fault.getDynamicObject()->setProperty ("path", path);
        injectFault (rig, fault);

        using Files = std::optional<std::vector<catalogue::TrackFile>>;
        // The callback gets two values, the result and the files. The files are optional, so that
        // a failure can't be mistaken for an empty list.
        const auto [r, files] =
            rig.awaitAnswer<Files> ([&] (auto done) { rig.api->splitChannels ("midnight-drive", "md-1", done); });

        EXPECT_EQ (r.error, c.error) << c.what;
        EXPECT_EQ (r.ok(), c.error.isEmpty()) << c.what;
        // Files come exactly when the call succeeded; a caller may rely on either one.
        EXPECT_EQ (files.has_value(), r.ok()) << c.what;
        EXPECT_EQ (files.has_value() ? (int) files->size() : 0, c.files) << c.what;
        // Holds for the successful case too: the files travel in the second value and the raw JSON
        // is not handed on.
        EXPECT_TRUE (r.json.isVoid()) << c.what;
        EXPECT_EQ (rig.api->currentToken(), token) << c.what;
    }

    // Without a fault the service splits the take it was sent.
    using Files = std::optional<std::vector<catalogue::TrackFile>>;
    const auto [r, files] =
        rig.awaitAnswer<Files> ([&] (auto done) { rig.api->splitChannels ("midnight-drive", "md-1", done); });
    EXPECT_TRUE (r.ok()) << r.error;
    // Stops the test here if there is no list, as the next line dereferences it.
    ASSERT_TRUE (files.has_value());
    EXPECT_TRUE (std::any_of (files->begin(), files->end(), [] (const auto& f) { return f.isStem(); }));
    // The take's id goes out in the body under "trackId", while the song's id is part of the path.
    EXPECT_EQ (jsonOf (rig.requestsTo (path).getLast()["body"].toString())["trackId"].toString(), "md-1");
}

// The service answers only once the new take exists: an answer without a usable id is a take
// made all the same, found as the newest in the catalogue. An answer that is not the service's
// own, or its error, is still a failure.
TEST (NewTake, AnAnswerWithoutAnIdIsATakeMadeAllTheSame)
{
    struct Case
    {
        const char* what;
        juce::var fault;
        // With both left empty, the case expects success without an id.
        juce::String id, error;
    };

    // As in the channel test, a plain 200 around the given JSON.
    const auto answer = [] (const char* json) { return spec ({ { "status", 200 }, { "json", jsonOf (json) } }); };

    // The id is read as the catalogue reads a take's id, so the new take is found in it.
    const Case cases[] = {
        { "no id", answer (R"({"number":3})"), {}, {} },
        { "an empty id", answer (R"({"id":""})"), {}, {} },
        { "an id that is an object", answer (R"({"id":{"id":"t"}})"), {}, {} },
        { "an id that is a list", answer (R"({"id":["t"]})"), {}, {} },
        { "a null id", answer (R"({"id":null})"), {}, {} },
        { "an id naming the place it is in", answer (R"({"id":"."})"), {}, {} },
        { "an id naming the place above", answer (R"({"id":".."})"), {}, {} },
        { "a text id", answer (R"({"id":"md-take-9"})"), "md-take-9", {} },
        { "a number id", answer (R"({"id":42})"), "42", {} },
        { "a page instead of the take",
          spec ({ { "status", 200 }, { "body", "<html>Wifi sign-in</html>" } }),
          {},
          unreadable },
        { "an empty answer", spec ({ { "mode", "empty" } }), {}, unreadable },
        { "the service's own error",
          spec ({ { "status", 402 }, { "json", jsonOf (R"({"error":"No tracks."})") } }),
          {},
          "No tracks." },
    };

    ApiRig rig;
    rig.signIn();

    for (const auto& c : cases)
    {
        auto fault = c.fault;
        fault.getDynamicObject()->setProperty ("method", "POST");
        // The path is the same for all songs, unlike that of the channel split.
        fault.getDynamicObject()->setProperty ("path", "/api/audio");
        injectFault (rig, fault);

        const auto [r, id] =
            rig.awaitAnswer<juce::String> ([&] (auto done) { rig.api->newTake ("midnight-drive", "calm", {}, done); });

        // An id that is an object, a list, null, "." or ".." arrives as an empty string, while the
        // number 42 arrives as the text "42".
        EXPECT_EQ (id, c.id) << c.what;
        // Success is judged by the error alone. A caller must therefore not read an empty id as a
        // failure, or it would report a take that was made as lost.
        EXPECT_EQ (r.ok(), c.error.isEmpty()) << c.what;
        EXPECT_EQ (r.error, c.error) << c.what;
    }

    // Without a fault the service's answer is the new take itself.
    const auto [r, id] =
        rig.awaitAnswer<juce::String> ([&] (auto done) { rig.api->newTake ("midnight-drive", "calm", {}, done); });
    EXPECT_TRUE (r.ok()) << r.error;
    // The service derives the new id from the song's, so only the start of it is fixed.
    EXPECT_TRUE (id.startsWith ("midnight-drive-take-")) << id;
}

// An id is one segment of a path or one value of a query, whatever it holds: no dot segment, slash
// or ampersand in it reaches another endpoint, and the path goes out as it was built.
TEST (Client, IdsNeverBendTheRequestPath)
{
    ApiRig rig;
    rig.signIn();

    struct Case
    {
        // The raw id, and how it must look as one segment of the path.
        juce::String id, segment;
    };

    // Dots are escaped along with the reserved characters, since a bare ".." is a step up in a
    // path: "a/../b" becomes a%2F%2E%2E%2Fb and stays one segment. Text beyond ASCII is escaped
    // byte by byte in UTF-8, so the é gives %C3%A9. fromUTF8 is needed for that literal, as a
    // juce::String built from a plain char pointer expects ASCII.
    const Case ids[] = { { "..", "%2E%2E" },
                         { ".", "%2E" },
                         { "a/../b", "a%2F%2E%2E%2Fb" },
                         { "x?y#z", "x%3Fy%23z" },
                         { juce::String::fromUTF8 ("caf\xc3\xa9 1"), "caf%C3%A9%201" } };

    for (const auto& c : ids)
    {
        // Clears the log so that it holds just the five requests made for this id.
        rig.service.clearRequests();
        // The results of these calls are ignored on purpose: what counts is where the requests
        // went. Each await ends before the next call starts, which fixes their order in the log.
        rig.await ([&] (auto done) { rig.api->loadLyrics (c.id, done); });
        rig.await ([&] (auto done) { rig.api->saveLyrics (c.id, {}, 0, done); });
        rig.await ([&] (auto done) { rig.api->scoreLyrics (c.id, done); });
        rig.await ([&] (auto done) { rig.api->rewriteSection (c.id, "v1", done); });
        rig.await ([&] (auto done) { rig.api->splitChannels (c.id, "t", done); });

        juce::StringArray targets;

        // Kept in a variable because getArray points into it; looping over the array of a
        // temporary would read freed memory.
        const auto log = rig.service.requests();

        for (const auto& r : *log.getArray())
            targets.add (r["method"].toString() + " " + r["target"].toString());

        const auto song = "/api/desktop/songs/" + c.segment;
        const juce::StringArray expected { "GET " + song + "/lyrics", "PUT " + song + "/lyrics",
                                           "POST " + song + "/score", "POST " + song + "/rewrite",
                                           "POST " + song + "/stems" };
        EXPECT_EQ (targets, expected) << c.id;
        // The link to the song's page has to escape the id in the same way as the API paths.
        EXPECT_EQ (songPagePath (c.id), "/song/" + c.segment) << c.id;
    }

    // Dot segments in a path are sent as they are, not resolved into another endpoint.
    rig.service.clearRequests();
    // Resolved, this would be /api/desktop/me, which answers a signed-in client with success. The
    // failure shows that the path went out untouched.
    const auto bent = rig.call ("/api/desktop/songs/../me", "GET");
    EXPECT_FALSE (bent.ok());
    // Guards the index below, and shows that the client made no second attempt.
    ASSERT_EQ (rig.service.requests().size(), 1);
    EXPECT_EQ (rig.service.requests()[0]["target"].toString(), "/api/desktop/songs/../me");

    // A download's song id and file key are values of its query, escaped the same way.
    rig.service.clearRequests();
    std::optional<juce::String> error;
    // The id holds "&" and "=", which unescaped would end the song value early and add a parameter
    // named c.
    catalogue::Song song { "a.b&c=d", "Odd", {}, catalogue::Access::owner, {} };
    catalogue::Take take { "t", "1", 1, 0.0, {}, {} };
    rig.api->prepare (song, take, { "Mix", "mix", "../k" }, true, [&] (juce::File, juce::String e) { error = e; });
    // Any outcome will do, with or without an error text; the callback only marks that the request
    // is over. Waiting for it also keeps error alive for as long as the callback may write to it.
    ASSERT_TRUE (waitFor ([&] { return error.has_value(); }));
    ASSERT_EQ (rig.service.requests().size(), 1);
    EXPECT_EQ (rig.service.requests()[0]["target"].toString(), "/api/desktop/file");
    // The log keeps the query apart from the target, so a key such as "../k" can be seen to stay
    // within its own value.
    EXPECT_EQ (rig.service.requests()[0]["query"].toString(), "song=a%2Eb%26c%3Dd&file=%2E%2E%2Fk&format=wav");
}

TEST (Client, GetsFollowRedirectsWithinTheService)
{
    ApiRig rig;
    rig.signIn();
    // The redirect points back at the path it came from, as a full address. It is used up by the
    // first request, so the second one gets the real account.
    injectFault (rig, spec ({ { "method", "GET" },
                              { "path", "/api/desktop/me" },
                              { "mode", "redirect" },
                              { "status", 301 },
                              { "location", rig.service.url() + "/api/desktop/me" } }));

    const auto r = rig.call ("/api/desktop/me", "GET");
    EXPECT_TRUE (r.ok()) << r.error;
    // The name comes from the service's own account, which proves that the second answer was read
    // and not the redirect.
    EXPECT_EQ (r.json["name"].toString(), "Demo Artist");
}

TEST (Client, SmallCallsEndAtTheirDeadline)
{
    ApiRig rig;
    rig.signIn();

    // A trickle that would take a minute, and a service that holds the answer back.
    injectFault (rig, spec ({ { "method", "GET" },
                              { "path", "/api/desktop/me" },
                              { "mode", "drip" },
                              { "bytesPerSecond", 2 },
                              { "body", juce::String::repeatedString ("x", 120) } }));
    // 120 bytes at 2 a second take 60 seconds, against a deadline of 1500 ms. Bytes keep coming
    // all the while, so the deadline has to cover the whole answer and not just the gaps between
    // bytes.
    EXPECT_EQ (rig.call ("/api/desktop/me", "GET", {}, 1500).error, cantReach);

    // Here nothing comes before the deadline: the answer is held for 5000 ms.
    rig.service.hold ("GET", "/api/desktop/me", 5000);
    EXPECT_EQ (rig.call ("/api/desktop/me", "GET", {}, 1500).error, cantReach);
}

// Calls the parser directly, without a service, since only text and cap matter here.
TEST (Client, AnswersAreCheckedBeforeTheyAreParsed)
{
    struct Case
    {
        const char* what;
        std::string text;
        // The largest size in bytes that this parse may accept.
        size_t cap;
        bool accepted;
    };

    // The tiny values make about 24 MB of text, below their cap of 32 << 20, so their number and
    // not their size has to get them refused. In the invalid UTF-8, \xc3 opens a two-byte
    // character but \x28 can't continue one. The text of 2000 letters comes to 2004 bytes with its
    // quotes and brackets, over its cap of 1000. Brackets within a string must not count as depth,
    // even after an escaped quote.
    const Case cases[] = {
        { "nested as deep as allowed", repeated ("[", servicejson::maxDepth) + repeated ("]", servicejson::maxDepth),
          servicejson::answerCap, true },
        { "one level deeper", repeated ("[", servicejson::maxDepth + 1) + repeated ("]", servicejson::maxDepth + 1),
          servicejson::answerCap, false },
        { "brackets inside strings do not nest", "[\"" + repeated ("[", 1000) + "\"]", servicejson::answerCap, true },
        { "an escaped quote keeps the string open", R"(["\"[[[[", 1])", servicejson::answerCap, true },
        { "tiny values that would grow a huge tree", "[" + repeated ("0,", 12 << 20) + "0]", 32u << 20, false },
        { "not JSON", "Service Unavailable", servicejson::answerCap, false },
        { "invalid UTF-8", "[\"\xc3\x28\"]", servicejson::answerCap, false },
        { "larger than its cap", "[\"" + repeated ("a", 2000) + "\"]", 1000, false },
        // The benchmark reads one of three takes with seven files each.
        { "a hundred thousand songs", catalogueOf (100000, 1, 3), servicejson::catalogueCap, true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (servicejson::parse (c.text, c.cap).has_value(), c.accepted) << c.what;
}

// Downloads that crawl must not use up whatever the quick calls run on. Six are started at once,
// then one call each for the catalogue, the account and the lyrics has to succeed within 5
// seconds.
TEST (Client, TricklingDownloadsNeverHoldUpTheQuickCalls)
{
    ApiRig rig;
    rig.signIn();
    const auto picks = rig.everyFile();
    // The loop below indexes the first six picks.
    ASSERT_GE (picks.size(), 6);
    rig.service.control ("file-rate", spec ({ { "bytesPerSecond", 4000 } }));

    // The callbacks hold a reference to this counter, and it is declared after the rig, so it
    // would go first at the end of the test. Resetting rig.api before then ends the client while
    // the counter still exists.
    int finished = 0;

    for (int i = 0; i < 6; ++i)
        rig.api->prepare (catalogue::songFrom (picks[i].song), catalogue::takeFrom (picks[i].take),
                          catalogue::fileFrom (picks[i].file), true, [&] (juce::File, juce::String) { ++finished; });

    // Waits until the downloads are really under way, as the quick calls would prove nothing
    // before that. Four of the six are enough; the test doesn't depend on all being sent at once.
    ASSERT_TRUE (waitFor ([&] { return rig.service.countRequests ("/api/desktop/file") >= 4; }));

    const std::pair<juce::String, TarnApi::CallKind> quickCalls[] = {
        { "/api/desktop/songs", TarnApi::CallKind::catalogue },
        { "/api/desktop/me", TarnApi::CallKind::quick },
        { songPath ("midnight-drive", "lyrics"), TarnApi::CallKind::lyrics },
    };

    for (const auto& [path, kind] : quickCalls)
        EXPECT_TRUE (rig.call (path, "GET", {}, 5000, kind).ok()) << path;

    // Had a download finished by now, the quick calls might have run on the room it freed.
    EXPECT_EQ (finished, 0);

    // Shutting down ends the trickles instead of waiting them out.
    rig.api.reset();
    // Shutting down must drop the open downloads without calling back, not report them as failed.
    EXPECT_EQ (finished, 0);
}

// The counterpart for calls that wait long for a small answer: new takes and channel splits are
// held by the service while the account is asked for.
TEST (Client, LengthyCallsNeverHoldUpTheQuickCalls)
{
    ApiRig rig;
    rig.signIn();

    const auto stems = songPath ("midnight-drive", "stems");
    // Held for 20 seconds, four times as long as the account call below may take, so that call
    // can't succeed by outlasting them.
    rig.service.hold ("POST", "/api/audio", 20000);
    rig.service.hold ("POST", stems, 20000);

    // Enough held calls to take every quick worker, were they to run there.
    int finished = 0;

    // Two calls a round make six in all, and the test goes on once four have reached the service.
    for (int i = 0; i < 3; ++i)
    {
        rig.api->newTake ("midnight-drive", "calm", {}, [&] (TarnApi::Result, juce::String) { ++finished; });
        rig.api->splitChannels ("midnight-drive", "md-1",
                                [&] (TarnApi::Result, std::optional<std::vector<catalogue::TrackFile>>)
                                { ++finished; });
    }

    ASSERT_TRUE (waitFor ([&] { return rig.requestsTo ("/api/audio").size() + rig.requestsTo (stems).size() >= 4; }));

    const auto [me, account] = rig.awaitAnswer<catalogue::Account> ([&] (auto done) { rig.api->me (done); }, 5000);
    EXPECT_TRUE (me.ok()) << me.error;
    EXPECT_EQ (account.name, "Demo Artist");
    // Shows that the held calls were still open while the account was answered.
    EXPECT_EQ (finished, 0);

    rig.api.reset();
    // As with the downloads, no callback may come after the client is gone.
    EXPECT_EQ (finished, 0);
}

TEST (Downloads, AStalledDownloadFailsAndLeavesNothing)
{
    ApiRig rig;
    rig.signIn();
    // Cuts the first limit to one second, to keep the test short, and passes the default on for
    // uploads.
    rig.api->setStalls ({ 1000, TarnApi::Stalls().uploadMs });
    const auto [song, take, file] = rig.firstFile();
    ASSERT_TRUE (file.isObject());
    // The hold outlasts the 10 seconds the test waits below, so only the stall limit can end the
    // download in time.
    rig.service.hold ("GET", "/api/desktop/file", 20000);

    std::optional<juce::String> error;
    rig.api->prepare (catalogue::songFrom (song), catalogue::takeFrom (take), catalogue::fileFrom (file), true,
                      [&] (juce::File, juce::String e) { error = e; });
    ASSERT_TRUE (waitFor ([&] { return error.has_value(); }, 10000));
    // A download has its own, shorter text, not the one the other calls use.
    EXPECT_EQ (*error, "Can't reach TARN.");
    // Asks for the target with the same song, take, file and flag as prepare got, so it names the
    // very file the download would have made. Nothing half-written may stay there, or it could
    // pass for a finished download.
    EXPECT_FALSE (
        TarnApi::targetFor (catalogue::songFrom (song), catalogue::takeFrom (take), catalogue::fileFrom (file), true)
            .exists());
}

// Following a redirect could turn the upload into a GET of another page, whose 200 would then look
// like a vocal that arrived. So each redirect status has to fail, even 307 and 308, which in HTTP
// keep the method and body.
TEST (Upload, ARedirectIsAFailure)
{
    ApiRig rig;
    rig.signIn();
    const auto wav = rig.profile.home().getChildFile ("take.wav");
    wav.replaceWithText ("RIFF....WAVEfmt ");

    for (const auto status : { 301, 302, 303, 307, 308 })
    {
        injectFault (rig, spec ({ { "method", "POST" },
                                  { "path", "/api/desktop/vocal" },
                                  { "mode", "redirect" },
                                  { "status", status },
                                  { "location", "/api/desktop/me" } }));
        // Emptied for each status, so the check below sees only requests caused by this upload.
        rig.service.clearRequests();

        const auto r = rig.await ([&] (auto done) { rig.api->uploadVocal ("midnight-drive", "md-1", wav, 0, done); });
        EXPECT_FALSE (r.ok()) << status;
        EXPECT_EQ (r.error, "Upload failed.") << status;
        // The error alone would not show whether the redirect was followed first; the log does.
        EXPECT_TRUE (rig.requestsTo ("/api/desktop/me").isEmpty()) << status;
    }
}

// A 2xx counts only if the whole vocal was sent before it came. An early success is turned into a
// failure that keeps its status, while an early refusal keeps the service's own words, since it is
// true however much was sent.
TEST (Upload, CountsAsSentOnlyOnceTheWholeVocalWentOutAndA2xxCame)
{
    struct Case
    {
        const char* what;
        juce::var fault; // none: the service's own answer
        juce::String error;
        int status;
    };

    // Adds the method and path that all these faults share, so the rows show only what sets them
    // apart.
    const auto vocal = [] (std::initializer_list<std::pair<const char*, juce::var>> properties)
    {
        auto fault = spec (properties);
        fault.getDynamicObject()->setProperty ("method", "POST");
        fault.getDynamicObject()->setProperty ("path", "/api/desktop/vocal");
        return fault;
    };

    const auto answeredEarly = "TARN answered before it had everything the plug-in sent. Try again.";

    const Case cases[] = {
        { "a 200 before reading the vocal",
          vocal ({ { "mode", "early" }, { "status", 200 }, { "json", jsonOf (R"({"placed":true})") } }), answeredEarly,
          200 },
        { "an empty 201 before reading the vocal", vocal ({ { "mode", "early" }, { "status", 201 } }), answeredEarly,
          201 },
        { "a refusal before reading the vocal",
          vocal (
              { { "mode", "early" }, { "status", 413 }, { "json", jsonOf (R"({"error":"The vocal is too big."})") } }),
          "The vocal is too big.", 413 },
        { "a 300 that is no redirect", vocal ({ { "status", 300 }, { "json", jsonOf ("{}") } }), "Upload failed.",
          300 },

        // Once the whole vocal went out, any 2xx says it is placed, whatever comes with it.
        { "the service's own answer", {}, {}, 200 },
        { "an empty 200", vocal ({ { "mode", "empty" }, { "status", 200 } }), {}, 200 },
        { "a 201 that is not JSON", vocal ({ { "status", 201 }, { "body", "Placed." } }), {}, 201 },
        { "a 204", vocal ({ { "status", 204 } }), {}, 204 },
    };

    ApiRig rig;
    rig.signIn();

    // Far more than the system's buffers on both ends hold, so that it can't all have gone out by
    // the time an early answer comes.
    const auto wav = rig.profile.home().getChildFile ("take.wav");
    // The length is given because the literal holds zero bytes, at the first of which a string
    // built without it would end: 4 bytes RIFF, 4 of size, 4 WAVE, 4 "fmt " and 4 more make 20.
    const std::string opening ("RIFF\x24\x08\0\0WAVEfmt \x10\0\0\0", 20);
    const auto bytes = opening + std::string (32u << 20, '\0');
    wav.replaceWithData (bytes.data(), bytes.size());

    for (const auto& c : cases)
    {
        // A void fault marks the row that wants the service's own answer.
        if (! c.fault.isVoid())
            injectFault (rig, c.fault);

        const auto r =
            rig.await ([&] (auto done) { rig.api->uploadVocal ("midnight-drive", "md-1", wav, 0, done); }, 30000);
        EXPECT_EQ (r.error, c.error) << c.what;
        EXPECT_EQ (r.status, c.status) << c.what;
        EXPECT_EQ (r.ok(), c.error.isEmpty()) << c.what;
    }
}

namespace
{
// Each header passed in must end with its own \r\n. The last \r\n here is the empty line that
// closes the head, so a body can be appended directly.
std::string jsonHead (const std::string& moreHeaders)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n" + moreHeaders + "\r\n";
}
} // namespace

// Sends raw bytes in place of a proper answer. Broken HTTP has to read as an unreadable answer and
// not as a missing connection, while unusual forms that HTTP allows still have to be accepted.
TEST (Client, BrokenHttpIsAnUnreadableAnswerNotAMissingOne)
{
    struct Case
    {
        const char* what;
        juce::String path;
        juce::var fault;
        juce::String error; // empty: the answer is believed
        int status;
        TarnApi::CallKind kind = TarnApi::CallKind::quick;
    };

    const auto me = "/api/desktop/me";
    const auto songs = "/api/desktop/songs";
    const auto catalogueCall = TarnApi::CallKind::catalogue;
    const auto account = R"({"name":"Raw Artist"})";
    // Computed from the body, 21 bytes here, so that the text and its length can't drift apart.
    const auto accountLength = std::to_string (std::strlen (account));
    std::string manyHeaders;

    // Each line is short, 54 to 57 bytes, but 2000 of them come to more than 110000. So the total
    // is tested here, apart from the case of one single line that is too long.
    for (int i = 0; i < 2000; ++i)
        manyHeaders += "X-Filler-" + std::to_string (i) + ": " + repeated ("f", 40) + "\r\n";

    // The status is 0 only for the garbage, where no status line could be read; the others broke
    // after a valid one and keep its 200. Chunks that break off count as a lost connection, hence
    // cantReach. Two lengths are refused only when they differ: 2 against 59 leaves the end of the
    // answer open, while the same length given twice does not. The length far above the cap,
    // 68719476736, is 64 GB.
    const Case cases[] = {
        { "garbage instead of HTTP", me, ApiRig::rawAnswer ("GET", me, "Hello, this is no web server.\r\n\r\n"),
          unreadable, 0 },
        { "a chunk of a size that is no number", me,
          ApiRig::rawAnswer ("GET", me, jsonHead ("Transfer-Encoding: chunked\r\n") + "zz\r\n{}\r\n0\r\n\r\n"),
          unreadable, 200 },
        { "one header line too long to hold", me,
          ApiRig::rawAnswer (
              "GET", me,
              jsonHead ("X-Pad: " + repeated ("a", 200 * 1024) + "\r\nContent-Length: " + accountLength + "\r\n")
                  + account),
          unreadable, 200 },
        { "headers larger than any answer's", me,
          ApiRig::rawAnswer ("GET", me, jsonHead (manyHeaders + "Content-Length: " + accountLength + "\r\n") + account),
          unreadable, 200 },
        { "two lengths that disagree", songs,
          ApiRig::rawAnswer ("GET", songs, jsonHead ("Content-Length: 2\r\nContent-Length: 59\r\n") + "[]"), unreadable,
          200, catalogueCall },
        { "two lengths that disagree on one line", songs,
          ApiRig::rawAnswer ("GET", songs, jsonHead ("Content-Length: 2, 59\r\n") + "[]"), unreadable, 200,
          catalogueCall },
        { "a length far above the cap", songs,
          ApiRig::rawAnswer ("GET", songs, jsonHead ("Content-Length: 68719476736\r\n") + "[[[["), unreadable, 200,
          catalogueCall },
        { "chunks that break off", me,
          spec ({ { "method", "GET" }, { "path", me }, { "mode", "chunked" }, { "bytes", 5 } }), cantReach, 200 },

        // What HTTP allows.
        { "one length sent twice",
          me,
          ApiRig::rawAnswer (
              "GET", me,
              jsonHead ("Content-Length: " + accountLength + "\r\nContent-Length: " + accountLength + "\r\n")
                  + account),
          {},
          200 },
        { "one length listed twice on one line",
          me,
          ApiRig::rawAnswer ("GET", me,
                             jsonHead ("Content-Length: " + accountLength + ", " + accountLength + "\r\n") + account),
          {},
          200 },
        { "headers of a usual size",
          me,
          ApiRig::rawAnswer ("GET", me,
                             jsonHead (manyHeaders.substr (0, 8000) + "Content-Length: " + accountLength + "\r\n")
                                 + account),
          {},
          200 },
        { "a whole answer in chunks",
          me,
          spec ({ { "method", "GET" }, { "path", me }, { "mode", "chunked" } }),
          {},
          200 },
    };

    ApiRig rig;
    rig.signIn();

    for (const auto& c : cases)
    {
        injectFault (rig, c.fault);
        const auto r = rig.call (c.path, "GET", {}, 20000, c.kind);

        EXPECT_EQ (r.error, c.error) << c.what;
        EXPECT_EQ (r.status, c.status) << c.what;
        EXPECT_EQ (r.ok(), c.error.isEmpty()) << c.what;

        // Only believed answers have JSON to look into. Any name will do, as the rows don't all
        // send the same account.
        if (c.error.isEmpty())
        {
            EXPECT_TRUE (r.json["name"].toString().isNotEmpty()) << c.what;
        }
    }

    // After all the broken answers a normal call has to work on the same client.
    EXPECT_TRUE (rig.call (me, "GET").ok());
}

// Sets up two services, one on https with redirect faults and one on plain http that must never be
// asked. The client is not signed in, and that is what gives the last case its expected answer.
TEST (Client, RedirectsNeverLeaveHttpsNorGoRoundForEver)
{
    const LocalService::TestCertificate certificate;
    ASSERT_TRUE (certificate.certificate.existsAsFile());
    LocalService plain;

    LocalService::Options secure;
    secure.certificate = certificate.certificate;
    secure.key = certificate.key;
    // With "times" at 100 the fault outlives many requests. Used up after one, the loop would end
    // in an ordinary answer and never test the client's own limit.
    const auto redirect = [] (const juce::String& path, const juce::String& location)
    {
        return spec ({ { "method", "GET" },
                       { "path", path },
                       { "mode", "redirect" },
                       { "status", 302 },
                       { "location", location },
                       { "times", 100 } });
    };
    // The two songs paths point at each other, which makes the loop. The "stay" path leads to
    // another path on the same https service.
    secure.faults = { redirect ("/api/desktop/me", plain.url() + "/api/desktop/me"),
                      redirect ("/api/desktop/songs", "/api/desktop/songs/again"),
                      redirect ("/api/desktop/songs/again", "/api/desktop/songs"),
                      redirect ("/api/desktop/stay", "/api/desktop/account") };

    ApiRig rig (secure);
    // Without https the first case would be a harmless step from http to http.
    ASSERT_TRUE (rig.service.url().startsWith ("https://"));
    // The test certificate is unknown to the system, so the client has to be told to trust it
    // before any call can succeed.
    rig.api->trustCertificates (certificate.certificate);

    struct Case
    {
        const char* what;
        juce::String path, error;
        int status;
    };

    // A redirect that is refused or given up on is reported as the last 302 received. The 401 can
    // only come from the place redirected to, so it proves that the redirect was followed.
    const Case cases[] = {
        { "to http", "/api/desktop/me", "TARN answered 302", 302 },
        { "round in a loop", "/api/desktop/songs", "TARN answered 302", 302 },
        // Within https the redirect is followed, to the service's refusal of a client signed out.
        { "within https", "/api/desktop/stay", "You're not signed in to TARN. Connect again.", 401 },
    };

    for (const auto& c : cases)
    {
        const auto r = rig.call (c.path, "GET");
        EXPECT_EQ (r.error, c.error) << c.what;
        EXPECT_EQ (r.status, c.status) << c.what;
    }

    // The error above shows only that the call failed; this shows that nothing went out over http
    // at all.
    EXPECT_EQ (plain.countRequests ("/api/desktop/me"), 0);

    // A certificate no one vouches for is no service at all.
    rig.api->trustCertificates ({});
    // The same call got a 401 a moment ago, so the service is running and the missing trust alone
    // makes it unreachable.
    EXPECT_EQ (rig.call ("/api/desktop/stay", "GET").error, cantReach);
}
