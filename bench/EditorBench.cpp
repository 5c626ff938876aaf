#include "editor/PluginEditor.h"

#include <benchmark/benchmark.h>

namespace
{
// A main screen as a user sees it: a dozen songs, the first with a few takes.
juce::var someSongs()
{
    juce::Array<juce::var> list;

    for (int i = 0; i < 12; ++i)
    {
        auto* song = new juce::DynamicObject();
        song->setProperty ("id", "song-" + juce::String (i));
        song->setProperty ("title", "Song number " + juce::String (i + 1));
        song->setProperty ("genre", "Pop");
        song->setProperty ("access", i % 3 == 0 ? "editor" : "owner");

        juce::Array<juce::var> songTakes;

        for (int t = 0; t < 3; ++t)
        {
            auto* take = new juce::DynamicObject();
            take->setProperty ("id", "take-" + juce::String (i) + "-" + juce::String (t));
            take->setProperty ("number", t + 1);
            take->setProperty ("bpm", 92 + t);
            take->setProperty ("key", "F minor");
            take->setProperty ("files", juce::Array<juce::var>());
            songTakes.add (juce::var (take));
        }

        song->setProperty ("takes", songTakes);
        list.add (juce::var (song));
    }

    return list;
}

void paintWindow (TarnEditor& editor, juce::Image& image)
{
    juce::Graphics g (image);
    editor.paintEntireComponent (g, true);
}

void OpenEditor (benchmark::State& state)
{
    TarnProcessor processor;
    const auto songs = catalogue::catalogueFrom (someSongs());
    juce::Image image (juce::Image::ARGB, 920, 620, true);

    for (auto _ : state)
    {
        TarnEditor editor (processor);
        editor.showSongs (songs);
        paintWindow (editor, image);
        benchmark::ClobberMemory();
    }
}

void RepaintEditor (benchmark::State& state)
{
    TarnProcessor processor;
    TarnEditor editor (processor);
    editor.showSongs (catalogue::catalogueFrom (someSongs()));
    juce::Image image (juce::Image::ARGB, 920, 620, true);

    for (auto _ : state)
    {
        paintWindow (editor, image);
        benchmark::ClobberMemory();
    }
}
} // namespace

BENCHMARK (OpenEditor)->Unit (benchmark::kMillisecond);
BENCHMARK (RepaintEditor)->Unit (benchmark::kMillisecond);
