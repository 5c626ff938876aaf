#include "editor/PluginEditor.h"

void TarnEditor::loadSongs() {}

int TarnEditor::getNumRows()
{
    return songs.isArray() ? songs.size() : 0;
}

void TarnEditor::paintListBoxItem (int, juce::Graphics&, int, int, bool) {}

void TarnEditor::selectedRowsChanged (int) {}

void TarnEditor::selectSong (const juce::String&) {}

void TarnEditor::selectTake (int) {}

juce::var TarnEditor::selectedSongObject() const
{
    return {};
}

juce::var TarnEditor::currentTake() const
{
    return {};
}

juce::String TarnEditor::takeLabel (const juce::var&)
{
    return {};
}

juce::String TarnEditor::songRowDetail (const juce::var&)
{
    return {};
}

void TarnEditor::openStudio() {}

void TarnEditor::openFolder() {}
