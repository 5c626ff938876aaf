#pragma once

#include <JuceHeader.h>

#include <functional>

/** The lyrics text: a multi-line editor styled for the window, which saves on the
    command key plus S instead of typing the letter. */
class LyricsEditor : public juce::TextEditor
{
public:
    LyricsEditor();
    ~LyricsEditor() override;

    bool keyPressed (const juce::KeyPress&) override;

    std::function<void()> onSave;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LyricsEditor)
};

/** The command key plus S, no other modifier. */
bool isSaveKey (const juce::KeyPress&);
