#pragma once

#include <juce_core/juce_core.h>

// Checks sections sent by a client and gives back a clean copy (every section an object with
// string "id", "name" and "text"; a missing id is filled in). Answers the first problem found
// as a sentence, or an empty string when the sections are fine.
juce::String checkSections (const juce::var& sections, juce::var& cleaned);

// The hit score of some lyrics, derived from the text alone: the same sections always give the
// same score.
juce::var scoreSections (const juce::var& sections);

// Two or three new versions of one section's text, derived from it.
juce::var rewriteSection (const juce::var& section);
