#pragma once

#include "editor/PluginEditor.h"

/** Types text at the end of the lyrics, as a user would, and lets the change notification arrive. */
inline void typeAtEnd (TarnEditor& editor, const juce::String& text)
{
    editor.getLyricsPane().lyricsEditor().moveCaretToEnd();
    editor.getLyricsPane().lyricsEditor().insertTextAtCaret (text);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}
