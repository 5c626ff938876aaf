#include "EditorTestKit.h"
#include "SuiteLabels.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

// Two instances of the plug-in on one machine: two processors in one process, as a host loads
// them on two tracks, and a second process sharing the app folder, as another host or the
// Standalone would.
namespace
{
using Screen = TarnEditor::Screen;

const char* const disconnectedElsewhere = "Disconnected in another TARN window. Connect again to continue.";
const char* const runnerRemoved = "The plug-in that started this sign-in was removed. Connect again to continue.";

/** Two processors with their windows open, in one profile against one local service. */
struct TwoInstances
{
    explicit TwoInstances (bool signedIn, int songsHeldMs = 0)
    {
        profile.pointAt (service);
        platform::setHookForTests (
            [this] (const juce::String& kind, const juce::StringArray& args)
            {
                if (kind == "url")
                    opened.add (args[0]);
            });

        if (signedIn)
            profile.storeToken (service.signIn());

        if (songsHeldMs > 0)
            service.hold ("GET", "/api/desktop/songs", songsHeldMs);

        for (auto& instance : instances)
        {
            instance.processor = std::make_unique<TarnProcessor>();
            instance.editor = std::make_unique<TarnEditor> (*instance.processor);
        }
    }

    ~TwoInstances()
    {
        for (auto& instance : instances)
        {
            instance.editor.reset();
            instance.processor.reset();
        }

        platform::setHookForTests (nullptr);
    }

    TarnEditor& window (int i) { return *instances[(size_t) i].editor; }
    TarnApi& api (int i) { return instances[(size_t) i].processor->getApi(); }

    bool bothReach (Screen screen, int timeoutMs = 10000)
    {
        return waitFor ([this, screen] { return window (0).getScreen() == screen && window (1).getScreen() == screen; },
                        timeoutMs);
    }

    void approve (const juce::String& code)
    {
        service.control ("approve", juce::JSON::parse ("{\"code\": " + juce::JSON::toString (code) + "}"));
    }

    struct Instance
    {
        std::unique_ptr<TarnProcessor> processor;
        std::unique_ptr<TarnEditor> editor;
    };

    TestProfile profile;
    LocalService service;
    juce::StringArray opened;
    std::array<Instance, 2> instances;
};

void pause (int ms)
{
    waitFor ([] { return false; }, ms);
}
} // namespace

TARN_THREADED_SUITE (TwoInstances);

// A device link started in one window shows its code in the other at once; Connect there shows
// the same code instead of asking for a second. The approval signs both in, with one token.
TEST (TwoInstances, OneLinkSignsInBothWindows)
{
    for (const auto connectingWindow : { 0, 1 })
    {
        SCOPED_TRACE (connectingWindow);
        TwoInstances two (false);
        ASSERT_TRUE (two.bothReach (Screen::signedOut));

        auto& first = two.window (connectingWindow);
        auto& second = two.window (1 - connectingWindow);
        editortest::cardButton (first.getSignInCard(), "Connect to TARN").triggerClick();
        ASSERT_TRUE (two.bothReach (Screen::linking));

        const auto code = first.getSignInCard().getCode();
        EXPECT_TRUE (code.isNotEmpty());
        EXPECT_EQ (second.getSignInCard().getCode(), code);
        EXPECT_EQ (second.getSignInCard().getMessage(), first.getSignInCard().getMessage());

        // The second window's Connect is already hidden; asked for anyway, it starts nothing new.
        second.getConnection().connect (false);
        pause (300);
        EXPECT_EQ (second.getSignInCard().getCode(), code);
        EXPECT_EQ (two.service.countRequests ("/api/desktop/link"), 1);
        EXPECT_EQ (two.opened.size(), 1) << "one browser page for one link";

        two.approve (code);
        ASSERT_TRUE (two.bothReach (Screen::ready));
        EXPECT_EQ (two.api (0).currentToken(), two.api (1).currentToken());
        EXPECT_EQ (two.profile.appDir().getChildFile ("plugin.token").loadFileAsString(), two.api (0).currentToken());
        EXPECT_TRUE (second.getSignInCard().getCode().isEmpty());
        EXPECT_EQ (two.service.countRequests ("/api/desktop/link"), 1);
    }
}

