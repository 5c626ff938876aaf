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

    const auto songs = rig.await ([&] (auto done) { rig.api->songs (done); });
    EXPECT_EQ (songs.status, 401);
    EXPECT_FALSE (songs.error.isEmpty());
    EXPECT_FALSE (rig.api->isSignedIn());
    EXPECT_FALSE (rig.profile.appDir().getChildFile ("plugin.token").exists());
}
