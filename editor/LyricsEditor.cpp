#include "editor/LyricsEditor.h"

juce::String saveKeyName (bool onMac)
{
    return onMac ? juce::String (juce::CharPointer_UTF8 ("\xe2\x8c\x98S")) : juce::String ("Ctrl+S");
}

juce::String saveKeyName()
{
#if JUCE_MAC
    return saveKeyName (true);
#else
    return saveKeyName (false);
#endif
}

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

bool LyricsEditor::differsFrom (const juce::String& other) const
{
    return getTotalNumChars() != lengthOf (other) || getText() != other;
}

int LyricsEditor::lengthOf (const juce::String& text) const
{
    for (const auto& known : knownLengths)
        if (known.text.getCharPointer() == text.getCharPointer())
            return known.length;

    knownLengths.back() = knownLengths.front();
    knownLengths.front() = { text, text.length() };
    return knownLengths.front().length;
}
