#include "editor/PluginEditor.h"

void TarnEditor::loadLyrics() {}

void TarnEditor::applyLyrics (const juce::var&) {}

void TarnEditor::saveLyrics (bool, std::function<void()>) {}

void TarnEditor::flushLyrics() {}

void TarnEditor::setLyricsInfo (const juce::String&, bool) {}

void TarnEditor::updateLyricsButtons() {}

void TarnEditor::runScore() {}

void TarnEditor::runRewrite() {}

void TarnEditor::layoutLyricsPane (juce::Rectangle<int>) {}

void TarnEditor::paintLyricsInfo (juce::Graphics&) {}
