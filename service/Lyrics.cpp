/*
 * Checks, scores and rewrites lyrics given as a list of sections. checkSections comes first for
 * text from a client, because scoreSections takes it for granted that it gets an array. Scoring
 * runs in two steps: factsOf gathers counts from the text, then scoreSections turns them into
 * ratings from 0 to 100, a band and tips. rewriteSection works on a single section and builds its
 * versions line by line. Nothing is remembered between calls.
 */
#include "Lyrics.h"

#include "Answer.h"

#include <map>

// The result is assigned to cleaned only after the last section has passed, so a caller's var is
// untouched when a problem is returned.
juce::String checkSections (const juce::var& sections, juce::var& cleaned)
{
    if (! sections.isArray())
        return "\"sections\" must be a list of sections.";

    if (sections.size() > 30)
        return "A song can have 30 sections at most.";

    juce::Array<juce::var> result;

    for (auto& s : *sections.getArray())
    {
        // A section without an "id" reads as void here and passes, while an id of another type,
        // such as a number, is refused.
        if (! s.isObject() || ! s["name"].isString() || ! s["text"].isString()
            || ! (s["id"].isVoid() || s["id"].isString()))
            return "Every section needs a \"name\" and a \"text\" as text.";

        auto name = s["name"].toString();
        auto text = s["text"].toString();

        if (name.length() > 60)
            return "Section names can be 60 characters at most.";

        if (text.length() > 4000)
            return "[" + name + "] is too long: 4000 characters at most.";

        // An empty id counts as missing and gets a new UUID. Only these three properties are
        // copied, so whatever else the client sent is dropped.
        auto id = s["id"].toString().isNotEmpty() ? s["id"].toString() : juce::Uuid().toDashedString();
        result.add (object ({ { "id", id }, { "name", name }, { "text", text } }));
    }

    cleaned = result;
    return {};
}

//==============================================================================
namespace
{
struct LyricsFacts
{
    juce::StringArray lines, words;
    juce::StringPairArray sectionOf; // line -> name of the section it first appears in
    juce::String hookLine;
    int hookRepeats = 0, sections = 0, choruses = 0, longLines = 0;
    double uniqueWords = 0;
};

// Makes lines comparable for counting: "We drive, until!" and "we drive until" both become "we
// drive until".
juce::String normalised (const juce::String& line)
{
    return line.toLowerCase().retainCharacters ("abcdefghijklmnopqrstuvwxyz0123456789 '").trim();
}

LyricsFacts factsOf (const juce::var& sections)
{
    LyricsFacts facts;
    std::map<juce::String, int> repeats;

    for (auto& s : *sections.getArray())
    {
        ++facts.sections;

        if (s["name"].toString().containsIgnoreCase ("chorus") || s["name"].toString().containsIgnoreCase ("hook"))
            ++facts.choruses;

        for (auto& raw : juce::StringArray::fromLines (s["text"].toString()))
        {
            auto line = raw.trim();

            if (line.isEmpty())
                continue;

            facts.lines.add (line);
            facts.longLines += line.length() > 60 ? 1 : 0;

            // The first section to use a line keeps it. StringPairArray ignores case in its keys
            // by default, so the same line in other capitals doesn't replace the entry.
            if (! facts.sectionOf.containsKey (line))
                facts.sectionOf.set (line, s["name"].toString());

            // Only a strictly higher count takes over, so on a tie the line that got there first
            // stays the hook. It is kept as written, not normalised.
            if (auto count = ++repeats[normalised (line)]; count > facts.hookRepeats)
            {
                facts.hookRepeats = count;
                facts.hookLine = line;
            }

            facts.words.addTokens (normalised (line), " ", {});
        }
    }

    facts.words.removeEmptyStrings();
    juce::StringArray distinct (facts.words);
    distinct.removeDuplicates (false);
    // Distinct words as a share of the total, from 0 to 1; lyrics without words give 0 instead of
    // a division by zero.
    facts.uniqueWords = facts.words.isEmpty() ? 0.0 : distinct.size() / (double) facts.words.size();
    return facts;
}

int clampRating (double value)
{
    return juce::jlimit (0, 100, juce::roundToInt (value));
}

juce::String bandFor (int hitPotential)
{
    if (hitPotential >= 85)
        return "Hit material";
    if (hitPotential >= 70)
        return "Radio ready";
    if (hitPotential >= 55)
        return "Playlist contender";
    if (hitPotential >= 40)
        return "Promising";
    return "Demo stage";
}

juce::var tip (const juce::String& severity, const juce::String& label, const juce::String& message,
               const juce::String& instruction, const juce::String& section)
{
    auto t = object (
        { { "severity", severity }, { "label", label }, { "message", message }, { "instruction", instruction } });

    if (section.isNotEmpty())
        t.getDynamicObject()->setProperty ("section", section);

    return t;
}
} // namespace

