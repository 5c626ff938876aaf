/*
 * Plays the sign-in through an editor window on a test service: from the connect screen through
 * linking to the main screen, or from a stored token through checking to the main, unreachable or
 * signed-out screen. A test sets faults, holds or revocations on the service, opens the window and
 * clicks its buttons. Answers come in later through the message loop, so screens are waited for,
 * and what should affect the first calls has to be set before open(). To show that a late answer
 * changes nothing, a test runs the loop past the hold and then looks again.
 */
#include "EditorTestKit.h"
#include "FakeHost.h"

#include <gtest/gtest.h>

namespace
{
const juce::String disconnectedText ("You were disconnected. Connect again to continue.");
const juce::String unreachableText ("Can't reach TARN. Check your internet connection.");

enum Token
{
    noToken,
    storedToken // one the service issued, as a sign-in before would have left it
};

/** A profile pointed at its own service; the instance starts when the window opens. */
struct SignInRig : editortest::SignedInWindow
{
    // Only the token differs between tests. The window is not opened here, which leaves room to
    // set up the service first.
    explicit SignInRig (Token start = noToken)
        : SignedInWindow ({ start == storedToken, editortest::WindowSetup::nothing })
    {
    }
};
} // namespace

TEST (SignInScreen, FreshProfileShowsTheConnectScreen)
{
    SignInRig rig;
    auto& e = rig.open();
    // With no token there is nothing to check, so the connect screen is up as soon as the window
    // is, without a wait.
    EXPECT_EQ (e.getScreen(), TarnEditor::Screen::signedOut);
    EXPECT_TRUE (e.getSignInCard().getMessage().isEmpty());
    EXPECT_TRUE (editortest::cardButton (e.getSignInCard(), "Connect to TARN").isVisible());
    EXPECT_TRUE (editortest::cardButton (e.getSignInCard(), "Create a TARN account").isVisible());
    EXPECT_FALSE (e.getSongList().isVisible());
}

TEST (SignInScreen, ApprovedLinkReachesTheMainScreen)
{
    SignInRig rig;
    auto& e = rig.open();
    editortest::cardButton (e.getSignInCard(), "Connect to TARN").triggerClick();
    ASSERT_TRUE (rig.reaches (TarnEditor::Screen::linking));

    // By the time the linking screen shows, the card has its code, which the approval below needs.
    EXPECT_TRUE (e.getSignInCard().getCode().isNotEmpty());
    EXPECT_EQ (e.getSignInCard().getMessage(),
               "Your browser opened TARN. Check that it shows this code, then click Connect the app.");
    // Cancel takes the place of Connect while a link is open, so Connect cannot be clicked twice
    // for one link.
    EXPECT_TRUE (editortest::cardButton (e.getSignInCard(), "Cancel connecting").isVisible());
    EXPECT_FALSE (editortest::cardButton (e.getSignInCard(), "Connect to TARN").isVisible());

    // Plays the user's part in the browser: the service approves the code on the card, and the
    // plug-in moves on with no further click. JSON::toString puts the quotes round the code.
    rig.service.control ("approve",
                         juce::JSON::parse ("{\"code\": " + juce::JSON::toString (e.getSignInCard().getCode()) + "}"));
    ASSERT_TRUE (rig.reaches (TarnEditor::Screen::ready));

    EXPECT_TRUE (e.getConnection().getAccountName().isNotEmpty());
    // The form alone is checked, as in "3 of 10 tracks left", since the figures belong to the
    // service.
    EXPECT_TRUE (e.getConnection().getQuotaText().endsWith (" tracks left")) << e.getConnection().getQuotaText();
    EXPECT_TRUE (e.getConnection().getQuotaText().contains (" of "));
    EXPECT_GT (e.getSongList().getNumRows(), 0);
    // The first song is selected without a click, as soon as the songs are in.
    EXPECT_EQ (e.getSession().getSongRow(), 0);
    EXPECT_TRUE (e.getSongList().isVisible());
    EXPECT_TRUE (editortest::windowButton (e, "Disconnect from TARN").isVisible());
    EXPECT_TRUE (rig.processor->getApi().isSignedIn());
}

TEST (SignInScreen, CreateAccountGivesTheLongerInstruction)
{
    SignInRig rig;
    auto& e = rig.open();
    // Both buttons lead to the same linking screen with a code; the instruction differs, because a
    // new user has an account and a plan to see to first.
    editortest::cardButton (e.getSignInCard(), "Create a TARN account").triggerClick();
    ASSERT_TRUE (rig.reaches (TarnEditor::Screen::linking));
    EXPECT_EQ (e.getSignInCard().getMessage(),
               "Your browser opened TARN. Make your account and choose a plan; then check that the "
               "browser shows this code and click Connect the app.");
    EXPECT_TRUE (e.getSignInCard().getCode().isNotEmpty());
}

