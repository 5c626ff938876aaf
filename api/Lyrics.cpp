/*
 * Turns the service's parsed JSON into plain values, and sections back into JSON for a save. The
 * parsers share the small helpers at the top, so a missing text or rating does not fail an answer.
 * documentFrom is the strict one: it refuses the whole answer over a bad stamp or a section that
 * is no object, since both go back to the service with the next save. scoreFrom and
 * rewriteOptionsFrom just pass over tips and options that are not objects. No state is kept
 * between calls.
 */
#include "api/Lyrics.h"

namespace lyrics
{
namespace
{
// JUCE counts an array as an object too; the service's objects are the other kind.
bool isObject (const juce::var& value)
{
    return value.getDynamicObject() != nullptr;
}

// Other values are turned into text, so a number 72 under "hitPotential" reads as "72". A missing
// property, or an object that is none, gives an empty string.
juce::String text (const juce::var& object, const char* key)
{
    return object.getProperty (key, {}).toString();
}

int rating (const juce::var& score, const char* key)
{
    // A missing rating converts to 0. One outside the range is pulled to the nearest end: 130
    // reads as 100, -5 as 0.
    return juce::jlimit (0, 100, (int) score.getProperty (key, {}));
}

Severity severityOf (const juce::String& severity)
{
    if (severity == "HIGH")
        return Severity::high;

    if (severity == "MEDIUM")
        return Severity::medium;

    // An unknown, missing or differently cased severity, such as "high", lands here too.
    return Severity::low;
}

/** The stamp as sent: absent or null is no stamp (0); anything but a whole number from 0 up that
    a 64-bit stamp holds exactly is none the plug-in could send back. */
std::optional<juce::int64> stampFrom (const juce::var& value)
{
    if (value.isVoid())
        return 0;

    if (value.isInt() || value.isInt64())
    {
        const auto stamp = (juce::int64) value;
        return stamp >= 0 ? std::optional<juce::int64> (stamp) : std::nullopt;
    }

    if (value.isDouble())
    {
        // Whole, and inside what a 64-bit stamp holds exactly.
        const auto stamp = (double) value;

        // 9.0e15 lies just below 2^53, up to which a double holds each whole number exactly, so
        // the cast loses nothing: 1500.0 gives 1500, while 1500.5 and 1.0e16 are refused.
        if (std::isfinite (stamp) && stamp >= 0.0 && stamp < 9.0e15 && std::floor (stamp) == stamp)
            return (juce::int64) stamp;
    }

    return std::nullopt;
}
} // namespace

bool Section::operator== (const Section& other) const
{
    return id == other.id && name == other.name && text == other.text;
}

juce::String Tip::headline() const
{
    return label.isNotEmpty() ? label : message;
}

juce::String Tip::detail() const
{
    return instruction + (section.isNotEmpty() ? " (" + section + ")" : juce::String());
}

bool Tip::operator== (const Tip& other) const
{
    return severity == other.severity && label == other.label && message == other.message
           && instruction == other.instruction && section == other.section;
}

juce::String Score::summary() const
{
    return "Hit score " + hitPotential + ": " + band;
}

bool Score::operator== (const Score& other) const
{
    return hitPotential == other.hitPotential && band == other.band && hookLine == other.hookLine
           && hookStrength == other.hookStrength && replayValue == other.replayValue && virality == other.virality
           && humanFeel == other.humanFeel && originality == other.originality && strengths == other.strengths
           && tips == other.tips;
}

std::optional<Score> scoreFrom (const juce::var& json)
{
    if (! isObject (json))
        return std::nullopt;

    Score score;
    score.hitPotential = text (json, "hitPotential");
    // The name sits one level down, in the "label" of the "band" object; a band sent as plain text
    // reads as empty.
    score.band = text (json.getProperty ("band", {}), "label");
    score.hookLine = text (json, "hookLine");
    score.hookStrength = rating (json, "hookStrength");
    score.replayValue = rating (json, "replayValue");
    score.virality = rating (json, "virality");
    score.humanFeel = rating (json, "humanFeel");
    score.originality = rating (json, "originality");

    // getProperty returns a temporary var, but that var shares its array with json, which keeps
    // the elements alive through the loop.
    if (const auto* strengths = json.getProperty ("strengths", {}).getArray())
        for (const auto& strength : *strengths)
            score.strengths.add (strength.toString());

    if (const auto* tips = json.getProperty ("tips", {}).getArray())
        for (const auto& tip : *tips)
            if (isObject (tip))
                score.tips.push_back ({ severityOf (text (tip, "severity")), text (tip, "label"), text (tip, "message"),
                                        text (tip, "instruction"), text (tip, "section") });

    return score;
}

std::optional<Document> documentFrom (const juce::var& json)
{
    // An answer that is no object reads as having no stamp here, so the isObject test below is
    // still needed to refuse it.
    const auto stamp = stampFrom (json.getProperty ("updatedAt", {}));

    if (! isObject (json) || ! stamp.has_value())
        return std::nullopt;

    Document document;

    if (const auto* sections = json.getProperty ("sections", {}).getArray())
    {
        for (const auto& section : *sections)
        {
            // Not skipped as a bad tip is: the section would then be absent from what the next
            // save sends.
            if (! isObject (section))
                return std::nullopt;

            document.sections.push_back ({ text (section, "id"), text (section, "name"), text (section, "text") });
        }
    }

    document.updatedAt = *stamp;
    document.access = catalogue::accessOf (text (json, "access"));
    // A missing or null score leaves this empty without failing the document.
    document.score = scoreFrom (json.getProperty ("score", {}));
    return document;
}

RewriteOptions rewriteOptionsFrom (const juce::var& json)
{
    RewriteOptions options;

    if (const auto* array = json.getProperty ("options", {}).getArray())
        for (const auto& option : *array)
            if (isObject (option))
                options.push_back ({ text (option, "label"), text (option, "text") });

    return options;
}

juce::var toVar (const Sections& sections)
{
    juce::Array<juce::var> array;

    for (const auto& section : sections)
    {
        auto* object = new juce::DynamicObject();
        object->setProperty ("id", section.id);
        object->setProperty ("name", section.name);
        object->setProperty ("text", section.text);
        // The var holds a counted reference to the object and frees it with the last one, so
        // nothing here deletes it.
        array.add (juce::var (object));
    }

    // Becomes an array var even when there are no sections, so a save then sends [] and not null.
    return array;
}

Sections sectionsFrom (const juce::var& array)
{
    Sections sections;

    if (const auto* elements = array.getArray())
        for (const auto& element : *elements)
            sections.push_back ({ text (element, "id"), text (element, "name"), text (element, "text") });

    return sections;
}
} // namespace lyrics
