#include "ApiRig.h"
#include "editor/Platform.h"
#include "SuiteLabels.h"

#include <unistd.h>

namespace
{
// Sign-in exchanges seen from the sign-in screen: the callbacks and the approval pages to open.
struct SignIn
{
    explicit SignIn (ApiRig& r)
        : rig (r)
    {
    }

    void start (bool newAccount = false)
    {
        exchanges.push_back (rig.api->connect (
            newAccount,
            [this] (TarnApi::LinkCode link)
            {
                codes.add ({ link.code, link.error });

                if (link.approvalAddress.isNotEmpty())
                    opened.add (link.approvalAddress);
            },
            [this] (juce::String m) { ends.add (m); }));
    }

    bool waitForCode (int count = 1)
    {
        return waitFor ([&] { return codes.size() >= count; });
    }

    void approve (const juce::String& code)
    {
        auto* body = new juce::DynamicObject();
        body->setProperty ("code", code);
        rig.service.control ("approve", juce::var (body));
    }

    void linkAnswers (const juce::String& path, int expiresIn = 600)
    {
        auto* link = new juce::DynamicObject();
        link->setProperty ("code", "ABCD-EFGH");
        link->setProperty ("poll", "p1");
        link->setProperty ("path", path);
        link->setProperty ("expiresIn", expiresIn);
        rig.fault ("POST", "/api/desktop/link", 200, juce::var (link));
    }

    ApiRig& rig;
    std::vector<std::shared_ptr<TarnApi::SignIn>> exchanges;
    juce::Array<std::pair<juce::String, juce::String>> codes;
    juce::StringArray ends, opened;
};

void setLinkExpiry (ApiRig& rig, int seconds)
{
    auto* body = new juce::DynamicObject();
    body->setProperty ("seconds", seconds);
    rig.service.control ("link-expiry", juce::var (body));
}

juce::String thisHostName()
{
    char buffer[256] = {};
    gethostname (buffer, 255);
    return buffer;
}
} // namespace

TARN_THREADED_SUITE (SignIn);

TEST (SignIn, DeviceNameAndMachineId)
{
    EXPECT_EQ (deviceName ("Studio-Mac.local"), "TARN plug-in on Studio-Mac");
    EXPECT_EQ (deviceName ("Studio-Mac.LOCAL"), "TARN plug-in on Studio-Mac");
    EXPECT_EQ (deviceName (""), "TARN plug-in on ");

    const auto hashOf = [] (const char* text)
    { return juce::SHA256 (juce::String (text).toUTF8()).toHexString().substring (0, 32); };
    EXPECT_EQ (machineId ("Studio-Mac.local"), hashOf ("studio-mac"));
    EXPECT_EQ (machineId ("Build-Box"), hashOf ("build-box"));
    EXPECT_EQ (machineId (""), "e3b0c44298fc1c149afbf4c8996fb924");
}

TEST (SignIn, ApprovedLinkStoresTheToken)
{
    ApiRig rig;
    SignIn signIn (rig);
    signIn.start();
    ASSERT_TRUE (signIn.waitForCode());

    const auto [code, error] = signIn.codes[0];
    EXPECT_TRUE (code.isNotEmpty());
    EXPECT_EQ (error, "");

    const auto body = jsonOf (rig.requestsTo ("/api/desktop/link")[0]["body"].toString());
    EXPECT_EQ (keysOf (body), juce::StringArray ({ "name", "machine", "kind" }));
    EXPECT_EQ (body["name"].toString(), deviceName (juce::SystemStats::getComputerName()));
    EXPECT_EQ (body["machine"].toString(), machineId (thisHostName()));
    EXPECT_EQ (body["kind"].toString(), "plugin");

    ASSERT_EQ (signIn.opened.size(), 1);
    EXPECT_TRUE (signIn.opened[0].startsWith (rig.service.url() + "/"));

    // Let one poll answer "still waiting" before approving.
    ASSERT_TRUE (waitFor ([&] { return ! rig.requestsTo ("/api/desktop/poll").isEmpty(); }));
    signIn.approve (code);
    ASSERT_TRUE (waitFor ([&] { return signIn.ends.size() == 1; }));

    EXPECT_EQ (signIn.ends[0], "");
    EXPECT_TRUE (rig.api->isSignedIn());
    EXPECT_FALSE (rig.api->isConnecting());
    EXPECT_EQ (rig.profile.appDir().getChildFile ("plugin.token").loadFileAsString(), rig.api->currentToken());
    EXPECT_EQ (rig.call ("/api/desktop/me", "GET").status, 200);
}

