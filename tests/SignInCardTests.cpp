/*
 * Checks the card shown while the plug-in cannot get to its main screen: the text it makes from a
 * face and a message, and how its buttons act during a retry or a disconnect. The first test uses
 * a bare SignInCard. The others open a window on a test service that drops the account call a set
 * number of times, click the card's buttons and wait for the screen that follows. Opening the
 * window makes the first account call, so the rig sets its fault before that.
 */
#include "EditorTestKit.h"
#include "compat/JuceCompat.h"

#include <gtest/gtest.h>

// The unreachable card: what it says, how a retry shows, and the way out through Disconnect.
namespace
{
const juce::String unreachableText ("Can't reach TARN. Check your internet connection.");
const juce::String retryAdvice ("Check your internet connection, then click Refresh to try again.");
// The text ends in a character outside ASCII, which juce::String does not take from a plain char
// literal; hence fromUTF8.
const juce::String tryingAgain (juce::String::fromUTF8 ("Trying again\xe2\x80\xa6"));

/** A signed-in profile whose account call fails the given number of times. */
struct UnreachableRig : editortest::SignedInWindow
{
    // Leaves the window closed, so the fault is in place before the first account call. With
    // failures at 2, the opening call and the first retry are both dropped.
    explicit UnreachableRig (int failures)
        : SignedInWindow ({ true, editortest::WindowSetup::nothing })
    {
        service.fault (juce::JSON::parse (R"({"method": "GET", "path": "/api/desktop/me", "mode": "drop", "times": )"
                                          + juce::String (failures) + "}"));
    }

    SignInCard& card() { return editor->getSignInCard(); }

    // Waits, because the retry text stays in sight for a moment after the answer. Text, enabled
    // state and isRetrying must all be back at the same time, so a half-reset card does not pass.
    // The button is found by a name that stays the same while its text changes.
    bool refreshReadsRefreshAgain()
    {
        return waitFor (
            [this]
            {
                auto& refresh = editortest::cardButton (card(), "Try TARN again");
                return refresh.getButtonText() == "Refresh" && refresh.isEnabled() && ! card().isRetrying();
            },
            3000);
    }
};
} // namespace

TEST (SignInCard, BodySaysWhatToDoWithoutRepeatingTheTitle)
{
    struct Case
    {
        SignInCard::Face face;
        juce::String message, body;
    };

    const juce::String connectExplanation ("Connect the plug-in to your TARN account. Your browser opens; you approve "
                                           "there. The plug-in never asks for your password.");

    // On the unreachable face, a message that merely repeats the title gives way to the fixed
    // advice. Another reason is kept with the advice to click after it, and gains a full stop just
    // where it lacks one: "TARN answered 503" gets one, the maintenance text does not get a
    // second. The other faces show the message as it is, except that signed out with no message
    // gives the explanation.
    for (auto& c :
         { Case { SignInCard::Face::unreachable, unreachableText, retryAdvice },
           Case { SignInCard::Face::unreachable, "Can't reach TARN.", retryAdvice },
           Case { SignInCard::Face::unreachable, "TARN answered 503",
                  "TARN answered 503. Click Refresh to try again." },
           Case { SignInCard::Face::unreachable, "TARN is down for maintenance.",
                  "TARN is down for maintenance. Click Refresh to try again." },
           Case { SignInCard::Face::signedOut, {}, connectExplanation },
           Case { SignInCard::Face::signedOut, "The code expired. Try again.", "The code expired. Try again." },
           Case { SignInCard::Face::linking, "Your browser opened TARN.", "Your browser opened TARN." } })
    {
        // A new card for each row, so no text is carried over from the row before.
        SignInCard card;
        card.setFace (c.face);
        card.setMessage (c.message);
        EXPECT_EQ (card.getBody(), c.body) << c.message;
        EXPECT_EQ (card.getMessage(), c.message) << "the message itself is kept as given";
    }
}

