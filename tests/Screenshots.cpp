#include "editor/Platform.h"
#include "editor/PluginEditor.h"
#include "support/LocalService.h"
#include "support/TestProfile.h"

#include <gtest/gtest.h>

// Not a check: scripts/screenshots runs this with TARN_SCREENSHOTS_DIR set to render the
// window on each screen for the documentation.
namespace
{
void save (TarnEditor& editor, const juce::File& folder, const juce::String& name)
{
    editor.resized();
    const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
    const auto file = folder.getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk()) << file.getFullPathName();
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
}

/** The window as it sits in a DAW: the host plays at 120 BPM, half a minute in. */
void playAlong (TarnProcessor& processor)
{
    processor.bpm = 120.0;
    processor.playing = true;
    processor.position = 31.5;
}
} // namespace

TEST (Screenshots, RenderEachScreen)
{
    const auto dir = juce::SystemStats::getEnvironmentVariable ("TARN_SCREENSHOTS_DIR", {});

    if (dir.isEmpty())
        GTEST_SKIP() << "set TARN_SCREENSHOTS_DIR to render the screenshots";

    const juce::File folder (dir);
    folder.createDirectory();
    platform::setHookForTests ([] (const juce::String&, const juce::StringArray&) {});

    TestProfile profile;
    LocalService service;
    profile.pointAt (service);

    {
        TarnProcessor processor;
        playAlong (processor);
        TarnEditor editor (processor);
        ASSERT_EQ (editor.screen, TarnEditor::signedOut);
        save (editor, folder, "signed-out");

        editor.signInCard.getConnectButton().triggerClick();
        ASSERT_TRUE (waitFor ([&] { return editor.screen == TarnEditor::linking; }));
        save (editor, folder, "linking");
        editor.signInCard.getCancelButton().triggerClick();
        ASSERT_TRUE (waitFor ([&] { return editor.screen == TarnEditor::signedOut; }));
    }

    profile.storeToken (service.signIn());

    {
        TarnProcessor processor;
        playAlong (processor);
        TarnEditor editor (processor);
        ASSERT_TRUE (waitFor ([&] { return editor.screen == TarnEditor::ready; }));
        juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
        save (editor, folder, "main-takes");

        editor.showPane (TarnEditor::lyrics);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (800);
        save (editor, folder, "main-lyrics");
    }

    service.stop();

    {
        TarnProcessor processor;
        TarnEditor editor (processor);
        ASSERT_TRUE (waitFor ([&] { return editor.screen == TarnEditor::unreachable; }));
        save (editor, folder, "unreachable");
    }

    platform::setHookForTests (nullptr);
}
