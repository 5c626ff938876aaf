#pragma once

#include <juce_core/juce_core.h>

// The service's few browser pages: the device approval page, the sign-up page that leads to it
// and a song's page. Everything taken from a request or the catalogue is HTML-escaped.
namespace pages
{
juce::String approval (const juce::String& code);
juce::String approved();
juce::String linkGone();
juce::String registration (const juce::String& next);
juce::String song (const juce::var& song);
juce::String notFound();

// A "next" address is followed only when it stays on this service.
bool isLocalPath (const juce::String& path);
} // namespace pages
