/*
 * Starts a local HTTP service and tests it from the outside, by the status codes, JSON and bytes
 * it answers with. A typical test signs in for a token, sends requests with it and reads the
 * parsed replies. Control calls bring about what a client can't, such as an expired link, somebody
 * else's edit or a fault, and must come before the request they are meant to affect. Where a test
 * has a TestProfile it is declared ahead of the service, so it outlives it, and the restart tests
 * keep their data folder under it. Later tests speak over plain sockets, where a redirect, a short
 * body or a slow answer stays visible.
 */
#include "support/LocalService.h"
#include "support/TestProfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace
{
// Text that doesn't parse gives a void var, not an exception, so a mistyped literal shows up only
// as missing properties.
juce::var json (const juce::String& text)
{
    return juce::JSON::parse (text);
}

// Builds a JSON object from name and value pairs. Use it instead of a text literal when a value
// would need escaping, such as a token with line breaks in it, or when a value is computed.
juce::var object (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    // The var returned below takes a counted reference to this object, so nothing here has to
    // delete it.
    auto* o = new juce::DynamicObject();

    for (auto& [name, value] : properties)
        o->setProperty (name, value);

    return juce::var (o);
}

// A reply without an "error" property gives an empty string, so one isEmpty check covers both a
// missing message and a blank one.
juce::String errorOf (const LocalService::Reply& reply)
{
    return reply.json()["error"].toString();
}

// Builds a multipart/form-data body in memory. Parts appear in the order of the calls, and
// finish() has to come last because it writes the closing boundary.
struct Form
{
    juce::String boundary = "----tarn-test-boundary";
    juce::MemoryOutputStream out;

    void field (const juce::String& name, const juce::String& value)
    {
        // The value goes in as it is, so it must not contain the boundary text. The empty line
        // after the header is what separates it from the value.
        out << "--" << boundary << "\r\nContent-Disposition: form-data; name=\"" << name << "\"\r\n\r\n"
            << value << "\r\n";
    }

    // Name and filename are put between quotes without escaping, so callers pass names that
    // contain no quotes or line breaks.
    void file (const juce::String& name, const juce::String& filename, const juce::MemoryBlock& data)
    {
        out << "--" << boundary << "\r\nContent-Disposition: form-data; name=\"" << name << "\"; filename=\""
            << filename << "\"\r\nContent-Type: audio/wav\r\n\r\n";
        // Written by length, not as text, so zero bytes inside the audio survive.
        out.write (data.getData(), data.getSize());
        out << "\r\n";
    }

    // Call once, after the last part: the two extra dashes after the boundary mark the end of the
    // form, and a reader stops there.
    juce::MemoryBlock finish()
    {
        out << "--" << boundary << "--\r\n";
        return out.getMemoryBlock();
    }

    // The header names the boundary without the two dashes that stand before it in the body.
    juce::String contentType() const { return "multipart/form-data; boundary=" + boundary; }
};

// Makes a mono 24-bit WAV at 48 kHz holding a quiet sine. 48000 frames last one second, 4800 a
// tenth of a second.
juce::MemoryBlock wavBytes (int frames)
{
    juce::MemoryBlock block;
    juce::AudioBuffer<float> buffer (1, frames);

    // A step of 0.05 radians per frame is about 382 Hz at 48 kHz, and the level of 0.25 stays well
    // away from clipping.
    for (int i = 0; i < frames; ++i)
        buffer.setSample (0, i, 0.25f * std::sin (i * 0.05f));

    {
        // The writer owns the stream, and both must be gone before the block is returned: the WAV
        // header gets its final length when the writer is destroyed, and the block is trimmed to
        // size when the stream is. That is why they live in a scope of their own.
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (
            new juce::MemoryOutputStream (block, false), 48000.0, 1, 24, {}, 0));
        writer->writeFromAudioSampleBuffer (buffer, 0, frames);
    }
    return block;
}

// Sends a vocal for a take the signed-in user owns. The defaults make an upload the service
// accepts, so a test can change one argument and know that this alone caused a refusal.
LocalService::Reply upload (LocalService& service, const juce::String& token, const juce::MemoryBlock& wav,
                            const juce::String& rights = "yes", const juce::String& offset = "1500")
{
    Form form;
    // The upload test checks this order of parts and reads two of them by index, so a new field
    // here shifts what it looks at.
    form.field ("song", "midnight-drive");
    form.field ("track", "md-1");
    form.field ("rights", rights);
    form.field ("offsetMs", offset);
    form.file ("file", "TARN vocal.wav", wav);
    auto body = form.finish();
    return service.send ("POST", "/api/desktop/vocal", body, token, form.contentType());
}

// Joins the ids into the query without escaping them, which works because the ids used here are
// plain letters, digits and dashes.
juce::String fileQuery (const juce::String& file, const juce::String& format,
                        const juce::String& song = "midnight-drive")
{
    return "/api/desktop/file?song=" + song + "&file=" + file + "&format=" + format;
}

// Finds a take by walking the songs, then the takes of the matching one, and gives a void var when
// either id is missing. Songs must be an array, since getArray gives null for anything else.
juce::var takeOf (const juce::var& songs, const juce::String& songId, const juce::String& takeId)
{
    for (auto& s : *songs.getArray())
        if (s["id"] == songId)
            for (auto& t : *s["takes"].getArray())
                if (t["id"] == takeId)
                    return t;
    return {};
}
} // namespace

//==============================================================================
TEST (ServiceSignIn, LinkWaitsUntilTheApprovalPageIsUsedThenGivesAToken)
{
    // Walks one link through its whole life: waiting, shown on a page, approved, exchanged for a
    // token, and then spent.
    TestProfile profile;
    LocalService service;
    ASSERT_TRUE (service.url().startsWith ("http://127.0.0.1:"));

    auto link =
        service.send ("POST", "/api/desktop/link", R"({"name":"TARN plug-in on x","machine":"ab","kind":"plugin"})");
    ASSERT_EQ (link.status, 200);
    auto code = link.json()["code"].toString();
    // Kept as one string because the same poll is sent three times and must get three different
    // answers: 202 before approval, 200 after it, and an error once the token has been handed out.
    auto poll = juce::JSON::toString (json (R"({"poll":")" + link.json()["poll"].toString() + "\"}"));
    EXPECT_GT ((int) link.json()["expiresIn"], 0);

    EXPECT_EQ (service.send ("POST", "/api/desktop/poll", poll).status, 202);

    auto page = service.send ("GET", link.json()["path"].toString());
    EXPECT_EQ (page.status, 200);
    EXPECT_TRUE (page.body().contains (code));
    EXPECT_TRUE (page.body().contains ("Connect the app"));

    // Posting to the page's own path is the approval. The body carries no choice, only a form
    // field to make it a valid form post.
    auto connected =
        service.send ("POST", link.json()["path"].toString(), "x=1", {}, "application/x-www-form-urlencoded");
    EXPECT_EQ (connected.status, 200);
    EXPECT_TRUE (connected.body().contains ("Connected"));

    auto approved = service.send ("POST", "/api/desktop/poll", poll);
    ASSERT_EQ (approved.status, 200);
    auto token = approved.json()["token"].toString();
    EXPECT_FALSE (token.isEmpty());

    auto me = service.send ("GET", "/api/desktop/me", {}, token);
    EXPECT_EQ (me.status, 200);
    EXPECT_FALSE (me.json()["name"].toString().isEmpty());
    EXPECT_TRUE (me.json().hasProperty ("tracksLeft"));
    EXPECT_TRUE (me.json().hasProperty ("tracksPerMonth"));

    // A poll key is good for one token. If it went on working, anyone holding an old key could
    // fetch the token again.
    auto again = service.send ("POST", "/api/desktop/poll", poll);
    EXPECT_GE (again.status, 400);
    EXPECT_FALSE (errorOf (again).isEmpty());
}

