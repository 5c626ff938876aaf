#include "editor/PluginEditor.h"
#include "plugin/LyricsFormat.h"

#include <benchmark/benchmark.h>

namespace
{
// The largest song the limits allow: 30 sections with 4000-character bodies.
juce::var songOf (int count, int bodyLength)
{
    juce::Array<juce::var> sections;
    const auto line = juce::String::repeatedString ("la ", 26) + "love\n"; // 83 characters

    for (int i = 0; i < count; ++i)
    {
        auto body = juce::String::repeatedString (line, bodyLength / 83 + 1);
        body = body.substring (0, bodyLength).trimEnd();

        auto* section = new juce::DynamicObject();
        section->setProperty ("id", juce::Uuid().toDashedString());
        section->setProperty ("name", "Section " + juce::String (i + 1));
        section->setProperty ("text", body);
        sections.add (juce::var (section));
    }

    return sections;
}

juce::var largestSong()
{
    return songOf (30, 4000);
}

juce::var fullScore()
{
    return juce::JSON::parse (R"({
        "hitPotential": 72, "band": { "label": "Radio ready" },
        "hookLine": "We run the night until it breaks, we run until the morning takes us home",
        "hookStrength": 81, "replayValue": 64, "virality": 55, "humanFeel": 90, "originality": 47,
        "strengths": [ "A chorus you can sing after one listen", "Concrete images in the verses",
                       "The bridge turns the story around" ],
        "tips": [
            { "severity": "HIGH", "label": "Tighten the pre-chorus", "instruction": "Cut the second line so the chorus lands sooner.", "section": "Pre-Chorus" },
            { "severity": "MEDIUM", "label": "Vary the rhyme", "instruction": "Night and light come back four times; swap one pair." },
            { "severity": "LOW", "label": "Title earlier", "instruction": "Sing the title once in the first verse.", "section": "Verse 1" }
        ] })");
}

static void TextToSectionsLargestSong (benchmark::State& state)
{
    const auto sections = lyrics::sectionsFrom (largestSong());
    const auto text = sectionsToText (sections);

    for (auto _ : state)
    {
        juce::String error;
        benchmark::DoNotOptimize (textToSections (text, sections, error));
    }
}
BENCHMARK (TextToSectionsLargestSong)->Unit (benchmark::kMillisecond);

static void SectionsToTextLargestSong (benchmark::State& state)
{
    const auto sections = lyrics::sectionsFrom (largestSong());

    for (auto _ : state)
        benchmark::DoNotOptimize (sectionsToText (sections));
}
BENCHMARK (SectionsToTextLargestSong)->Unit (benchmark::kMillisecond);

/** A window showing lyrics with a full score beside them, the caret at the end of the text:
    there every caret and layout walk of the text editor covers the whole text. */
struct LyricsWindow
{
    LyricsWindow (int sectionCount, int bodyLength)
    {
        editor.getLyricsPane().setBounds ({ 300, 108, 596, 474 });

        auto* document = new juce::DynamicObject();
        document->setProperty ("sections", songOf (sectionCount, bodyLength));
        document->setProperty ("updatedAt", 1);
        document->setProperty ("score", fullScore());
        editor.getLyricsDocument().show ("song", lyrics::documentFrom (juce::var (document)).value());
        editor.getLyricsPane().lyricsEditor().moveCaretToEnd();
    }

    /** Types the next character of a line of words, so that the typed words stay of usual length. */
    void typeNextCharacter()
    {
        static const juce::String words ("we run the night until it breaks ");
        editor.getLyricsPane().lyricsEditor().insertTextAtCaret (
            juce::String::charToString (words[typed++ % words.length()]));
    }

    TarnProcessor processor;
    TarnEditor editor { processor };
    int typed = 0;
};
} // namespace

// One typed character: the text editor's insertion, then the refresh of the pane's controls that
// its change notification runs (the refresh measures the score panel). In a song of usual length
// (6 sections of 300 characters) and in the largest one.
static void KeystrokeWithFullScore (benchmark::State& state)
{
    LyricsWindow window ((int) state.range (0), (int) state.range (1));

    for (auto _ : state)
    {
        window.typeNextCharacter();
        window.editor.getLyricsPane().showDocumentState();
    }
}
BENCHMARK (KeystrokeWithFullScore)
    ->Args ({ 6, 300 })
    ->Args ({ 30, 4000 })
    ->Unit (benchmark::kMillisecond)
    ->Repetitions (5)
    ->ReportAggregatesOnly (true);

// The pane's own share of a keystroke: the refresh and the info line as the next paint reads it,
// without the text editor's insertion.
static void LyricsRefreshAfterKeystroke (benchmark::State& state)
{
    LyricsWindow window ((int) state.range (0), (int) state.range (1));
    juce::Colour colour;

    for (auto _ : state)
    {
        state.PauseTiming();
        window.typeNextCharacter();
        state.ResumeTiming();

        window.editor.getLyricsPane().showDocumentState();
        benchmark::DoNotOptimize (window.editor.getLyricsPane().infoLine (colour));
    }
}
BENCHMARK (LyricsRefreshAfterKeystroke)
    ->Args ({ 6, 300 })
    ->Args ({ 30, 4000 })
    ->Iterations (100) // the untimed insertions would otherwise run for minutes
    ->Unit (benchmark::kMicrosecond)
    ->Repetitions (5)
    ->ReportAggregatesOnly (true);
