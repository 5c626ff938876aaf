#include "api/DownloadRecord.h"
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
    editor.getConnection().showSongs (catalogue::catalogueFrom (splitSong()));
    int take = 0;

    for (auto _ : state)
    {
        take = 1 - take;
        editor.getSession().selectTake (take);
        benchmark::DoNotOptimize (editor.getTakesPane().fileGrid().files().size());
    }
}

// A song whose one take has as many files as the argument, every other one downloaded and
// recorded in the song folder, as after fetching the channels of a few takes.
struct DownloadedTake
{
    explicit DownloadedTake (int files)
    {
        song.id = "song";
        song.title = "Many files";
        take.id = "take";
        take.number = "1";
        take.bpm = 120.0;

        for (int i = 0; i < files; ++i)
            take.files.push_back ({ "Channel " + juce::String (i), "stem", "take-channel-" + juce::String (i) });

        folder = TarnApi::targetFor (song, take, take.files.front(), true).getParentDirectory();
        folder.deleteRecursively();
        folder.createDirectory();
        DownloadRecord record (folder);

        for (size_t i = 0; i < take.files.size(); i += 2)
        {
            const auto file = TarnApi::targetFor (song, take, take.files[i], true);
            file.replaceWithText ("RIFF....WAVE");
            record.set (file.getFileName(), { song.id, take.id, take.files[i].file });
        }

        record.save();
    }

    ~DownloadedTake() { folder.deleteRecursively(); }

    catalogue::Song song;
    catalogue::Take take;
    juce::File folder;
};

// Finding a take's files on disk when its tiles are rebuilt: each file on its own, reading the
// folder's record every time, against the whole take with one read of it.
void FindTakeFilesOneByOne (benchmark::State& state)
{
    const DownloadedTake downloaded ((int) state.range (0));

    for (auto _ : state)
        for (const auto& file : downloaded.take.files)
            benchmark::DoNotOptimize (TarnApi::downloadedFile (downloaded.song, downloaded.take, file, true));
}

void FindTakeFilesAtOnce (benchmark::State& state)
{
    const DownloadedTake downloaded ((int) state.range (0));

    for (auto _ : state)
        benchmark::DoNotOptimize (TarnApi::downloadedFiles (downloaded.song, downloaded.take, true));
}

// A tile whose file is not on disk yet, as a take's tiles first show.
void PaintFileTile (benchmark::State& state)
{
    TarnProcessor processor;
    const auto song = std::make_shared<const catalogue::Song>();
    const catalogue::Take take;
    const auto info = catalogue::fileFrom (fileObject ("Instrumental (2 stems)", "stem"));
    TakeFile file (processor.getApi(), processor.getSession(), song, take, info);
    FileTile row;
    row.show (&file);
    row.setSize (241, 56);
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
BENCHMARK (FindTakeFilesOneByOne)->Arg (8)->Arg (64)->Arg (256)->Unit (benchmark::kMicrosecond);
BENCHMARK (FindTakeFilesAtOnce)->Arg (8)->Arg (64)->Arg (256)->Unit (benchmark::kMicrosecond);
