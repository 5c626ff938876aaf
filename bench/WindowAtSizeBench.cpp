#include "BenchCatalogue.h"
#include "BenchMemory.h"
#include "BenchWindow.h"
#include "compat/JuceCompat.h"
#include "editor/PluginEditor.h"
#include "editor/TarnLook.h"
#include "support/Titled.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <malloc.h>

// The window at the sizes a long-time user reaches, on a real display (the benchmarks run under
// Xvfb, as the tests do) and painted, as the user waits for it: a take of many files, a catalogue
// of many songs. Where JUCE offers the same thing bare, its figure is the anchor, in the same run.
// The window paints into an image: under Xvfb its paints to the screen stall.

namespace
{
using benchwindow::OnScreen;
using benchwindow::pump;
using Clock = std::chrono::steady_clock;

double msSince (Clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
}

/** The songs answer of a catalogue of count songs, read on a worker as the client reads it. */
TarnApi::Songs catalogueOfSize (int count)
{
    return std::async (std::launch::async, [count] { return catalogue::readCatalogue (catalogueOf (count, 2, 2)); })
        .get();
}

/** One song with two takes of files files each: a mix, then stems. */
TarnApi::Songs songWithTakesOf (int files)
{
    catalogue::Song song;
    song.id = "song";
    song.title = "Many files";
    song.access = catalogue::Access::owner;

    for (int t = 0; t < 2; ++t)
    {
        catalogue::Take take;
        take.id = "take-" + juce::String (t);
        take.number = juce::String (t + 1);
        take.bpm = 120.0;

        for (int i = 0; i < files; ++i)
            take.files.push_back ({ i == 0 ? juce::String ("Mix") : "Channel " + juce::String (i),
                                    i == 0 ? "mix" : "stem", take.id + "-file-" + juce::String (i) });

        song.takes.push_back (std::move (take));
    }

    return std::make_shared<const catalogue::Catalogue> (
        std::vector<std::shared_ptr<const catalogue::Song>> { std::make_shared<const catalogue::Song> (song) });
}

/** The plug-in's window on screen, on its main screen once its start has found no service. */
struct MainWindow
{
    explicit MainWindow (TarnApi::Songs songs)
    {
        pump (200);
        processor.getApi().setToken ("token");
        editor.getConnection().showSongs (std::move (songs));
        pump (50);
    }

    TarnProcessor processor;
    TarnEditor editor { processor };
    OnScreen window { editor };
};

/** Per-iteration times, for the share of slow keys that a mean hides. */
struct Percentiles
{
    void add (double ms) { times.push_back (ms); }

    void report (benchmark::State& state)
    {
        if (times.empty())
            return;

        std::sort (times.begin(), times.end());
        state.counters["p50_ms"] = times[times.size() / 2];
        state.counters["p90_ms"] = times[times.size() * 9 / 10];
    }

    std::vector<double> times;
};
} // namespace

// Another take of the song shown: the tiles show its files, and the grid is painted.
static void SwitchTakeWithPaint (benchmark::State& state)
{
    const auto files = (int) state.range (0);
    MainWindow window (songWithTakesOf (files));
    auto& session = window.editor.getSession();
    auto& grid = window.editor.getTakesPane().fileGrid();
    int take = 0;

    for (auto _ : state)
    {
        take = 1 - take;
        session.selectTake (take);
        window.window.paintOver (grid.viewport());
    }

    if (session.getTake() == nullptr || (int) session.getTake()->files.size() != files || ! grid.isShowing())
        state.SkipWithError ("the take's files did not show");

    state.SetLabel (juce::String (files).toStdString() + " files");
}
BENCHMARK (SwitchTakeWithPaint)->Arg (10)->Arg (100)->Arg (1000)->Unit (benchmark::kMillisecond);

