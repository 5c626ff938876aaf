#include "BenchCatalogue.h"
#include "editor/PluginEditor.h"
#include "support/Titled.h"

#include <benchmark/benchmark.h>

#include <future>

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
        editor.getConnection().showSongs (songs);
        paintWindow (editor, image);
        benchmark::ClobberMemory();
    }
}

void RepaintEditor (benchmark::State& state)
{
    TarnProcessor processor;
    TarnEditor editor (processor);
    editor.getConnection().showSongs (catalogue::catalogueFrom (someSongs()));
    juce::Image image (juce::Image::ARGB, 920, 620, true);

    for (auto _ : state)
    {
        paintWindow (editor, image);
        benchmark::ClobberMemory();
    }
}

constexpr int largeCatalogue = 10000;

// The songs answer of a large catalogue, read on a worker as the client reads it.
TarnApi::Songs largeSongs()
{
    return std::async (std::launch::async, [] { return catalogue::readCatalogue (catalogueOf (largeCatalogue, 3, 7)); })
        .get();
}

// The down-arrow key in the song list: the next song is selected, its takes listed and its file
// tiles built, each checked on disk.
void ArrowKeyInLargeSongList (benchmark::State& state)
{
    TarnProcessor processor;
    TarnEditor editor (processor);
    editor.getConnection().showSongs (largeSongs());
    auto& list = titled::find<juce::ListBox> (editor.getSongList(), "Songs");
    const juce::KeyPress down (juce::KeyPress::downKey);

    for (auto _ : state)
    {
        if (list.getSelectedRow() >= largeCatalogue - 1)
        {
            state.PauseTiming();
            list.selectRow (0);
            state.ResumeTiming();
        }

        list.keyPressed (down);
    }

    if (editor.getSession().getSongRow() != list.getSelectedRow()
        || editor.getTakesPane().fileGrid().files().size() != 7)
        state.SkipWithError ("the window did not follow the list");
}

// One keystroke in the song filter of a large catalogue: the list narrows to the songs that match,
// selects the selected song among them and asks for a repaint. The queries type a title letter by
// letter, accents and capitals included, and start over.
void FilterKeystrokeInLargeSongList (benchmark::State& state)
{
    TarnProcessor processor;
    TarnEditor editor (processor);
    editor.getConnection().showSongs (largeSongs());
    auto& list = editor.getSongList();
    const auto typed = juce::String::fromUTF8 ("S\xc3\xb6ng N\xc3\xbamber 4217");
    size_t keystroke = 0;

    for (auto _ : state)
    {
        keystroke = keystroke % (size_t) typed.length() + 1;
        list.setFilter (typed.substring (0, (int) keystroke));
    }

    list.setFilter (typed);

    if (list.getNumRows() != 1 || list.songInRow (0)->title != "Song number 4217")
        state.SkipWithError ("the filter did not find the song");
}

// A songs answer that replaces the large catalogue shown: the message thread's part.
void ReplaceLargeCatalogue (benchmark::State& state)
{
    TarnProcessor processor;
    TarnEditor editor (processor);
    editor.getConnection().showSongs (largeSongs());

    for (auto _ : state)
    {
        state.PauseTiming();
        auto next = largeSongs();
        state.ResumeTiming();

        editor.getConnection().showSongs (std::move (next));
    }
}

// Closing the window while it shows a dozen songs (0) or a large catalogue (1).
void CloseWindowWithLargeCatalogue (benchmark::State& state)
{
    TarnProcessor processor;

    for (auto _ : state)
    {
        state.PauseTiming();
        auto editor = std::make_unique<TarnEditor> (processor);
        editor->getConnection().showSongs (state.range (0) ? largeSongs() : catalogue::catalogueFrom (someSongs()));
        state.ResumeTiming();

        editor.reset();
    }
}
} // namespace

BENCHMARK (OpenEditor)->Unit (benchmark::kMillisecond);
BENCHMARK (RepaintEditor)->Unit (benchmark::kMillisecond);
BENCHMARK (ArrowKeyInLargeSongList)->Unit (benchmark::kMillisecond);
BENCHMARK (FilterKeystrokeInLargeSongList)->Unit (benchmark::kMillisecond);
BENCHMARK (ReplaceLargeCatalogue)->Unit (benchmark::kMillisecond)->Iterations (10);
BENCHMARK (CloseWindowWithLargeCatalogue)->Unit (benchmark::kMillisecond)->Iterations (10)->Arg (0)->Arg (1);
