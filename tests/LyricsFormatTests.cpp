/*
 * Checks the conversion in both directions between lyrics as one editable text and a list of
 * sections with ids. Small helpers build sections from juce::var objects and flatten parse results
 * into short strings, so a table row can hold a whole input with its expected result.
 * textToSections takes the text, the previous sections to reuse ids from and a string for its
 * error, so sections and error are checked separately. The last test goes full circle: render,
 * parse with the same sections as previous ones, compare.
 */
#include "plugin/LyricsFormat.h"

#include <gtest/gtest.h>

namespace
{
// The juce::var takes a counted reference to the new object, so nothing has to delete it. A
// section without text still carries the property, as an empty string.
juce::var section (const juce::String& id, const juce::String& name, const juce::String& text = {})
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("id", id);
    object->setProperty ("name", name);
    object->setProperty ("text", text);
    return juce::var (object);
}

/** Sections as the service sends them, read as its answers are read. */
lyrics::Sections sections (std::initializer_list<juce::var> items)
{
    return lyrics::sectionsFrom (juce::Array<juce::var> (items));
}

/** "name=body|name=body" for a compact comparison of parse results. */
juce::String summary (const lyrics::Sections& parsed)
{
    juce::StringArray pieces;

    for (const auto& s : parsed)
        pieces.add (s.name + "=" + s.text);

    return pieces.joinIntoString ("|");
}

// Parses with no previous sections, so the ids are new ones that no test could predict; the
// summary leaves them out.
juce::String parse (const juce::String& text, juce::String* errorOut = nullptr)
{
    juce::String error;
    const auto parsed = textToSections (text, {}, error);

    if (errorOut != nullptr)
        *errorOut = error;

    return summary (parsed);
}

juce::String ids (const lyrics::Sections& parsed)
{
    juce::StringArray pieces;

    for (const auto& s : parsed)
        pieces.add (s.id);

    return pieces.joinIntoString (",");
}

// The length is checked first, so the fixed positions read below exist. Comparing with the
// lower-cased text refuses upper-case digits.
bool isVersion4Uuid (const juce::String& id)
{
    if (id.length() != 36 || id != id.toLowerCase())
        return false;

    for (int i = 0; i < 36; ++i)
    {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;

        // getHexDigitValue gives -1 for a character that is no hex digit, a misplaced dash
        // included.
        if (dash ? id[i] != '-' : juce::CharacterFunctions::getHexDigitValue (id[i]) < 0)
            return false;
    }

    // Index 14 holds the version digit. Index 19 starts the variant, whose two top bits are 10,
    // which leaves 8, 9, a and b.
    return id[14] == '4' && juce::String ("89ab").containsChar (id[19]);
}

juce::String repeated (const juce::String& piece, int times)
{
    return juce::String::repeatedString (piece, times);
}
} // namespace

TEST (LyricsFormat, RendersSectionsAsHeadingsAndBodiesSeparatedByOneBlankLine)
{
    EXPECT_EQ (sectionsToText (sections ({ section ("a", "Verse 1", "a\nb"), section ("b", "Chorus", "c") })),
               "[Verse 1]\na\nb\n\n[Chorus]\nc");
    // The line break after a heading stays even when the body is empty.
    EXPECT_EQ (sectionsToText (sections ({ section ("a", "Intro") })), "[Intro]\n");
    EXPECT_EQ (sectionsToText (lyrics::sectionsFrom (juce::var ("not an array"))), "");
    EXPECT_EQ (sectionsToText (sections ({})), "");

    // Missing properties read as empty strings.
    EXPECT_EQ (sectionsToText (sections ({ juce::var (new juce::DynamicObject()) })), "[]\n");
}

