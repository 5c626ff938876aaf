#pragma once

#include <JuceHeader.h>

#include <functional>

/** The few places where the plug-in hands something to the desktop: the browser, the file
    browser and the host's drop target. Text from the service passes through here, so none of
    it ever reaches a shell.
*/
namespace platform
{
/** Opens the address in the default browser. Returns false when nothing could be started. */
bool openUrl (const juce::String& address);
bool openUrl (const juce::URL& address);

/** Shows the folder in the desktop's file browser. Returns false when nothing could be started. */
bool openFolder (const juce::File& folder);

/** Starts an external drag of local files (copied, never moved) from the source component. */
bool dragFilesToHost (const juce::StringArray& files, juce::Component* source);

/** While set, the functions above call the hook instead of the desktop: kind is "url",
    "folder" or "drag", args the address, the folder's path or the files. Pass nullptr to
    restore the real behaviour.
*/
using Hook = std::function<void (const juce::String& kind, const juce::StringArray& args)>;
void setHookForTests (Hook hook);
} // namespace platform
