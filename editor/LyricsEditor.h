#pragma once

#include <JuceHeader.h>

#include <array>
#include <functional>

/** The save key as users of the platform name it: the command-key sign and S on macOS, Ctrl+S
    elsewhere (the command key is Ctrl there). */
juce::String saveKeyName (bool onMac);
/** The save key's name on the platform the plug-in was built for. */
juce::String saveKeyName();

/** The lyrics text: a text editor that saves on the command key plus S instead of typing it. */
class LyricsEditor : public juce::TextEditor
{
public:
    LyricsEditor();
    ~LyricsEditor() override;

    bool keyPressed (const juce::KeyPress&) override;

    /** Whether the text differs from other. The lengths are compared first, so the whole text
        is built only when they are the same: the lyrics are compared on every keystroke, and
        nearly every keystroke changes the length. */
    bool differsFrom (const juce::String& other) const;

    std::function<void()> onSave;

private:
    /** The length of text, counted once per string: juce::String counts its characters one by one. */
    int lengthOf (const juce::String& text) const;

    struct KnownLength
    {
        juce::String text;
        int length = 0;
    };

    // The few texts compared over and over (the saved and the scored lyrics), newest first.
    // Holding each string keeps its storage alive and shared, and a shared juce::String is copied
    // before it changes, so a string at the same address holds the same text.
    mutable std::array<KnownLength, 2> knownLengths;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LyricsEditor)
};
