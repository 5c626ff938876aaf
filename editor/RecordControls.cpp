#include "editor/PluginEditor.h"

void TarnEditor::recordClicked() {}

void TarnEditor::takeStartChanged() {}

void TarnEditor::timerCallback() {}
