#include "editor/Platform.h"
#include "editor/PluginEditor.h"

void TarnEditor::openStudio()
{
    const auto* song = session.getSong();

    if (song == nullptr)
        return;

    // The id comes from the service: escaped as one path segment, it can never change the address.
    platform::openUrl (api.getBaseUrl() + songPagePath (song->id));
}

void TarnEditor::openFolder()
{
    const auto folder = juce::File::getSpecialLocation (juce::File::userMusicDirectory).getChildFile ("TARN");
    folder.createDirectory();

    if (folder.isDirectory())
        platform::openFolder (folder);
}
