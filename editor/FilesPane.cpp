#include "editor/PluginEditor.h"

void TarnEditor::rebuildFiles() {}

void TarnEditor::layoutFiles() {}

juce::Array<FileRow*> TarnEditor::channels() const
{
    return {};
}

void TarnEditor::mouseDrag (const juce::MouseEvent&) {}

void TarnEditor::splitChannels() {}

void TarnEditor::makeNewTake() {}
