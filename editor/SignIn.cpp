#include "editor/PluginEditor.h"

void TarnEditor::start() {}

void TarnEditor::connect (bool) {}

void TarnEditor::cancelLink() {}

void TarnEditor::disconnect() {}

void TarnEditor::retryStart() {}

void TarnEditor::showCallFailure (const TarnApi::Result&) {}

void TarnEditor::showDisconnected() {}

void TarnEditor::showScreen (Screen s)
{
    screen = s;
    resized();
    repaint();
}
