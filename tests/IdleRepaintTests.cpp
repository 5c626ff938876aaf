#include "EditorTestKit.h"
#include "FakeHost.h"

using editortest::OpenEditor;

namespace
{
/** Notes every area of the window that is asked to be repainted, by the window itself or by any
    component inside it, and lets none of them reach a display: nothing else on the display can
    repaint the window meanwhile. */
struct RepaintLog : juce::CachedComponentImage
{
    explicit RepaintLog (juce::Component& c)
        : component (c)
    {
    }

    void paint (juce::Graphics&) override {}
    void releaseResources() override {}

    bool invalidate (const juce::Rectangle<int>& area) override
    {
        asked.push_back (area);
        return false;
    }

    bool invalidateAll() override { return invalidate (component.getLocalBounds()); }

    juce::Component& component;
    std::vector<juce::Rectangle<int>> asked;
};

/** An open window, shown, whose repaints are logged. */
struct LoggedWindow
{
    explicit LoggedWindow (bool mainScreen)
    {
        if (mainScreen)
            open.showSongs (R"([{"id":"s1","title":"Night Drive","access":"owner",
                               "takes":[{"id":"t1","number":1,"files":[]}]}])");

        open.editor->setVisible (true);
        open.editor->setCachedComponentImage (log); // the window owns it
        settle();
    }

    /** Runs the message loop until the window has asked for what it had to, and forgets that. */
    void settle()
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (500);
        log->asked.clear();
    }

    std::vector<juce::Rectangle<int>> repaintsWithin (int ms)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
        auto asked = std::move (log->asked);
        log->asked.clear();
        return asked;
    }

    OpenEditor open;
    RepaintLog* log = new RepaintLog (*open.editor);
};
} // namespace

TEST (IdleRepaint, AWindowLeftAloneAsksForNoRepaint)
{
    for (const auto mainScreen : { false, true })
    {
        SCOPED_TRACE (mainScreen ? "main screen" : "sign-in screen");
        LoggedWindow window (mainScreen);

        EXPECT_TRUE (window.repaintsWithin (700).empty());
    }
}

TEST (IdleRepaint, TheDawStatusRepaintsOnlyWhenItsTextChanges)
{
    LoggedWindow window (true);
    auto& processor = window.open.processor;
    const auto dawArea = window.open.editor->getDawArea();
    auto& takesPane = window.open.editor->getTakesPane();
    const auto hintArea = takesPane.hintArea() + takesPane.getPosition();

    struct Change
    {
        const char* what;
        std::function<void()> apply;
        bool tellsTheHint; // the tempo hint over the tiles compares the take's tempo with the DAW's
    };

    FakeHost host (processor);
    const auto block = [&host] { host.processOneBlock (16); };

    const Change changes[] = {
        { "the position moves on",
          [&]
          {
              host.playHead.timeInSeconds = 42.5;
              block();
          },
          false },
        { "the transport starts",
          [&]
          {
              host.playHead.isPlaying = true;
              block();
          },
          false },
        { "the tempo changes",
          [&]
          {
              host.playHead.tempo = 98.5;
              block();
          },
          true },
    };

    for (const auto& change : changes)
    {
        SCOPED_TRACE (change.what);
        change.apply();
        const auto asked = window.repaintsWithin (400);

        ASSERT_FALSE (asked.empty());

        auto hintRepainted = false;

        for (const auto& area : asked)
        {
            hintRepainted = hintRepainted || area == hintArea;
            EXPECT_TRUE (dawArea.contains (area) || area == hintArea) << area.toString();
        }

        EXPECT_EQ (hintRepainted, change.tellsTheHint);

        EXPECT_TRUE (window.repaintsWithin (400).empty()) << "nothing changed since";
    }

    // A position that moves by less than the tenth of a second shown leaves the text as it was.
    host.playHead.timeInSeconds = 42.52;
    block();
    EXPECT_TRUE (window.repaintsWithin (400).empty());
}