TEST (SignInScreen, CancelReturnsToTheConnectScreen)
{
    SignInRig rig;
    auto& e = rig.open();
    editortest::cardButton (e.getSignInCard(), "Connect to TARN").triggerClick();
    ASSERT_TRUE (rig.reaches (TarnEditor::Screen::linking));

    editortest::cardButton (e.getSignInCard(), "Cancel connecting").triggerClick();
    ASSERT_TRUE (rig.reaches (TarnEditor::Screen::signedOut));
    EXPECT_TRUE (e.getSignInCard().getCode().isEmpty());
    EXPECT_TRUE (e.getSignInCard().getMessage().isEmpty());
    // The sign-in object is still there after the screen has changed back, and its flag tells a
    // stopped attempt from a finished one.
    EXPECT_TRUE (e.getConnection().getSignIn()->isCancelled());

    // The abandoned link never signs the plug-in in, even if approved later.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    EXPECT_EQ (e.getScreen(), TarnEditor::Screen::signedOut);
    EXPECT_FALSE (rig.processor->getApi().isSignedIn());
}

TEST (SignInScreen, ExpiredCodeReturnsToConnectWithTheReason)
{
    SignInRig rig;
    // Set before Connect is clicked, so that the code this test is given lives for one second.
    rig.service.control ("link-expiry", juce::JSON::parse ("{\"seconds\": 1}"));
    auto& e = rig.open();
    editortest::cardButton (e.getSignInCard(), "Connect to TARN").triggerClick();
    // The linking screen has to be seen first: the test starts signed out, so waiting for
    // signedOut alone would pass before anything had happened.
    ASSERT_TRUE (rig.reaches (TarnEditor::Screen::linking));
    // No click leads here; the code running out brings the connect screen back.
    ASSERT_TRUE (rig.reaches (TarnEditor::Screen::signedOut));
    EXPECT_EQ (e.getSignInCard().getMessage(), "The code expired. Try again.");
    EXPECT_TRUE (e.getSignInCard().getCode().isEmpty());
}

TEST (SignInScreen, RevokedTokenEndsSignedOut)
{
    SignInRig rig (storedToken);
    // The profile still holds the token, so the plug-in starts as if signed in and learns of the
    // revocation from the service.
    rig.service.control ("revoke", juce::JSON::parse ("{\"token\": " + juce::JSON::toString (rig.token) + "}"));

    auto& e = rig.open();
    // A stored token puts up the checking screen at once; the answer is dealt with later, on the
    // message loop.
    EXPECT_EQ (e.getScreen(), TarnEditor::Screen::checking);
    ASSERT_TRUE (rig.reaches (TarnEditor::Screen::signedOut));
    EXPECT_EQ (e.getSignInCard().getMessage(), disconnectedText);
    EXPECT_TRUE (editortest::cardButton (e.getSignInCard(), "Connect to TARN").isVisible());
}

TEST (SignInScreen, StoppedServiceIsUnreachable)
{
    SignInRig rig (storedToken);
    // The instance starts when the window opens, so the address has to be changed before that.
    rig.profile.pointAtNothing();

    auto& e = rig.open();
    EXPECT_EQ (e.getScreen(), TarnEditor::Screen::checking);
    // No answer is not a refusal. A revoked token ends signed out, while a silent service ends
    // here with the token kept for the next try.
    ASSERT_TRUE (rig.reaches (TarnEditor::Screen::unreachable));
    EXPECT_EQ (e.getSignInCard().getMessage(), unreachableText);
    EXPECT_TRUE (editortest::cardButton (e.getSignInCard(), "Try TARN again").isVisible());
    EXPECT_TRUE (rig.processor->getApi().isSignedIn()) << "an unreachable service keeps the token";
}

TEST (SignInScreen, RefreshRetriesAfterAFailedStartThenReloadsSongs)
{
    SignInRig rig (storedToken);
    // With no number of times given, the fault drops one call: the opening one fails and the retry
    // gets through.
    rig.service.control ("fault",
                         juce::JSON::parse (R"({"method": "GET", "path": "/api/desktop/me", "mode": "drop"})"));

    auto& e = rig.open();
    ASSERT_TRUE (rig.reaches (TarnEditor::Screen::unreachable));

    editortest::cardButton (e.getSignInCard(), "Try TARN again").triggerClick();
    ASSERT_TRUE (rig.reaches (TarnEditor::Screen::ready));

    // Now Refresh is the plain reload again: it asks for songs, not for the account.
    rig.service.clearRequests();
    editortest::windowButton (e, "Refresh the songs").triggerClick();
    // Waits for the first request, then 200 ms more for a second to show up, so a log of one entry
    // means that the reload makes one call and no other.
    ASSERT_TRUE (waitFor ([&] { return rig.service.requests().size() > 0; }));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    const auto log = rig.service.requests();
    ASSERT_EQ (log.size(), 1);
    EXPECT_EQ (log[0]["path"].toString(), "/api/desktop/songs");
    EXPECT_EQ (e.getScreen(), TarnEditor::Screen::ready);
}

