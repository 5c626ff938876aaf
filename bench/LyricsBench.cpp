#include "editor/LyricsFormat.h"
#include "editor/PluginEditor.h"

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
} // namespace

static void TextToSectionsLargestSong (benchmark::State& state)
{
    const auto sections = largestSong();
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
    const auto sections = largestSong();

    for (auto _ : state)
        benchmark::DoNotOptimize (sectionsToText (sections));
}
BENCHMARK (SectionsToTextLargestSong)->Unit (benchmark::kMillisecond);

// One typed character with a full score beside the text (the refresh measures the score panel),
// in a song of usual length (6 sections of 300 characters) and in the largest one.
static void KeystrokeWithFullScore (benchmark::State& state)
{
    TarnProcessor processor;
    TarnEditor editor (processor);
    editor.layoutLyricsPane ({ 300, 108, 596, 474 });
    editor.lyricsSongId = "song";

    auto* document = new juce::DynamicObject();
    document->setProperty ("sections", songOf ((int) state.range (0), (int) state.range (1)));
    document->setProperty ("updatedAt", 1);
    document->setProperty ("score", fullScore());
    editor.applyLyrics (juce::var (document));
    editor.lyricsEditor.moveCaretToEnd();

    for (auto _ : state)
    {
        editor.lyricsEditor.insertTextAtCaret ("a");
        editor.updateLyricsButtons();
    }
}
BENCHMARK (KeystrokeWithFullScore)
    ->Args ({ 6, 300 })
    ->Args ({ 30, 4000 })
    ->Unit (benchmark::kMillisecond)
    ->Repetitions (5)
    ->ReportAggregatesOnly (true);
