#include "editor/LyricsEditor.h"

LyricsEditor::LyricsEditor() = default;
LyricsEditor::~LyricsEditor() = default;

bool LyricsEditor::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress ('s', juce::ModifierKeys::commandModifier, 0))
    {
        if (onSave)
            onSave();

        return true;
    }

    return juce::TextEditor::keyPressed (key);
}
