/*
 * Parses JSON literals into juce::var values and hands them to the lyrics readers, checking what
 * comes out of complete, partial and wrongly typed answers. No client or service takes part, and
 * the tests share no state, so they can run in any order. A document or score that can't be read
 * comes back as an empty optional, while rewrite options that can't be read come back as an empty
 * list. The last test goes the other way too, from sections to JSON and back.
 */
#include "api/Lyrics.h"

#include <gtest/gtest.h>

namespace
{
// The bytes are decoded as UTF-8 explicitly. Text that fails to parse gives a void var, so a typo
// in a literal would look to a reader like an answer that is no object.
juce::var json (const char* text)
{
    return juce::JSON::parse (juce::String (juce::CharPointer_UTF8 (text)));
}
} // namespace

// Lyrics without a stamp have none, and without a list of sections have no sections, as the
// service means them. A stamp that is there but no whole number from 0 up, a section that is not
// an object, or an answer that is no object must never read as lyrics: the next save would then
// overwrite the stored lyrics without any check for edits made elsewhere.
TEST (LyricsAnswers, MissingStampOrSectionsReadAsNoneAndBrokenOnesAreRefused)
{
    struct Case
    {
        const char* answer;
        bool readable;
        // The stamp and the section count are compared only for readable answers; in refused rows
        // the zeros are mere filler.
        juce::int64 stamp;
        int sections;
    };

    // What counts is the value of a stamp, not how it is written: 12.0 passes as 12 while 12.5 is
    // refused. 1e300 is whole but far beyond what a 64-bit integer holds, and 1700000000123 would
    // not survive a cut to 32 bits.
    const Case cases[] = {
        { R"({ "updatedAt": 1700000000123, "sections": [] })", true, 1700000000123, 0 },
        { R"({ "updatedAt": 0, "sections": [] })", true, 0, 0 },
        { R"({ "updatedAt": 12.0, "sections": [] })", true, 12, 0 },
        { R"({ "sections": [ { "name": "Verse" } ] })", true, 0, 1 }, // no stamp
        { R"({ "updatedAt": null, "sections": [] })", true, 0, 0 },
        { R"({ "updatedAt": "12", "sections": [] })", false, 0, 0 }, // a stamp as text
        { R"({ "updatedAt": -1, "sections": [] })", false, 0, 0 },   // would send no stamp
        { R"({ "updatedAt": 12.5, "sections": [] })", false, 0, 0 },
        { R"({ "updatedAt": 1e300, "sections": [] })", false, 0, 0 },
        { R"({ "updatedAt": [ 12 ], "sections": [] })", false, 0, 0 },
        { R"({ "updatedAt": 12 })", true, 12, 0 }, // no sections
        { R"({ "updatedAt": 12, "sections": {} })", true, 12, 0 },
        { R"({ "updatedAt": 12, "sections": "[Verse]" })", true, 12, 0 },
        { R"({})", true, 0, 0 },
        { R"({ "updatedAt": 12, "sections": [ "Verse" ] })", false, 0, 0 }, // a section not an object
        { R"({ "updatedAt": 12, "sections": [ { "name": "Verse" }, [] ] })", false, 0, 0 },
        { R"([ { "updatedAt": 12, "sections": [] } ])", false, 0, 0 },
        { R"(12)", false, 0, 0 },
        { R"("lyrics")", false, 0, 0 },
    };

    for (const auto& c : cases)
    {
        const auto document = lyrics::documentFrom (json (c.answer));
        EXPECT_EQ (document.has_value(), c.readable) << c.answer;

        // A refused answer leaves nothing to dereference, and the loop goes on to the next case.
        if (document.has_value())
        {
            EXPECT_EQ (document->updatedAt, c.stamp) << c.answer;
            EXPECT_EQ ((int) document->sections.size(), c.sections) << c.answer;
        }
    }
}

TEST (LyricsAnswers, SectionsAccessAndScoreOfADocument)
{
    // In a raw string the \n stays a backslash and an n; the JSON parser makes the line break of
    // it that the expected section holds.
    const auto document = lyrics::documentFrom (json (R"({ "updatedAt": 7, "access": "view",
        "sections": [ { "id": "v1", "name": "Verse 1", "text": "a\nb" }, { "name": 5 }, {} ],
        "score": { "hitPotential": 72 } })"));
    ASSERT_TRUE (document.has_value());

    // Missing properties read as empty text, others as their text.
    const lyrics::Sections expected { { "v1", "Verse 1", "a\nb" }, { "", "5", "" }, { "", "", "" } };
    EXPECT_EQ (document->sections, expected);
    EXPECT_TRUE (document->isReadOnly());
    ASSERT_TRUE (document->score.has_value());
    // The number 72 is kept as text, since this value may also be a grade such as "B+".
    EXPECT_EQ (document->score->hitPotential, "72");

    // Any other access edits; a score that is not an object is no score.
    for (const auto* other : { R"({ "updatedAt": 7, "sections": [], "access": "edit", "score": 72 })",
                               R"({ "updatedAt": 7, "sections": [], "access": 1, "score": [ 72 ] })",
                               R"({ "updatedAt": 7, "sections": [] })" })
    {
        const auto read = lyrics::documentFrom (json (other));
        ASSERT_TRUE (read.has_value()) << other;
        EXPECT_FALSE (read->isReadOnly()) << other;
        EXPECT_FALSE (read->score.has_value()) << other;
    }
}

