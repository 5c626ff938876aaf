#pragma once

#include <JuceHeader.h>

#include "api/Catalogue.h"

#include <optional>
#include <vector>

/** A song's lyrics, their hit score and the rewrite options as the service sent them, read
    once off the message thread into plain values. What cannot be believed is refused there:
    the window never looks at the service's JSON.
*/
namespace lyrics
{
struct Section
{
    juce::String id, name, text;

    bool operator== (const Section& other) const;
};

using Sections = std::vector<Section>;

enum class Severity
{
    low,
    medium,
    high
};

struct Tip
{
    Severity severity = Severity::low;
    juce::String label, message, instruction, section;

    /** The card's headline: the label, or the message when the label is empty. */
    juce::String headline() const;
    /** The card's detail: the instruction, followed by the section it is about in parentheses. */
    juce::String detail() const;

    bool operator== (const Tip& other) const;
};

/** A hit score. Missing texts read empty, missing ratings 0, missing lists as none. */
struct Score
{
    juce::String hitPotential; // as the service wrote it, number or text
    juce::String band;         // the name of the band the score falls in
    juce::String hookLine;
    // Each 0 to 100.
    int hookStrength = 0, replayValue = 0, virality = 0, humanFeel = 0, originality = 0;
    juce::StringArray strengths;
    std::vector<Tip> tips;

    /** "Hit score 72: Radio ready", the info line's summary. */
    juce::String summary() const;

    bool operator== (const Score& other) const;
    bool operator!= (const Score& other) const { return ! operator== (other); }
};

/** The stored lyrics of a song, with the stamp a save sends back to detect edits made elsewhere. */
struct Document
{
    Sections sections;
    juce::int64 updatedAt = 0; // 0 = no stamp
    catalogue::Access access = catalogue::Access::edit;
    std::optional<Score> score;

    /** Shared with the user to read only. */
    bool isReadOnly() const { return access == catalogue::Access::view; }
};

struct RewriteOption
{
    juce::String label, text;
};

using RewriteOptions = std::vector<RewriteOption>;

/** A lyrics document. A missing "updatedAt" is no stamp (0), and "sections" that are not an
    array are no sections. Nothing when the answer is not an object, when its stamp is there but
    not a whole number from 0 up, or when a section is not an object: such an answer is not the
    service's lyrics, and reading it as lyrics would let the next save overwrite the stored ones. */
std::optional<Document> documentFrom (const juce::var& json);

/** A score, or nothing when the answer is not an object. */
std::optional<Score> scoreFrom (const juce::var& json);

/** The "options" of a rewrite answer that are objects, in order; none when there is no array. */
RewriteOptions rewriteOptionsFrom (const juce::var& json);

/** Sections in the array form the text format and the save's body use: objects with "id",
    "name" and "text". */
juce::var toVar (const Sections& sections);

/** Sections read from that array form; properties read as text, an element that is not an
    object reads as an empty section. */
Sections sectionsFrom (const juce::var& array);
} // namespace lyrics