// The down-arrow key in the song list: the next song is selected, its takes listed and its tiles
// shown, and the list and the takes pane are painted.
static void ArrowKeyWithPaintInSongList (benchmark::State& state)
{
    const auto songs = (int) state.range (0);
    MainWindow window (catalogueOfSize (songs));
    auto& list = titled::find<juce::ListBox> (window.editor.getSongList(), "Songs");
    auto& pane = window.editor.getTakesPane();
    const juce::KeyPress down (juce::KeyPress::downKey);

    for (auto _ : state)
    {
        if (list.getSelectedRow() >= songs - 1)
        {
            state.PauseTiming();
            list.selectRow (0);
            state.ResumeTiming();
        }

        list.keyPressed (down);
        window.window.paintOver (list);
        window.window.paintOver (pane);
    }

    if (window.editor.getSession().getSongRow() != list.getSelectedRow() || ! list.isShowing())
        state.SkipWithError ("the window did not follow the list");

    state.SetLabel (juce::String (songs).toStdString() + " songs");
}
BENCHMARK (ArrowKeyWithPaintInSongList)->Arg (1000)->Arg (10000)->Arg (100000)->Unit (benchmark::kMillisecond);

namespace
{
/** The anchor: JUCE's list box with as many rows of two lines of text, in the list's place. */
struct PlainList : juce::ListBoxModel
{
    explicit PlainList (int count)
        : rows (count)
    {
        list.setRowHeight (52);
        list.setSize (252, 504);
        list.updateContent();
        list.selectRow (0);
    }

    int getNumRows() override { return rows; }

    void paintListBoxItem (int row, juce::Graphics& g, int width, int, bool selected) override
    {
        if (selected)
            g.fillAll (tarn::ash);

        g.setColour (tarn::paper);
        g.setFont (compat::font (14.0f, true));
        g.drawText ("Song number " + juce::String (row), 12, 6, width - 20, 20, juce::Justification::centredLeft, true);
        g.setColour (tarn::dust);
        g.setFont (compat::font (12.0f));
        g.drawText (juce::String::fromUTF8 ("Synthwave \xc2\xb7 2 takes"), 12, 26, width - 20, 18,
                    juce::Justification::centredLeft, true);
    }

    int rows;
    juce::ListBox list { "Plain", this };
};
} // namespace

static void ArrowKeyWithPaintInJuceListBox (benchmark::State& state)
{
    const auto songs = (int) state.range (0);
    PlainList plain (songs);
    OnScreen window (plain.list);
    pump (50);
    const juce::KeyPress down (juce::KeyPress::downKey);

    for (auto _ : state)
    {
        if (plain.list.getSelectedRow() >= songs - 1)
            plain.list.selectRow (0);

        plain.list.keyPressed (down);
        window.paintOver (plain.list);
    }

    state.SetLabel (juce::String (songs).toStdString() + " rows");
}
BENCHMARK (ArrowKeyWithPaintInJuceListBox)->Arg (1000)->Arg (10000)->Arg (100000)->Unit (benchmark::kMillisecond);

/** A signed-in window on screen without its songs yet, as one opened before the songs answer. */
struct WindowAwaitingSongs
{
    WindowAwaitingSongs()
    {
        pump (200);
        processor.getApi().setToken ("token");
    }

    /** Shows the songs and types a search for wanted, then turns the message loop, painting the
        list, until the search has answered or timeoutMs have gone; answers the longest turn, in ms. */
    double showAndSearch (TarnApi::Songs songs, const juce::String& wanted, double timeoutMs)
    {
        const auto start = Clock::now();
        editor->getConnection().showSongs (std::move (songs));
        list.setFilter (wanted);
        auto longestTurn = msSince (start);
        window.paintOver (list);

        while (! searchAnswered() && msSince (start) < timeoutMs)
        {
            const auto turn = Clock::now();
            pump (1);
            window.paintOver (list);
            // A dispatch of at least 1 ms: what it took past that is the turn's own.
            longestTurn = juce::jmax (longestTurn, msSince (turn) - 1.0);
        }

        return longestTurn;
    }

    bool searchAnswered() { return list.getNumRows() == 1; }

    TarnProcessor processor;
    std::unique_ptr<TarnEditor> editor = std::make_unique<TarnEditor> (processor);
    OnScreen window { *editor };
    SongListPane& list = editor->getSongList();
};