juce::var scoreSections (const juce::var& sections)
{
    auto facts = factsOf (sections);
    auto lineCount = facts.lines.size();
    // The demo song "midnight-drive" has 8 lines, one chorus and a line that comes twice. That
    // gives a hook strength of 25 + 36 + 10 = 71, a replay value of 30 + 15 + 12 = 57 and, with no
    // long lines, a virality of 64.
    auto hookStrength = clampRating (25 + facts.hookRepeats * 18 + facts.choruses * 10);
    auto replayValue = clampRating (30 + facts.choruses * 15 + juce::jmin (lineCount, 24) * 1.5);
    auto originality = clampRating (facts.uniqueWords * 100);
    auto virality = clampRating ((hookStrength + replayValue) / 2.0 - facts.longLines * 4);
    auto humanFeel = clampRating (45 + facts.words.size() * 0.2 + (facts.words.contains ("i") ? 10 : 0));
    // The weights add up to 10, so the mean stays between 0 and 100. With a human feel of 56 and
    // an originality of 72, the demo song gets 65.5, rounded to 66: "Playlist contender".
    auto hitPotential =
        clampRating ((hookStrength * 3 + replayValue * 2 + virality * 2 + humanFeel + originality * 2) / 10.0);

    juce::Array<juce::var> strengths, tips;

    if (facts.hookRepeats >= 2)
        strengths.add ("A line that comes back often enough to stick: \"" + facts.hookLine + "\"");
    if (facts.choruses > 0)
        strengths.add ("A clear chorus to build the song around");
    if (originality >= 60)
        strengths.add ("A varied vocabulary that keeps the lyric fresh");

    if (facts.choruses == 0)
        tips.add (tip ("HIGH", "No chorus yet", "The song has no section that works as a chorus.",
                       "Add a [Chorus] with a short line that can repeat.", {}));
    // The tip points to the section of the first line, so there has to be one; lineCount guards
    // the access.
    if (facts.hookRepeats < 2 && lineCount > 0)
        tips.add (tip ("MEDIUM", "Repeat the hook", "No line comes back, so nothing sticks.",
                       "Bring your strongest line back at the end of the chorus.", facts.sectionOf[facts.lines[0]]));
    if (facts.longLines > 0)
        tips.add (tip ("LOW", "", "Some lines are long to sing in one breath.",
                       "Split lines of more than about ten words.", {}));

    return object ({ { "hitPotential", hitPotential },
                     { "band", object ({ { "label", bandFor (hitPotential) } }) },
                     { "hookStrength", hookStrength },
                     { "replayValue", replayValue },
                     { "virality", virality },
                     { "humanFeel", humanFeel },
                     { "originality", originality },
                     { "hookLine", facts.hookLine },
                     { "strengths", strengths },
                     { "tips", tips } });
}

//==============================================================================
static juce::String eachLine (const juce::String& text, std::function<juce::String (const juce::String&, int)> change)
{
    juce::StringArray result;
    int index = 0;

    // Blank lines stay where they are and don't advance the index, so change sees the position
    // among the lines with words.
    for (auto& line : juce::StringArray::fromLines (text))
        result.add (line.trim().isEmpty() ? line : change (line.trim(), index++));

    return result.joinIntoString ("\n");
}

juce::var rewriteSection (const juce::var& section)
{
    auto text = section["text"].toString().trim();

    if (text.isEmpty())
        text = "Here is where the " + section["name"].toString() + " begins";

    auto tighter = eachLine (text,
                             [] (const juce::String& line, int)
                             {
                                 auto words = juce::StringArray::fromTokens (line, " ", {});
                                 words.removeEmptyStrings();

                                 // Taking words from the middle keeps the start and the rhyme at
                                 // the end. Nine words lose the fifth, then the fifth of the
                                 // remaining eight, then the fourth of seven.
                                 while (words.size() > 6)
                                     words.remove (words.size() / 2);

                                 return words.joinIntoString (" ");
                             });

    // Every second line repeats its last word, as in "turning up the doubt (doubt)". A line of one
    // word has no space to find and is echoed whole.
    auto echoed = eachLine (
        text, [] (const juce::String& line, int index)
        { return index % 2 == 1 ? line + " (" + line.fromLastOccurrenceOf (" ", false, false) + ")" : line; });

    auto lines = juce::StringArray::fromLines (text);
    lines.removeEmptyStrings();
    std::reverse (lines.begin(), lines.end());

    juce::Array<juce::var> options {
        object ({ { "label", "Tighter" }, { "text", tighter } }),
        object ({ { "label", "Call and response" }, { "text", echoed } }),
    };

    // Reversing a single line would only give the same text again, so that option is left out.
    if (lines.size() > 1)
        options.add (object ({ { "label", "Turned around" }, { "text", lines.joinIntoString ("\n") } }));

    return object ({ { "options", options } });
}
