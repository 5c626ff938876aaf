/*
 * Drives a TARN window against a scripted service and checks which text each pane shows before and
 * after the event that should end it. A test builds a Window, opens it, waits for a screen with
 * reaches, provokes a message by a click, a direct call or a fault, and then reads the sign-in
 * card, the hint line or the record panel. A fault has to be set before the request it is meant
 * for goes out. Texts that depend on the service or the message loop are awaited with waitFor, not
 * read at once.
 */
#include "EditorTestKit.h"

#include <gtest/gtest.h>

// Each pane says only what is current for it: the sign-in card's texts never reach the record
// panel, and the takes pane's message goes once what it tells of is over.
namespace
{
// Compared with startsWith, so the panel may go on after these words; the unreachable text below
// must match whole.
const juce::String explanationStart ("Put TARN on your vocal track");
const juce::String unreachableText ("Can't reach TARN. Check your internet connection.");

/** A window the test opens, on a profile signed in or not. */
struct Window : editortest::SignedInWindow
{
    explicit Window (bool signedIn)
        : SignedInWindow ({ signedIn, editortest::WindowSetup::nothing })
    {
    }

    // Runs before the base class is torn down, so the processor is still there to disarm. The case
    // that ends by clicking the record button can leave the recorder armed, and a failed ASSERT
    // leaves the test through here as well.
    ~Window()
    {
        if (processor != nullptr)
            processor->getRecorder().disarm();
    }

    // Polls, because the panel's text may follow a song or screen change a little later; false
    // means it never came within waitFor's default time.
    bool panelExplainsRecording()
    {
        return waitFor ([this] { return editor->getTakesPane().recordPanel().text().startsWith (explanationStart); });
    }

    // The JSON names a method and a path, then either "mode": "drop", after which the tests expect
    // the unreachable text, or a status with a body whose error text they expect to see.
    void fault (const char* json) { service.fault (juce::JSON::parse (json)); }
};
} // namespace

TEST (PaneMessages, SigningInLeavesTheBrowserInstructionsOnTheCard)
{
    Window window (false);
    auto& e = window.open();
    editortest::cardButton (e.getSignInCard(), "Connect to TARN").triggerClick();
    ASSERT_TRUE (window.reaches (TarnEditor::Screen::linking));
    ASSERT_TRUE (e.getSignInCard().getMessage().startsWith ("Your browser opened TARN."));

    // The approval quotes the code the card shows now, so it can only be built once the linking
    // screen is up. JSON::toString puts the quotation marks round it.
    window.service.control (
        "approve", juce::JSON::parse ("{\"code\": " + juce::JSON::toString (e.getSignInCard().getCode()) + "}"));
    ASSERT_TRUE (window.reaches (TarnEditor::Screen::ready));
    EXPECT_TRUE (window.panelExplainsRecording()) << e.getTakesPane().recordPanel().text();
    EXPECT_TRUE (e.getSignInCard().getMessage().isEmpty()) << "signed in, the sign-in has nothing more to say";
    EXPECT_TRUE (e.getSignInCard().getCode().isEmpty());
    EXPECT_FALSE (e.getSignInCard().isVisible());
}

TEST (PaneMessages, TheUnreachableCardIsClearedOnceTheServiceIsBack)
{
    Window window (true);
    // Set before open, because a signed-in window asks for this path as it starts; any later and
    // it could already be on its ready screen.
    window.fault (R"({"method": "GET", "path": "/api/desktop/me", "mode": "drop"})");
    auto& e = window.open();
    ASSERT_TRUE (window.reaches (TarnEditor::Screen::unreachable));
    EXPECT_EQ (e.getSignInCard().getMessage(), unreachableText);

    // The test never withdraws the fault, so reaching ready relies on it no longer applying to
    // this second try.
    editortest::cardButton (e.getSignInCard(), "Try TARN again").triggerClick();
    ASSERT_TRUE (window.reaches (TarnEditor::Screen::ready));
    EXPECT_TRUE (e.getSignInCard().getMessage().isEmpty());
    EXPECT_TRUE (window.panelExplainsRecording()) << e.getTakesPane().recordPanel().text();
}

