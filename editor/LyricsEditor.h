#pragma once

#include <JuceHeader.h>

#include <functional>

/** The lyrics text: a multi-line editor that also saves on the save key. */
class LyricsEditor : public juce::TextEditor
{
public:
    std::function<void()> onSave;
};
