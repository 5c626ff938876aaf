/*
 * Puts vocal uploads and new-take requests through the client and checks what the rig's service
 * recorded: part order, headers, JSON keys, and the status and error handed back. Calls answer
 * through a done callback, so each goes through rig.await, which returns the result. Requests
 * collect in the service's record, so the tests read the last one for a path.
 */
#include "ApiRig.h"
#include "compat/JuceCompat.h"

namespace
{
// A short real WAV file in the profile's temporary folder.
juce::File makeVocal (int frames = 4800)
{
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("TARN vocal test.wav");
    juce::AudioBuffer<float> audio (2, frames);
    audio.clear();

    // release hands over the stream. The writer lives only inside this if, so it is destroyed, and
    // the WAV finished, before a caller asks for the file's size.
    if (auto writer = compat::createWavWriter (file.createOutputStream().release(), 48000.0, 2, 24))
        writer->writeFromAudioSampleBuffer (audio, 0, frames);

    return file;
}

TarnApi::Result upload (ApiRig& rig, const juce::File& file, int offsetMs, const juce::String& song = "s1",
                        const juce::String& take = "t1")
{
    return rig.await ([&] (auto done) { rig.api->uploadVocal (song, take, file, offsetMs, done); }, 30000);
}
} // namespace

TEST (Upload, SendsTheFieldsBeforeTheFile)
{
    ApiRig rig;
    rig.signIn();
    const auto file = makeVocal();
    const auto pick = rig.firstFile();
    ASSERT_TRUE (pick.take.isObject());
    const auto song = pick.song["id"].toString();
    const auto take = pick.take["id"].toString();

    for (const auto offset : { 1500, -250 })
    {
        // Emptied for each offset, so getLast can't return the upload of the offset before.
        rig.service.clearRequests();
        const auto r = upload (rig, file, offset, song, take);
        EXPECT_TRUE (r.ok()) << r.status << " " << r.error;

        const auto sent = rig.requestsTo ("/api/desktop/vocal").getLast();
        const auto* parts = sent["parts"].getArray();
        ASSERT_NE (parts, nullptr);
        ASSERT_EQ (parts->size(), 5);

        juce::StringArray fields;

        for (auto& p : *parts)
            fields.add (p["name"].toString() + "=" + p["value"].toString());

        // The fifth part is the audio itself, so its name=value entry gives way to the bare name.
        // The size check above guarantees that index 4 exists.
        fields.set (4, (*parts)[4]["name"].toString());
        EXPECT_EQ (fields, juce::StringArray ("song=" + song, "track=" + take, "rights=yes",
                                              "offsetMs=" + juce::String (offset), "file"));
        EXPECT_EQ ((*parts)[4]["filename"].toString(), file.getFileName());
        EXPECT_EQ ((*parts)[4]["contentType"].toString(), "audio/wav");
        EXPECT_EQ ((juce::int64) (*parts)[4]["size"], file.getSize());
        EXPECT_EQ (sent["headers"]["Authorization"].toString(), "Bearer " + rig.api->currentToken());
    }
}

TEST (Upload, FailuresKeepTheTokenAndExplainThemselves)
{
    struct Case
    {
        int status;
        juce::var json;
        juce::String body;
        const char* error;
    };

    // An error text in a JSON answer is passed on unchanged; an answer without one, such as an
    // HTML page, gets the fixed text.
    const Case cases[] = {
        { 500, {}, "<html>Oops</html>", "Upload failed." },
        { 401, jsonOf (R"({"error":"Sign in again."})"), {}, "Sign in again." },
    };

    ApiRig rig;
    rig.signIn();
    const auto file = makeVocal();

    for (const auto& c : cases)
    {
        rig.fault ("POST", "/api/desktop/vocal", c.status, c.json, c.body);
        const auto r = upload (rig, file, 0);
        EXPECT_EQ (r.status, c.status);
        EXPECT_EQ (r.error, c.error);
        // A refused upload, even a 401, leaves the client signed in.
        EXPECT_TRUE (rig.api->isSignedIn());
    }

    // Comes last, as nothing can answer after it. Status 0 then means that no HTTP answer came at
    // all.
    rig.service.stop();
    const auto gone = upload (rig, file, 0);
    EXPECT_EQ (gone.status, 0);
    EXPECT_EQ (gone.error, "Can't reach TARN.");
}

TEST (Upload, SignedOutStillSendsTheBearerHeader)
{
    ApiRig rig;
    upload (rig, makeVocal(), 0);
    const auto sent = rig.requestsTo ("/api/desktop/vocal").getLast();
    // Trimmed, so the check holds whether or not the space before the empty token survives the
    // trip.
    EXPECT_TRUE (sent["headers"]["Authorization"].toString().trim() == "Bearer");
}

TEST (NewTake, BodyKeepsItsOrderAndCutsTheStyle)
{
    ApiRig rig;
    rig.signIn();
    // Each repeat is 4 characters but 5 bytes in UTF-8: 112 repeats plus 4 make 452 characters,
    // and the cut at 400 falls after exactly 100 repeats. Counting bytes would keep only 80.
    const auto style = juce::String::repeatedString (juce::String::fromUTF8 ("Ünd "), 112) + "tail"; // 452 characters
    rig.await ([&] (auto done) { rig.api->newTake ("song-1", style, { "airy", "raspy" }, done); }, 30000);

    const auto body = jsonOf (rig.requestsTo ("/api/audio").getLast()["body"].toString());
    EXPECT_EQ (keysOf (body), juce::StringArray ({ "songId", "style", "voiceStyle" }));
    EXPECT_EQ (body["songId"].toString(), "song-1");
    EXPECT_EQ (body["style"].toString(), style.substring (0, 400));
    EXPECT_EQ (body["style"].toString().length(), 400);
    EXPECT_EQ (body["voiceStyle"].size(), 2);
    EXPECT_EQ (body["voiceStyle"][1].toString(), "raspy");

    // Without voice styles the key still goes out as an array, not as null or missing.
    rig.await ([&] (auto done) { rig.api->newTake ("song-1", "calm", {}, done); }, 30000);
    EXPECT_TRUE (jsonOf (rig.requestsTo ("/api/audio").getLast()["body"].toString())["voiceStyle"].isArray());
}