TEST (SignInCard, UnreachableCardOffersRefreshAndDisconnectSideBySide)
{
    UnreachableRig rig (1);
    rig.open();
    ASSERT_TRUE (rig.reaches (TarnEditor::Screen::unreachable));
    EXPECT_EQ (rig.card().getMessage(), unreachableText);
    EXPECT_EQ (rig.card().getBody(), retryAdvice);

    auto& refresh = editortest::cardButton (rig.card(), "Try TARN again");
    auto& disconnect = editortest::cardButton (rig.card(), "Disconnect from TARN");
    ASSERT_TRUE (refresh.isVisible());
    ASSERT_TRUE (disconnect.isVisible());
    // Side by side means no overlap and the same top edge; Disconnect must also end at least 24
    // pixels inside the card's right edge.
    EXPECT_FALSE (refresh.getBounds().intersects (disconnect.getBounds()));
    EXPECT_EQ (refresh.getY(), disconnect.getY());
    EXPECT_LE (disconnect.getRight(), rig.card().getWidth() - 24);

    // Its text while a retry runs fits on one line of the button.
    TarnLook look;
    // The cast to a reference throws if the button is not a TextButton, so a change of its type
    // fails the test here.
    const auto font = look.getTextButtonFont (dynamic_cast<juce::TextButton&> (refresh), refresh.getHeight());
    // The longer text has to fit the width less 16 pixels: on a button 120 wide, in 104.
    EXPECT_LE (compat::stringWidth (font, tryingAgain), (float) refresh.getWidth() - 16.0f);

    // Sets the face on the card itself with no change of screen, so the card alone has to hide the
    // button.
    for (auto face : { SignInCard::Face::signedOut, SignInCard::Face::linking })
    {
        rig.card().setFace (face);
        EXPECT_FALSE (disconnect.isVisible()) << "only the unreachable card disconnects";
    }
}

TEST (SignInCard, DisconnectOnTheUnreachableCardSignsOut)
{
    UnreachableRig rig (1);
    rig.open();
    ASSERT_TRUE (rig.reaches (TarnEditor::Screen::unreachable));

    // The click is posted to the message loop and Disconnect asks first, so the box has to be
    // answered before the screen can change.
    editortest::cardButton (rig.card(), "Disconnect from TARN").triggerClick();
    ASSERT_TRUE (editortest::answerAlert (juce::KeyPress (juce::KeyPress::returnKey)));
    ASSERT_TRUE (rig.reaches (TarnEditor::Screen::signedOut));
    EXPECT_FALSE (rig.processor->getApi().isSignedIn());
    EXPECT_FALSE (rig.profile.appDir().getChildFile ("plugin.token").exists());
    EXPECT_TRUE (rig.card().getMessage().isEmpty());
    EXPECT_TRUE (editortest::cardButton (rig.card(), "Connect to TARN").isVisible());

    // Signed out, the next window asks the service for nothing.
    rig.service.clearRequests();
    rig.close();
    rig.open();
    // Gives a stray account call 200 ms to reach the service before the count is read. The time
    // limit of 0 below then tests the screen as it stands.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    EXPECT_TRUE (rig.reaches (TarnEditor::Screen::signedOut, 0));
    EXPECT_EQ (rig.service.countRequests ("/api/desktop/me"), 0);
}