TEST (SignIn, NewAccountOpensRegistrationWithTheEscapedPath)
{
    ApiRig rig;
    SignIn signIn (rig);
    signIn.linkAnswers ("/link/AB CD?x=1&y=2");
    signIn.start (true);
    ASSERT_TRUE (signIn.waitForCode());
    ASSERT_TRUE (waitFor ([&] { return signIn.opened.size() == 1; }));
    EXPECT_EQ (signIn.opened[0], rig.service.url() + "/register?next=%2Flink%2FAB%20CD%3Fx%3D1%26y%3D2");
}

TEST (SignIn, AddressesOffTheServiceAreRefused)
{
    ApiRig rig;
    SignIn signIn (rig);

    for (const auto* path : { "@other.host/x", "//other.host", "https://other.host", "/a\\b", "/a\nb", "" })
    {
        signIn.codes.clear();
        signIn.linkAnswers (path);
        signIn.start();
        ASSERT_TRUE (signIn.waitForCode());
        EXPECT_EQ (signIn.codes[0].first, "") << path;
        EXPECT_EQ (signIn.codes[0].second, "TARN sent a sign-in address that isn't on TARN.") << path;
    }

    EXPECT_TRUE (signIn.opened.isEmpty());
}

TEST (SignIn, ApprovalAddressReachesTheBrowserWithoutAShell)
{
    ApiRig rig;
    FakeDesktop desktop;
    const auto marker = desktop.dir.getChildFile ("ran").getFullPathName();
    const auto path = "/link/$(touch " + marker + ")/`touch " + marker + "`/\"q\"";

    SignIn signIn (rig);
    signIn.linkAnswers (path);
    signIn.start();
    ASSERT_TRUE (waitFor ([&] { return signIn.opened.size() == 1; }));
    EXPECT_EQ (signIn.opened[0], rig.service.url() + path);

    ASSERT_TRUE (platform::openUrl (signIn.opened[0]));
    EXPECT_EQ (desktop.waitForArguments(), juce::StringArray (rig.service.url() + path));
    EXPECT_FALSE (juce::File (marker).exists());
}

TEST (SignIn, FailedLinkRequestReportsNoCode)
{
    ApiRig rig;
    SignIn signIn (rig);
    rig.fault ("POST", "/api/desktop/link", 503, jsonOf (R"({"error":"TARN is resting."})"));
    signIn.start();
    ASSERT_TRUE (signIn.waitForCode());
    EXPECT_EQ (signIn.codes[0], std::make_pair (juce::String(), juce::String ("TARN is resting.")));

    rig.fault ("POST", "/api/desktop/link", 304);
    signIn.start();
    ASSERT_TRUE (signIn.waitForCode (2));
    EXPECT_EQ (signIn.codes[1], std::make_pair (juce::String(), juce::String ("TARN answered 304")));
    EXPECT_TRUE (signIn.opened.isEmpty());
}

TEST (SignIn, ExchangeEndsWhenTheCodeExpires)
{
    struct Case
    {
        const char* what;
        std::function<void (ApiRig&, SignIn&)> arrange;
        const char* message;
    };

    const Case cases[] = {
        { "short expiry", [] (ApiRig& r, SignIn&) { setLinkExpiry (r, 3); }, "The code expired. Try again." },
        { "zero expiry", [] (ApiRig&, SignIn& s) { s.linkAnswers ("/link/x", 0); }, "The code expired. Try again." },
        { "approved without token",
          [] (ApiRig& r, SignIn&) { r.fault ("POST", "/api/desktop/poll", 200, jsonOf (R"({"token":""})")); },
          "The code expired. Try again." },
        { "lost connection", [] (ApiRig& r, SignIn&) { r.fault ("POST", "/api/desktop/poll", 500, {}, {}, "drop"); },
          "Can't reach TARN. Check your internet connection." },
    };

    for (const auto& c : cases)
    {
        ApiRig rig;
        SignIn signIn (rig);
        c.arrange (rig, signIn);
        signIn.start();
        ASSERT_TRUE (waitFor ([&] { return signIn.ends.size() == 1; })) << c.what;
        EXPECT_EQ (signIn.ends[0], c.message) << c.what;
        EXPECT_FALSE (rig.api->isSignedIn()) << c.what;
        EXPECT_FALSE (rig.api->isConnecting()) << c.what;
    }
}

