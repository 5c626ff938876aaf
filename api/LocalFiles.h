#pragma once

#include <JuceHeader.h>

#include <optional>

/** The largest local text file the client reads, and the longest token it keeps or sends. */
inline constexpr size_t maxLocalFileBytes = 4096;
inline constexpr int maxTokenLength = 4096;

/** The text of a small regular file, or nothing when the file is missing, is not a regular
    file (a folder, a FIFO, a device), is larger than maxBytes, holds a NUL byte or bytes that
    are not UTF-8, or can't be read. Never blocks: a FIFO is refused, not waited on. A symbolic link is followed,
    and what it leads to passes the same checks.
*/
std::optional<juce::String> readSmallTextFile (const juce::File& file, size_t maxBytes = maxLocalFileBytes);

/** Makes the folder, owner-only, and its missing parents as usual. True when it is there and
    owner-only. */
bool makeOwnerOnlyFolder (const juce::File& folder);

/** Replaces file with text in one rename: the text goes owner-only into a sibling file, which is
    synced to disk first, so no reader ever sees a partial or world-readable file. False when
    nothing was replaced. */
bool replaceOwnerOnly (const juce::File& file, const juce::String& text);

/** The service base address that serverFile overrides, trimmed and without trailing slashes;
    the build's default address when there is no readable serverFile. */
juce::String baseUrlFrom (const juce::File& serverFile);

/** The trimmed token kept in tokenFile, or an empty string (signed out) when there is none
    or it is not one that isAcceptableToken takes. */
juce::String storedTokenIn (const juce::File& tokenFile);

/** True for a token that can travel in an Authorization header as it is: 1 to maxTokenLength
    printable ASCII characters, with no spaces and no control characters. */
bool isAcceptableToken (const juce::String& token);
