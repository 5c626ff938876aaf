/*
 * Checks what happens to a plug-in instance's service calls when its editor window closes while
 * they are in flight. The tests hold an endpoint on the instance's own service, wait for the
 * request to arrive there, destroy the editor, and then watch the processor, which outlives the
 * window. Calls that only feed the window have to leave the worker pool quickly, while saves,
 * downloads and browser sign-in have to finish without it. Waiting for arrival before closing
 * matters, since otherwise a test could pass without a call ever being in flight.
 */
#include "EditorTestKit.h"
#include "LyricsTestKit.h"
#include "SuiteLabels.h"
#include "plugin/LyricsFormat.h"

#include <gtest/gtest.h>

namespace
{
// Well below the 20 s a held request takes to time out, and far below the holds.
constexpr int promptlyMs = 5000;

/** One plug-in instance on its own service; its window opens and closes as the host decides. */
struct Instance : editortest::SignedInWindow
{
    Instance()
        : SignedInWindow ({ true, editortest::WindowSetup::processor })
    {
    }

    bool openLyrics (const juce::String& songId) { return openReady() && editortest::openLyrics (*editor, songId); }

    // Polls until the call pool has no jobs left. The limit of 5 s is below the 20 s timeout of a
    // held request, so a call that merely timed out would still fail here. An empty pool passes at
    // once, so callers first make sure their request has arrived.
    bool workersIdle()
    {
        return waitFor ([this] { return processor->getApi().getCallPool().getNumJobs() == 0; }, promptlyMs);
    }
};

const juce::String lyricsPath = "/api/desktop/songs/paper-planes/lyrics";

/** Opens a song's lyrics and starts one of the pane's calls; true while it is in flight. */
bool startLyricsCall (Instance& instance, std::function<void (TarnEditor&)> run,
                      bool (LyricsDocument::*inFlight)() const)
{
    if (! instance.openLyrics ("paper-planes"))
        return false;

    run (*instance.editor);
    // Read straight after run with no waiting, so the call has to mark itself in flight before it
    // returns.
    return (instance.editor->getLyricsDocument().*inFlight)();
}
} // namespace

TARN_THREADED_SUITE (WindowCalls);

TEST (WindowCalls, ClosedWindowsDoNotHoldUpTheNextOne)
{
    Instance instance;
    instance.service.hold ("GET", "/api/desktop/me");

    // More windows than the client has workers, each closed while its account call is held.
    for (int i = 1; i <= 5; ++i)
    {
        instance.open();
        // The count runs over all windows because the service outlives them: window 3 waits for
        // the third account request.
        ASSERT_TRUE (instance.arrives ("/api/desktop/me", i)) << "window " << i;
        EXPECT_EQ (instance.editor->getScreen(), TarnEditor::Screen::checking);
        instance.editor.reset();
    }

    // A hold of 0 lets the sixth window's account call be answered, so only workers still stuck on
    // the first five could delay it.
    instance.service.hold ("GET", "/api/desktop/me", 0);
    auto& sixth = instance.open();
    EXPECT_TRUE (waitFor ([&] { return sixth.getScreen() == TarnEditor::Screen::ready; }, promptlyMs));
}

