#include "editor/PluginEditor.h"

#include <benchmark/benchmark.h>

namespace
{
juce::var fileObject (const juce::String& name, const juce::String& kind)
{
    auto* file = new juce::DynamicObject();
    file->setProperty ("name", name);
    file->setProperty ("kind", kind);
    file->setProperty ("file", name.toLowerCase());
    return juce::var (file);
}

// One song with two split takes: a mix, the six channels and a vocal each.
juce::var splitSong()
{
    juce::Array<juce::var> takes;

    for (int t = 0; t < 2; ++t)
    {
        juce::Array<juce::var> files { fileObject ("Mix", "mix") };
        for (auto* channel : { "Vocals", "Drums", "Bass", "Guitar", "Piano", "Other" })
            files.add (fileObject (channel, "stem"));
        files.add (fileObject ("Lead vocal", "vocal"));

        auto* take = new juce::DynamicObject();
        take->setProperty ("id", "take-" + juce::String (t));
        take->setProperty ("number", t + 1);
        take->setProperty ("bpm", 120);
        take->setProperty ("files", files);
        takes.add (juce::var (take));
    }

    auto* song = new juce::DynamicObject();
    song->setProperty ("id", "song");
    song->setProperty ("title", "Split song");
    song->setProperty ("access", "owner");
    song->setProperty ("takes", takes);
    return juce::Array<juce::var> { juce::var (song) };
}

// Switching takes rebuilds and lays out every tile, checking each file on disk.
void SwitchTakeTiles (benchmark::State& state)
{
    TarnProcessor processor;
    TarnEditor editor (processor);
    editor.showSongs (catalogue::catalogueFrom (splitSong()));
    int take = 0;

    for (auto _ : state)
    {
        take = 1 - take;
        editor.session.selectTake (take);
        benchmark::DoNotOptimize (editor.fileRows.size());
    }
}

void PaintFileTile (benchmark::State& state)
{
    TarnProcessor processor;
    const auto song = std::make_shared<const catalogue::Song>();
    const catalogue::Take take;
    const auto file = catalogue::fileFrom (fileObject ("Instrumental (2 stems)", "stem"));
    FileRow row (song, take, file, processor);
    row.setSize (241, 56);
    row.busy = true;
    row.progress = 0.4;
    juce::Image image (juce::Image::ARGB, 241, 56, true);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        row.paint (g);
        benchmark::ClobberMemory();
    }
}
} // namespace

BENCHMARK (SwitchTakeTiles)->Unit (benchmark::kMicrosecond);
BENCHMARK (PaintFileTile)->Unit (benchmark::kMicrosecond);