// The songs are asked for together with the account, not after it: the main screen waits for both.
TEST (SignInScreen, AccountAndSongsAreAskedForTogether)
{
    SignInRig rig (storedToken);
    // The account is held for 2.5 seconds and the songs are waited for at most 1.5, so a songs
    // request seen in that time cannot have waited for the account's answer.
    rig.service.hold ("GET", "/api/desktop/me", 2500);

    auto& e = rig.open();
    ASSERT_TRUE (waitFor ([&] { return rig.service.countRequests ("/api/desktop/songs") > 0; }, 1500))
        << "the songs wait for no account";
    // Leaves time for the songs to come in, since one answer of the two must not open the main
    // screen.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    EXPECT_EQ (e.getScreen(), TarnEditor::Screen::checking) << "while the account is held";

    ASSERT_TRUE (rig.reaches (TarnEditor::Screen::ready));
    EXPECT_TRUE (e.getConnection().getAccountName().isNotEmpty());
    EXPECT_GT (e.getSongList().getNumRows(), 0);
}

// Whichever of the two fails first is shown; the other's answer changes nothing.
TEST (SignInScreen, AFailedSongsCallAtTheStartIsShownWhateverTheAccountAnswers)
{
    SignInRig rig (storedToken);
    rig.service.control ("fault",
                         juce::JSON::parse (R"({"method": "GET", "path": "/api/desktop/songs", "mode": "drop"})"));
    // The hold fixes the order: the songs fail first, and the account's good answer follows half a
    // second later.
    rig.service.hold ("GET", "/api/desktop/me", 500);

    auto& e = rig.open();
    ASSERT_TRUE (rig.reaches (TarnEditor::Screen::unreachable));
    // 800 ms outlast the 500 ms hold, so the account has answered by now. That answer must neither
    // open the main screen nor fill in the account name.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (800);
    EXPECT_EQ (e.getScreen(), TarnEditor::Screen::unreachable);
    EXPECT_EQ (e.getSignInCard().getMessage(), unreachableText);
    EXPECT_TRUE (e.getConnection().getAccountName().isEmpty());
}

TEST (SignInScreen, FailedSongsCallWithATokenDroppedShowsDisconnected)
{
    SignInRig rig (storedToken);
    auto& e = rig.open();
    ASSERT_TRUE (rig.reaches (TarnEditor::Screen::ready));

    // Revoked with the main screen open, so it is the songs call and not the account check that
    // finds out. The screen and text are the same as for a token refused at the start.
    rig.service.control ("revoke", {});
    editortest::windowButton (e, "Refresh the songs").triggerClick();
    ASSERT_TRUE (rig.reaches (TarnEditor::Screen::signedOut));
    EXPECT_EQ (e.getSignInCard().getMessage(), disconnectedText);
    EXPECT_FALSE (rig.processor->getApi().isSignedIn());
}

