#include "Contrast.h"
#include "EditorTestKit.h"
#include "plugin/Waveform.h"
#include "compat/JuceCompat.h"
#include "editor/FileTile.h"
#include "editor/TarnLook.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace
{
constexpr double rate = 44100.0;

/** A stretch of a stereo test file: a 2205 Hz sine on each channel at the given amplitude (0 is
    silence). At 20 samples a period, its samples reach the amplitude exactly. */
struct Stretch
{
    double seconds;
    float left, right;
};

/** Writes a 16-bit stereo WAV of the stretches, one after the other, in place of any file there. */
juce::File writeWav (const juce::File& file, std::initializer_list<Stretch> stretches)
{
    file.deleteFile();
    file.getParentDirectory().createDirectory();
    auto writer = compat::createWavWriter (file.createOutputStream().release(), rate, 2, 16);

    for (const auto& s : stretches)
    {
        juce::AudioBuffer<float> audio (2, juce::roundToInt (s.seconds * rate));

        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            const auto wave = std::sin (juce::MathConstants<float>::twoPi * (float) (i % 20) / 20.0f);
            audio.setSample (0, i, s.left * wave);
            audio.setSample (1, i, s.right * wave);
        }

        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }

    return file;
}

const waveform::ShouldStop never = [] { return false; };

/** Whether every column from first up to end reaches -peak and +peak (within the 16-bit steps of
    the file and of the cache). */
bool columnsReach (const Waveform& w, int first, int end, float peak)
{
    for (int c = first; c < end; ++c)
        if (std::abs (w.peaks[(size_t) c].getStart() + peak) > 0.001f
            || std::abs (w.peaks[(size_t) c].getEnd() - peak) > 0.001f)
            return false;

    return true;
}

/** The same waveform, within the 16-bit steps of the cache. */
bool sameWaveform (const Waveform& a, const Waveform& b)
{
    if (a.peaks.size() != b.peaks.size())
        return false;

    for (size_t c = 0; c < a.peaks.size(); ++c)
        if (std::abs (a.peaks[c].getStart() - b.peaks[c].getStart()) > 0.0001f
            || std::abs (a.peaks[c].getEnd() - b.peaks[c].getEnd()) > 0.0001f)
            return false;

    return true;
}

/** A waveform of the same height in every column. */
Waveform flat (float peak)
{
    return { std::vector<juce::Range<float>> ((size_t) Waveform::columns, { -peak, peak }) };
}

/** Loud for the first half of its length (as loud as it gets), silent for the second. */
Waveform loudThenSilent()
{
    Waveform w = flat (1.0f);
    std::fill (w.peaks.begin() + Waveform::columns / 2, w.peaks.end(), juce::Range<float>());
    return w;
}

juce::MemoryBlock bytesOf (const juce::File& f)
{
    juce::MemoryBlock bytes;
    f.loadFileAsData (bytes);
    return bytes;
}

/** Where a download lands in the isolated profile. */
juce::File songFile (const TestProfile& profile, const char* name)
{
    return profile.musicDir().getChildFile ("TARN/Song").getChildFile (name);
}

/** A tile of a full mix on its own processor in an empty profile, whose file is on disk. */
struct ReadyTile
{
    ReadyTile()
    {
        audio.getParentDirectory().createDirectory();
        audio.replaceWithText ("RIFF");
        file.showOnDisk (audio);
        tile.show (&file);
        tile.setSize (241, 56);
    }

    ~ReadyTile() { tile.show (nullptr); }

    juce::Image paint()
    {
        juce::Image image (juce::Image::ARGB, tile.getWidth(), tile.getHeight(), true);
        juce::Graphics g (image);
        tile.paint (g);
        return image;
    }

    /** Another file of the same song, take and audio. */
    std::unique_ptr<TakeFile> sameFile()
    {
        auto again = std::make_unique<TakeFile> (processor.getApi(), processor.getSession(), song, take, info);
        again->showOnDisk (audio);
        return again;
    }

