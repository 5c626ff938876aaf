#include "ApiRig.h"

TEST (Catalogue, AccountAndSongsArriveWhole)
{
    ApiRig rig;
    rig.signIn();

    const auto me = rig.await ([&] (auto done) { rig.api->me (done); });
    ASSERT_TRUE (me.ok()) << me.error;
    EXPECT_TRUE (me.json["name"].toString().isNotEmpty());
    EXPECT_TRUE (me.json.hasProperty ("tracksLeft"));

    const auto songs = rig.await ([&] (auto done) { rig.api->songs (done); });
    ASSERT_TRUE (songs.ok()) << songs.error;
    ASSERT_TRUE (songs.json.isArray());
    EXPECT_TRUE (songs.json[0]["takes"].isArray());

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
