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

TEST (LyricsEditor, ComparesWithAnotherTextCharacterByCharacter)
{
    LyricsEditor editor;
    editor.setSize (300, 200);
    editor.setText (juce::String (juce::CharPointer_UTF8 ("[Verse]\ncaf\xc3\xa9 noir")), false);

    struct Case
    {
        const char* other;
        bool differs;
    };

    const Case cases[] = {
        { "[Verse]\ncaf\xc3\xa9 noir", false }, // the same text in a string of its own
        { "[Verse]\ncafe noir", true },         // as many characters, one of them another
        { "[Verse]\ncaf\xc3\xa9 noirs", true },
        { "", true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (editor.differsFrom (juce::String (juce::CharPointer_UTF8 (c.other))), c.differs) << c.other;

    // A text asked about before and changed since is compared as it is now.
    auto other = editor.getText();
    EXPECT_FALSE (editor.differsFrom (other));
    other += "!";
    EXPECT_TRUE (editor.differsFrom (other));
    editor.setText (other, false);
    EXPECT_FALSE (editor.differsFrom (other));
}
