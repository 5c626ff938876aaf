#pragma once

#include <juce_core/juce_core.h>

// The catalogue a fresh service starts with: songs the user owns, one shared for editing and
// one shared to listen only, with takes of every shape the plug-in handles.
juce::var demoAccount();
juce::var demoCatalogue();
juce::var demoLyrics(); // {songId: sections}

// The song numbered n (from 1) of the made-up songs that fill a catalogue to any size, each
// with one take and its mix, under titles varied enough to try the song filter on.
juce::var fillerSong (int n);

// The six channels a split produces, as file objects for one take.
juce::var channelFiles (const juce::String& takeId);
juce::var fileObject (const juce::String& name, const juce::String& kind, const juce::String& key);