TEST (ServiceSignIn, ExpiredUnknownAndAutoApprovedLinks)
{
    TestProfile profile;
    LocalService service;
    // Must be set before the link is made. With zero seconds the link has run out by the time of
    // the first poll, so the test needs no waiting.
    service.control ("link-expiry", json (R"({"seconds":0})"));
    auto link = service.send ("POST", "/api/desktop/link", "{}").json();
    EXPECT_EQ ((int) link["expiresIn"], 0);

    // The raw literal ends just after the opening quote of the value, and the last piece closes
    // quote and object, giving for example {"poll":"abc"}.
    auto expired = service.send ("POST", "/api/desktop/poll", R"({"poll":")" + link["poll"].toString() + "\"}");
    EXPECT_GE (expired.status, 400);
    EXPECT_FALSE (errorOf (expired).isEmpty());

    // A key that was never issued is told apart from an expired one: it must be exactly 404, while
    // the expired one may be any error status.
    auto unknown = service.send ("POST", "/api/desktop/poll", R"({"poll":"nope"})");
    EXPECT_EQ (unknown.status, 404);
    EXPECT_FALSE (errorOf (unknown).isEmpty());

    // The first option makes the service approve links by itself, so the first poll already gets a
    // token and no page has to be used.
    LocalService automatic (LocalService::Options { true });
    auto autoLink = automatic.send ("POST", "/api/desktop/link", "{}").json();
    auto polled = automatic.send ("POST", "/api/desktop/poll", R"({"poll":")" + autoLink["poll"].toString() + "\"}");
    EXPECT_EQ (polled.status, 200);
    EXPECT_FALSE (polled.json()["token"].toString().isEmpty());

    // A fresh link's page shows the finished state at once here, where a service without the
    // option would show the button to connect.
    auto page = automatic.send ("GET", automatic.send ("POST", "/api/desktop/link", "{}").json()["path"].toString());
    EXPECT_EQ (page.status, 200);
    EXPECT_TRUE (page.body().contains ("Connected"));
    // Automatic approval covers issued links only. A path that merely looks like one is still not
    // found.
    EXPECT_EQ (automatic.send ("GET", "/link/ABCD-EFGH").status, 404);
}

// Registering must carry the link's path through the form and end on that link's page, still
// waiting for approval. Signing up does not approve the link by itself.
TEST (ServiceSignIn, RegistrationLeadsToTheApprovalPageOnly)
{
    TestProfile profile;
    LocalService service;
    auto path = service.send ("POST", "/api/desktop/link", "{}").json()["path"].toString();

    // The path is escaped as a parameter so its slashes arrive as part of the value, and the form
    // must hold it unescaped again.
    auto form = service.send ("GET", "/register?next=" + juce::URL::addEscapeChars (path, true));
    EXPECT_EQ (form.status, 200);
    EXPECT_TRUE (form.body().contains ("value=\"" + path + "\""));

    auto signUp =
        service.send ("POST", "/register", "name=A&email=a%40b.c&next=" + juce::URL::addEscapeChars (path, true), {},
                      "application/x-www-form-urlencoded");
    EXPECT_EQ (signUp.status, 200); // the redirect is followed to the approval page
    EXPECT_TRUE (signUp.body().contains ("Connect the app"));

    // The parameter decodes to "><script>, which would end the value attribute and start an
    // element if the page repeated it unchanged.
    auto hostile = service.send ("GET", "/register?next=%22%3E%3Cscript%3E");
    EXPECT_FALSE (hostile.body().contains ("<script>"));
}

// A token set through the control applies to one sign-in and then counts as a normal token. The
// next sign-in gets a random one again.
TEST (ServiceSignIn, ChosenTokenIsHandedOutOnceAndThenAccepted)
{
    TestProfile profile;
    LocalService service;

    // Line breaks, a tab, a trailing space, a control character and 307200 letters: a token that
    // trimming, a fixed buffer or careless JSON escaping would change.
    juce::String odd ("line one\r\nline two\t ");
    odd << juce::String::charToString ((juce::juce_wchar) 1) << juce::String::repeatedString ("x", 300 * 1024);
    service.control ("issue-token", object ({ { "token", odd } }));
    // Only compared, not sent back, since a value with line breaks can't travel in an
    // Authorization header.
    EXPECT_EQ (service.signIn(), odd);

    service.control ("issue-token", object ({ { "token", "chosen token" } }));
    EXPECT_EQ (service.signIn(), "chosen token");
    EXPECT_EQ (service.send ("GET", "/api/desktop/me", {}, "chosen token").status, 200);

    auto next = service.signIn();
    // The message is cut to 80 characters because the token in hand could be the very long one.
    EXPECT_EQ (next.length(), 64) << next.substring (0, 80); // random again
    EXPECT_EQ (service.send ("GET", "/api/desktop/me", {}, next).status, 200);

    // Sent as a plain request, not through control(), so that the status can be checked as well as
    // the message.
    auto refused = service.send ("POST", "/control/issue-token", R"({"token":5})");
    EXPECT_EQ (refused.status, 400);
    EXPECT_FALSE (errorOf (refused).isEmpty());
}

TEST (ServiceAuth, EveryApiEndpointButLinkAndPollNeedsAKnownToken)
{
    TestProfile profile;
    LocalService service;
    auto token = service.signIn();
    ASSERT_FALSE (token.isEmpty());

    struct Case
    {
        const char* method;
        const char* path;
    };
    // The last path doesn't exist and still has to answer 401, not 404, so the token is checked
    // before the route is looked up.
    const Case cases[] = {
        { "GET", "/api/desktop/me" },
        { "GET", "/api/desktop/songs" },
        { "GET", "/api/desktop/file?song=midnight-drive&file=md-1-mix&format=wav" },
        { "POST", "/api/desktop/vocal" },
        { "POST", "/api/audio" },
        { "GET", "/api/desktop/songs/midnight-drive/lyrics" },
        { "PUT", "/api/desktop/songs/midnight-drive/lyrics" },
        { "POST", "/api/desktop/songs/midnight-drive/score" },
        { "POST", "/api/desktop/songs/midnight-drive/rewrite" },
        { "POST", "/api/desktop/songs/midnight-drive/stems" },
        { "GET", "/api/desktop/nothing-here" },
    };

    // Each path is tried with no token and with an unknown one, so the 11 cases make 22 requests.
    for (auto& c : cases)
        for (auto* wrong : { "", "not-a-token" })
        {
            // The "{}" body is wrong for some of these routes, the vocal upload for one. A 401 all
            // the same shows that the token is checked before the body.
            auto reply = service.send (c.method, c.path, juce::String (c.method) == "GET" ? "" : "{}", wrong);
            EXPECT_EQ (reply.status, 401) << c.method << " " << c.path << " token '" << wrong << "'";
            EXPECT_FALSE (errorOf (reply).isEmpty()) << c.path;
        }

    EXPECT_EQ (service.send ("GET", "/api/desktop/songs", {}, token).status, 200);
    EXPECT_EQ (service.send ("POST", "/api/desktop/link", "{}").status, 200);

    // Revoking works on a token that was accepted a moment ago, so the service can't rely on
    // having seen it before.
    service.control ("revoke", json (R"({"token":")" + token + "\"}"));
    EXPECT_EQ (service.send ("GET", "/api/desktop/me", {}, token).status, 401);
}