TEST (SignInScreen, DisconnectDisarmsAndForgetsTheToken)
{
    SignInRig rig (storedToken);
    auto& e = rig.open();
    ASSERT_TRUE (rig.reaches (TarnEditor::Screen::ready));
    ASSERT_NE (e.getSession().getTake(), nullptr);

    editortest::recordButton (e.getTakesPane().recordPanel()).triggerClick();
    // The recorder has to be armed before the disconnect, or finding it idle at the end would
    // prove nothing.
    ASSERT_TRUE (waitFor ([&] { return rig.processor->getRecorder().getState() == RecState::armed; }));

    // The box asks first; Escape keeps the sign-in, Return disconnects.
    editortest::windowButton (e, "Disconnect from TARN").triggerClick();
    ASSERT_TRUE (editortest::answerAlert (juce::KeyPress (juce::KeyPress::escapeKey)));
    // Gives a wrongly taken Escape time to act. Afterwards the recorder is still armed too, so
    // asking the question does not disarm it by itself.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_EQ (e.getScreen(), TarnEditor::Screen::ready);
    EXPECT_EQ (rig.processor->getRecorder().getState(), RecState::armed);

    editortest::windowButton (e, "Disconnect from TARN").triggerClick();
    // The click is posted, so openAlert() gives null until the box is up; its text can be read
    // only after this wait.
    ASSERT_TRUE (waitFor ([] { return editortest::openAlert() != nullptr; }));
    EXPECT_EQ (editortest::openAlert()->getDescription(),
               "Disconnect from TARN. This plug-in signs out of your TARN account until you connect it again. A "
               "recording that is armed is cancelled.");
    ASSERT_TRUE (editortest::answerAlert (juce::KeyPress (juce::KeyPress::returnKey)));
    ASSERT_TRUE (rig.reaches (TarnEditor::Screen::signedOut));
    // Disconnecting disarms the recorder and removes the token from memory and from the profile
    // folder. With the file left behind, the next start would find a token again.
    EXPECT_EQ (rig.processor->getRecorder().getState(), RecState::idle);
    EXPECT_FALSE (rig.processor->getApi().isSignedIn());
    EXPECT_FALSE (rig.profile.appDir().getChildFile ("plugin.token").exists());
    EXPECT_TRUE (e.getSignInCard().getMessage().isEmpty());
}

// The user disconnects just as the DAW stops, before the recording is handed off: it is
// still handed off (and, with the token gone, kept) instead of left unsent in the temp folder.
TEST (SignInScreen, DisconnectJustAfterTheDawStopsKeepsThatRecording)
{
    SignInRig rig (storedToken);
    auto& e = rig.open();
    ASSERT_TRUE (rig.reaches (TarnEditor::Screen::ready));
    FakeHost host (*rig.processor);

    editortest::recordButton (e.getTakesPane().recordPanel()).triggerClick();
    ASSERT_TRUE (waitFor ([&] { return rig.processor->getRecorder().getState() == RecState::armed; }));
    // The recorder learns of start and stop from the play head while blocks run, so a run has to
    // follow each change of isPlaying. The short run after playback ends is what takes it to
    // stopped.
    host.playHead.isPlaying = true;
    host.run (57600, true);
    host.playHead.isPlaying = false;
    host.run (512);
    ASSERT_EQ (rig.processor->getRecorder().getState(), RecState::stopped);

    // Called directly instead of through the button, because the click and its question need the
    // message loop, and running that would give the hand-off time to happen first.
    e.disconnect();
    // Failed is the expected end: with the token gone the recording cannot be sent, and the checks
    // below show where it went instead.
    ASSERT_TRUE (waitFor ([&] { return rig.processor->getRecorder().getState() == RecState::failed; }));
    const auto temp = juce::File::getSpecialLocation (juce::File::tempDirectory);
    // The recording is moved, not copied: none is left in the temp folder and exactly one is in
    // the kept folder.
    EXPECT_TRUE (temp.findChildFiles (juce::File::findFiles, false, "TARN vocal*").isEmpty());
    const auto kept = rig.profile.musicDir().getChildFile ("TARN/Unsent vocals");
    EXPECT_EQ (kept.findChildFiles (juce::File::findFiles, false, "TARN vocal*.wav").size(), 1);
    EXPECT_TRUE (
        rig.processor->getRecorder().getStatus().endsWith ("Your recording is kept in Music/TARN/Unsent vocals."));
}

TEST (SignInScreen, ClosingTheWindowDuringACallIsSafe)
{
    SignInRig rig (storedToken);
    rig.service.hold ("GET", "/api/desktop/me", 300);
    rig.open();
    // Destroys the editor while its account call is still open. The loop then runs for 800 ms,
    // well past the 300 ms hold, so the late answer comes in with no editor to take it; a callback
    // that used the old editor would touch freed memory.
    rig.editor.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (800);

    // A new window after the late answer starts cleanly.
    rig.service.control ("reset", {});
    // The token is still stored, so the second window goes through the same start as the first,
    // this time to its end.
    rig.open();
    EXPECT_TRUE (rig.reaches (TarnEditor::Screen::ready));
}

TEST (SignInScreen, FailedLinkRequestShowsItsErrorOnTheConnectScreen)
{
    SignInRig rig;
    // The request for the link itself fails, so no code is ever issued and the linking screen has
    // nothing to show.
    rig.service.control (
        "fault", juce::JSON::parse (R"({"method": "POST", "path": "/api/desktop/link", "status": 503, "json": {}})"));
    auto& e = rig.open();
    // The screen is signed out both before and after the click, so the message is the sign to wait
    // for. This planted text has to be replaced, and an empty message in between does not end the
    // wait.
    e.getSignInCard().setMessage ("an earlier notice");
    editortest::cardButton (e.getSignInCard(), "Connect to TARN").triggerClick();
    ASSERT_TRUE (waitFor (
        [&] {
            return e.getSignInCard().getMessage().isNotEmpty() && e.getSignInCard().getMessage() != "an earlier notice";
        }));
    EXPECT_EQ (e.getScreen(), TarnEditor::Screen::signedOut);
    EXPECT_TRUE (e.getSignInCard().getCode().isEmpty());
    EXPECT_TRUE (editortest::cardButton (e.getSignInCard(), "Connect to TARN").isVisible());
}

