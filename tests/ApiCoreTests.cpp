/*
 * Exercises the client underneath the catalogue: where its base address and token come from, which
 * headers it sends, how it words errors, and when and on which thread it delivers answers. Several
 * tests plant a fault or a hold in the rig's service, make a call, and read either the result or
 * the request the service recorded. The last two take away a client or a call group while
 * exchanges are held, and first wait until the service has the requests.
 */
#include "ApiRig.h"
#include "SuiteLabels.h"

#include <sys/stat.h>

namespace
{
// Returns the permission bits alone: the mask 0777 drops the file type, so a private file gives
// 0600. A failed stat gives -1, which no mode equals, so a missing file fails the comparison.
int modeOf (const juce::File& f)
{
    struct stat st = {};
    return ::stat (f.getFullPathName().toRawUTF8(), &st) == 0 ? (int) (st.st_mode & 0777) : -1;
}
} // namespace

TARN_THREADED_SUITE (Client);

TEST (Client, BaseAddressComesFromTrimmedServerFile)
{
    TestProfile profile;
    const auto server = profile.appDir().getChildFile ("server.txt");

    // The blanks, the line break and both trailing slashes must all go, or the address would not
    // compare equal.
    server.replaceWithText ("  https://tarn.example//  \n");
    EXPECT_EQ (TarnApi().getBaseUrl(), "https://tarn.example");

    server.deleteFile();
    // A folder called server.txt exists but has no text to read, so the default address must apply
    // here too.
    server.createDirectory();
    EXPECT_EQ (TarnApi().getBaseUrl(), TARN_DEFAULT_BASE_URL);
}

TEST (Client, HeadersFollowTheTokenAndTheBody)
{
    ApiRig rig;

    // Nobody has signed in and no body is given, so both headers must be absent rather than sent
    // empty.
    rig.call ("/api/desktop/me", "GET");
    auto get = rig.requestsTo ("/api/desktop/me").getLast();
    EXPECT_FALSE (get["headers"].hasProperty ("Authorization"));
    EXPECT_FALSE (get["headers"].hasProperty ("Content-Type"));
    EXPECT_EQ (get["body"].toString(), "");

    rig.api->setToken ("secret-token");
    rig.call ("/api/desktop/poll", "POST", R"({"poll":"x"})");
    auto post = rig.requestsTo ("/api/desktop/poll").getLast();
    EXPECT_EQ (post["headers"]["Authorization"].toString(), "Bearer secret-token");
    EXPECT_EQ (post["headers"]["Content-Type"].toString(), "application/json");
    EXPECT_EQ (post["body"].toString(), R"({"poll":"x"})");
}

TEST (Client, ErrorTextsFollowTheAnswer)
{
    struct Case
    {
        int status;
        juce::var json;
        juce::String body, error;
        bool ok;
    };

    // The error member of a JSON answer is used word for word. Without one the status is named,
    // whatever else arrived: an HTML page, JSON with only a message, or nothing. A redirect such
    // as 302 counts as a failure, and 204 is good without content.
    const Case cases[] = {
        { 404, jsonOf (R"({"error":"That song is gone."})"), {}, "That song is gone.", false },
        { 500, {}, "<html><body>Oops</body></html>", "TARN answered 500", false },
        { 502, jsonOf (R"({"message":"no"})"), {}, "TARN answered 502", false },
        { 302, {}, "", "TARN answered 302", false },
        { 204, {}, "", "", true },
    };

    ApiRig rig;

    for (const auto& c : cases)
    {
        rig.fault ("GET", "/api/desktop/me", c.status, c.json, c.body);
        const auto r = rig.call ("/api/desktop/me", "GET");
        EXPECT_EQ (r.status, c.status);
        EXPECT_EQ (r.error, c.error) << c.status;
        EXPECT_EQ (r.ok(), c.ok) << c.status;

        if (c.status == 204)
        {
            EXPECT_TRUE (r.json.isVoid());
        }
    }
}

TEST (Client, UnauthorisedAnswerSignsOut)
{
    ApiRig rig;
    const auto tokenFile = rig.profile.appDir().getChildFile ("plugin.token");

    // Without a token, a 401 still has to pass on the service's text and must not leave a token
    // file. The second round signs in first, so there is a token to lose.
    rig.fault ("GET", "/api/desktop/me", 401, jsonOf (R"({"error":"Sign in again."})"));
    EXPECT_EQ (rig.call ("/api/desktop/me", "GET").error, "Sign in again.");
    EXPECT_FALSE (tokenFile.exists());

    rig.signIn();
    ASSERT_TRUE (tokenFile.existsAsFile());
    rig.fault ("GET", "/api/desktop/me", 401);
    EXPECT_EQ (rig.call ("/api/desktop/me", "GET").status, 401);
    EXPECT_FALSE (rig.api->isSignedIn());
    EXPECT_FALSE (tokenFile.exists());
}

TEST (Client, TokenIsStoredOwnerOnly)
{
    TestProfile profile;
    TarnApi api;
    api.setToken ("abc123");

    const auto tokenFile = profile.appDir().getChildFile ("plugin.token");
    EXPECT_EQ (tokenFile.loadFileAsString(), "abc123");
    EXPECT_EQ (modeOf (tokenFile), 0600);
    EXPECT_EQ (modeOf (TarnApi::appDir()), 0700);
    // Another instance must know the token too, not just the one it was set on.
    EXPECT_EQ (TarnApi().currentToken(), "abc123");

    // Setting an empty token removes the file instead of leaving an empty one behind.
    api.setToken ({});
    EXPECT_FALSE (tokenFile.exists());
}