TEST (LyricsAnswers, ScoreValuesAreReadAndKeptInRange)
{
    struct Case
    {
        // Raw JSON, pasted in without added quotes, so only the row that brings its own quotes
        // arrives as a string.
        const char* value;
        int rating;
    };

    // Ratings are clamped to 0 to 100 and lose their fraction: 150 gives 100, -5 gives 0, and 72.9
    // gives 72, not 73. Numeric text counts as its number; null and containers give 0 without
    // making the score unreadable.
    const Case cases[] = { { "55", 55 }, { "150", 100 },   { "-5", 0 },   { "72.9", 72 }, { "100", 100 },
                           { "0", 0 },   { "\"80\"", 80 }, { "null", 0 }, { "[]", 0 },    { "{}", 0 } };

    for (const auto& c : cases)
    {
        const auto text = juce::String (R"({ "hookStrength": )") + c.value + ", \"replayValue\": " + c.value
                          + ", \"virality\": " + c.value + ", \"humanFeel\": " + c.value
                          + ", \"originality\": " + c.value + " }";
        const auto score = lyrics::scoreFrom (juce::JSON::parse (text));
        ASSERT_TRUE (score.has_value()) << c.value;

        for (auto rating :
             { score->hookStrength, score->replayValue, score->virality, score->humanFeel, score->originality })
            EXPECT_EQ (rating, c.rating) << c.value;
    }

    EXPECT_FALSE (lyrics::scoreFrom (json ("[ 72 ]")).has_value());
    EXPECT_FALSE (lyrics::scoreFrom (json ("72")).has_value());
    // The braces here make a void var, not JSON's empty object, which does read as a score.
    EXPECT_FALSE (lyrics::scoreFrom ({}).has_value());
}

TEST (LyricsAnswers, ScoreTextsListsAndTips)
{
    const auto full = lyrics::scoreFrom (json (R"({ "hitPotential": "B+", "band": { "label": "Radio ready" },
        "hookLine": "We run the night", "strengths": [ "One", 2 ],
        "tips": [ { "severity": "HIGH", "label": "L", "message": "M", "instruction": "I", "section": "Chorus" },
                  { "severity": "MEDIUM", "message": "M" }, { "severity": "high" }, "not a tip", {} ] })"));
    ASSERT_TRUE (full.has_value());
    EXPECT_EQ (full->summary(), "Hit score B+: Radio ready");
    EXPECT_EQ (full->hookLine, "We run the night");
    EXPECT_EQ (full->strengths, juce::StringArray ({ "One", "2" }));

    // Five entries go in: the string drops out, and the empty object stays as the fourth tip. The
    // size is asserted because the lines below index into the list.
    ASSERT_EQ (full->tips.size(), 4u); // only objects are tips
    EXPECT_EQ (full->tips[0].severity, lyrics::Severity::high);
    // The label wins over the message when a tip has both; the next tip has no label, so its
    // message becomes the headline.
    EXPECT_EQ (full->tips[0].headline(), "L");
    EXPECT_EQ (full->tips[0].detail(), "I (Chorus)");
    EXPECT_EQ (full->tips[1].severity, lyrics::Severity::medium);
    EXPECT_EQ (full->tips[1].headline(), "M");
    EXPECT_EQ (full->tips[1].detail(), "");
    EXPECT_EQ (full->tips[2].severity, lyrics::Severity::low); // severities are compared exactly

    // Missing or wrongly typed keys: empty texts, no lists.
    for (const auto* sparse : { "{}", R"({ "band": "Radio ready", "strengths": "One", "tips": { "label": "x" } })" })
    {
        const auto score = lyrics::scoreFrom (json (sparse));
        ASSERT_TRUE (score.has_value()) << sparse;
        // The fixed parts of the summary stay even when the hit potential and the band's label are
        // empty.
        EXPECT_EQ (score->summary(), "Hit score : ") << sparse;
        EXPECT_TRUE (score->strengths.isEmpty()) << sparse;
        EXPECT_TRUE (score->tips.empty()) << sparse;
    }
}

TEST (LyricsAnswers, RewriteOptionsAreTheObjectsOfTheOptionsArray)
{
    struct Case
    {
        const char* answer;
        const char* labels; // the options read, "label:text" joined by "|"
    };

    // An entry that is not an object is skipped and the rest are kept, whereas a single such
    // section makes a whole document unreadable. A bare array at the top is not taken for the
    // options.
    const Case cases[] = {
        { R"({ "options": [ { "label": "A", "text": "one" }, { "label": "B", "text": "two\nthree" } ] })",
          "A:one|B:two\nthree" },
        { R"({ "options": [ { "text": "one" }, { "label": 5 } ] })", ":one|5:" },
        { R"({ "options": [ "one", null, { "label": "A", "text": "x" } ] })", "A:x" },
        { R"({ "options": [] })", "" },
        { R"({ "options": { "label": "A" } })", "" },
        { R"({})", "" },
        { R"([ { "label": "A", "text": "x" } ])", "" },
    };

    for (const auto& c : cases)
    {
        juce::StringArray read;

        for (const auto& option : lyrics::rewriteOptionsFrom (json (c.answer)))
            read.add (option.label + ":" + option.text);

        // Even an option with two empty texts would show as ":", so an empty string here means
        // that no option was read.
        EXPECT_EQ (read.joinIntoString ("|"), c.labels) << c.answer;
    }
}

TEST (LyricsAnswers, SectionsKeepTheirOrderAndKeysInTheArrayForm)
{
    const lyrics::Sections sections { { "v1", "Verse 1", "a\nb" }, { "c1", "Chorus", "" } };
    const auto array = lyrics::toVar (sections);

    // Comparing the one-line output as text also pins the order of the keys, and shows that an
    // empty text is written out rather than left off.
    EXPECT_EQ (juce::JSON::toString (array, true),
               R"([{"id": "v1", "name": "Verse 1", "text": "a\nb"}, {"id": "c1", "name": "Chorus", "text": ""}])");
    EXPECT_EQ (lyrics::sectionsFrom (array), sections);
}