// The songs answer of a large catalogue reaching an open window, until the list answers a search:
// the longest turn of the message loop meanwhile (the user sees a freeze), and how long until a
// title typed beforehand is found (the time reported).
static void OpenWindowOnLargeCatalogue (benchmark::State& state)
{
    const auto songs = (int) state.range (0);
    const auto wanted = "Song number " + juce::String (songs - 1);
    double longestTurn = 0.0, untilReady = 0.0;

    for (auto _ : state)
    {
        auto answer = catalogueOfSize (songs);
        WindowAwaitingSongs w;
        const auto start = Clock::now();
        longestTurn = juce::jmax (longestTurn, w.showAndSearch (std::move (answer), wanted, 10000.0));
        const auto ready = msSince (start);
        untilReady = juce::jmax (untilReady, ready);
        state.SetIterationTime (ready / 1000.0);

        if (! w.searchAnswered())
            state.SkipWithError ("the search never answered");
    }

    state.counters["longest_turn_ms"] = longestTurn;
    state.counters["until_ready_ms"] = untilReady;
    state.SetLabel (juce::String (songs).toStdString() + " songs");
}
BENCHMARK (OpenWindowOnLargeCatalogue)->Arg (100000)->Iterations (3)->UseManualTime()->Unit (benchmark::kMillisecond);

// The songs answer of a large catalogue (a take of seven files a song) read as the client reads
// it and shown in an open window, until a search has answered and been cleared: the most the text,
// its reading, the list and the filter's index add to the process meanwhile, and what stays, each
// against the size of the text. The plug-in gives memory back on its own: nothing here trims it.
static void WindowMemoryOnLargeCatalogue (benchmark::State& state)
{
    using namespace benchmemory;
    const auto songs = (int) state.range (0);
    const auto wanted = "Song number " + juce::String (songs - 1);
    double textBytes = 0.0, peakBytes = 0.0, heldBytes = 0.0;

    for (auto _ : state)
    {
        WindowAwaitingSongs w;

        // What earlier runs freed goes back first, or this one would reuse it unseen.
        malloc_trim (0);
        const auto before = resident();
        ResidentWatch watch;
        const auto started = Clock::now();
        auto answer = std::async (std::launch::async,
                                  [songs, &textBytes]
                                  {
                                      auto text = catalogueOf (songs, 1, 7);
                                      textBytes = (double) text.size();
                                      return catalogue::readCatalogue (std::move (text));
                                  })
                          .get();
        w.showAndSearch (std::move (answer), wanted, 20000.0);

        if (! w.searchAnswered())
            state.SkipWithError ("the search never answered");

        w.list.setFilter ({});
        pump (50);
        w.window.paintOver (w.list);
        state.SetIterationTime (msSince (started) / 1000.0);
        peakBytes = juce::jmax (peakBytes, watch.growth());
        heldBytes = juce::jmax (heldBytes, resident() - before);
    }

    state.counters["text_MB"] = textBytes / megabyte;
    state.counters["peak_MB"] = peakBytes / megabyte;
    state.counters["peak_per_text"] = peakBytes / textBytes;
    state.counters["held_MB"] = heldBytes / megabyte;
    state.counters["held_per_text"] = heldBytes / textBytes;
    state.SetLabel (juce::String (songs).toStdString() + " songs");
}
BENCHMARK (WindowMemoryOnLargeCatalogue)->Arg (100000)->Iterations (2)->UseManualTime()->Unit (benchmark::kMillisecond);

// One keystroke in the song filter of a large catalogue, to the list painted: the queries type a
// title letter by letter, accents and capitals included, and start over.
static void FilterKeystrokeWithPaint (benchmark::State& state)
{
    const auto songs = (int) state.range (0);
    MainWindow window (catalogueOfSize (songs));
    auto& list = window.editor.getSongList();
    const auto typed = juce::String::fromUTF8 ("S\xc3\xb6ng N\xc3\xbamber ") + juce::String (songs - 1);
    size_t keystroke = 0;
    Percentiles times;

    // The search is ready once a query answers.
    list.setFilter (typed);
    for (int i = 0; i < 10000 && list.getNumRows() != 1; ++i)
        pump (1);

    for (auto _ : state)
    {
        const auto start = Clock::now();
        keystroke = keystroke % (size_t) typed.length() + 1;
        list.setFilter (typed.substring (0, (int) keystroke));
        window.window.paintOver (list);
        times.add (msSince (start));
    }

    list.setFilter (typed);

    if (list.getNumRows() != 1 || list.songInRow (0)->title != "Song number " + juce::String (songs - 1))
        state.SkipWithError ("the filter did not find the song");

    times.report (state);
    state.SetLabel (juce::String (songs).toStdString() + " songs");
}
BENCHMARK (FilterKeystrokeWithPaint)->Arg (1000)->Arg (10000)->Arg (100000)->Unit (benchmark::kMillisecond);