TEST (WindowCalls, ClosingCancelsTheCallsThatServeOnlyTheWindow)
{
    struct Case
    {
        const char* name;
        const char* method;
        juce::String path;
        std::function<bool (Instance&)> start; // brings the window to the held call
    };

    const Case cases[] = {
        { "songs", "GET", "/api/desktop/songs",
          [] (Instance& i) { return i.open().getScreen() == TarnEditor::Screen::checking; } },
        { "lyrics load", "GET", lyricsPath,
          [] (Instance& i)
          {
              if (! i.openReady())
                  return false;

              i.editor->showPane (TarnEditor::Pane::lyrics);
              i.editor->getSession().selectSong ("paper-planes");
              return i.editor->getLyricsDocument().isLoading();
          } },
        { "score", "POST", "/api/desktop/songs/paper-planes/score",
          [] (Instance& i)
          {
              return startLyricsCall (
                  i, [] (TarnEditor& e) { e.getLyricsDocument().runScore(); }, &LyricsDocument::isScoring);
          } },
        { "rewrite", "POST", "/api/desktop/songs/paper-planes/rewrite",
          [] (Instance& i)
          {
              return startLyricsCall (
                  i, [] (TarnEditor& e) { e.getLyricsPane().runRewrite(); }, &LyricsDocument::isRewriting);
          } },
    };

    for (const auto& c : cases)
    {
        // A new instance for each case keeps holds and leftover jobs of one case out of the next.
        Instance instance;
        instance.service.hold (c.method, c.path);
        ASSERT_TRUE (c.start (instance)) << c.name;
        ASSERT_TRUE (instance.arrives (c.path)) << c.name;

        instance.editor.reset();
        EXPECT_TRUE (instance.workersIdle()) << c.name;

        // The freed workers serve the next window at once.
        instance.service.hold (c.method, c.path, 0);
        EXPECT_TRUE (instance.openReady()) << c.name;
    }
}

TEST (WindowCalls, UnsavedLyricsAreSavedWhileTheWindowsScoreIsCancelled)
{
    Instance instance;
    ASSERT_TRUE (instance.openLyrics ("paper-planes"));

    instance.service.hold ("POST", "/api/desktop/songs/paper-planes/score");
    instance.editor->getLyricsDocument().runScore();
    ASSERT_TRUE (instance.arrives ("/api/desktop/songs/paper-planes/score"));

    typeAtEnd (*instance.editor, "\nwritten while scoring");
    // Taken before the reset, since the text editor goes away with the window.
    const auto mine = instance.editor->getLyricsPane().lyricsEditor().getText();
    instance.editor.reset();

    // The pool must empty although the score is still held, so this covers both the cancelled
    // score and the finished save.
    EXPECT_TRUE (instance.workersIdle());
    EXPECT_TRUE (waitFor ([&] { return ! instance.processor->getSession().hasDraft ("paper-planes"); }));

    // Asks the service directly, so the comparison rests on what was stored and not on the
    // plug-in's own copy.
    const auto stored = instance.service.send ("GET", lyricsPath, {}, instance.token).json();
    EXPECT_EQ (sectionsToText (lyrics::sectionsFrom (stored["sections"])), mine);
}

TEST (WindowCalls, WhatTheUserStartedGoesOnAfterTheWindowCloses)
{
    // A file being fetched still lands in Music/TARN.
    {
        Instance instance;
        ASSERT_TRUE (instance.openReady());
        ASSERT_FALSE (instance.editor->getTakesPane().fileGrid().files().isEmpty());

        // Held for just 1000 ms: long enough to close the window mid-download, after which the
        // answer comes by itself.
        instance.service.hold ("GET", "/api/desktop/file", 1000);
        auto& session = instance.processor->getSession();
        const auto song = session.getSongs()->shared (session.getSongRow());
        const auto take = *session.getTake();
        const auto file = take.files.front();
        instance.editor->getTakesPane().fileGrid().files().getFirst()->get();
        ASSERT_TRUE (instance.arrives ("/api/desktop/file"));

        instance.editor.reset();
        EXPECT_TRUE (waitFor (
            [&] {
                return TarnApi::downloadedFile (*song, take, file, instance.processor->getSession().isWav()).exists();
            }));
    }

    // A link approved in the browser after the window closed still signs the plug-in in.
    {
        Instance instance;
        instance.processor->getApi().setToken ({});
        auto& e = instance.open();
        editortest::cardButton (e.getSignInCard(), "Connect to TARN").triggerClick();
        ASSERT_TRUE (waitFor ([&] { return e.getScreen() == TarnEditor::Screen::linking; }));
        // Copied now because the card is destroyed with the window, and the approval below needs
        // the code.
        const auto code = e.getSignInCard().getCode();

        instance.editor.reset();
        instance.service.control ("approve", juce::JSON::parse ("{\"code\": \"" + code + "\"}"));
        EXPECT_TRUE (waitFor ([&] { return instance.processor->getApi().isSignedIn(); }));
    }
}