// A window opened while a link is under way shows its code; Cancel in either window ends the link
// for both.
TEST (TwoInstances, ALinkUnderWayIsSharedUntilCancelled)
{
    TwoInstances two (false);
    editortest::cardButton (two.window (0).getSignInCard(), "Connect to TARN").triggerClick();
    ASSERT_TRUE (two.bothReach (Screen::linking));
    const auto code = two.window (0).getSignInCard().getCode();

    two.instances[1].editor.reset();
    two.instances[1].editor = std::make_unique<TarnEditor> (*two.instances[1].processor);
    EXPECT_EQ (two.window (1).getScreen(), Screen::linking) << "at once, with nothing asked";
    EXPECT_EQ (two.window (1).getSignInCard().getCode(), code);

    editortest::cardButton (two.window (1).getSignInCard(), "Cancel connecting").triggerClick();
    ASSERT_TRUE (two.bothReach (Screen::signedOut));
    EXPECT_TRUE (two.window (0).getSignInCard().getMessage().isEmpty());
    EXPECT_TRUE (two.window (0).getConnection().getSignIn()->isCancelled());

    // An approval that comes after the cancel signs nothing in.
    two.approve (code);
    pause (3000);
    EXPECT_FALSE (two.api (0).isSignedIn());
    EXPECT_EQ (two.window (0).getScreen(), Screen::signedOut);
    EXPECT_EQ (two.window (1).getScreen(), Screen::signedOut);
}

// The instance that asked for the code is removed from its track: its worker stops polling, and
// the window still waiting on that code says so instead of waiting for ever.
TEST (TwoInstances, ALinkWhoseInstanceIsRemovedEndsInTheOtherWindow)
{
    TwoInstances two (false);
    editortest::cardButton (two.window (0).getSignInCard(), "Connect to TARN").triggerClick();
    ASSERT_TRUE (two.bothReach (Screen::linking));

    two.instances[0].editor.reset();
    two.instances[0].processor.reset();

    EXPECT_EQ (two.window (1).getScreen(), Screen::signedOut);
    EXPECT_EQ (two.window (1).getSignInCard().getMessage(), runnerRemoved);

    editortest::cardButton (two.window (1).getSignInCard(), "Connect to TARN").triggerClick();
    ASSERT_TRUE (waitFor ([&] { return two.window (1).getScreen() == Screen::linking; }));
    two.approve (two.window (1).getSignInCard().getCode());
    EXPECT_TRUE (waitFor ([&] { return two.window (1).getScreen() == Screen::ready; }));
}

// Disconnect in either window signs both out: the one clicked goes quietly to the connect screen,
// the other says why it is there. Only the profile's token file goes.
TEST (TwoInstances, DisconnectSignsOutEveryWindow)
{
    for (const auto clicked : { 0, 1 })
    {
        SCOPED_TRACE (clicked);
        TwoInstances two (true);
        ASSERT_TRUE (two.bothReach (Screen::ready));
        const auto serverFile = two.profile.appDir().getChildFile ("server.txt");

        editortest::windowButton (two.window (clicked), "Disconnect from TARN").triggerClick();
        ASSERT_TRUE (editortest::answerAlert (juce::KeyPress (juce::KeyPress::returnKey))) << "the box asks first";
        ASSERT_TRUE (two.bothReach (Screen::signedOut));

        EXPECT_TRUE (two.window (clicked).getSignInCard().getMessage().isEmpty());
        EXPECT_EQ (two.window (1 - clicked).getSignInCard().getMessage(), disconnectedElsewhere);
        EXPECT_FALSE (two.api (0).isSignedIn());
        EXPECT_FALSE (two.api (1).isSignedIn());
        EXPECT_FALSE (two.profile.appDir().getChildFile ("plugin.token").exists());
        EXPECT_TRUE (serverFile.existsAsFile());

        // A new window of either starts signed out.
        auto& other = two.instances[(size_t) (1 - clicked)];
        other.editor.reset();
        other.editor = std::make_unique<TarnEditor> (*other.processor);
        EXPECT_EQ (two.window (1 - clicked).getScreen(), Screen::signedOut);
    }
}