    TestProfile profile;
    TarnProcessor processor;
    const juce::File audio = songFile (profile, "Song - Take 1 - Full mix.wav");
    const std::shared_ptr<const catalogue::Song> song = std::make_shared<const catalogue::Song>();
    catalogue::Take take;
    catalogue::TrackFile info { "Full mix", "mix", "m1" };
    TakeFile file { processor.getApi(), processor.getSession(), song, take, info };
    FileTile tile;
};
} // namespace

//==============================================================================
TEST (Waveforms, PeaksFollowTheAudioOfEveryChannel)
{
    TestProfile profile;
    // Left alone, right alone, then silence: each a quarter, a quarter and a half of the columns.
    const auto audio =
        writeWav (songFile (profile, "burst.wav"), { { 0.5, 0.5f, 0.0f }, { 0.5, 0.0f, 0.8f }, { 1.0, 0.0f, 0.0f } });
    const auto w = waveform::build (audio, never);
    ASSERT_TRUE (w.has_value());
    ASSERT_EQ (w->peaks.size(), (size_t) Waveform::columns);

    const auto quarter = Waveform::columns / 4;
    EXPECT_TRUE (columnsReach (*w, 0, quarter, 0.5f));
    EXPECT_TRUE (columnsReach (*w, quarter, 2 * quarter, 0.8f));
    EXPECT_TRUE (columnsReach (*w, 2 * quarter, Waveform::columns, 0.0f)) << "silence is flat";

    // Shorter than the columns: every frame lands in a column of its own, the columns between are silent.
    const auto tiny =
        waveform::build (writeWav (songFile (profile, "tiny.wav"), { { 100.0 / rate, 1.0f, 1.0f } }), never);
    ASSERT_TRUE (tiny.has_value());
    ASSERT_EQ (tiny->peaks.size(), (size_t) Waveform::columns);
    const auto loud = std::count_if (tiny->peaks.begin(), tiny->peaks.end(),
                                     [] (juce::Range<float> column) { return ! column.isEmpty(); });
    EXPECT_GT (loud, 50);
    EXPECT_LE (loud, 100);

    EXPECT_FALSE (waveform::build (audio, [] { return true; }).has_value()) << "a stopped build gives nothing";
}

TEST (Waveforms, FilesThatAreNotReadableAudioGiveNone)
{
    TestProfile profile;
    const auto folder = songFile (profile, "").getParentDirectory();
    folder.createDirectory();

    folder.getChildFile ("empty.wav").create();
    folder.getChildFile ("text.wav").replaceWithText ("RIFF, but no more");
    folder.getChildFile ("folder.wav").createDirectory();
    // Sparse: a valid start, then more than the largest file read, which is refused unread.
    const auto huge = writeWav (folder.getChildFile ("huge.wav"), { { 1.0, 0.5f, 0.5f } });
    std::filesystem::resize_file (huge.getFullPathName().toStdString(), (std::uintmax_t) waveform::maxAudioBytes + 1);

    for (const auto* name : { "missing.wav", "empty.wav", "text.wav", "folder.wav", "huge.wav" })
    {
        EXPECT_FALSE (waveform::build (folder.getChildFile (name), never).has_value()) << name;
        EXPECT_FALSE (waveform::load (folder.getChildFile (name), never).has_value()) << name;
        EXPECT_FALSE (waveform::cacheFileFor (folder.getChildFile (name)).exists()) << name;
    }

    // A header that claims far more audio than the file holds: the file's own length counts, so the
    // audio still spans the columns instead of a sliver at their start after hours of silence.
    const auto lying = writeWav (folder.getChildFile ("lying.wav"), { { 1.0, 0.5f, 0.5f } });
    auto bytes = bytesOf (lying);
    const auto* start = static_cast<const char*> (bytes.getData());
    const auto* data = std::search (start, start + 512, "data", "data" + 4);
    ASSERT_LT (data, start + 512);
    bytes.copyFrom ("\xf0\xff\xff\x7f", (size_t) (data - start) + 4, 4);
    ASSERT_TRUE (lying.replaceWithData (bytes.getData(), bytes.getSize()));
    const auto w = waveform::build (lying, never);
    ASSERT_TRUE (w.has_value());
    EXPECT_TRUE (columnsReach (*w, 0, Waveform::columns - 2, 0.5f));
}

