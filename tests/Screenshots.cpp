/*
 * Walks one test window through its screens and writes each as a PNG into the folder named by an
 * environment variable; without it the test is skipped. The steps depend on their order: signed
 * out and linking come first, then a stored token leads to the main panes, then the service stops
 * to show the offline screen, and finally the kept catalogue is dropped so that nothing can be
 * shown.
 */
#include "EditorTestKit.h"
#include "FakeHost.h"
#include "plugin/KeptCatalogue.h"

#include <gtest/gtest.h>

// Not a check: scripts/screenshots runs this with TARN_SCREENSHOTS_DIR set to render the
// window on each screen for the documentation.
namespace
{
void save (TarnEditor& editor, const juce::File& folder, const juce::String& name)
{
    // Lays the window out again, so the picture shows the current state.
    editor.resized();
    const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
    const auto file = folder.getChildFile (name + ".png");
    // A FileOutputStream appends to an existing file, so an older picture has to go first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    // A failed assertion here leaves only this helper; the test goes on to the next screen.
    ASSERT_TRUE (out.openedOk()) << file.getFullPathName();
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
}

/** The window as it sits in a DAW: the host plays at 120 BPM, half a minute in. */
void playAlong (TarnProcessor& processor)
{
    FakeHost host (processor);
    host.playHead.tempo = 120.0;
    host.playHead.isPlaying = true;
    host.playHead.timeInSeconds = 31.5;
    host.processOneBlock (16);
}
} // namespace

TEST (Screenshots, RenderEachScreen)
{
    const auto dir = juce::SystemStats::getEnvironmentVariable ("TARN_SCREENSHOTS_DIR", {});

    if (dir.isEmpty())
        GTEST_SKIP() << "set TARN_SCREENSHOTS_DIR to render the screenshots";

    const juce::File folder (dir);
    folder.createDirectory();
    editortest::SignedInWindow window ({ false, editortest::WindowSetup::nothing });

    {
        // The host's block runs before the window opens, so the header has a tempo to show.
        playAlong (window.startProcessor());
        auto& editor = window.open();
        ASSERT_EQ (editor.getScreen(), TarnEditor::Screen::signedOut);
        save (editor, folder, "signed-out");

        editortest::cardButton (editor.getSignInCard(), "Connect to TARN").triggerClick();
        ASSERT_TRUE (window.reaches (TarnEditor::Screen::linking));
        save (editor, folder, "linking");
        // Cancels the link, so the next part starts from signed out.
        editortest::cardButton (editor.getSignInCard(), "Cancel connecting").triggerClick();
        ASSERT_TRUE (window.reaches (TarnEditor::Screen::signedOut));
    }

    // Stored before the next processor starts, so that it comes up signed in.
    window.profile.storeToken (window.service.signIn());

    {
        playAlong (window.startProcessor());
        auto& editor = window.open();
        ASSERT_TRUE (window.reaches (TarnEditor::Screen::ready));
        // Lets the message loop run for a moment, so late updates and repaints are in the picture.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
        save (editor, folder, "main-takes");

        editor.showPane (TarnEditor::Pane::lyrics);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (800);
        save (editor, folder, "main-lyrics");
    }

    window.service.stop();

    {
        window.startProcessor();
        auto& editor = window.open();
        // The service is stopped, so the songs shown come from the kept copy; the offline state
        // may follow later and is waited for separately.
        ASSERT_TRUE (window.reaches (TarnEditor::Screen::ready));
        ASSERT_TRUE (waitFor ([&editor] { return editor.getConnection().isOffline(); }));
        juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
        save (editor, folder, "offline");
    }

    // Without a kept copy, as on a first run.
    KeptCatalogue().forget();

    {
        window.startProcessor();
        auto& editor = window.open();
        ASSERT_TRUE (window.reaches (TarnEditor::Screen::unreachable));
        save (editor, folder, "unreachable");
    }
}