// Checks that the starting catalogue has every kind of song and take a client must be able to
// show, not which song has which.
TEST (ServiceCatalogue, SongsCoverOwnedSharedAndListenOnlyWithEveryTakeShape)
{
    TestProfile profile;
    LocalService service;
    auto songs = service.send ("GET", "/api/desktop/songs", {}, service.signIn()).json();
    ASSERT_TRUE (songs.isArray());

    juce::StringArray access;
    // Each flag turns true when one take or file anywhere shows that shape, and none is set back,
    // so the order of songs doesn't matter.
    bool takeWithoutTempo = false, pair = false, fullSet = false, unsplit = false, vocal = false;

    for (auto& s : *songs.getArray())
    {
        access.add (s["access"].toString());

        for (auto& t : *s["takes"].getArray())
        {
            // Both must be missing on the same take. A take with a key but no tempo doesn't count.
            takeWithoutTempo |= ! t.hasProperty ("bpm") && ! t.hasProperty ("key");
            int stems = 0;

            for (auto& f : *t["files"].getArray())
            {
                stems += f["kind"] == "stem" ? 1 : 0;
                pair |= f["name"].toString().endsWith ("(2 stems)");
                vocal |= f["kind"] == "vocal";
            }

            // Six stems or more make a full set and none means not split yet. A take with two
            // stems sets neither flag.
            fullSet |= stems >= 6;
            unsplit |= stems == 0;
        }
    }

    EXPECT_TRUE (access.contains ("owner"));
    EXPECT_TRUE (access.contains ("view"));
    EXPECT_GE (songs.size(), 3);
    EXPECT_TRUE (takeWithoutTempo && pair && fullSet && unsplit && vocal);

    // The song page is a web page, not part of the API, and opens without a token.
    auto page = service.send ("GET", "/song/midnight-drive");
    EXPECT_EQ (page.status, 200);
    EXPECT_TRUE (page.body().contains ("Midnight Drive"));
    EXPECT_EQ (service.send ("GET", "/song/none").status, 404);
}

//==============================================================================
TEST (ServiceFiles, WavAndMp3DecodeDifferPerFileAndMatchTheAnnouncedLength)
{
    TestProfile profile;
    LocalService service;
    auto token = service.signIn();

    auto mix = service.send ("GET", fileQuery ("md-1-mix", "wav"), {}, token);
    auto vocal = service.send ("GET", fileQuery ("md-1-vocal", "wav"), {}, token);
    ASSERT_EQ (mix.status, 200);
    // The Content-Length must match what arrived, because a client uses it to tell a whole
    // download from a broken one.
    EXPECT_EQ (mix.announcedLength, (juce::int64) mix.data.getSize());
    // Different files must give different audio, so one canned answer for all of them would fail
    // here.
    EXPECT_NE (mix.data, vocal.data);

    // The input stream reads straight from mix.data without copying, so mix has to outlive the
    // reader. The reader owns the stream, and the last argument frees it if opening fails.
    std::unique_ptr<juce::AudioFormatReader> reader (
        juce::WavAudioFormat().createReaderFor (new juce::MemoryInputStream (mix.data, false), true));
    ASSERT_NE (reader, nullptr);
    // The sample rate is a double, so this keeps the fraction of a second.
    auto seconds = reader->lengthInSamples / reader->sampleRate;
    EXPECT_GE (seconds, 2.0);
    EXPECT_LE (seconds, 10.0);

    juce::AudioBuffer<float> samples (2, (int) reader->lengthInSamples);
    reader->read (&samples, 0, samples.getNumSamples(), 0, true, true);
    // A peak above 0.05 shows that the file holds sound and not just a valid header with silence.
    EXPECT_GT (samples.getMagnitude (0, samples.getNumSamples()), 0.05f);

    auto mp3 = service.send ("GET", fileQuery ("md-1-mix", "mp3"), {}, token);
    ASSERT_EQ (mp3.status, 200);
    EXPECT_EQ (mp3.announcedLength, (juce::int64) mp3.data.getSize());
    auto* bytes = static_cast<const juce::uint8*> (mp3.data.getData());
    ASSERT_GT (mp3.data.getSize(), 1000u);
    // An MP3 starts either with a frame, whose first eleven bits are all set, or with an ID3 tag.
    // With 0xff 0xfb, for instance, 0xfb & 0xe0 is 0xe0, so it passes.
    EXPECT_TRUE ((bytes[0] == 0xff && (bytes[1] & 0xe0) == 0xe0) || memcmp (bytes, "ID3", 3) == 0);
    // At this rate 64000 bytes come to 4 seconds. The half second of slack leaves room for a tag
    // and the encoder's padding.
    EXPECT_NEAR (mp3.data.getSize() * 8.0 / 128000.0, seconds, 0.5); // 128 kbit/s of the same length

    // An unsupported format is a bad request, while a file nobody knows is not found. Clients can
    // rely on the difference.
    auto badFormat = service.send ("GET", fileQuery ("md-1-mix", "flac"), {}, token);
    EXPECT_EQ (badFormat.status, 400);
    auto unknown = service.send ("GET", fileQuery ("nope", "wav"), {}, token);
    EXPECT_EQ (unknown.status, 404);
    EXPECT_FALSE (errorOf (unknown).isEmpty());
}

TEST (ServiceFiles, ChosenDurationIsStreamedWithItsFullLength)
{
    TestProfile profile;
    LocalService service;
    auto token = service.signIn();
    // Set before the download, because it decides the length of the audio made for this one file.
    service.control ("file-duration", json (R"({"file":"md-2-mix","seconds":120})"));

    auto reply = service.send ("GET", fileQuery ("md-2-mix", "wav"), {}, token);
    ASSERT_EQ (reply.status, 200);
    EXPECT_EQ (reply.announcedLength, (juce::int64) reply.data.getSize());

    std::unique_ptr<juce::AudioFormatReader> reader (
        juce::WavAudioFormat().createReaderFor (new juce::MemoryInputStream (reply.data, false), true));
    ASSERT_NE (reader, nullptr);
    // Two minutes is far beyond the ten seconds the default files may last, so a length that
    // ignored the control can't pass.
    EXPECT_NEAR (reader->lengthInSamples / reader->sampleRate, 120.0, 0.01);
}

//==============================================================================
TEST (ServiceVocal, UploadLandsOnTheTakeAndComesBackUnchanged)
{
    TestProfile profile;
    LocalService service;
    auto token = service.signIn();
    auto wav = wavBytes (48000);

    // A negative offset is valid and has to survive as text with its sign.
    auto reply = upload (service, token, wav, "yes", "-250");
    ASSERT_EQ (reply.status, 200) << reply.body();

    auto log = service.requests();
    juce::var sent;
    // Keeps the last match, which is the upload just made. The copy in sent stays valid after the
    // loop.
    for (auto& r : *log.getArray())
        if (r["path"] == "/api/desktop/vocal")
            sent = r;

    juce::StringArray names;
    for (auto& p : *sent["parts"].getArray())
        names.add (p["name"].toString());
    // The log lists parts as they came in, so index 3 below is the offset and index 4 the file.
    EXPECT_EQ (names.joinIntoString (","), "song,track,rights,offsetMs,file");
    EXPECT_EQ (sent["parts"][3]["value"].toString(), "-250");
    EXPECT_EQ (sent["parts"][4]["filename"].toString(), "TARN vocal.wav");
    EXPECT_EQ ((juce::int64) sent["parts"][4]["size"], (juce::int64) wav.getSize());
    EXPECT_EQ (sent["headers"]["Authorization"].toString(), "Bearer " + token);

    auto take = takeOf (service.send ("GET", "/api/desktop/songs", {}, token).json(), "midnight-drive", "md-1");
    // A copy of the array, so it doesn't depend on the take. A new upload is expected at the end
    // of the list.
    auto files = *take["files"].getArray();
    auto added = files.getLast();
    EXPECT_EQ (added["kind"].toString(), "vocal");

    auto back = service.send ("GET", fileQuery (added["file"].toString(), "wav"), {}, token);
    // The WAV comes back byte for byte. Decoding and writing it again would already fail this,
    // even if it sounded the same.
    EXPECT_EQ (back.data, wav);
    auto asMp3 = service.send ("GET", fileQuery (added["file"].toString(), "mp3"), {}, token);
    EXPECT_EQ (asMp3.status, 200);
    EXPECT_GT (asMp3.data.getSize(), 1000u);
}