TEST (Waveforms, CacheBesideTheFileIsUsedUntilTheFileChanges)
{
    TestProfile profile;
    const auto audio = writeWav (songFile (profile, "Song - Take 1 - Mix.wav"), { { 1.0, 0.5f, 0.5f } });
    const auto cache = waveform::cacheFileFor (audio);
    EXPECT_EQ (cache.getParentDirectory(), audio.getParentDirectory());
    EXPECT_EQ (cache.getFileName(), ".Song - Take 1 - Mix.wav.peaks") << "hidden from the folder a user browses";

    const auto first = waveform::load (audio, never);
    ASSERT_TRUE (first.has_value());
    EXPECT_TRUE (columnsReach (*first, 0, Waveform::columns, 0.5f));
    ASSERT_TRUE (cache.existsAsFile());
    EXPECT_EQ (audio.getParentDirectory().findChildFiles (juce::File::findFiles, false).size(), 2)
        << "the cache's temporary file is gone";

    // What the cache holds is what the next load gives, without reading the audio.
    ASSERT_TRUE (waveform::writeCache (audio, flat (0.25f)));
    const auto second = waveform::load (audio, never);
    ASSERT_TRUE (second.has_value());
    EXPECT_TRUE (sameWaveform (*second, flat (0.25f)));
    EXPECT_FALSE (waveform::load (audio, [] { return true; }) == std::nullopt) << "a kept waveform needs no build";

    // A new download in the file's place, of another length, then of the very same length.
    for (const auto peak : { 0.9f, 0.3f })
    {
        juce::Thread::sleep (20); // past the file system's clock step, as any real download is
        writeWav (audio, { { 2.0, peak, peak } });
        EXPECT_FALSE (waveform::readCache (audio).has_value()) << peak;
        const auto rebuilt = waveform::load (audio, never);
        ASSERT_TRUE (rebuilt.has_value()) << peak;
        EXPECT_TRUE (columnsReach (*rebuilt, 0, Waveform::columns, peak)) << peak;
        ASSERT_TRUE (waveform::readCache (audio).has_value()) << peak;
        EXPECT_TRUE (sameWaveform (*waveform::readCache (audio), *rebuilt)) << peak;
    }
}

TEST (Waveforms, DamagedCacheIsIgnoredAndRebuilt)
{
    TestProfile profile;
    const auto audio = writeWav (songFile (profile, "mix.wav"), { { 1.0, 0.5f, 0.5f } });
    const auto cache = waveform::cacheFileFor (audio);
    ASSERT_TRUE (waveform::writeCache (audio, flat (0.25f)));
    const auto whole = bytesOf (cache);

    struct Damage
    {
        const char* name;
        std::function<void (juce::MemoryBlock&)> apply;
    };

    for (const auto& d :
         { Damage { "a byte of the peaks", [] (juce::MemoryBlock& b) { b[100] = (char) (b[100] ^ 1); } },
           Damage { "the magic", [] (juce::MemoryBlock& b) { b[0] = 'X'; } },
           Damage { "another version", [] (juce::MemoryBlock& b) { b[8] = 2; } },
           Damage { "the checksum", [] (juce::MemoryBlock& b) { b[b.getSize() - 1] ^= 1; } },
           Damage { "cut short", [] (juce::MemoryBlock& b) { b.setSize (b.getSize() - 10); } },
           Damage { "longer", [] (juce::MemoryBlock& b) { b.append ("x", 1); } },
           Damage { "empty", [] (juce::MemoryBlock& b) { b.reset(); } } })
    {
        auto bytes = whole;
        d.apply (bytes);
        ASSERT_TRUE (cache.replaceWithData (bytes.getData(), bytes.getSize())) << d.name;

        EXPECT_FALSE (waveform::readCache (audio).has_value()) << d.name;
        const auto w = waveform::load (audio, never);
        ASSERT_TRUE (w.has_value()) << d.name;
        EXPECT_TRUE (columnsReach (*w, 0, Waveform::columns, 0.5f)) << d.name << ": built from the audio";
        EXPECT_TRUE (waveform::readCache (audio).has_value()) << d.name << ": kept again, whole";

        ASSERT_TRUE (waveform::writeCache (audio, flat (0.25f)));
    }

    // A folder in the cache's place is no cache, and is left alone with what it holds.
    ASSERT_TRUE (cache.deleteFile());
    ASSERT_TRUE (cache.getChildFile ("kept").create());
    EXPECT_TRUE (waveform::load (audio, never).has_value());
    EXPECT_TRUE (cache.getChildFile ("kept").existsAsFile());
}

