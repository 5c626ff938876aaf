#pragma once

#include "plugin/PluginProcessor.h"

class TarnEditor : public juce::AudioProcessorEditor
{
public:
    explicit TarnEditor (TarnProcessor&);
    ~TarnEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    TarnProcessor& processorRef;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TarnEditor)
};
