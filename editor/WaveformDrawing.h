#pragma once

#include "plugin/Waveform.h"

/** Draws the waveform across area, centred on its middle line, one bar per physical pixel
    column in the colour already set. Silence draws nothing. */
void drawWaveform (juce::Graphics&, const Waveform&, juce::Rectangle<float> area);
