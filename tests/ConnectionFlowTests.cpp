/*
 * Takes the connection flow through its screens, from signed out over linking or checking to ready
 * or unreachable, and checks what its listener hears and which requests reach the service. The
 * Flow fixture wires up profile, service, client, session and flow, and Events notes each
 * callback. Answers come later than the calls that ask for them, so tests wait for a screen or a
 * request count before they look. To show that something doesn't happen, they wait on a condition
 * that is never true and check afterwards.
 */
#include "plugin/ConnectionFlow.h"
#include "support/LocalService.h"
#include "support/TestProfile.h"

#include <gtest/gtest.h>

#include <memory>

// The sign-in and screen flow with no window: a client and a session on a local service, the
// pages it asks the browser to open recorded.
namespace
{
using Screen = ConnectionFlow::Screen;

struct Events : ConnectionFlow::Listener
{
    // Notes the screen at the moment of the callback, so screens that pass quickly are recorded
    // too. It follows flow, which therefore has to be set before this listener is added.
    void screenChanged() override { screens.add (flow->getScreen()); }
    void cardChanged() override { ++cards; }
    void accountChanged() override { ++accounts; }
    void sessionStarted() override { ++sessions; }
    void songsAnswered() override { ++answers; }

    ConnectionFlow* flow = nullptr;
    juce::Array<Screen> screens;
    int cards = 0, accounts = 0, sessions = 0, answers = 0;
};

struct Flow
{
    explicit Flow (bool signedIn, LocalService::Options options = {})
        : service (options)
    {
        // The service address and the stored token have to be in place before TarnApi is made, so
        // that the client starts out with them.
        profile.pointAt (service);

        if (signedIn)
            profile.storeToken (service.signIn());

        api = std::make_unique<TarnApi>();
        session = std::make_unique<SessionModel> (api->getCallPool(), juce::File());
        flow = std::make_unique<ConnectionFlow> (*api, *session,
                                                 [this] (const juce::String& address)
                                                 {
                                                     // Reports success without starting a browser.
                                                     opened.add (address);
                                                     return true;
                                                 });
        events.flow = flow.get();
        flow->addListener (&events);
    }

    ~Flow()
    {
        // A test may already have destroyed the flow itself.
        if (flow != nullptr)
            flow->removeListener (&events);
    }

    // Gives false when the time runs out, so callers assert it before they check anything that
    // belongs to the screen.
    bool reaches (Screen screen, int timeoutMs = 10000)
    {
        return waitFor ([this, screen] { return flow->getScreen() == screen; }, timeoutMs);
    }

    // The order matters: members are destroyed from the last up, so the flow goes first, while the
    // client and session it refers to, the events it calls and the list its callback fills still
    // exist.
    TestProfile profile;
    LocalService service;
    juce::StringArray opened;
    Events events;
    std::unique_ptr<TarnApi> api;
    std::unique_ptr<SessionModel> session;
    std::unique_ptr<ConnectionFlow> flow;
};
} // namespace

TEST (ConnectionFlow, SignedOutTheConnectScreenIsDueAndNothingIsAsked)
{
    Flow f (false);
    f.flow->start();

    EXPECT_EQ (f.flow->getScreen(), Screen::signedOut);
    EXPECT_TRUE (f.flow->getMessage().isEmpty());
    EXPECT_TRUE (f.flow->getCode().isEmpty());
    EXPECT_EQ (f.events.sessions, 0);

    // Lets 200 ms pass so that a request sent by mistake would have arrived before the counts are
    // read.
    waitFor ([] { return false; }, 200);
    EXPECT_EQ (f.service.countRequests ("/api/desktop/me"), 0);
    EXPECT_EQ (f.service.countRequests ("/api/desktop/songs"), 0);
}

