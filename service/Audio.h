#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <optional>

// The bytes of one audio file answer, read piece by piece at any offset, so that a long file
// is streamed without ever being held in memory whole.
struct AudioBody
{
    juce::uint64 length = 0;
    juce::String mimeType;
    std::function<size_t (juce::uint64 offset, char* destination, size_t bytes)> read;
};

struct SoundRequest
{
    juce::String key;   // the file's key: decides what it sounds like
    juce::File upload;  // a stored WAV file, served instead of rendered audio when set
    double seconds = 4; // length of rendered audio
};

// Renders (or opens) the audio of a file as WAV or MP3. Fails with a sentence.
std::optional<AudioBody> audioBody (const SoundRequest& source, bool wav, juce::String& error);

// True when the bytes start like a RIFF/WAVE file.
bool looksLikeWav (const char* data, size_t size);

// The longest rendered file: a WAV's sizes are 32-bit.
constexpr double maxRenderedSeconds = 6 * 3600.0;