// Each message is said beside the control it is about: the new take's and the split's on the
// line under the new-take bar and above the files they bring, the record button's refusals in
// its panel. Each case puts its message there through the window, then does what ends it.
TEST (PaneMessages, EachMessageIsSaidBesideItsControlUntilWhatItToldOfIsOver)
{
    enum class Place
    {
        hintLine,
        recordPanel
    };

    struct Case
    {
        const char* name;
        const char* songId;
        // Takes the window as an argument because the table is built before any window exists and
        // each case gets its own.
        std::function<void (Window&)> act;
        Place place;
        juce::String message;
        std::function<void (Window&)> end;
        juce::String after; // empty: the place's own text (the take's hint, or how to record)
    };

    // The inner lambda keeps only the pointer, which is enough because the ids passed in are
    // string literals.
    const auto selectSong = [] (const char* id)
    { return [id] (Window& w) { w.editor->getSession().selectSong (id); }; };
    // Takes a function that finds the button, not the button itself, so the lookup waits until the
    // case runs. The finders below capture nothing, which is what lets them convert to this plain
    // function pointer.
    const auto click = [] (juce::TextButton& (*button) (TarnEditor&) )
    { return [button] (Window& w) { button (*w.editor).triggerClick(); }; };
    const auto newTakeButton = [] (TarnEditor& e) -> juce::TextButton&
    { return editortest::newTakeButton (e.getTakesPane().newTakeBar()); };
    const auto recordButton = [] (TarnEditor& e) -> juce::TextButton&
    { return editortest::recordButton (e.getTakesPane().recordPanel()); };
    const auto refreshButton = [] (TarnEditor& e) -> juce::TextButton&
    { return editortest::windowButton (e, "Refresh the songs"); };
    const auto splitButton = [] (TarnEditor& e) -> juce::TextButton&
    { return editortest::takesButton (e.getTakesPane(), "Split into channels"); };

    // Read a row as a script: "new take ready, then arming" selects paper-planes, clicks the
    // new-take button, waits for "New take ready: drag it onto a track." on the hint line, clicks
    // the record button, and expects the take's own hint back.
    const Case cases[] = {
        // The buttons can't act on a listen-only song; asked all the same, each says why.
        { "listen-only new take, then another song",
          "salt-and-sky",
          [] (Window& w) { w.editor->getTakesPane().newTakeBar().makeNewTake(); },
          Place::hintLine,
          "This song is shared with you to listen only.",
          selectSong ("paper-planes"),
          {} },
        { "listen-only split, then another song",
          "salt-and-sky",
          [] (Window& w) { w.editor->getTakesPane().splitChannels(); },
          Place::hintLine,
          "This song is shared with you to listen only.",
          selectSong ("paper-planes"),
          {} },
        { "listen-only recording, then another song",
          "salt-and-sky",
          [] (Window& w) { w.editor->getTakesPane().recordPanel().recordClicked(); },
          Place::recordPanel,
          "This song is shared with you to listen only, so you can't add a vocal.",
          selectSong ("midnight-drive"),
          {} },
        { "new take ready, then arming",
          "paper-planes",
          click (newTakeButton),
          Place::hintLine,
          "New take ready: drag it onto a track.",
          click (recordButton),
          {} },
        { "split refused, then another song",
          "paper-planes",
          [splitButton] (Window& w)
          {
              w.fault (R"({"method": "POST", "path": "/api/desktop/songs/paper-planes/stems", "status": 503,
                          "json": {"error": "The splitter is busy."}})");
              splitButton (*w.editor).triggerClick();
          },
          Place::hintLine,
          "The splitter is busy.",
          selectSong ("midnight-drive"),
          {} },
        { "new take without the service, then the service answers",
          "paper-planes",
          [] (Window& w)
          {
              // Only the upload is dropped. The refresh that ends this case uses other requests,
              // so it gets its answer, and that answer is what clears the message.
              w.fault (R"({"method": "POST", "path": "/api/audio", "mode": "drop"})");
              editortest::newTakeButton (w.editor->getTakesPane().newTakeBar()).triggerClick();
          },
          Place::hintLine,
          unreachableText,
          click (refreshButton),
          {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new window for each case keeps faults, the selected song and an armed recorder from
        // reaching the next one.
        Window window (true);
        window.open();
        ASSERT_TRUE (window.reaches (TarnEditor::Screen::ready));
        auto& pane = window.editor->getTakesPane();
        window.editor->getSession().selectSong (c.songId);

        // Both lambdas read the pane afresh at every call, so they can be polled and also printed
        // when a check fails.
        const auto placeText = [&pane, &c]
        { return c.place == Place::hintLine ? pane.hintLineText() : pane.recordPanel().text(); };
        const auto otherText = [&pane, &c]
        { return c.place == Place::hintLine ? pane.recordPanel().text() : pane.hintLineText(); };

        c.act (window);
        // An ASSERT, since the ending proves nothing if the message never appeared. It leaves the
        // whole test, so later cases don't run after a failure here.
        ASSERT_TRUE (waitFor ([&] { return placeText() == c.message; })) << placeText();
        EXPECT_NE (otherText(), c.message) << "said once, beside its control";

        if (c.place == Place::hintLine)
        {
            // The line lies right under the new-take bar, above the files.
            EXPECT_EQ (pane.hintArea().getY(), pane.newTakeBar().getBottom());
            EXPECT_EQ (pane.hintArea().getBottom(), pane.fileGrid().getY());
        }

        c.end (window);

        if (c.after.isNotEmpty())
            EXPECT_TRUE (waitFor ([&] { return placeText() == c.after; })) << placeText();
        else if (c.place == Place::recordPanel)
            EXPECT_TRUE (window.panelExplainsRecording()) << placeText();
        else
            EXPECT_TRUE (waitFor (
                [&]
                {
                    // The take is fetched again at each poll because selecting another song
                    // changes it, and no take yet counts as not ready. The flag only fills
                    // shownHint's argument; its value isn't checked.
                    const auto* take = window.editor->getSession().getTake();
                    bool isWarning = false;
                    return take != nullptr && placeText() == pane.shownHint (*take, isWarning);
                }))
                << placeText();
    }
}

TEST (PaneMessages, AnErrorTheServiceGaveOutlivesARefresh)
{
    Window window (true);
    auto& e = window.open();
    ASSERT_TRUE (window.reaches (TarnEditor::Screen::ready));
    e.getSession().selectSong ("paper-planes");
    window.fault (R"({"method": "POST", "path": "/api/audio", "status": 402,
                     "json": {"error": "No tracks left this month."}})");
    editortest::newTakeButton (e.getTakesPane().newTakeBar()).triggerClick();
    ASSERT_TRUE (waitFor ([&e] { return e.getTakesPane().hintLineText() == "No tracks left this month."; }));

    // Emptied first, so that a request seen below can't be one left over from opening the window
    // or making the take.
    window.service.clearRequests();
    editortest::windowButton (e, "Refresh the songs").triggerClick();
    ASSERT_TRUE (waitFor ([&window] { return window.service.requests().size() > 0; }));
    // A recorded request doesn't mean its reply has been handled. Nothing visible marks a message
    // that stays, so the loop runs for a fixed 200 ms to give the reply time to clear it wrongly.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    EXPECT_EQ (e.getTakesPane().hintLineText(), "No tracks left this month.") << "the quota is still spent";
}
