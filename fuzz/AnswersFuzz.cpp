#include "api/ServiceJson.h"
#include "editor/PluginEditor.h"
#include "editor/ScorePanel.h"
#include "plugin/KeptCatalogue.h"

#include <cstdlib>

namespace
{
// The editor reads the service's answers as the client hands them over: a hostile or broken
// answer must be shown as well as it can be, never crash. One input is used as every kind of answer.
TarnEditor& editorForFuzzing()
{
    // Kept for the whole run and never destroyed: static destruction order at exit is not
    // what a host does.
    static auto* initialiser = new juce::ScopedJuceInitialiser_GUI();
    static auto profile = []
    {
        auto home = juce::File::createTempFile ("tarn-fuzz-home");
        home.createDirectory();
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
        return home;
    }();
    static auto& processor = *new TarnProcessor();
    static auto& editor = *new TarnEditor (processor);
    juce::ignoreUnused (initialiser, profile);
    return editor;
}

void showCatalogue (TarnEditor& editor, TarnApi::Songs songs, juce::Graphics& g)
{
    editor.getConnection().showSongs (std::move (songs));

    auto& list = editor.getSongList();
    auto& session = editor.getSession();

    for (int row = 0; row < list.getNumRows(); ++row)
        list.paintListBoxItem (row, g, 252, 52, row == 0);

    for (int row = 0; row < session.getSongs()->size(); ++row)
    {
        session.selectSong (session.getSongs()->song (row)->id);

        for (int take = 0; take < (int) session.getSong()->takes.size(); ++take)
            session.selectTake (take);
    }

    editor.paintEntireComponent (g, false);
}

void readAsAccount (TarnEditor& editor, const juce::var& answer, juce::Graphics& g)
{
    editor.getConnection().showAccount (catalogue::accountFrom (answer));
    editor.paintEntireComponent (g, false);
}

void readAsScore (const juce::var& answer, juce::Graphics& g)
{
    ScorePanel panel;
    panel.score = lyrics::scoreFrom (answer);
    panel.setSize (320, juce::jlimit (1, 4000, panel.render (nullptr, 320)));
    panel.render (&g, 320);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& editor = editorForFuzzing();
    const std::string text (reinterpret_cast<const char*> (data), size);
    juce::Image image (juce::Image::ARGB, 920, 620, true);
    juce::Graphics g (image);

    // The catalogue is read from the text on the worker as the client reads it, then shown.
    if (auto songs = catalogue::readCatalogue (text))
        showCatalogue (editor, std::move (songs), g);

    // A kept catalogue as it may lie damaged on disk: the whole file, and songs after a good header.
    const auto keptFor = [] (const std::string& contents) { return KeptCatalogue::copyIn (contents, "fuzz"); };
    const auto header = KeptCatalogue::contentsFor ("fuzz", {});

    if (auto kept = keptFor (text))
        showCatalogue (editor, kept->songs, g);

    if (auto kept = keptFor (header.substr (0, header.find ('\n') + 1) + text))
        showCatalogue (editor, kept->songs, g);

    // Read as the client reads every other answer: what its checks refuse never reaches the window.
    const auto parsed = servicejson::parse (text, servicejson::catalogueCap);

    if (! parsed.has_value())
        return 0;

    const auto& answer = *parsed;

    // A tree of the same answer, as the window's own callers build catalogues, reads the same.
    showCatalogue (editor, catalogue::catalogueFrom (answer), g);
    readAsAccount (editor, answer, g);
    readAsScore (answer, g);
    readAsScore (answer["score"], g);
    LyricsPane::rewriteMenu ("Chorus", lyrics::rewriteOptionsFrom (answer));

    if (const auto document = lyrics::documentFrom (answer))
        editor.getLyricsDocument().show ("fuzzed", *document);

    return 0;
}