TEST (Waveforms, LongestNamesGetACacheNameThatFits)
{
    TestProfile profile;
    const auto folder = songFile (profile, "").getParentDirectory();
    // Names as long as downloads get: 250 bytes of UTF-8, differing only at their ends.
    const auto stem = juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa9"), 122) + "x";
    const auto a = folder.getChildFile (stem + "a.wav");
    const auto b = folder.getChildFile (stem + "b.wav");
    ASSERT_EQ (a.getFileName().getNumBytesAsUTF8(), 250u);

    const auto cacheA = waveform::cacheFileFor (a);
    EXPECT_LE (cacheA.getFileName().getNumBytesAsUTF8(), 242u) << "room for its temporary file's name";
    EXPECT_TRUE (cacheA.getFileName().startsWith (".") && cacheA.getFileName().endsWith (".peaks"));
    EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (cacheA.getFileName().toRawUTF8(), 250));
    EXPECT_NE (cacheA, waveform::cacheFileFor (b));

    writeWav (a, { { 0.5, 0.5f, 0.5f } });
    ASSERT_TRUE (waveform::load (a, never).has_value());
    EXPECT_TRUE (waveform::readCache (a).has_value());
}

//==============================================================================
TEST (WaveformTiles, ReadyTileDrawsTheWaveformBehindItsTextOnly)
{
    ReadyTile rig;
    auto& tile = rig.tile;
    const juce::Colour fill (0xff1c1713);
    const auto without = rig.paint();

    // The waveform kept beside the file is the one read.
    ASSERT_TRUE (waveform::writeCache (rig.audio, loudThenSilent()));
    WaveformLoader loader;
    rig.file.wantWaveform (loader);
    ASSERT_TRUE (waitFor ([&rig] { return rig.file.waveform() != nullptr; }));
    const auto with = rig.paint();

    // The wave spans x 32 to w - 8 and y 6 to h - 6: loud on the left, flat on the right.
    EXPECT_EQ (with.getPixelAt (35, 8), tarn::line) << "top of the loud half";
    EXPECT_EQ (with.getPixelAt (35, 47), tarn::line) << "bottom of the loud half";
    EXPECT_EQ (with.getPixelAt (35, 4), fill) << "above the wave";
    EXPECT_EQ (with.getPixelAt (180, 28), fill) << "silence";
    EXPECT_EQ (with.getPixelAt (28, 28), without.getPixelAt (28, 28)) << "the dot";

    int textPixels = 0, textOnWave = 0;

    for (int y = 0; y < with.getHeight(); ++y)
        for (int x = 0; x < with.getWidth(); ++x)
        {
            const auto before = without.getPixelAt (x, y);
            const auto inWave = x >= 32 && x < tile.getWidth() - 8 && y >= 6 && y < tile.getHeight() - 6;

            // Outline, dot and everything outside the wave's area stay as they were; so do the
            // text's own pixels on top of it.
            if (! inWave || before == tarn::paper || before == tarn::dust)
            {
                EXPECT_EQ (with.getPixelAt (x, y), before) << x << ", " << y;
            }

            if (before == tarn::paper || before == tarn::dust)
            {
                ++textPixels;
                textOnWave += with.getPixelAt (x - 1, y) == tarn::line || with.getPixelAt (x + 1, y) == tarn::line;
            }
        }

    EXPECT_GT (textPixels, 50);
    EXPECT_GT (textOnWave, 0) << "the text lies over the wave";

    const auto wave = with.getPixelAt (35, 28);
    EXPECT_GE (contrast (tarn::paper, wave), 4.5) << "the name over the wave";
    EXPECT_GE (contrast (tarn::dust, wave), 4.5) << "the status line over the wave";

    // Not ready: drawn exactly as without a waveform.
    ASSERT_TRUE (rig.audio.deleteFile());
    const auto notReady = rig.paint();
    ASSERT_NE (rig.file.waveform(), nullptr);
    auto withoutWaveform = rig.sameFile();
    tile.show (withoutWaveform.get());
    const auto notReadyWithout = rig.paint();
    tile.show (&rig.file);

    for (int y = 0; y < notReady.getHeight(); ++y)
        for (int x = 0; x < notReady.getWidth(); ++x)
            ASSERT_EQ (notReady.getPixelAt (x, y), notReadyWithout.getPixelAt (x, y)) << x << ", " << y;
}

