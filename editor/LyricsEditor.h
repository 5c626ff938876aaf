#pragma once

#include <JuceHeader.h>

#include <functional>

/** The lyrics text: a text editor that saves on the command key plus S instead of typing it. */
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