TEST (ServiceVocal, RefusesWhatIsNotAProperVocal)
{
    TestProfile profile;
    LocalService service;
    auto token = service.signIn();
    auto wav = wavBytes (4800);

    // 25 is the length of the text without its closing zero.
    juce::MemoryBlock notWav ("just some text, not audio", 25);
    // Each of these three uploads has one thing wrong: the bytes, the missing consent, then an
    // offset that is not a whole number. The rest is as in an accepted upload.
    EXPECT_EQ (upload (service, token, notWav).status, 400);
    EXPECT_EQ (upload (service, token, wav, "no").status, 400);
    EXPECT_EQ (upload (service, token, wav, "yes", "1.5s").status, 400);

    auto notForm = service.send ("POST", "/api/desktop/vocal", "{}", token);
    EXPECT_EQ (notForm.status, 400);
    EXPECT_FALSE (errorOf (notForm).isEmpty());

    // Built by hand because upload() always names an owned song. The form itself is in order, so
    // the 403 can only come from the song being listen-only.
    Form listenOnly;
    listenOnly.field ("song", "salt-and-sky");
    listenOnly.field ("track", "ss-1");
    listenOnly.field ("rights", "yes");
    listenOnly.field ("offsetMs", "0");
    listenOnly.file ("file", "v.wav", wav);
    auto body = listenOnly.finish();
    EXPECT_EQ (service.send ("POST", "/api/desktop/vocal", body, token, listenOnly.contentType()).status, 403);
}

//==============================================================================
TEST (ServiceLyrics, SaveWithTheCurrentStampThenConflictThenOverwrite)
{
    // Plays two writers on the same lyrics. A save names the stamp it started from, and the
    // service refuses it if the lyrics have moved on since.
    TestProfile profile;
    LocalService service;
    auto token = service.signIn();
    const juce::String path = "/api/desktop/songs/midnight-drive/lyrics";

    auto doc = service.send ("GET", path, {}, token).json();
    ASSERT_TRUE (doc["sections"].isArray());
    EXPECT_EQ (doc["access"].toString(), "owner");
    auto stamp = (juce::int64) doc["updatedAt"];
    EXPECT_GT (stamp, 0);

    // Saves one section. A base of 0 leaves the stamp out altogether, which asks for an overwrite:
    // save ("x", 0) sends only the sections, save ("x", 5) adds "baseUpdatedAt":5. The text is
    // pasted in unescaped, so keep quotes out of it.
    auto save = [&] (const juce::String& text, juce::int64 base)
    {
        auto body = R"({"sections":[{"id":"a","name":"Verse 1","text":")" + text + "\"}]"
                    + (base > 0 ? ",\"baseUpdatedAt\":" + juce::String (base) : juce::String()) + "}";
        return service.send ("PUT", path, body, token);
    };

    auto saved = save ("mine", stamp);
    ASSERT_EQ (saved.status, 200) << saved.body();
    auto newStamp = (juce::int64) saved.json()["updatedAt"];
    // Strictly greater, even when the save comes right after the read. An equal stamp would hide
    // the change from the next writer.
    EXPECT_GT (newStamp, stamp);
    EXPECT_EQ (saved.json()["sections"][0]["text"].toString(), "mine");

    // Changes the lyrics behind the client's back, which leaves newStamp out of date.
    service.control ("lyrics",
                     json (R"({"song":"midnight-drive","sections":[{"id":"b","name":"Chorus","text":"theirs"}]})"));
    // The 409 carries the other writer's lyrics and their stamp, so a client can show both
    // versions without asking again.
    auto conflict = save ("mine again", newStamp);
    EXPECT_EQ (conflict.status, 409);
    EXPECT_EQ (conflict.json()["sections"][0]["text"].toString(), "theirs");
    EXPECT_GT ((juce::int64) conflict.json()["updatedAt"], newStamp);

    // Without a stamp there is nothing to compare, so the save goes through over the other text.
    auto overwrite = save ("mine wins", 0);
    EXPECT_EQ (overwrite.status, 200);
    EXPECT_EQ (service.send ("GET", path, {}, token).json()["sections"][0]["text"].toString(), "mine wins");
}

TEST (ServiceLyrics, ListenOnlyLimitsAndBadBodies)
{
    TestProfile profile;
    LocalService service;
    auto token = service.signIn();

    auto view = service.send ("GET", "/api/desktop/songs/salt-and-sky/lyrics", {}, token);
    EXPECT_EQ (view.json()["access"].toString(), "view");
    // An empty list of sections on a listen-only song gets 403. Reading the same lyrics works and
    // says "view".
    auto refused = service.send ("PUT", "/api/desktop/songs/salt-and-sky/lyrics", R"({"sections":[]})", token);
    EXPECT_EQ (refused.status, 403);
    EXPECT_FALSE (errorOf (refused).isEmpty());

    const juce::String path = "/api/desktop/songs/midnight-drive/lyrics";
    // In order: broken JSON, the wrong outer type, sections that are no list, a name that is no
    // text, a name of 61 characters, a text of 4001, and a stamp that is no number. Each must be
    // refused with a message, not ignored or shortened.
    const juce::String bad[] = {
        "{not json",
        "[1,2]",
        R"({"sections":"text"})",
        R"({"sections":[{"name":5,"text":"x"}]})",
        R"({"sections":[{"name":")" + juce::String::repeatedString ("n", 61) + R"(","text":"x"}]})",
        R"({"sections":[{"name":"V","text":")" + juce::String::repeatedString ("t", 4001) + R"("}]})",
        R"({"sections":[],"baseUpdatedAt":"yesterday"})",
    };

    for (auto& body : bad)
    {
        auto reply = service.send ("PUT", path, body, token);
        EXPECT_EQ (reply.status, 400) << body.substring (0, 80);
        EXPECT_FALSE (errorOf (reply).isEmpty());
    }

    EXPECT_EQ (service.send ("GET", "/api/desktop/songs/none/lyrics", {}, token).status, 404);

    // A body of about 1.1 MB is turned away for its size with 413, before its missing sections
    // could make it a 400.
    auto huge = service.send ("PUT", path, "{\"x\":\"" + juce::String::repeatedString ("x", 1100000) + "\"}", token);
    EXPECT_EQ (huge.status, 413);
    EXPECT_EQ (service.send ("GET", path, {}, token).status, 200); // still serving
}

TEST (ServiceLyrics, ScoreIsDeterministicAndStoredRewriteOffersOptions)
{
    TestProfile profile;
    LocalService service;
    auto token = service.signIn();
    const juce::String song = "/api/desktop/songs/midnight-drive/";

    auto first = service.send ("POST", song + "score", "{}", token);
    auto second = service.send ("POST", song + "score", "{}", token);
    ASSERT_EQ (first.status, 200);
    // Compares the whole answers, so a time or a random value anywhere in the score would fail
    // this.
    EXPECT_EQ (first.body(), second.body());

    auto score = first.json();
    for (auto* key : { "hookStrength", "replayValue", "virality", "humanFeel", "originality" })
    {
        EXPECT_GE ((int) score[key], 0) << key;
        EXPECT_LE ((int) score[key], 100) << key;
    }
    EXPECT_FALSE (score["band"]["label"].toString().isEmpty());
    EXPECT_FALSE (score["hookLine"].toString().isEmpty());
    EXPECT_TRUE (score["strengths"].isArray());
    EXPECT_TRUE (score["tips"].isArray());
    // Scoring also stores the result with the lyrics, so a later read has it without scoring
    // again.
    EXPECT_TRUE (service.send ("GET", song + "lyrics", {}, token).json()["score"].isObject());

    // The section id comes from the starting lyrics, so this depends on nobody having replaced
    // them before.
    auto rewrite = service.send ("POST", song + "rewrite", R"({"sectionId":"md-chorus"})", token);
    ASSERT_EQ (rewrite.status, 200);
    auto options = rewrite.json()["options"];
    EXPECT_GE (options.size(), 2);
    EXPECT_LE (options.size(), 3);
    EXPECT_FALSE (options[0]["label"].toString().isEmpty());
    EXPECT_FALSE (options[0]["text"].toString().isEmpty());

    auto unknown = service.send ("POST", song + "rewrite", R"({"sectionId":"nope"})", token);
    EXPECT_EQ (unknown.status, 404);
    EXPECT_FALSE (errorOf (unknown).isEmpty());
}

