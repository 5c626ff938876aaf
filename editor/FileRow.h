#pragma once

#include <JuceHeader.h>

/** The tile of one downloadable file. */
class FileRow : public juce::Component
{
public:
    /** Fetches the tile's file unless it is already on disk or being fetched. */
    void get() {}
};