TEST (Client, UnreachableOrSlowServiceCantBeReached)
{
    ApiRig rig;
    // The answer is held for 4000 ms while the call may take 1000, so the time limit ends it and
    // not the service.
    rig.service.hold ("GET", "/api/desktop/me", 4000);

    const auto slow = rig.call ("/api/desktop/me", "GET", {}, 1000);
    EXPECT_EQ (slow.error, "Can't reach TARN. Check your internet connection.");

    rig.service.stop();
    const auto gone = rig.call ("/api/desktop/me", "GET");
    // Status 0 means that no HTTP answer came at all.
    EXPECT_EQ (gone.status, 0);
    EXPECT_EQ (gone.error, "Can't reach TARN. Check your internet connection.");
}

TEST (Client, DeliversOnTheMessageThread)
{
    ApiRig rig;
    bool onMessageThread = false;
    rig.await (
        [&] (auto done)
        {
            rig.api->me (
                [&, done] (TarnApi::Result r, catalogue::Account)
                {
                    // Noted before done is called, so the value is settled by the time await
                    // returns.
                    onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
                    done (r);
                });
        });
    EXPECT_TRUE (onMessageThread);
}

TEST (Client, DestructionCancelsHeldExchangesAndDeliversNothing)
{
    // An exchange to be cut off: method and path name the request to hold, and start issues it and
    // runs the given function if an answer is delivered after all.
    struct Case
    {
        const char* method;
        const char* path;
        std::function<void (ApiRig&, std::function<void()>)> start;
    };

    const Case cases[] = {
        { "POST", "/api/audio",
          [] (ApiRig& rig, std::function<void()> called)
          { rig.api->newTake ("s1", "slow", {}, [called] (TarnApi::Result, juce::String) { called(); }); } },
        { "GET", "/api/desktop/file",
          [] (ApiRig& rig, std::function<void()> called)
          {
              rig.api->prepare ({ "s", "Held" }, { {}, "1", 1 }, { "Mix", {}, "k" }, true,
                                [called] (juce::File, juce::String) { called(); });
          } },
        { "POST", "/api/desktop/vocal",
          [] (ApiRig& rig, std::function<void()> called)
          {
              const auto vocal = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("v.wav");
              vocal.replaceWithText ("RIFF");
              rig.api->uploadVocal ("s", "t", vocal, 0, [called] (TarnApi::Result) { called(); });
          } },
    };

    for (const auto& c : cases)
    {
        // A rig for each case, because the case destroys the rig's client.
        ApiRig rig;
        rig.signIn();
        rig.service.hold (c.method, c.path);

        bool called = false;
        c.start (rig, [&] { called = true; });
        // The client may go only once the service has the request. Otherwise the test could cancel
        // a job that had not begun and would say nothing about an exchange under way.
        ASSERT_TRUE (waitFor ([&] { return ! rig.requestsTo (c.path).isEmpty(); })) << c.path;

        const auto started = juce::Time::getMillisecondCounterHiRes();
        rig.api.reset();
        const auto took = juce::Time::getMillisecondCounterHiRes() - started;

        // The condition is never true, so this waits the full 300 ms and gives a late callback its
        // chance to show up.
        waitFor ([] { return false; }, 300);
        EXPECT_FALSE (called) << c.path;
        EXPECT_LT (took, 5000.0) << c.path; // against a 60 s hold
    }
}

TEST (Client, ClosingACallGroupFreesItsWorkersAndDropsItsAnswers)
{
    ApiRig rig;
    rig.signIn();
    const auto scorePath = songPath ("paper-planes", "score");
    const auto scoreCalls = [&rig, scorePath] { return rig.service.countRequests (scorePath); };
    // The count so far is taken when the lambda is made, so account requests from before this
    // point, such as any from signing in, are left out.
    const auto accountCalls = [&rig, before = rig.service.countRequests ("/api/desktop/me")]
    { return rig.service.countRequests ("/api/desktop/me") - before; };
    rig.service.hold ("POST", scorePath);
    rig.service.hold ("GET", "/api/desktop/songs", 1000);

    // Outside the group: one call that the service answers after a second.
    std::optional<TarnApi::Result> outside;
    rig.api->songs ([&] (TarnApi::Result r, TarnApi::Songs) { outside = r; });

    // In the group: three calls take the other workers and two more wait in the queue. Scores,
    // since a call for the account joins the one under way.
    auto group = std::make_unique<TarnApi::CallGroup>();
    int groupAnswers = 0;

    for (int i = 0; i < 5; ++i)
        rig.api->scoreLyrics (
            "paper-planes", [&] (TarnApi::Result, std::optional<lyrics::Score>) { ++groupAnswers; }, group.get());

    // Three score requests at the service, beside the held songs call, show that the workers are
    // taken and the other two score calls still queue.
    ASSERT_TRUE (waitFor ([&] { return scoreCalls() == 3; }));
    ASSERT_EQ (rig.service.countRequests ("/api/desktop/songs"), 1);

    group.reset();

    // The workers are free at once: a new call is answered long before the held ones would end
    // (a minute) or time out (180 s).
    rig.service.control ("reset", {});
    const auto next = rig.await ([&] (auto done) { rig.api->me (done); }, 5000);
    EXPECT_TRUE (next.ok()) << next.error;
    // One new request shows that the account was really fetched after the group closed.
    EXPECT_EQ (accountCalls(), 1);

    ASSERT_TRUE (waitFor ([&] { return outside.has_value(); }));
    EXPECT_TRUE (outside->ok()) << outside->error;

    ASSERT_TRUE (waitFor ([&] { return rig.api->getCallPool().getNumJobs() == 0; }));
    // With no jobs left nothing new can start, but a callback might still be waiting for the
    // message thread. Running the loop lets it arrive before the count is read.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_EQ (groupAnswers, 0);
    EXPECT_EQ (scoreCalls(), 3); // the queued two never started
}