TEST (ConnectionFlow, ATokenChecksTheAccountThenShowsTheSongs)
{
    Flow f (true);
    f.flow->start();
    EXPECT_EQ (f.flow->getScreen(), Screen::checking) << "due at once, before any answer";
    EXPECT_EQ (f.events.sessions, 1);

    ASSERT_TRUE (f.reaches (Screen::ready));
    EXPECT_GT (f.session->getSongs()->size(), 0);
    EXPECT_NE (f.session->getSong(), nullptr) << "the first song is selected";
    EXPECT_TRUE (f.flow->getAccountName().isNotEmpty());
    // The count comes from the service's data, so only the wording after it is fixed.
    EXPECT_TRUE (f.flow->getQuotaText().endsWith (" tracks left")) << f.flow->getQuotaText();
    EXPECT_EQ (f.events.answers, 1);
    EXPECT_EQ (f.events.accounts, 1);
    // The whole list is compared, so an extra screen in between, or the same one announced twice,
    // fails.
    EXPECT_EQ (f.events.screens, (juce::Array<Screen> { Screen::checking, Screen::ready }));
}

TEST (ConnectionFlow, ADeviceLinkShowsItsCodeOpensTheApprovalAndSignsIn)
{
    for (const auto newAccount : { false, true })
    {
        SCOPED_TRACE (newAccount ? "new account" : "existing account");
        Flow f (false);
        f.flow->start();
        f.flow->connect (newAccount);
        ASSERT_TRUE (f.reaches (Screen::linking));

        EXPECT_TRUE (f.flow->getCode().isNotEmpty());
        EXPECT_TRUE (f.flow->getMessage().startsWith (newAccount ? "Your browser opened TARN. Make your account"
                                                                 : "Your browser opened TARN. Check that it shows"))
            << f.flow->getMessage();
        ASSERT_EQ (f.opened.size(), 1);
        // The slash ends the port number: without it, port 80 would also match an address on port
        // 8080.
        EXPECT_TRUE (f.opened[0].startsWith (f.service.url() + "/")) << f.opened[0];
        EXPECT_TRUE (f.flow->getSignIn() != nullptr && ! f.flow->getSignIn()->isCancelled());

        // Stands in for the user approving in the browser. JSON::toString puts the code in quotes
        // and escapes it, which makes the joined text valid JSON.
        f.service.control ("approve",
                           juce::JSON::parse ("{\"code\": " + juce::JSON::toString (f.flow->getCode()) + "}"));
        ASSERT_TRUE (f.reaches (Screen::ready));
        EXPECT_TRUE (f.api->isSignedIn());
        EXPECT_TRUE (f.flow->getMessage().isEmpty());
        EXPECT_TRUE (f.flow->getCode().isEmpty());
    }
}

TEST (ConnectionFlow, CancellingALinkEndsItsSignIn)
{
    Flow f (false);
    // Connecting works without an earlier start.
    f.flow->connect (false);
    ASSERT_TRUE (f.reaches (Screen::linking));
    // Copied now, because cancelLink clears the flow's code and the late approval below still
    // needs it.
    const auto code = f.flow->getCode();

    f.flow->cancelLink();
    EXPECT_EQ (f.flow->getScreen(), Screen::signedOut);
    EXPECT_TRUE (f.flow->getCode().isEmpty());
    // The sign-in can still be reached after the cancel, marked as cancelled.
    EXPECT_TRUE (f.flow->getSignIn()->isCancelled());

    // An approval that comes after the cancel signs nothing in.
    f.service.control ("approve", juce::JSON::parse ("{\"code\": " + juce::JSON::toString (code) + "}"));
    waitFor ([] { return false; }, 1500);
    EXPECT_EQ (f.flow->getScreen(), Screen::signedOut);
    EXPECT_FALSE (f.api->isSignedIn());
}