TEST (SignIn, CancelDuringThePauseEndsSilently)
{
    ApiRig rig;
    SignIn signIn (rig);
    signIn.start();
    ASSERT_TRUE (signIn.waitForCode());
    signIn.exchanges[0]->cancel();

    waitFor ([] { return false; }, 3500);
    EXPECT_TRUE (signIn.ends.isEmpty());
    EXPECT_TRUE (rig.requestsTo ("/api/desktop/poll").isEmpty());
}

TEST (SignIn, ASuccessfulSignInEndsTheOthersSilently)
{
    ApiRig rig;
    SignIn signIn (rig);
    signIn.start();
    signIn.start();
    ASSERT_TRUE (signIn.waitForCode (2));
    EXPECT_EQ (signIn.opened.size(), 2);

    signIn.approve (signIn.codes[0].first);
    ASSERT_TRUE (waitFor ([&] { return signIn.ends.size() == 1; }));
    waitFor ([] { return false; }, 3000);
    EXPECT_EQ (signIn.ends, juce::StringArray (""));
}

TEST (SignIn, DestroyingTheClientStopsPollingAtOnce)
{
    ApiRig rig;
    SignIn signIn (rig);
    signIn.start();
    ASSERT_TRUE (signIn.waitForCode());

    const auto started = juce::Time::getMillisecondCounterHiRes();
    rig.api.reset();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 2000.0); // a pause lasts 2.5 s
    waitFor ([] { return false; }, 300);
    EXPECT_TRUE (signIn.ends.isEmpty());
}

TEST (SignIn, ATokenThatCannotTravelInAHeaderIsRefused)
{
    const juce::String tokens[] = {
        "abc\r\nX-Injected: 1",
        "two words",
        juce::String::repeatedString ("t", 300 * 1024),
        juce::String (juce::CharPointer_UTF8 ("t\xc3\xa9l\xc3\xa9phone")),
        "tab\there",
    };

    for (const auto& token : tokens)
    {
        ApiRig rig;
        auto* body = new juce::DynamicObject();
        body->setProperty ("token", token);
        rig.service.control ("issue-token", juce::var (body));

        SignIn signIn (rig);
        signIn.start();
        ASSERT_TRUE (signIn.waitForCode());
        signIn.approve (signIn.codes[0].first);
        ASSERT_TRUE (waitFor ([&] { return signIn.ends.size() == 1; }));

        const auto what = token.substring (0, 24);
        EXPECT_EQ (signIn.ends[0], "TARN sent a sign-in the plug-in can't use. Try again.") << what;
        EXPECT_FALSE (rig.api->isSignedIn()) << what;
        EXPECT_FALSE (rig.profile.appDir().getChildFile ("plugin.token").exists()) << what;
    }
}

TEST (SignIn, CancellingOneSignInLeavesTheNextOneRunning)
{
    ApiRig rig;
    SignIn signIn (rig);
    signIn.start();
    ASSERT_TRUE (signIn.waitForCode());

    // Cancel, then connect again while the first one is still in its pause between polls.
    signIn.exchanges[0]->cancel();
    signIn.start();
    ASSERT_TRUE (signIn.waitForCode (2));
    ASSERT_TRUE (waitFor ([&] { return ! rig.requestsTo ("/api/desktop/poll").isEmpty(); }));

    signIn.approve (signIn.codes[1].first);
    ASSERT_TRUE (waitFor ([&] { return signIn.ends.size() == 1; }));
    EXPECT_EQ (signIn.ends[0], "");
    EXPECT_TRUE (rig.api->isSignedIn());

    waitFor ([] { return false; }, 3000);
    EXPECT_EQ (signIn.ends.size(), 1);
}
