#include "editor/PluginEditor.h"

void TarnEditor::paint (juce::Graphics& g)
{
    g.fillAll (tarn::ink);
}

void TarnEditor::paintHeader (juce::Graphics&) {}

void TarnEditor::paintCard (juce::Graphics&) {}

void TarnEditor::paintTakesPane (juce::Graphics&) {}

void TarnEditor::paintRecordPanel (juce::Graphics&) {}

juce::String TarnEditor::dawStatusText (double, bool, double)
{
    return {};
}

juce::String TarnEditor::tempoHintText (double, double, bool& isWarning)
{
    isWarning = false;
    return {};
}

juce::String TarnEditor::recordPanelText() const
{
    return {};
}