//==============================================================================
TEST (ServiceTakes, NewTakesCountDownAndSplitGivesSixChannels)
{
    TestProfile profile;
    LocalService service;
    auto token = service.signIn();
    // The number of tracks left is read, not assumed, and both the countdown and the loop at the
    // end work from it.
    auto before = (int) service.send ("GET", "/api/desktop/me", {}, token).json()["tracksLeft"];

    // The request has no tempo field. The only 128 is inside the style text, and the take is still
    // expected to report it as its bpm. Its number is 4 because nothing was added to this song
    // before.
    auto made = service.send (
        "POST", "/api/audio",
        R"({"songId":"midnight-drive","style":"steady energy, exactly 128 BPM","voiceStyle":["Warm"]})", token);
    ASSERT_EQ (made.status, 200) << made.body();
    EXPECT_FALSE (made.json()["id"].toString().isEmpty());
    EXPECT_EQ ((int) made.json()["number"], 4);
    EXPECT_EQ ((double) made.json()["bpm"], 128.0);
    EXPECT_EQ ((int) service.send ("GET", "/api/desktop/me", {}, token).json()["tracksLeft"], before - 1);

    auto split = service.send ("POST", "/api/desktop/songs/midnight-drive/stems",
                               R"({"trackId":")" + made.json()["id"].toString() + "\"}", token);
    ASSERT_EQ (split.status, 200);
    auto files = split.json()["files"];
    ASSERT_TRUE (files.isArray());
    // The names are compared in lower case but in a fixed order, so reordering the stems breaks
    // this and changing capitals does not.
    juce::StringArray stems;
    for (auto& f : *files.getArray())
        if (f["kind"] == "stem")
            stems.add (f["name"].toString().toLowerCase());
    EXPECT_EQ (stems.joinIntoString (","), "vocals,drums,bass,guitar,piano,other");

    // An unknown take is 404, a listen-only song 403, and a style of the wrong type 400.
    EXPECT_EQ (service.send ("POST", "/api/desktop/songs/midnight-drive/stems", R"({"trackId":"none"})", token).status,
               404);
    EXPECT_EQ (service.send ("POST", "/api/audio", R"({"songId":"salt-and-sky","style":"x"})", token).status, 403);
    EXPECT_EQ (service.send ("POST", "/api/audio", R"({"songId":"midnight-drive","style":7})", token).status, 400);

    // One track is already spent, so counting from 1 uses up the rest: with 10 at the start, nine
    // more. The request after the loop is then one too many.
    for (int i = 1; i < before; ++i)
        service.send ("POST", "/api/audio", R"({"songId":"paper-planes","style":"calm"})", token);

    auto none = service.send ("POST", "/api/audio", R"({"songId":"paper-planes","style":"calm"})", token);
    EXPECT_GE (none.status, 400);
    EXPECT_TRUE (errorOf (none).containsIgnoreCase ("tracks left"));
}

//==============================================================================
TEST (ServiceFaults, StatusBodiesDropsTruncationDelaysAndReset)
{
    TestProfile profile;
    LocalService service;
    auto token = service.signIn();

    // A fault matches a method and path and is used up by one request unless it says otherwise. It
    // replaces the answer, including the body.
    service.control (
        "fault",
        json (R"({"method":"GET","path":"/api/desktop/me","status":503,"json":{"error":"Down for a moment."}})"));
    auto faulted = service.send ("GET", "/api/desktop/me", {}, token);
    EXPECT_EQ (faulted.status, 503);
    EXPECT_EQ (errorOf (faulted), "Down for a moment.");
    EXPECT_EQ (service.send ("GET", "/api/desktop/me", {}, token).status, 200); // one-shot

    // With times set to 2 the first two requests fail and the third is normal. The body isn't
    // JSON, as an error page from a proxy wouldn't be.
    service.control ("fault",
                     json (R"({"path":"/api/desktop/songs","status":500,"body":"<html>oops</html>","times":2})"));
    EXPECT_EQ (service.send ("GET", "/api/desktop/songs", {}, token).body(), "<html>oops</html>");
    EXPECT_EQ (service.send ("GET", "/api/desktop/songs", {}, token).status, 500);
    EXPECT_EQ (service.send ("GET", "/api/desktop/songs", {}, token).status, 200);

    // A dropped connection never gives a status line, which the client reports as status 0.
    service.control ("fault", json (R"({"path":"/api/desktop/me","mode":"drop"})"));
    EXPECT_EQ (service.send ("GET", "/api/desktop/me", {}, token).status, 0);

    // The cut download must come first, because the fault is spent on it and the second one serves
    // as the full length to compare with. The status is still 200, so only the size gives it away.
    service.control ("fault", json (R"({"path":"/api/desktop/file","mode":"truncate"})"));
    auto cut = service.send ("GET", fileQuery ("md-1-mix", "wav"), {}, token);
    auto whole = service.send ("GET", fileQuery ("md-1-mix", "wav"), {}, token);
    EXPECT_EQ (cut.status, 200);
    EXPECT_LT (cut.data.getSize(), whole.data.getSize());

    // An empty method stands for any, and the last number is the delay in milliseconds.
    service.hold ({}, "/api/desktop/me", 400);
    auto started = juce::Time::getMillisecondCounter();
    service.send ("GET", "/api/desktop/me", {}, token);
    // Ten milliseconds of slack for the clock. The counter is unsigned, so the difference is right
    // even if it wraps in between.
    EXPECT_GE (juce::Time::getMillisecondCounter() - started, 390u);

    // This fault is never used: the reset must clear it. The token from before the reset still has
    // to work, or the last check would get 401.
    service.control ("fault", json (R"({"path":"/api/desktop/me","status":500})"));
    service.control ("reset");
    EXPECT_EQ (service.send ("GET", "/api/desktop/me", {}, token).status, 200);

    // An unknown mode is reported when the fault is set, not silently ignored until a test wonders
    // why nothing failed.
    EXPECT_EQ (service.control ("fault", json (R"({"mode":"explode"})"))["error"].isString(), true);
}

TEST (ServiceProcess, StateSurvivesARestartWithADataFolder)
{
    TestProfile profile;
    auto data = profile.home().getChildFile ("service-data");
    juce::String token;
    {
        // The inner scope ends this service before the next one opens the same folder. Only the
        // token and the files carry over.
        LocalService service (LocalService::Options { false, data });
        token = service.signIn();
        // The section is sent without an id. After the restart it must have one, given by the
        // service.
        service.send ("PUT", "/api/desktop/songs/paper-planes/lyrics",
                      R"({"sections":[{"name":"Intro","text":"kept"}]})", token);
    }

    // The token must not be readable in the saved state, though the restarted service still has to
    // recognise it.
    EXPECT_FALSE (data.getChildFile ("state.json").loadFileAsString().contains (token));

    LocalService restarted (LocalService::Options { false, data });
    EXPECT_EQ (restarted.send ("GET", "/api/desktop/me", {}, token).status, 200);
    auto doc = restarted.send ("GET", "/api/desktop/songs/paper-planes/lyrics", {}, token).json();
    EXPECT_EQ (doc["sections"][0]["text"].toString(), "kept");
    EXPECT_FALSE (doc["sections"][0]["id"].toString().isEmpty());

    // Stop before asking for the exit code, which is only there once the process has ended.
    restarted.stop();
    EXPECT_FALSE (restarted.isRunning());
    EXPECT_EQ (restarted.exitCode(), 0); // SIGTERM ends it cleanly
}

