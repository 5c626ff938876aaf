/*
 * Converts lyrics sections to the bracketed text that is edited, and back. Parsing first cuts the
 * text into named groups of lines, then takes the groups in text order, giving each an id, a
 * joined body and a check against the limits. The ids come from one claims object that lives for a
 * single parse, so what an earlier section claims is gone for the later ones. Nothing is shortened
 * to fit a limit.
 */
#include "plugin/LyricsFormat.h"

namespace
{
constexpr int maxNameLength = 60;
constexpr int maxBodyLength = 4000;
constexpr int maxSections = 30;

struct ParsedSection
{
    juce::String name;
    juce::StringArray lines;
};

bool isHeading (const juce::String& trimmed)
{
    // Three characters at least, so "[]" stays a line of the body, while "[ ]" is a heading whose
    // blank name becomes "Section".
    return trimmed.length() >= 3 && trimmed.startsWithChar ('[') && trimmed.endsWithChar (']');
}

juce::String headingName (const juce::String& trimmed)
{
    const auto name = trimmed.substring (1, trimmed.length() - 1).trim();
    return name.isEmpty() ? juce::String ("Section") : name;
}

std::vector<ParsedSection> splitIntoSections (const juce::String& text)
{
    juce::StringArray lines;
    lines.addLines (text);

    std::vector<ParsedSection> sections;

    for (const auto& line : lines)
    {
        const auto trimmed = line.trim();

        if (isHeading (trimmed))
        {
            sections.push_back ({ headingName (trimmed), {} });
            continue;
        }

        if (sections.empty())
        {
            if (trimmed.isEmpty())
                continue;

            // Words above the first heading still need a section to go in; blank lines there were
            // skipped above, so they don't create one.
            sections.push_back ({ "Verse", {} });
        }

        // Blank lines directly under a heading are dropped; indentation is kept.
        auto& body = sections.back().lines;
        const auto kept = line.trimEnd();

        if (body.isEmpty() && kept.isEmpty())
            continue;

        body.add (kept);
    }

    return sections;
}

// Drops the blank lines at the end, among them the one sectionsToText puts between sections, so
// bodies don't grow with each round trip. The caller's lines are changed.
juce::String joinBody (juce::StringArray& lines)
{
    while (! lines.isEmpty() && lines[lines.size() - 1].isEmpty())
        lines.remove (lines.size() - 1);

    return lines.joinIntoString ("\n");
}

/** Hands out the ids of the sections last received, each at most once per parse. */
class IdClaims
{
public:
    explicit IdClaims (const lyrics::Sections& previousSections)
    {
        for (const auto& section : previousSections)
        {
            names.add (section.name);
            ids.add (section.id);
        }

        claimed.resize ((size_t) names.size(), false);
    }

    // A renamed section keeps its id through its position: with Verse (a) and Chorus (b) before,
    // "Intro" and "Chorus" get a by index 0 and b by name.
    juce::String idFor (int index, const juce::String& name)
    {
        auto id = claimByName (name);

        if (id.isEmpty() && index < names.size() && ! claimed[(size_t) index])
        {
            claimed[(size_t) index] = true;
            id = ids[index];
        }

        return id.isNotEmpty() ? id : juce::Uuid().toDashedString();
    }

private:
    juce::String claimByName (const juce::String& name)
    {
        for (int i = 0; i < names.size(); ++i)
        {
            if (claimed[(size_t) i] || names[i] != name)
                continue;

            // A previous section without an id is used up all the same.
            claimed[(size_t) i] = true;

            if (ids[i].isNotEmpty())
                return ids[i];
        }

        return {};
    }

    juce::StringArray names, ids;
    std::vector<bool> claimed;
};

juce::String limitError (const juce::String& name, const juce::String& body)
{
    if (name.length() > maxNameLength)
        return "Section names can be 60 characters at most.";

    if (body.length() > maxBodyLength)
        return "[" + name + "] is too long: 4000 characters at most.";

    return {};
}
} // namespace

juce::String sectionsToText (const lyrics::Sections& sections)
{
    juce::StringArray pieces;
    pieces.ensureStorageAllocated ((int) sections.size());

    for (const auto& section : sections)
        pieces.add ("[" + section.name + "]\n" + section.text);

    return pieces.joinIntoString ("\n\n");
}

lyrics::Sections textToSections (const juce::String& text, const lyrics::Sections& previousSections,
                                 juce::String& error)
{
    auto parsed = splitIntoSections (text);
    IdClaims claims (previousSections);
    lyrics::Sections result;
    result.reserve (parsed.size());

    for (auto& section : parsed)
    {
        const auto body = joinBody (section.lines);
        // The size is read before the section is added, so it is this section's index.
        result.push_back ({ claims.idFor ((int) result.size(), section.name), section.name, body });

        // The first message stays. error isn't cleared here, so it must come in empty for these
        // checks to run.
        if (error.isEmpty())
            error = limitError (section.name, body);
    }

    // Exactly 30 sections pass. This message replaces one about a single section.
    if ((int) result.size() > maxSections)
        error = "A song can have 30 sections at most.";

    return result;
}