TEST (LyricsFormat, ParsesHeadingsBodiesAndBlankLines)
{
    struct Case
    {
        const char* text;
        const char* expected;
    };

    // A line is a heading when, once trimmed, it is bracketed from end to end with something
    // between the brackets: "[ ]" counts and gets the name "Section", "[]" is plain text. Text
    // above the first heading goes into a section named "Verse". Blank lines at both ends of a
    // body go, those inside stay, and indentation survives while trailing spaces do not.
    const Case cases[] = {
        { "", "" },
        { "\n   \n\t\n", "" },
        { "\n\nla la\n  \nli li\n\n\n", "Verse=la la\n\nli li" },
        { "  [Chorus]  \nc", "Chorus=c" },
        { "[Chorus] and more\nc", "Verse=[Chorus] and more\nc" },
        { "[[Bridge]]\nb", "[Bridge]=b" },
        { "[]\nx", "Verse=[]\nx" },
        { "[ ]\nx", "Section=x" },
        { "[  Verse 2  ]\nx", "Verse 2=x" },
        { "[Verse]\n  two spaces  ", "Verse=  two spaces" },
        { "[Verse]\n\n\nx\n\ny\n\n", "Verse=x\n\ny" },
        { "[A]\n[B]\nb", "A=|B=b" },
        { "[A]\na\n[A]\nb", "A=a|A=b" },
        { "above\n[Chorus]\nc", "Verse=above|Chorus=c" },
        { "[A]\r\na\r\n\r\nb\r[B]\rc", "A=a\n\nb|B=c" },
        { "[A]\na\n\n\n\n[B]\nb", "A=a|B=b" },
    };

    for (const auto& c : cases)
    {
        juce::String error;
        EXPECT_EQ (parse (juce::CharPointer_UTF8 (c.text), &error), juce::CharPointer_UTF8 (c.expected))
            << "text: " << c.text;
        EXPECT_TRUE (error.isEmpty()) << "text: " << c.text;
    }
}

TEST (LyricsFormat, LimitsAtAndOverTheBoundary)
{
    const auto name60 = repeated ("n", 60);
    // The character takes two bytes in UTF-8, so this body is 8000 bytes long and would fail a
    // limit counted in bytes.
    const auto body4000 = repeated (juce::CharPointer_UTF8 ("\xc3\xa9"), 4000); // characters, not bytes

    struct Case
    {
        juce::String text;
        juce::String error;
    };

    // The sections are added after the given first text. When that text is a section itself, a
    // count of 30 makes 31 in total.
    const auto manySections = [] (int count, const juce::String& first)
    {
        juce::String text = first;

        for (int i = 0; i < count; ++i)
            text << "[S" << i << "]\nx\n";

        return text;
    };

    // Each limit is tried at its last accepted value and one past it: 60 and 61, 4000 and 4001, 30
    // and 31. The last row breaks two limits at once and shows that the number of sections is
    // reported before a bad name.
    const Case cases[] = {
        { "[" + name60 + "]\nx", {} },
        { "[" + name60 + "n]\nx", "Section names can be 60 characters at most." },
        { "[Verse]\n" + body4000, {} },
        { "[Verse]\n" + body4000 + "e", "[Verse] is too long: 4000 characters at most." },
        // The first offending section decides, and a bad name skips that section's body check.
        { "[" + name60 + "n]\n" + body4000 + "e\n[Verse]\n" + body4000 + "e",
          "Section names can be 60 characters at most." },
        { "[A]\n" + body4000 + "e\n[" + name60 + "n]\nx", "[A] is too long: 4000 characters at most." },
        { manySections (30, {}), {} },
        { manySections (31, {}), "A song can have 30 sections at most." },
        { manySections (30, "[" + name60 + "n]\nx\n"), "A song can have 30 sections at most." },
    };

    for (const auto& c : cases)
    {
        juce::String error;
        const auto parsed = textToSections (c.text, {}, error);
        EXPECT_EQ (error, c.error) << "text starts: " << c.text.substring (0, 40);
        EXPECT_GT (parsed.size(), 0u); // the whole array comes back also when a limit is broken
    }

    juce::String error;
    EXPECT_EQ (textToSections (manySections (31, {}), {}, error).size(), 31u);
}