// A token the service refuses in one window's call signs out the other window too, with the
// sentence of a refused token.
TEST (TwoInstances, ARefusedTokenSignsOutEveryWindow)
{
    TwoInstances two (true);
    ASSERT_TRUE (two.bothReach (Screen::ready));

    two.service.fault (juce::JSON::parse (R"({"method": "GET", "path": "/api/desktop/songs", "status": 401})"));
    editortest::windowButton (two.window (0), "Refresh the songs").triggerClick();

    ASSERT_TRUE (two.bothReach (Screen::signedOut));
    for (const auto i : { 0, 1 })
        EXPECT_EQ (two.window (i).getSignInCard().getMessage(), "You were disconnected. Connect again to continue.");
}

// Two instances that start together ask for the account and the songs once, and both show them.
// A later refresh asks again.
TEST (TwoInstances, OneAccountAndOneCatalogueFetchAtATime)
{
    TwoInstances two (true, 500);
    ASSERT_TRUE (two.bothReach (Screen::ready));

    EXPECT_EQ (two.service.countRequests ("/api/desktop/me"), 1);
    EXPECT_EQ (two.service.countRequests ("/api/desktop/songs"), 1);
    EXPECT_EQ (two.instances[0].processor->getSession().getSongs(), two.instances[1].processor->getSession().getSongs())
        << "one catalogue, shared";
    EXPECT_GT (two.instances[0].processor->getSession().getSongs()->size(), 0);
    EXPECT_EQ (two.window (0).getConnection().getAccountName(), two.window (1).getConnection().getAccountName());
    EXPECT_TRUE (two.window (1).getConnection().getQuotaText().endsWith (" tracks left"));

    editortest::windowButton (two.window (0), "Refresh the songs").triggerClick();
    editortest::windowButton (two.window (1), "Refresh the songs").triggerClick();
    ASSERT_TRUE (waitFor ([&] { return two.service.countRequests ("/api/desktop/songs") == 2; }));
    pause (800);
    EXPECT_EQ (two.service.countRequests ("/api/desktop/songs"), 2) << "both refreshes took one answer";
    EXPECT_EQ (two.service.countRequests ("/api/desktop/me"), 1);
}

// The window whose call the others joined closes before the answer: the others still get one.
TEST (TwoInstances, AJoinedFetchOutlivesTheWindowThatAsked)
{
    TwoInstances two (true, 60000);
    ASSERT_TRUE (waitFor ([&] { return two.service.countRequests ("/api/desktop/songs") == 1; }));

    // The first window to start asked; the second joined its call.
    two.instances[0].editor.reset();
    two.service.hold ("GET", "/api/desktop/songs", 0);

    EXPECT_TRUE (waitFor ([&] { return two.window (1).getScreen() == Screen::ready; }));
    EXPECT_EQ (two.service.countRequests ("/api/desktop/songs"), 2) << "asked again once the first was cancelled";
}

//==============================================================================
namespace
{
const char* const childVariable = "TARN_TEST_SECOND_PROCESS";
const char* const childTokenVariable = "TARN_TEST_SECOND_PROCESS_TOKEN";

juce::File childReport()
{
    return TarnApi::appDir().getSiblingFile ("second-process.txt");
}

/** This test program again, running only the child below, in this process's profile. */
pid_t startSecondProcess (const juce::String& token)
{
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    std::string program = self.toStdString(), filter = "--gtest_filter=TwoInstancesChild.FollowsTheTokenFile";
    std::string marker = std::string (childVariable) + "=1";
    std::string tokenValue = std::string (childTokenVariable) + "=" + token.toStdString();
    std::vector<char*> args { program.data(), filter.data(), nullptr };
    std::vector<char*> env;

    for (auto** e = environ; *e != nullptr; ++e)
        env.push_back (*e);

    env.push_back (marker.data());
    env.push_back (tokenValue.data());
    env.push_back (nullptr);

    pid_t pid = -1;
    return ::posix_spawn (&pid, program.c_str(), nullptr, nullptr, args.data(), env.data()) == 0 ? pid : -1;
}

juce::String screenName (Screen s)
{
    switch (s)
    {
        case Screen::checking:
            return "checking";
        case Screen::signedOut:
            return "signedOut";
        case Screen::linking:
            return "linking";
        case Screen::ready:
            return "ready";
        case Screen::unreachable:
            return "unreachable";
    }

    return {};
}
} // namespace