TEST (ServiceProcess, MadeUpSongsFillTheCatalogueOnceAcrossRestarts)
{
    TestProfile profile;
    auto data = profile.home().getChildFile ("service-data");

    // Signs in and collects the distinct ids and titles. Repeats are skipped, so a count of 500
    // also proves that no two songs share an id or a title.
    auto songsOf = [] (LocalService& service)
    {
        auto songs = service.send ("GET", "/api/desktop/songs", {}, service.signIn()).json();
        juce::StringArray ids, titles;

        for (auto& song : *songs.getArray())
        {
            ids.addIfNotAlreadyThere (song["id"].toString());
            titles.addIfNotAlreadyThere (song["title"].toString());
        }

        return std::pair { ids, titles };
    };

    {
        // The third option is the total wanted, with the demo songs included, not how many to add.
        LocalService service (LocalService::Options { false, data, 500 });
        auto [ids, titles] = songsOf (service);
        EXPECT_EQ (ids.size(), 500);
        EXPECT_EQ (titles.size(), 500);
        EXPECT_TRUE (ids.contains ("midnight-drive")); // the demo's own songs stay first
        EXPECT_EQ (ids[0], "midnight-drive");
    }

    {
        // Same folder, same total: the songs saved earlier count, so nothing is added.
        LocalService again (LocalService::Options { false, data, 500 });
        EXPECT_EQ (songsOf (again).first.size(), 500);
    }

    // A larger total tops the saved catalogue up, here by 300. The made-up songs are also more
    // than list entries, since one of their mixes can be downloaded.
    LocalService more (LocalService::Options { false, data, 800 });
    EXPECT_EQ (songsOf (more).first.size(), 800);
    EXPECT_EQ (more.send ("GET", fileQuery ("filler-700-1-mix", "wav", "filler-700"), {}, more.signIn()).status, 200);
}

TEST (ServiceProcess, DamagedStateFileStartsFromTheDemo)
{
    TestProfile profile;
    auto data = profile.home().getChildFile ("service-data");
    data.createDirectory();

    // The first text is valid JSON with a number where the songs belong, the second isn't JSON at
    // all. Parsing alone would catch only the second.
    for (auto* damaged : { "{\"songs\":5,\"account\":{},\"lyrics\":{},\"tokens\":{},\"durations\":{}}", "not json" })
    {
        // Written before the service starts, as that is when it is read. The service from the
        // previous round is gone by then.
        data.getChildFile ("state.json").replaceWithText (damaged);
        LocalService service (LocalService::Options { false, data });
        auto songs = service.send ("GET", "/api/desktop/songs", {}, service.signIn()).json();
        EXPECT_GE (songs.size(), 3) << damaged;
    }
}

// Sends raw bytes over a socket and answers what came back, for requests no HTTP client sends.
static juce::String rawExchange (const LocalService& service, const juce::String& request)
{
    juce::StreamingSocket socket;
    auto port = service.url().fromLastOccurrenceOf (":", false, false).getIntValue();

    if (! socket.connect ("127.0.0.1", port, 5000))
        return {};

    socket.write (request.toRawUTF8(), (int) request.getNumBytesAsUTF8());
    juce::MemoryOutputStream answer;
    char buffer[4096];

    // Reads until the service closes the connection or sends nothing for five seconds, and keeps
    // what came so far. An answer on a connection left open is therefore complete but slow.
    while (socket.waitUntilReady (true, 5000) == 1)
    {
        auto got = socket.read (buffer, sizeof (buffer), false);

        if (got <= 0)
            break;

        answer.write (buffer, (size_t) got);
    }

    return answer.toString();
}

TEST (ServiceBadInput, OversizedAndMalformedRequestsGetAnErrorAndTheServiceStaysUp)
{
    TestProfile profile;
    LocalService service;
    auto token = service.signIn();

    // Announces five billion bytes, more than 32 bits can hold, and sends five. The 413 has to
    // come from the header alone, since waiting for the body would run into the read timeout.
    auto oversized =
        rawExchange (service, "POST /api/desktop/vocal HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + token
                                  + "\r\nContent-Type: multipart/form-data; boundary=b\r\n"
                                    "Content-Length: 5000000000\r\n\r\n--b\r\n");
    EXPECT_TRUE (oversized.startsWith ("HTTP/1.1 413")) << oversized;
    EXPECT_TRUE (oversized.contains ("\"error\""));

    // JSON has a lower limit than uploads need: two million bytes announced are already too many,
    // again with only one sent.
    auto bigJson =
        rawExchange (service, "POST /api/audio HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + token
                                  + "\r\nContent-Type: application/json\r\nContent-Length: 2000000\r\n\r\n{");
    EXPECT_TRUE (bigJson.startsWith ("HTTP/1.1 413")) << bigJson;

    // With no proper request line, closing without a word is as acceptable as an error in the
    // 400s.
    auto garbage = rawExchange (service, "NONSENSE\r\n\r\n");
    EXPECT_TRUE (garbage.isEmpty() || garbage.startsWith ("HTTP/1.1 4")) << garbage;

    // All valid JSON, but of the wrong type inside or outside. Each has to end in a 4xx with a
    // message, not in a 500.
    const char* wrongTypes[] = { R"({"poll":5})", R"({"poll":["x"]})", "[]", "null", "\"text\"" };

    for (auto* body : wrongTypes)
    {
        auto reply = service.send ("POST", "/api/desktop/poll", body);
        EXPECT_GE (reply.status, 400) << body;
        EXPECT_LT (reply.status, 500) << body;
        EXPECT_FALSE (errorOf (reply).isEmpty()) << body;
    }

    // A known take doesn't help when the song is unknown, and a section id of the wrong type
    // counts as not found.
    EXPECT_EQ (service.send ("POST", "/api/desktop/songs/none/stems", R"({"trackId":"md-1"})", token).status, 404);
    EXPECT_EQ (service.send ("POST", "/api/desktop/songs/midnight-drive/rewrite", R"({"sectionId":7})", token).status,
               404);
    EXPECT_EQ (service.send ("POST", "/api/desktop/songs/none/score", "{}", token).status, 404);
    EXPECT_EQ (service.send ("GET", "/api/desktop/me", {}, token).status, 200);
}

//==============================================================================
namespace
{
// One request over a plain socket, for what an HTTP client hides: the redirect it would
// follow, a body cut short of its announced length, the pace at which the bytes come.
struct RawReply
{
    // Stays 0 when there was no connection or the headers never ended.
    int status = 0;
    juce::StringPairArray headers;
    juce::MemoryBlock body; // every byte after the headers until the service closed the connection
    // From just before the request is sent until reading stops, so it covers the whole body and
    // not only the first byte.
    double seconds = 0;

