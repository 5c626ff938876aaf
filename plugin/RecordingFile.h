#pragma once

#include <JuceHeader.h>

#include <memory>

/** A new recording file and the stream that writes it. */
struct RecordingFile
{
    juce::File file;
    std::unique_ptr<juce::OutputStream> stream; // null when no file could be created
};

/** Creates a new, empty file for a recording at wanted, or, when that name is taken, at the
    first free sibling "name (2).ext", "name (3).ext", ...

    The file is created exclusively and never through an existing link, so a file or link
    that someone else placed in a shared temporary folder is neither followed nor replaced.
*/
RecordingFile createRecordingFile (const juce::File& wanted, size_t bufferSize);