TEST (SignInCard, RefreshShowsItIsTryingAgainUntilTheAnswerCame)
{
    // One failure for the opening call and one for the retry, so the retry ends on the unreachable
    // card again.
    UnreachableRig rig (2);
    rig.open();
    ASSERT_TRUE (rig.reaches (TarnEditor::Screen::unreachable));
    ASSERT_TRUE (rig.arrives ("/api/desktop/me", 1));

    auto& refresh = editortest::cardButton (rig.card(), "Try TARN again");
    // Taken before the click, so the time worked out from it is never shorter than the retry has
    // been in sight.
    const auto clicked = juce::Time::getMillisecondCounter();
    refresh.triggerClick();
    ASSERT_TRUE (waitFor ([&rig] { return rig.card().isRetrying(); }, 1000));
    EXPECT_EQ (refresh.getButtonText(), tryingAgain);
    EXPECT_FALSE (refresh.isEnabled()) << "a second click would start a second retry";

    ASSERT_TRUE (rig.arrives ("/api/desktop/me", 2)) << "Refresh really asked again";
    // The card stays up during a retry, so this can hold at once; the second call counted above is
    // what proves that the service was asked.
    ASSERT_TRUE (rig.reaches (TarnEditor::Screen::unreachable));
    EXPECT_EQ (rig.card().getMessage(), unreachableText);

    // A failure that comes back at once still leaves the retry in sight for a moment.
    if (juce::Time::getMillisecondCounter() - clicked < 500)
    {
        // Checked just within half a second of the click, since on a slow machine the retry may
        // rightly be over by now.
        EXPECT_TRUE (rig.card().isRetrying());
    }

    EXPECT_TRUE (rig.refreshReadsRefreshAgain());
}

TEST (SignInCard, ARetryThatGetsInLeavesNoRetryBehind)
{
    UnreachableRig rig (1);
    auto& e = rig.open();
    ASSERT_TRUE (rig.reaches (TarnEditor::Screen::unreachable));

    editortest::cardButton (rig.card(), "Try TARN again").triggerClick();
    ASSERT_TRUE (rig.reaches (TarnEditor::Screen::ready));

    // The next time the service is out of reach the main screen stays, offline, and the card
    // behind it offers a plain Refresh again.
    rig.service.fault (juce::JSON::parse (R"({"method": "GET", "path": "/api/desktop/songs", "mode": "drop"})"));
    // Here the songs call fails with the main screen already open, which makes the connection
    // offline instead of bringing the card back.
    editortest::windowButton (e, "Refresh the songs").triggerClick();
    ASSERT_TRUE (waitFor ([&] { return e.getConnection().isOffline(); }));
    EXPECT_EQ (e.getScreen(), TarnEditor::Screen::ready);
    // The button must be ready again although the card is out of sight, or the next unreachable
    // screen would start with a disabled Refresh.
    EXPECT_TRUE (rig.refreshReadsRefreshAgain());
}

// While the retry's answers are on their way the card stays up, trying again; a Disconnect then
// leaves a plain connect screen, which the late answers do not replace.
TEST (SignInCard, TheCardStaysUpWhileARetryRunsAndDisconnectEndsIt)
{
    UnreachableRig rig (1);
    auto& e = rig.open();
    ASSERT_TRUE (rig.reaches (TarnEditor::Screen::unreachable));

    // Set after the first failure, so it slows the retry alone. The 1.5 seconds leave time to look
    // at the card and disconnect while the call is still open.
    rig.service.hold ("GET", "/api/desktop/me", 1500);
    editortest::cardButton (rig.card(), "Try TARN again").triggerClick();
    ASSERT_TRUE (rig.arrives ("/api/desktop/me", 2));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    EXPECT_EQ (e.getScreen(), TarnEditor::Screen::unreachable);
    EXPECT_TRUE (rig.card().isShowing() || rig.card().isVisible());
    EXPECT_EQ (editortest::cardButton (rig.card(), "Try TARN again").getButtonText(), tryingAgain);

    editortest::cardButton (rig.card(), "Disconnect from TARN").triggerClick();
    ASSERT_TRUE (editortest::answerAlert (juce::KeyPress (juce::KeyPress::returnKey)));
    ASSERT_TRUE (rig.reaches (TarnEditor::Screen::signedOut));
    // Two seconds outlast the 1.5 second hold, so the late answer has had its chance to change the
    // screen.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (2000);
    EXPECT_EQ (e.getScreen(), TarnEditor::Screen::signedOut);
    EXPECT_TRUE (rig.card().getMessage().isEmpty()) << rig.card().getMessage();
}