    // Gives -1 when the header is missing, which keeps that apart from an announced length of 0.
    // Names are looked up without regard to case.
    juce::int64 announcedLength() const
    {
        return headers.containsKey ("Content-Length") ? headers["Content-Length"].getLargeIntValue() : -1;
    }
    juce::String text() const { return body.toString(); }
    juce::var json() const { return juce::JSON::parse (text()); }
};

// Filled in by position, so the order of the fields matters. Path and target differ only when
// there is a query: a fault names /api/desktop/file, the request adds the song, file and format.
struct RawCall
{
    juce::String method, path, target; // path: what a fault names; target: what is requested
    juce::MemoryBlock body;
    juce::String contentType = "application/json";
};

// Sends one request and splits the answer into status, headers and body without interpreting any
// of it. Failures show as a status of 0.
RawReply rawCall (const LocalService& service, const RawCall& call, const juce::String& token)
{
    RawReply reply;
    juce::StreamingSocket socket;

    if (! socket.connect ("127.0.0.1", service.url().fromLastOccurrenceOf (":", false, false).getIntValue(), 5000))
        return reply;

    // Connection: close makes the service hang up after its answer, which ends the read loop
    // below. Otherwise each call would wait out the five seconds.
    juce::MemoryOutputStream request;
    request << call.method << " " << call.target << " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";

    // An empty token leaves the header out, as the control calls need none.
    if (token.isNotEmpty())
        request << "Authorization: Bearer " << token << "\r\n";

    request << "Content-Type: " << call.contentType << "\r\nContent-Length: " << (int) call.body.getSize() << "\r\n\r\n"
            << call.body;

    auto started = juce::Time::getMillisecondCounterHiRes();
    socket.write (request.getData(), (int) request.getDataSize());

    juce::MemoryOutputStream received;
    // A large buffer on the heap keeps the number of reads low for the 64 MB answer.
    std::vector<char> buffer (256 * 1024);

    while (socket.waitUntilReady (true, 5000) == 1)
    {
        auto got = socket.read (buffer.data(), (int) buffer.size(), false);

        if (got <= 0)
            break;

        received.write (buffer.data(), (size_t) got);
    }

    reply.seconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;

    // A view, not a copy, so received must stay alive and unchanged until the body has been taken
    // out.
    std::string_view all (static_cast<const char*> (received.getData()), received.getDataSize());
    auto headEnd = all.find ("\r\n\r\n");

    if (headEnd == std::string_view::npos)
        return reply;

    auto lines = juce::StringArray::fromLines (juce::String (all.data(), headEnd));
    // For "HTTP/1.1 503 Service Unavailable" the text after the first space starts with 503, and
    // reading the number stops there.
    reply.status = lines[0].fromFirstOccurrenceOf (" ", false, false).getIntValue();

    for (int i = 1; i < lines.size(); ++i)
        reply.headers.set (lines[i].upToFirstOccurrenceOf (":", false, false).trim(),
                           lines[i].fromFirstOccurrenceOf (":", false, false).trim());

    // The 4 skips the empty line itself. The body is not checked against the announced length, as
    // tests look for exactly that difference.
    reply.body.append (all.data() + headEnd + 4, all.size() - headEnd - 4);
    return reply;
}

// The UTF-8 bytes without a closing zero, so the size can go straight into Content-Length.
juce::MemoryBlock bytesOf (const juce::String& text)
{
    return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

// A small call of each kind the plug-in makes: JSON reads, a sign-in poll, a file, a vocal.
std::vector<RawCall> everyKindOfCall()
{
    Form vocal;
    vocal.field ("song", "midnight-drive");
    vocal.field ("track", "md-1");
    vocal.field ("rights", "yes");
    vocal.field ("offsetMs", "0");
    vocal.file ("file", "TARN vocal.wav", wavBytes (4800));
    auto vocalType = vocal.contentType();

    const juce::String lyrics = "/api/desktop/songs/midnight-drive/lyrics";

    // Tests pick calls by index: 0 is the account, 1 the songs, 2 the lyrics and 5 the vocal. Add
    // new ones at the end. The poll uses an unknown key, so it can be repeated without using
    // anything up.
    return {
        { "GET", "/api/desktop/me", "/api/desktop/me" },
        { "GET", "/api/desktop/songs", "/api/desktop/songs" },
        { "GET", lyrics, lyrics },
        { "POST", "/api/desktop/poll", "/api/desktop/poll", bytesOf (R"({"poll":"unknown"})") },
        { "GET", "/api/desktop/file", fileQuery ("md-1-mix", "wav") },
        { "POST", "/api/desktop/vocal", "/api/desktop/vocal", vocal.finish(), vocalType },
    };
}

// Arms a fault over a plain socket: quicker than LocalService::fault when a test arms dozens.
juce::var armFault (const LocalService& service, const juce::var& spec)
{
    // Gives back the service's answer, which has an "error" property when it refused the fault.
    return rawCall (service, { "POST", {}, "/control/fault", bytesOf (juce::JSON::toString (spec)) }, {}).json();
}

// Linux keeps the highest resident memory of a process on this line, in kB: "VmHWM: 12345 kB"
// gives 12345. It doesn't go down when memory is freed, so a short peak between two readings still
// shows.
juce::int64 serviceMemoryPeakKb (const LocalService& service)
{
    auto status = juce::File ("/proc/" + juce::String (service.processId()) + "/status").loadFileAsString();
    return status.fromFirstOccurrenceOf ("VmHWM:", false, false).trim().getLargeIntValue();
}
} // namespace

TEST (ServiceFaults, NewModesAnswerOnEveryKindOfPathOnce)
{
    TestProfile profile;
    LocalService service;
    auto token = service.signIn();

    using Check = std::function<void (const RawReply& faulted, const RawReply& normal)>;
    struct Case
    {
        const char* fault;
        Check check;
    };

    // Each case pairs a fault with a check that gets the faulted answer and the call's normal one.
    // Method and path are left out here and filled in for each call.
    const Case cases[] = {
        { R"({"mode":"deep","depth":5000})",
          [] (auto& r, auto&)
          {
              // 5000 brackets opened and closed again make 10000 bytes: valid JSON that a parser
              // going one call deeper per level might not survive.
              EXPECT_EQ (r.status, 200);
              EXPECT_EQ (r.headers["Content-Type"], "application/json");
              EXPECT_EQ (r.text(), juce::String::repeatedString ("[", 5000) + juce::String::repeatedString ("]", 5000));
          } },
        { R"({"mode":"huge","bytes":4099})",
          [] (auto& r, auto&)
          {
              EXPECT_EQ (r.status, 200);
              EXPECT_EQ (r.announcedLength(), 4099);
              EXPECT_EQ (r.body.getSize(), 4099u);
              // The frame {"songs":[ and ]} takes 12 of the 4099 bytes. The other 4087 hold 2044
              // zeros with 2043 commas between them, so the answer is valid JSON of exactly the
              // size asked for.
              EXPECT_GT (juce::JSON::parse (r.text())["songs"].size(), 1000);
          } },
        { R"({"mode":"cut"})",
          [] (auto& r, auto& normal)
          {
              // (each vocal's answer differs a little from the one before)
              EXPECT_EQ (r.status, normal.status);
              EXPECT_NEAR ((double) r.announcedLength(), (double) normal.body.getSize(), 16.0);
              // Without a number of bytes the cut falls at half, rounded down: 101 announced, 50
              // sent.
              EXPECT_EQ ((juce::int64) r.body.getSize(), r.announcedLength() / 2);
          } },
        { R"({"mode":"cut","bytes":7,"status":502,"json":{"error":"Only half of this arrives."}})",
          [] (auto& r, auto&)
          {
              // With a status, a body and a number of bytes given, the length of the whole JSON is
              // announced but just 7 bytes follow.
              EXPECT_EQ (r.status, 502);
              EXPECT_GT (r.announcedLength(), 20);
              EXPECT_EQ (r.body.getSize(), 7u);
              EXPECT_TRUE (r.text().startsWith ("{"));
          } },
        { R"({"mode":"redirect","status":307,"location":"ftp://x/y"})",
          [] (auto& r, auto&)
          {
              // Visible only because rawCall doesn't follow redirects.
              EXPECT_EQ (r.status, 307);
              EXPECT_EQ (r.headers["Location"], "ftp://x/y");
          } },
        { R"({"mode":"empty"})",
          [] (auto& r, auto&)
          {
              EXPECT_EQ (r.status, 200);
              // An empty answer still announces its length as 0. A missing header would give -1.
              EXPECT_EQ (r.announcedLength(), 0);
              EXPECT_EQ (r.body.getSize(), 0u);
          } },
    };

    for (auto& call : everyKindOfCall())
    {
        // Taken before any fault is set, as the measure for this call. Status 0 here would mean
        // that the service didn't answer at all.
        auto normal = rawCall (service, call, token);
        ASSERT_GT (normal.status, 0) << call.path;

        for (auto& c : cases)
        {
            // Parsed anew for every call, because the next lines write the method and path into
            // the object.
            auto spec = json (c.fault);
            spec.getDynamicObject()->setProperty ("method", call.method);
            spec.getDynamicObject()->setProperty ("path", call.path);
            ASSERT_FALSE (armFault (service, spec).hasProperty ("error")) << c.fault;

            // The checks run inside lambdas, so without this a failure wouldn't tell which call
            // and fault it belongs to.
            SCOPED_TRACE (call.path + " " + c.fault);
            c.check (rawCall (service, call, token), normal);
            EXPECT_EQ (rawCall (service, call, token).status, normal.status); // one-shot
        }
    }

    // The path matches but the method doesn't, so the GET must get its normal body.
    service.fault (json (R"({"method":"POST","path":"/api/desktop/me","mode":"empty"})"));
    EXPECT_GT (service.send ("GET", "/api/desktop/me", {}, token).data.getSize(), 0u);

    // Refused when they are set: no depth, fewer bytes than the 12 the frame needs, a pace of
    // zero, a status that is no redirect, no location, and a location whose line break would start
    // a header of its own.
    const char* refused[] = {
        R"({"mode":"deep"})",
        R"({"mode":"huge","bytes":5})",
        R"({"mode":"drip","bytesPerSecond":0})",
        R"({"mode":"redirect","status":200,"location":"/x"})",
        R"({"mode":"redirect"})",
        R"({"mode":"redirect","location":"/x\r\nSet-Cookie: a=b"})",
    };

    for (auto* spec : refused)
        EXPECT_TRUE (armFault (service, json (spec))["error"].isString()) << spec;
}

TEST (ServiceFaults, DripPacesAGivenBodyOrTheRoutesOwnAnswer)
{
    TestProfile profile;
    LocalService service;
    auto token = service.signIn();
    auto calls = everyKindOfCall();
    // References into calls, which therefore must not grow or go away while they are in use.
    const auto& me = calls[0];
    const auto& lyrics = calls[2];
    const auto& vocal = calls[5];

    auto body = juce::String::repeatedString ("d", 200);
    // 200 bytes at 100 a second take about two seconds. The check asks for one, which leaves room
    // for how the bytes are grouped.
    service.fault (object ({ { "path", me.path }, { "mode", "drip" }, { "bytesPerSecond", 100 }, { "body", body } }));
    auto given = rawCall (service, me, token);
    EXPECT_EQ (given.text(), body);
    EXPECT_EQ (given.announcedLength(), 200);
    EXPECT_GE (given.seconds, 1.0);

    auto normal = rawCall (service, lyrics, token);
    auto size = (int) normal.body.getSize();
    ASSERT_GT (size, 100);
    // With no body given, the route's own answer is slowed down. The pace is twice its size per
    // second, so about half a second whatever the size: 300 bytes go at 600 a second.
    service.fault (object ({ { "path", lyrics.path }, { "mode", "drip" }, { "bytesPerSecond", size * 2 } }));
    auto dripped = rawCall (service, lyrics, token);
    EXPECT_EQ (dripped.body, normal.body);
    EXPECT_EQ (dripped.announcedLength(), size);
    EXPECT_GE (dripped.seconds, 0.4);
    // The same call without the fault stays under the limit the slow one had to reach, so the
    // delay came from the fault and is over.
    EXPECT_LT (rawCall (service, lyrics, token).seconds, 0.4);

    // A slow answer can also bring its own status and JSON. {"error":"Busy."} is 17 bytes, about
    // 0.17 seconds at this pace.
    service.fault (object ({ { "path", vocal.path },
                             { "mode", "drip" },
                             { "bytesPerSecond", 100 },
                             { "status", 503 },
                             { "json", object ({ { "error", "Busy." } }) } }));
    auto upload = rawCall (service, vocal, token);
    EXPECT_EQ (upload.status, 503);
    EXPECT_EQ (upload.json()["error"].toString(), "Busy.");
    EXPECT_GE (upload.seconds, 0.1);
}

TEST (ServiceFaults, HugeAnswerArrivesWholeWithoutTheServiceHoldingIt)
{
    TestProfile profile;
    LocalService service;
    auto token = service.signIn();
    // A copy, not a reference, since the list it comes from is gone at the end of this line.
    const auto songs = everyKindOfCall()[1];
    // 67108864 bytes, far more than the service may use to send them.
    const size_t size = 64 << 20;

    // Read after signing in, so that the memory for starting up isn't counted.
    auto peakBefore = serviceMemoryPeakKb (service);
    service.fault (object ({ { "path", songs.path }, { "mode", "huge" }, { "bytes", (int) size } }));
    auto reply = rawCall (service, songs, token);

    ASSERT_EQ (reply.status, 200);
    EXPECT_EQ (reply.announcedLength(), (juce::int64) size);
    ASSERT_EQ (reply.body.getSize(), size);

    // {"songs":[0,0,…,0]}, possibly with a space before the closing bracket
    std::string_view text (static_cast<const char*> (reply.body.getData()), size);
    const std::string_view head = "{\"songs\":[", tail = "]}";
    ASSERT_EQ (text.substr (0, head.size()), head);
    ASSERT_EQ (text.substr (size - tail.size()), tail);
    auto items = text.substr (head.size(), size - head.size() - tail.size());

    // The frame takes 12 bytes and leaves 67108852, an even number, but zeros with commas between
    // them always fill an odd one. One space makes up the difference.
    if (items.back() == ' ')
        items.remove_suffix (1);

    // One comma fewer than zeros means an odd length. Together with the loop, which wants zeros at
    // even places, it rules out a comma at the end.
    bool wellFormed = items.size() % 2 == 1;

    for (size_t i = 0; i < items.size() && wellFormed; ++i)
        wellFormed = items[i] == (i % 2 == 0 ? '0' : ',');

    EXPECT_TRUE (wellFormed);
    // 16 MB, a quarter of the body, so building the answer in memory before sending would go over
    // it.
    EXPECT_LT (serviceMemoryPeakKb (service) - peakBefore, 16 * 1024);
}

namespace
{
// Sends a stopped process on again when it goes, whatever failed meanwhile.
struct Resumed
{
    // A destructor because a failed ASSERT returns from the test at once. A process left stopped
    // would not act on a SIGTERM until it is continued.
    int pid;
    ~Resumed() { ::kill (pid, SIGCONT); }
};
} // namespace

// A client may open many connections at once, as ten downloads do. The service is stopped while
// they open, so none is taken off its queue: each must still be accepted by the system at once,
// not left to send its SYN again a second later, or never while the queue is full.
TEST (ServiceProcess, TakesABurstOfConnectionsAtOnce)
{
    LocalService service;
    const auto port = (uint16_t) service.url().fromLastOccurrenceOf (":", false, false).getIntValue();
    constexpr int burst = 32;
    std::vector<pollfd> connections;
    // Declared outside the scope so that the count is checked after the service runs again.
    int open = 0;
    {
        ASSERT_EQ (::kill (service.processId(), SIGSTOP), 0);
        // Comes after the service and in an inner scope, so it goes first and the service is
        // running again before it is shut down.
        const Resumed resumed { service.processId() };

        for (int i = 0; i < burst; ++i)
        {
            sockaddr_in address {};
            address.sin_family = AF_INET;
            address.sin_port = htons (port);
            address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);

            // Non-blocking, so connect returns at once, usually with EINPROGRESS, and the 32
            // attempts overlap instead of waiting for each other.
            const auto fd = ::socket (AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            ASSERT_GE (fd, 0);
            const auto started = ::connect (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address));
            EXPECT_TRUE (started == 0 || errno == EINPROGRESS);
            connections.push_back ({ fd, POLLOUT, 0 });
        }

        // Well under the second a dropped SYN waits before it is sent again.
        const auto deadline = juce::Time::getMillisecondCounter() + 500;

        while (open < burst && juce::Time::getMillisecondCounter() < deadline)
        {
            ::poll (connections.data(), connections.size(), 50);
            // Counted afresh each round, since poll fills in the state of every connection each
            // time. Adding up would count the same one twice.
            open = (int) std::count_if (connections.begin(), connections.end(),
                                        [] (const pollfd& c) { return (c.revents & POLLOUT) != 0; });
        }

        for (const auto& c : connections)
        {
            // Writable means only that the attempt has ended, perhaps in failure, so the result is
            // asked for here. Starting at -1 keeps a failed getsockopt from passing as success.
            int error = -1;
            socklen_t size = sizeof (error);
            ::getsockopt (c.fd, SOL_SOCKET, SO_ERROR, &error, &size);
            EXPECT_EQ (error, 0);
            ::close (c.fd);
        }
    }

    // Needed besides the error check above: a connection still waiting has no error either, but it
    // isn't counted as open.
    EXPECT_EQ (open, burst);
    // No token is sent, so 401 is the right answer, and any answer shows that the service is
    // running again after the burst.
    EXPECT_EQ (service.send ("GET", "/api/desktop/songs").status, 401); // and it serves on
}
