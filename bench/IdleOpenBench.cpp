#include "BenchWindow.h"
#include "plugin/LyricsFormat.h"
#include "editor/PluginEditor.h"
#include "support/LocalService.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>

// The window on a real display (the benchmarks run under Xvfb, as the tests do), each figure next to
// its anchor in the same run: the idle CPU of each screen next to a minimal JUCE window's, the first
// open in a fresh process next to a later open, and a full repaint of each screen.

namespace
{
using benchwindow::largestSong;
using benchwindow::OnScreen;
using benchwindow::pump;
using Clock = std::chrono::steady_clock;

double msSince (Clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
}

double processCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

/** The anchor: a window of the same size that draws a line of text and does nothing else. */
struct MinimalWindow : juce::Component
{
    MinimalWindow() { setSize (920, 620); }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (tarn::ink);
        g.setColour (tarn::paper);
        g.setFont (15.0f);
        g.drawText ("A minimal window", getLocalBounds(), juce::Justification::centred);
    }
};

/** Waits, pumping the message loop, until the condition holds (at most timeoutMs). */
bool pumpUntil (std::function<bool()> condition, int timeoutMs = 10000)
{
    const auto start = Clock::now();

    while (! condition())
    {
        if (msSince (start) > timeoutMs)
            return false;

        pump (5);
    }

    return true;
}

/** The times the process's threads have been switched in, so far: each wake-up of a thread
    that slept is one, and so is each time the machine's other load took its core away. */
double threadSwitches()
{
    double switches = 0.0;

    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
        for (const auto& line : juce::StringArray::fromLines (task.getChildFile ("status").loadFileAsString()))
            if (line.contains ("ctxt_switches:"))
                switches += line.fromFirstOccurrenceOf (":", false, false).trim().getDoubleValue();

    return switches;
}

struct Idle
{
    double shareOfCore = 0.0, wakeUpsPerSecond = 0.0;
};

/** Seconds of CPU and thread wake-ups per second of wall time while the message loop runs for ms. */
Idle idleFor (int ms)
{
    const auto cpuBefore = processCpuSeconds();
    const auto switchesBefore = threadSwitches();
    const auto start = Clock::now();
    pump (ms);
    const auto seconds = msSince (start) / 1000.0;
    return { (processCpuSeconds() - cpuBefore) / seconds, (threadSwitches() - switchesBefore) / seconds };
}

enum class Screen
{
    signIn,
    takes,
    lyrics,
    armed
};

const char* nameOf (Screen screen)
{
    switch (screen)
    {
        case Screen::signIn:
            return "sign-in";
        case Screen::takes:
            return "songs and takes";
        case Screen::lyrics:
            return "lyrics, largest song";
        case Screen::armed:
            return "recording armed";
    }

    return "";
}

/** A plug-in instance on the local service, its window on screen showing one of its screens. */
struct WindowOnScreen
{
    WindowOnScreen (Screen screen, LocalService& service)
    {
        const auto appDir = TarnApi::appDir();
        appDir.createDirectory();
        appDir.getChildFile ("server.txt").replaceWithText (service.url());

        if (screen == Screen::signIn)
            appDir.getChildFile ("plugin.token").deleteFile();
        else
            appDir.getChildFile ("plugin.token").replaceWithText (service.signIn());

        processor = std::make_unique<TarnProcessor>();
        editor = std::make_unique<TarnEditor> (*processor);
        window = std::make_unique<OnScreen> (*editor);

        const auto wanted = screen == Screen::signIn ? TarnEditor::Screen::signedOut : TarnEditor::Screen::ready;
        ok = pumpUntil ([this, wanted] { return editor->getScreen() == wanted; });

        if (screen == Screen::lyrics)
        {
            editor->showPane (TarnEditor::Pane::lyrics);
            editor->getLyricsDocument().show ("song", largestSong());
            editor->getLyricsPane().focusText();
        }
        else if (screen == Screen::armed)
        {
            editor->getTakesPane().recordPanel().recordClicked();
            ok = ok && processor->getRecorder().getState() == RecState::armed;
        }

        // Let the window settle: first paints, the service's answers, the caret's first blink.
        pump (1000);
    }