// With no browser to open, the card says so instead of claiming one opened; the approval page's
// address is there to select or copy, whether a browser opened or not.
TEST (SignInScreen, ABrowserThatDidNotOpenIsSaidAndTheAddressCanBeCopied)
{
    SignInRig rig;
    auto& e = rig.open();
    auto& card = e.getSignInCard();

    // A desktop without an opener: nothing to start on the path.
    platform::setHookForTests (nullptr);
    const juce::TemporaryFile noPrograms;
    // TemporaryFile just picks an unused name, so the directory has to be made before PATH can
    // point at it. Being empty, it holds no program that could open a browser.
    ASSERT_TRUE (noPrograms.getFile().createDirectory());
    // Read before it is replaced and put back after the loop, because the environment is shared by
    // the whole process.
    const auto oldPath = juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin:/bin");
    setenv ("PATH", noPrograms.getFile().getFullPathName().toRawUTF8(), 1);

    // Both ways in are tried in the same window. Each pass ends by cancelling, since the next one
    // needs the connect screen's buttons.
    for (const auto newAccount : { false, true })
    {
        SCOPED_TRACE (newAccount ? "new account" : "existing account");
        (newAccount ? editortest::cardButton (card, "Create a TARN account")
                    : editortest::cardButton (card, "Connect to TARN"))
            .triggerClick();
        ASSERT_TRUE (rig.reaches (TarnEditor::Screen::linking));
        EXPECT_EQ (card.getMessage(),
                   newAccount ? "Your browser didn't open. Open the address below in your browser, make your account "
                                "and choose a plan; then check that it shows this code and click Connect the app."
                              : "Your browser didn't open. Open the address below in your browser, check that it "
                                "shows this code, then click Connect the app.");
        EXPECT_TRUE (card.getCode().isNotEmpty());
        // The slash keeps an address that merely starts alike from passing: a url ending in port
        // 808 does not match one ending in 8080.
        EXPECT_TRUE (card.getAddress().startsWith (rig.service.url() + "/")) << card.getAddress();
        EXPECT_TRUE (editortest::cardAddressField (card).isVisible());
        EXPECT_TRUE (editortest::cardAddressField (card).isReadOnly());
        EXPECT_EQ (editortest::cardAddressField (card).getText(), card.getAddress());
        EXPECT_TRUE (editortest::cardButton (card, "Copy the approval page's address").isVisible());
        // The address field starts below Cancel: with Cancel's bottom edge at 200, the field may
        // begin at 201 at the earliest.
        EXPECT_TRUE (editortest::cardButton (card, "Cancel connecting").getBounds().getBottom()
                     < editortest::cardAddressField (card).getY());

        // Overwrites the clipboard first, so text left from an earlier copy cannot pass for this
        // one.
        juce::SystemClipboard::copyTextToClipboard ("something else");
        editortest::cardButton (card, "Copy the approval page's address").triggerClick();
        EXPECT_TRUE (waitFor ([&] { return juce::SystemClipboard::getTextFromClipboard() == card.getAddress(); }));

        editortest::cardButton (card, "Cancel connecting").triggerClick();
        ASSERT_TRUE (rig.reaches (TarnEditor::Screen::signedOut));
        // Cancelling takes the address away together with the link it belonged to.
        EXPECT_FALSE (editortest::cardAddressField (card).isVisible());
    }

    setenv ("PATH", oldPath.toRawUTF8(), 1);

    // Where the browser did open, the address shows all the same.
    platform::setHookForTests ([] (const juce::String&, const juce::StringArray&) {});
    // The hook set above starts nothing, yet it counts as a browser that opened, so the card gives
    // the usual text.
    editortest::cardButton (card, "Connect to TARN").triggerClick();
    ASSERT_TRUE (rig.reaches (TarnEditor::Screen::linking));
    EXPECT_TRUE (card.getMessage().startsWith ("Your browser opened TARN."));
    EXPECT_TRUE (editortest::cardAddressField (card).isVisible());
    EXPECT_TRUE (editortest::cardButton (card, "Copy the approval page's address").isVisible());
}
