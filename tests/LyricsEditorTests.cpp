#include "editor/LyricsEditor.h"

#include <gtest/gtest.h>

TEST (LyricsEditor, SaveKeySavesAndOtherKeysType)
{
    LyricsEditor editor;
    editor.setSize (300, 200);
    int saves = 0;
    editor.onSave = [&saves] { ++saves; };

    const auto command = juce::ModifierKeys::commandModifier;

    EXPECT_TRUE (editor.keyPressed (juce::KeyPress ('s', command, 's')));
    EXPECT_TRUE (editor.keyPressed (juce::KeyPress ('S', command, 'S')));
    EXPECT_EQ (saves, 2);

    // With another modifier the key is the text editor's, which types it.
    editor.keyPressed (juce::KeyPress ('s', command | juce::ModifierKeys::shiftModifier, 'S'));
    EXPECT_EQ (editor.getText(), "S");
    EXPECT_TRUE (editor.keyPressed (juce::KeyPress ('s', {}, 's')));
    EXPECT_EQ (editor.getText(), "Ss");
    EXPECT_EQ (saves, 2);

    editor.onSave = nullptr;
    EXPECT_TRUE (editor.keyPressed (juce::KeyPress ('s', command, 's'))); // consumed, never typed
    EXPECT_EQ (editor.getText(), "Ss");
}