TEST (ConnectionFlow, AFailedCallIsUnreachableWhileTheTokenHoldsElseSignedOut)
{
    struct Case
    {
        const char* what;
        const char* fault;
        Screen screen;
        bool signedIn;
    };

    // A dropped connection or a 500 says nothing about the token, so it is kept and the screen is
    // unreachable. A 401 on the account call means the token is no good: it is forgotten and the
    // user has to connect again.
    const Case cases[] = {
        { "the service drops the account call", R"({"method": "GET", "path": "/api/desktop/me", "mode": "drop"})",
          Screen::unreachable, true },
        { "the songs fail", R"({"method": "GET", "path": "/api/desktop/songs", "status": 500})", Screen::unreachable,
          true },
        { "the token is refused", R"({"method": "GET", "path": "/api/desktop/me", "status": 401})", Screen::signedOut,
          false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Flow f (true);
        f.service.fault (juce::JSON::parse (c.fault));
        // With a token, start moves to checking at once, so a signedOut seen below is the result
        // of the 401 and not the state before the start.
        f.flow->start();
        ASSERT_TRUE (f.reaches (c.screen));
        EXPECT_EQ (f.api->isSignedIn(), c.signedIn);

        if (c.signedIn)
            EXPECT_TRUE (f.flow->getMessage().isNotEmpty());
        else
            EXPECT_EQ (f.flow->getMessage(), "You were disconnected. Connect again to continue.");
    }
}

TEST (ConnectionFlow, ARetryFromTheUnreachableScreenKeepsItUntilTheAnswer)
{
    Flow f (true);
    // The first account call uses up this fault: the refresh below gets a real answer without
    // anything being cleared.
    f.service.fault (juce::JSON::parse (R"({"method": "GET", "path": "/api/desktop/me", "mode": "drop"})"));
    f.flow->start();
    ASSERT_TRUE (f.reaches (Screen::unreachable));

    f.flow->refresh();
    EXPECT_EQ (f.flow->getScreen(), Screen::unreachable) << "no checking screen in between";
    ASSERT_TRUE (f.reaches (Screen::ready));
    EXPECT_TRUE (f.flow->getMessage().isEmpty());

    // On the main screen Refresh reloads the songs only.
    const auto accountCalls = f.service.countRequests ("/api/desktop/me");
    // Both counts are taken before the refresh, since the calls made so far are in them already.
    const auto songCalls = f.service.countRequests ("/api/desktop/songs");
    f.flow->refresh();
    ASSERT_TRUE (waitFor ([&] { return f.service.countRequests ("/api/desktop/songs") > songCalls; }));
    // The songs request has arrived by now; the extra 200 ms give an unwanted account request time
    // to show up as well.
    waitFor ([] { return false; }, 200);
    EXPECT_EQ (f.service.countRequests ("/api/desktop/me"), accountCalls);
}

TEST (ConnectionFlow, DisconnectingForgetsTheTokenAndTheAnswersStillToCome)
{
    Flow f (true);
    // Holds back the songs answer, so that disconnect comes while the start is still under way.
    // The 1500 ms wait below outlasts it.
    f.service.hold ("GET", "/api/desktop/songs", 500);
    f.flow->start();
    f.flow->disconnect();

    EXPECT_EQ (f.flow->getScreen(), Screen::signedOut);
    EXPECT_FALSE (f.api->isSignedIn());
    // The token is gone from disk too, so a client made later wouldn't find it.
    EXPECT_FALSE (f.profile.appDir().getChildFile ("plugin.token").exists());

    waitFor ([] { return false; }, 1500);
    EXPECT_EQ (f.flow->getScreen(), Screen::signedOut) << "the earlier start's answers are stale";
    EXPECT_TRUE (f.flow->getMessage().isEmpty()) << f.flow->getMessage();
    EXPECT_EQ (f.events.answers, 0);
}

TEST (ConnectionFlow, GoingWhileItsCallsRunTellsNobody)
{
    Flow f (true);
    f.service.hold ("GET", "/api/desktop/songs", 1000);
    f.flow->start();
    // Makes sure the songs call is really running when the flow is destroyed, not still waiting to
    // be sent.
    ASSERT_TRUE (waitFor ([&] { return f.service.countRequests ("/api/desktop/songs") == 1; }));

    // Done before the reset, since Events keeps a plain pointer to the flow and the fixture's
    // destructor skips this once the flow is gone.
    f.flow->removeListener (&f.events);
    f.flow.reset();
    const auto screensSeen = f.events.screens.size();

    waitFor ([] { return false; }, 1500);
    EXPECT_EQ (f.events.screens.size(), screensSeen);
    // The session outlives the flow, so a songs answer that still got through would show up here
    // as a filled list.
    EXPECT_EQ (f.session->getSongs()->size(), 0) << "the songs answer was cancelled with the flow";
}
