#include "editor/PluginEditor.h"

void TarnEditor::resized() {}

void TarnEditor::layoutSignIn (int, int, int) {}

void TarnEditor::layoutMain (int, int, int) {}

void TarnEditor::layoutTakesPane (juce::Rectangle<int>) {}
