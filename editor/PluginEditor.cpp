#include "editor/PluginEditor.h"

TarnEditor::TarnEditor (TarnProcessor& p)
    : juce::AudioProcessorEditor (p), processorRef (p)
{
    setSize (920, 620);
}

TarnEditor::~TarnEditor() = default;

void TarnEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff111111));
}

void TarnEditor::resized()
{
}