TEST (LyricsFormat, ReusesPreviousIdsByNameThenByPosition)
{
    const auto verseAndChorus = sections ({ section ("a", "Verse 1"), section ("b", "Chorus") });

    struct Case
    {
        const char* text;
        lyrics::Sections previous;
        const char* expectedIds; // "*" marks a fresh UUID
    };

    // Names are matched first, and exactly by case; sections left over then take the unclaimed id
    // at their own position. In the second row Chorus takes b by name, and Intro at position 0
    // gets a, as no heading says Verse 1. In the third, Outro at position 1 finds b taken and gets
    // a new id.
    const Case cases[] = {
        { "[Chorus]\n[Verse 1]", verseAndChorus, "b,a" },
        { "[Intro]\n[Chorus]", verseAndChorus, "a,b" },
        { "[Chorus]\n[Outro]", verseAndChorus, "b,*" },
        { "[Intro]\n[Chorus]", sections ({ section ("b", "Chorus") }), "b,*" },
        { "[chorus]", sections ({ section ("b", "Chorus"), section ("c", "chorus") }), "c" },
        { "[A]\n[A]\n[A]", sections ({ section ("x", "A"), section ("y", "A") }), "x,y,*" },
        // A previous section without an id is claimed but yields nothing.
        { "[A]\n[B]", sections ({ section ("", "A"), section ("q", "A") }), "q,*" },
        { "[A]\n[B]", sections ({ section ("", "A"), section ("p", "B") }), "*,p" },
        { "[A]", lyrics::sectionsFrom (juce::var ("not an array")), "*" },
    };

    for (const auto& c : cases)
    {
        juce::String error;
        const auto parsed = textToSections (c.text, c.previous, error);
        juce::StringArray got;

        // Fresh ids are random, so they are reduced to "*". The short ids in the table can't be
        // mistaken for them.
        for (const auto& s : parsed)
            got.add (isVersion4Uuid (s.id) ? "*" : s.id);

        EXPECT_EQ (got.joinIntoString (","), c.expectedIds) << "text: " << c.text;
    }
}

TEST (LyricsFormat, NewSectionsGetFreshVersion4Uuids)
{
    juce::String error;
    const auto first = textToSections ("[A]\n[B]", {}, error);
    const auto second = textToSections ("[A]\n[B]", {}, error);

    for (const auto& s : first)
        EXPECT_TRUE (isVersion4Uuid (s.id)) << s.id;

    // Ids must differ within one parse and between two parses of the same text, so they can't be
    // derived from name or position.
    EXPECT_NE (first[0].id, first[1].id);
    EXPECT_NE (ids (first), ids (second));
}

TEST (LyricsFormat, RenderingThenParsingGivesBackTheSameSections)
{
    // The fixed seed repeats the same lines on each run, so a failure can be reproduced. The ids
    // still vary.
    juce::Random random (42);
    juce::Array<juce::var> original;

    for (int i = 0; i < 30; ++i)
    {
        juce::StringArray lines;

        // Gives 0 to 4 lines, so empty bodies are covered too.
        for (int l = random.nextInt (5); --l >= 0;)
            lines.add (random.nextBool() ? juce::String()
                                         : "  line " + juce::String (random.nextInt (1000))
                                               + juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 ok")));

        // Parsing drops blank lines at both ends of a body, so a section that had them could not
        // come back equal.
        while (! lines.isEmpty() && lines[0].isEmpty())
            lines.remove (0);

        while (! lines.isEmpty() && lines[lines.size() - 1].isEmpty())
            lines.remove (lines.size() - 1);

        // Thirty sections share four names, so ids come back right only if equal names are matched
        // in their order.
        original.add (
            section (juce::Uuid().toDashedString(), "Part " + juce::String (i % 4), lines.joinIntoString ("\n")));
    }

    const auto s = lyrics::sectionsFrom (juce::var (original));
    juce::String error;
    // The text holds no ids; they can only return through the sections passed as previous ones.
    const auto parsed = textToSections (sectionsToText (s), s, error);

    EXPECT_TRUE (error.isEmpty());
    ASSERT_EQ (parsed.size(), 30u);

    for (size_t i = 0; i < 30; ++i)
        EXPECT_EQ (parsed[i], s[i]) << "section " << i;

    // As the service receives them, each element is an object with exactly id, name and text,
    // in that order.
    const auto sent = lyrics::toVar (parsed);
    const auto& props = sent[0].getDynamicObject()->getProperties();
    ASSERT_EQ (props.size(), 3);
    EXPECT_EQ (props.getName (0).toString(), "id");
    EXPECT_EQ (props.getName (1).toString(), "name");
    EXPECT_EQ (props.getName (2).toString(), "text");
}
