/*
 * Runs the account and song-list calls of TarnApi against the service that ApiRig controls. Each
 * test signs in, starts an asynchronous call with a done callback through rig.await or
 * rig.awaitAnswer, and checks what comes back. A good song list arrives behind a pointer, while a
 * refused answer gives an error text and a null pointer. Faults are planted before the call they
 * should meet.
 */
#include "ApiRig.h"

TEST (Catalogue, AccountAndSongsArriveWhole)
{
    ApiRig rig;
    rig.signIn();

    const auto [me, account] = rig.awaitAnswer<catalogue::Account> ([&] (auto done) { rig.api->me (done); });
    ASSERT_TRUE (me.ok()) << me.error;
    EXPECT_TRUE (account.name.isNotEmpty());
    EXPECT_TRUE (account.tracksLeft.isNotEmpty());

    const auto [songs, catalogue] = rig.awaitAnswer<TarnApi::Songs> ([&] (auto done) { rig.api->songs (done); });
    ASSERT_TRUE (songs.ok()) << songs.error;
    ASSERT_NE (catalogue, nullptr);
    ASSERT_GT (catalogue->size(), 0);
    EXPECT_FALSE (catalogue->song (0)->takes.empty());
    EXPECT_TRUE (songs.json.isVoid()); // let go of on the worker

    // The service's own record is read, so the method and header checked are the ones that really
    // travelled.
    const auto sent = rig.requestsTo ("/api/desktop/songs").getLast();
    EXPECT_EQ (sent["method"].toString(), "GET");
    EXPECT_EQ (sent["headers"]["Authorization"].toString(), "Bearer " + rig.api->currentToken());
}

TEST (Catalogue, RevokedTokenSignsOut)
{
    ApiRig rig;
    rig.signIn();
    auto* revoke = new juce::DynamicObject();
    revoke->setProperty ("token", rig.api->currentToken());
    rig.service.control ("revoke", juce::var (revoke));

    // Only the service knows of the revocation so far. The client learns of it from this 401 and
    // must then drop the token in memory as well as the file on disk.
    const auto songs = rig.await ([&] (auto done) { rig.api->songs (done); });
    EXPECT_EQ (songs.status, 401);
    EXPECT_FALSE (songs.error.isEmpty());
    EXPECT_FALSE (rig.api->isSignedIn());
    EXPECT_FALSE (rig.profile.appDir().getChildFile ("plugin.token").exists());
}

TEST (Catalogue, SongsAnswersAreReadFromTheirTextOrRefused)
{
    struct Case
    {
        const char* what;
        juce::var fault;
        juce::String error;
        int songs;
    };

    const juce::String unreadable = "TARN sent an answer the plug-in can't read. Try again later.";
    const auto fault = [] (std::initializer_list<std::pair<const char*, juce::var>> properties)
    {
        auto* object = new juce::DynamicObject();
        object->setProperty ("method", "GET");
        object->setProperty ("path", "/api/desktop/songs");

        for (const auto& [name, value] : properties)
            object->setProperty (name, value);

        return juce::var (object);
    };

    // An answer without songs is not an error in itself: 204 and the 26,214,400 bytes of 25 << 20
    // give an empty list, while the 314,572,800 bytes of 300 << 20 are refused. In the last row 7
    // and "b" are skipped, which leaves one song.
    const Case cases[] = {
        { "nested a hundred thousand deep", fault ({ { "mode", "deep" }, { "depth", 100000 } }), unreadable, 0 },
        { "an empty answer", fault ({ { "mode", "empty" } }), unreadable, 0 },
        { "a page instead of the songs", fault ({ { "status", 200 }, { "body", "<html>Wifi sign-in</html>" } }),
          unreadable, 0 },
        { "cut mid-way", fault ({ { "mode", "cut" } }), "Can't reach TARN. Check your internet connection.", 0 },
        { "past its cap", fault ({ { "mode", "huge" }, { "bytes", (juce::int64) 300 << 20 } }), unreadable, 0 },
        { "no content, as it says", fault ({ { "status", 204 } }), {}, 0 },
        { "an object of 25 MB of zeros", fault ({ { "mode", "huge" }, { "bytes", 25 << 20 } }), {}, 0 },
        { "songs among things that aren't",
          fault ({ { "status", 200 }, { "json", jsonOf (R"([7, {"id": "a", "takes": [{"id": "t"}]}, "b"])") } }),
          {},
          1 },
    };

    ApiRig rig;
    rig.signIn();

    for (const auto& c : cases)
    {
        // A fault is spent on one request, so the call after the loop needs no reset.
        rig.fault (c.fault);
        const auto [r, songs] = rig.awaitAnswer<TarnApi::Songs> ([&] (auto done) { rig.api->songs (done); }, 30000);

        EXPECT_EQ (r.error, c.error) << c.what;
        EXPECT_EQ (r.ok(), c.error.isEmpty()) << c.what;
        // A good answer comes with a list even when it holds nothing, so a null pointer means
        // failure and not "no songs".
        EXPECT_EQ (songs != nullptr, r.ok()) << c.what;
        EXPECT_EQ (songs != nullptr ? songs->size() : 0, c.songs) << c.what;
        EXPECT_TRUE (r.json.isVoid()) << c.what;
    }

    // Without a fault the service's own catalogue arrives, read the same as its tree.
    const auto [r, songs] = rig.awaitAnswer<TarnApi::Songs> ([&] (auto done) { rig.api->songs (done); });
    ASSERT_TRUE (r.ok()) << r.error;
    ASSERT_NE (songs, nullptr);
    const auto tree = catalogue::Catalogue::fromJson (rig.catalogueJson());
    // The loop below indexes both lists by row, so unequal sizes must end the test here.
    ASSERT_EQ (songs->size(), tree.size());

    for (int row = 0; row < tree.size(); ++row)
    {
        EXPECT_EQ (songs->song (row)->id, tree.song (row)->id);
        EXPECT_EQ (songs->song (row)->takes.size(), tree.song (row)->takes.size());
    }
}