    ~WindowOnScreen()
    {
        if (processor->getRecorder().getState() == RecState::armed)
            processor->getRecorder().disarm();

        window.reset();
        editor.reset();
        processor.reset();
    }

    std::unique_ptr<TarnProcessor> processor;
    std::unique_ptr<TarnEditor> editor;
    std::unique_ptr<OnScreen> window;
    bool ok = false;
};

constexpr int idleRounds = 4;
constexpr int idleRoundMs = 1500;

// Idle CPU of the window on each screen, as a share of one core, next to the minimal window's.
// Rounds of the one and the other alternate, so that the machine's other load falls on both alike.
void IdleCpu (benchmark::State& state)
{
    const auto screen = (Screen) state.range (0);
    LocalService service;

    for (auto _ : state)
    {
        double anchor = 0.0, tarn = 0.0, anchorWakeUps = 0.0, tarnWakeUps = 0.0;

        for (int round = 0; round < idleRounds; ++round)
        {
            {
                MinimalWindow minimal;
                OnScreen window (minimal);
                pump (500);
                const auto idle = idleFor (idleRoundMs);
                anchor += idle.shareOfCore / idleRounds;
                anchorWakeUps += idle.wakeUpsPerSecond / idleRounds;
            }

            WindowOnScreen tarnWindow (screen, service);

            if (! tarnWindow.ok)
            {
                state.SkipWithError ("the window did not reach its screen");
                return;
            }

            const auto idle = idleFor (idleRoundMs);
            tarn += idle.shareOfCore / idleRounds;
            tarnWakeUps += idle.wakeUpsPerSecond / idleRounds;
        }

        state.counters["window_cpu_pct"] = tarn * 100.0;
        state.counters["minimal_cpu_pct"] = anchor * 100.0;
        state.counters["ratio"] = anchor > 0.0 ? tarn / anchor : 0.0;
        state.counters["window_wakeups_per_s"] = tarnWakeUps;
        state.counters["minimal_wakeups_per_s"] = anchorWakeUps;
        state.SetIterationTime (idleRounds * idleRoundMs / 1000.0);
    }

    state.SetLabel (nameOf (screen));
}

// The time of one open of the window, as OpenEditor measures it: construction, the songs shown and
// a first paint.
double openOnce (TarnProcessor& processor, const TarnApi::Songs& songs)
{
    juce::Image image (juce::Image::ARGB, 920, 620, true);
    const auto start = Clock::now();
    {
        TarnEditor editor (processor);
        editor.getConnection().showSongs (songs);
        juce::Graphics g (image);
        editor.paintEntireComponent (g, true);
    }
    return msSince (start);
}

TarnApi::Songs someSongs()
{
    juce::Array<juce::var> list;

    for (int i = 0; i < 12; ++i)
    {
        juce::Array<juce::var> takes;

        for (int t = 0; t < 3; ++t)
            takes.add (juce::JSON::parse (R"({"id":"take-)" + juce::String (i) + "-" + juce::String (t)
                                          + R"(","number":)" + juce::String (t + 1)
                                          + R"(,"bpm":92,"key":"F minor","files":[]})"));

        auto* song = new juce::DynamicObject();
        song->setProperty ("id", "song-" + juce::String (i));
        song->setProperty ("title", "Song number " + juce::String (i + 1));
        song->setProperty ("access", "owner");
        song->setProperty ("takes", takes);
        list.add (juce::var (song));
    }

    return catalogue::catalogueFrom (juce::var (list));
}

const char* const childVariable = "TARN_BENCH_FIRST_OPEN_CHILD";

