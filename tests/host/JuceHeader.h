#pragma once

// The host program's JUCE modules, for the shared test support that includes <JuceHeader.h>.
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>