// Run only by the test below, in its profile: an instance of its own, whose window reports each
// screen it comes to. Signed in by the other process, it signs itself out from its own window;
// then it writes the token it was given into the shared file, as its sign-in would.
TEST (TwoInstancesChild, FollowsTheTokenFile)
{
    if (std::getenv (childVariable) == nullptr)
        GTEST_SKIP() << "started by TwoInstances.AnotherProcessSeesTheTokenFileComeAndGo";

    TarnProcessor processor;
    TarnEditor editor (processor);
    juce::StringArray seen;
    const auto report = [&seen] (const juce::String& line)
    {
        seen.add (line);
        childReport().replaceWithText (seen.joinIntoString ("\n"));
    };

    const auto reachesReported = [&] (Screen screen, int timeoutMs)
    {
        const auto reached = waitFor ([&] { return editor.getScreen() == screen; }, timeoutMs);
        report (screenName (editor.getScreen()) + " " + editor.getSignInCard().getMessage());
        return reached;
    };

    ASSERT_TRUE (reachesReported (Screen::signedOut, 10000));
    ASSERT_TRUE (reachesReported (Screen::ready, 30000));
    ASSERT_TRUE (reachesReported (Screen::signedOut, 30000));
    processor.getApi().setToken (std::getenv (childTokenVariable));
    ASSERT_TRUE (reachesReported (Screen::ready, 10000));
}

// Another process with the same app folder: a sign-in here reaches its window without a restart,
// a Disconnect here signs it out, and a token it writes signs this window in.
TEST (TwoInstances, AnotherProcessSeesTheTokenFileComeAndGo)
{
    editortest::SignedInWindow w ({ false });
    auto& editor = *w.editor;
    ASSERT_TRUE (w.reaches (Screen::signedOut));

    const auto report = [] { return juce::StringArray::fromLines (childReport().loadFileAsString()); };
    const auto pid = startSecondProcess (w.service.signIn());
    ASSERT_GT (pid, 0);
    const auto reaped = [pid]
    {
        int status = 0;
        return ::waitpid (pid, &status, WNOHANG) == pid && WIFEXITED (status) && WEXITSTATUS (status) == 0;
    };

    ASSERT_TRUE (waitFor ([&] { return report().size() == 1; }, 30000));
    EXPECT_EQ (report()[0].trim(), "signedOut");

    // Signed in here: the token file appears.
    editortest::cardButton (editor.getSignInCard(), "Connect to TARN").triggerClick();
    ASSERT_TRUE (w.reaches (Screen::linking));
    w.service.control (
        "approve", juce::JSON::parse ("{\"code\": " + juce::JSON::toString (editor.getSignInCard().getCode()) + "}"));
    ASSERT_TRUE (w.reaches (Screen::ready));
    ASSERT_TRUE (waitFor ([&] { return report().size() == 2; }, 30000));
    EXPECT_EQ (report()[1].trim(), "ready");

    // Disconnected here: the token file goes.
    editortest::windowButton (editor, "Disconnect from TARN").triggerClick();
    ASSERT_TRUE (editortest::answerAlert (juce::KeyPress (juce::KeyPress::returnKey))) << "the box asks first";
    ASSERT_TRUE (waitFor ([&] { return report().size() == 3; }, 30000));
    EXPECT_EQ (report()[2], juce::String ("signedOut ") + disconnectedElsewhere);

    // Signed in there: the file comes back with another token, which this window takes up.
    ASSERT_TRUE (w.reaches (Screen::ready, 30000));
    EXPECT_TRUE (w.processor->getApi().isSignedIn());

    const auto ended = waitFor (reaped, 30000);

    if (! ended)
        ::kill (pid, SIGKILL);

    EXPECT_TRUE (ended) << report().joinIntoString (" | ");
}