TEST (WaveformTiles, TileOrLoaderGoneWhileAWaveformIsBuiltGetsNothing)
{
    ReadyTile rig;
    // Long enough that its build is surely under way when the file goes.
    writeWav (rig.audio, { { 60.0, 0.5f, 0.5f } });
    const auto cache = waveform::cacheFileFor (rig.audio);
    auto loader = std::make_unique<WaveformLoader>();

    rig.sameFile()->wantWaveform (*loader);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    EXPECT_FALSE (cache.exists()) << "the build stopped, keeping nothing";

    // The loader goes on with the next request.
    rig.file.wantWaveform (*loader);
    ASSERT_TRUE (waitFor ([&rig] { return rig.file.waveform() != nullptr; }));
    EXPECT_TRUE (columnsReach (*rig.file.waveform(), 0, Waveform::columns, 0.5f));
    EXPECT_TRUE (cache.existsAsFile());

    // The loader goes, as with the window that owns it, while a build is under way.
    ASSERT_TRUE (cache.deleteFile());
    auto again = rig.sameFile();
    again->wantWaveform (*loader);
    EXPECT_EQ (again->waveform(), nullptr);
    loader.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    EXPECT_EQ (again->waveform(), nullptr);
    EXPECT_FALSE (cache.exists());
}

TEST (WaveformTiles, GridTilesShowTheWaveformsOfTheirDownloads)
{
    editortest::SignedInWindow window;
    ASSERT_TRUE (window.reaches (TarnEditor::Screen::ready));
    auto& grid = window.editor->getTakesPane().fileGrid();
    ASSERT_FALSE (grid.files().isEmpty());
    ASSERT_NE (grid.tileFor (0), nullptr);
    const auto firstWaveform = [&grid] { return grid.files().isEmpty() ? nullptr : grid.files()[0]->waveform(); };

    EXPECT_EQ (firstWaveform(), nullptr) << "nothing on disk yet";
    grid.files()[0]->get();
    ASSERT_TRUE (waitFor ([&] { return firstWaveform() != nullptr; }));
    EXPECT_TRUE (std::any_of (firstWaveform()->peaks.begin(), firstWaveform()->peaks.end(),
                              [] (juce::Range<float> column) { return column.getLength() > 0.2f; }))
        << "the service's audio";
    const auto audio = grid.files()[0]->localFile();
    ASSERT_TRUE (waveform::cacheFileFor (audio).existsAsFile());

    // New tiles of a file on disk read what is kept beside it.
    ASSERT_TRUE (waveform::writeCache (audio, flat (0.25f)));
    grid.rebuild();
    ASSERT_TRUE (grid.files()[0]->isReady());
    ASSERT_TRUE (waitFor ([&] { return firstWaveform() != nullptr; }));
    EXPECT_TRUE (sameWaveform (*firstWaveform(), flat (0.25f)));

    // The tiles, then the window, go while the file's waveform is being built.
    ASSERT_TRUE (waveform::cacheFileFor (audio).deleteFile());
    grid.rebuild();
    grid.rebuild();
    window.close();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    EXPECT_TRUE (audio.existsAsFile());
}