// Runs only in FirstOpen's child process, where it is the first thing the process does: the first
// open after the processor has existed for the given ms, then a later open.
void ChildFirstOpen (benchmark::State& state)
{
    const auto songs = someSongs();

    for (auto _ : state)
    {
        TarnProcessor processor;

        if (state.range (0) > 0)
            pump ((int) state.range (0));

        const auto first = openOnce (processor, songs);
        const auto later = openOnce (processor, songs);
        std::printf ("first-open: %.3f %.3f\n", first, later);
        std::fflush (stdout);
    }
}

// Registered only in the child, so that a normal run never measures a process that has opened
// windows before.
const bool childRegistered = []
{
    if (std::getenv (childVariable) != nullptr)
        benchmark::RegisterBenchmark ("ChildFirstOpen", ChildFirstOpen)->Arg (0)->Arg (500)->Iterations (1);

    return true;
}();

// The first open in a fresh process, opened at once after the processor's creation (0) or after it
// has existed for a while, as when a user opens the window of a loaded plug-in (500 ms), next to a
// later open in the same process.
void FirstOpen (benchmark::State& state)
{
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    double firstTotal = 0.0, laterTotal = 0.0, worst = 0.0;
    int runs = 0;

    for (auto _ : state)
    {
        juce::ChildProcess child;
        setenv (childVariable, "1", 1);
        const auto started = child.start (juce::StringArray {
            self.getFullPathName(), "--benchmark_filter=^ChildFirstOpen/" + juce::String (state.range (0)) + "/" });
        unsetenv (childVariable);

        if (! started)
        {
            state.SkipWithError ("the child process did not start");
            return;
        }

        const auto report = child.readAllProcessOutput().fromFirstOccurrenceOf ("first-open: ", false, false);
        const auto output = juce::StringArray::fromTokens (report.upToFirstOccurrenceOf ("\n", false, false), " ", "");

        if (output.size() != 2)
        {
            state.SkipWithError ("the child process did not report its opens");
            return;
        }

        const auto first = output[0].getDoubleValue();
        state.SetIterationTime (first / 1000.0);
        firstTotal += first;
        laterTotal += output[1].getDoubleValue();
        worst = juce::jmax (worst, first);
        ++runs;
    }

    state.counters["first_open_ms"] = firstTotal / runs;
    state.counters["worst_first_open_ms"] = worst;
    state.counters["later_open_ms"] = laterTotal / runs;
}

// A full repaint of the window on screen, from repaint() to the pixels handed to the display,
// for each screen; the counters give the typical and the worst repaint.
void FullRepaint (benchmark::State& state)
{
    const auto screen = (Screen) state.range (0);
    LocalService service;
    WindowOnScreen tarnWindow (screen, service);

    if (! tarnWindow.ok)
    {
        state.SkipWithError ("the window did not reach its screen");
        return;
    }

    auto* peer = tarnWindow.window->getPeer();
    std::vector<double> times;

    for (auto _ : state)
    {
        double ms = -1.0;

        // Painted at once after repaint(), so that the display's own refresh cannot paint it first;
        // the display acknowledges each picture before the next one is painted, else it is tried again.
        while (ms < 0.0)
        {
            pump (2);
            const auto paintsBefore = tarnWindow.window->paints;
            tarnWindow.window->repaint();
            const auto start = Clock::now();
            peer->performAnyPendingRepaintsNow();

            if (tarnWindow.window->paints != paintsBefore)
                ms = msSince (start);
        }

        state.SetIterationTime (ms / 1000.0);
        times.push_back (ms);
    }

    std::sort (times.begin(), times.end());
    state.counters["median_ms"] = times[times.size() / 2];
    state.counters["p99_ms"] = times[(times.size() * 99) / 100];
    state.counters["worst_ms"] = times.back();
    state.SetLabel (nameOf (screen));
}
} // namespace

BENCHMARK (IdleCpu)->DenseRange (0, 3)->Iterations (1)->UseManualTime()->Unit (benchmark::kSecond);
BENCHMARK (FirstOpen)->Arg (0)->Arg (500)->Iterations (10)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK (FullRepaint)->DenseRange (0, 3)->Iterations (300)->UseManualTime()->Unit (benchmark::kMillisecond);
