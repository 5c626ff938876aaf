#include "BenchWindow.h"
#include "api/Catalogue.h"
#include "compat/JuceCompat.h"
#include "editor/PluginEditor.h"
#include "editor/TarnLook.h"

#include <benchmark/benchmark.h>

// One typed character in the largest song, with the paint that follows it, in a window on a real
// display (the benchmarks run under Xvfb, as the tests do): the window's lyrics pane next to its
// anchor in the same run, JUCE's own text editor set up as the pane had it and holding the same
// text. The window paints into an image: under Xvfb its paints to the screen stall.

namespace
{
using benchwindow::largestSong;
using benchwindow::OnScreen;
using benchwindow::pump;

/** Types lines of usual words, one key per call, the return key ending each line. */
juce::KeyPress nextKey (int& typed)
{
    static const juce::String line ("we run the night until it breaks, we run until the morning takes us home\n");
    const auto c = line[typed++ % line.length()];
    return c == '\n' ? juce::KeyPress (juce::KeyPress::returnKey) : juce::KeyPress (c, {}, c);
}

/** The plug-in's window on its main screen, its lyrics pane showing the largest song. */
struct LyricsWindow
{
    LyricsWindow()
    {
        // Once the window's start has found no service: signed in, with one song in the list and
        // none selected, so that nothing is loaded.
        pump (1000);
        processor.getApi().setToken ("token");
        editor.getConnection().showSongs (catalogue::catalogueFrom (juce::JSON::parse (
            R"([ { "id": "song", "title": "The largest song", "access": "owner", "takes": [] } ])")));
        editor.showPane (TarnEditor::Pane::lyrics);
        editor.getLyricsDocument().show ("song", largestSong());
        editor.getLyricsPane().focusText();
        pump (50);
    }

    LyricsEditor& text() { return editor.getLyricsPane().lyricsEditor(); }

    TarnProcessor processor;
    TarnEditor editor { processor };
    OnScreen window { editor };
};

/** The anchor: JUCE's text editor as the pane had it, of the pane's editor's size. */
struct ReferenceWindow
{
    explicit ReferenceWindow (const juce::String& text, juce::Rectangle<int> size)
    {
        editor.setLookAndFeel (&look);
        editor.setMultiLine (true, true);
        editor.setReturnKeyStartsNewLine (true);
        editor.setScrollbarsShown (true);
        editor.setFont (compat::font (15.0f));
        editor.setIndents (14, 12);
        editor.setColour (juce::TextEditor::outlineColourId, tarn::line);
        editor.setColour (juce::TextEditor::focusedOutlineColourId, tarn::flare);
        editor.setSize (size.getWidth(), size.getHeight());
        editor.setText (text, false);
        window = std::make_unique<OnScreen> (editor);
        editor.grabKeyboardFocus();
        pump (500);
    }

    ~ReferenceWindow()
    {
        window.reset();
        editor.setLookAndFeel (nullptr);
    }

    TarnLook look;
    juce::TextEditor editor;
    std::unique_ptr<OnScreen> window;
};

/** Where the caret types: at the end of the text, or at the start of its last section. */
int caretFor (const juce::String& text, bool atEnd)
{
    return atEnd ? text.length() : text.lastIndexOf ("[Section 30]");
}
} // namespace

// A key typed in the lyrics pane: the editor's insertion, the refresh of the pane's controls
// that its change notification runs, and the paint of what changed, in the window on screen.
static void KeystrokeWithPaintInLyricsPane (benchmark::State& state)
{
    LyricsWindow window;
    auto& text = window.text();

    if (! text.isShowing() || text.isReadOnly())
    {
        state.SkipWithError ("the lyrics did not show in the window");
        return;
    }

    text.setCaretPosition (caretFor (text.getText(), state.range (0) != 0));
    int typed = 0;

    for (auto _ : state)
    {
        text.keyPressed (nextKey (typed));
        window.editor.getLyricsPane().showDocumentState();
        window.window.paintOver (text);

        // The notification the key posted, untimed: it runs the refresh above once more.
        state.PauseTiming();
        pump (1);
        state.ResumeTiming();
    }

    state.SetLabel (state.range (0) != 0 ? "caret at the end" : "caret in the last section");
}
BENCHMARK (KeystrokeWithPaintInLyricsPane)->Arg (1)->Arg (0)->Unit (benchmark::kMillisecond);

// The anchor: the same key in JUCE's text editor holding the same text, painted the same way.
static void KeystrokeWithPaintInJuceTextEditor (benchmark::State& state)
{
    juce::String song;
    juce::Rectangle<int> size;
    {
        LyricsWindow window;
        song = window.text().getText();
        size = window.text().getLocalBounds();
    }

    ReferenceWindow window (song, size);
    window.editor.setCaretPosition (caretFor (song, state.range (0) != 0));
    int typed = 0;

    for (auto _ : state)
    {
        window.editor.keyPressed (nextKey (typed));
        window.window->paintOver (window.editor);
    }

    state.SetLabel (state.range (0) != 0 ? "caret at the end" : "caret in the last section");
}
BENCHMARK (KeystrokeWithPaintInJuceTextEditor)->Arg (1)->Arg (0)->Unit (benchmark::kMillisecond);

namespace
{
/** A megabyte of letters with no space between them, as a text pasted from elsewhere can be. */
juce::String megabyteWithoutASpace()
{
    juce::Random random (29);
    juce::MemoryOutputStream letters;

    for (int i = 0; i < 1024 * 1024; ++i)
        letters.writeByte ((char) ('a' + random.nextInt (26)));

    return letters.toString();
}
} // namespace

// A key typed into a line of a megabyte without a space, which wraps as one word broken between
// characters over thousands of lines, with the paint that follows it, in the window on screen:
// at the line's end, and in its middle.
static void KeystrokeWithPaintInAMegabyteLine (benchmark::State& state)
{
    LyricsWindow window;
    auto& text = window.text();
    const auto line = megabyteWithoutASpace();
    text.setText (line, false);

    if (! text.isShowing() || text.isReadOnly() || text.getTotalNumChars() != line.length())
    {
        state.SkipWithError ("the line did not show in the window");
        return;
    }

    text.setCaretPosition (state.range (0) != 0 ? line.length() : line.length() / 2);
    pump (50);
    int typed = 0;

    for (auto _ : state)
    {
        const auto c = (juce::juce_wchar) ('a' + typed++ % 26);
        text.keyPressed (juce::KeyPress (c, {}, c));
        window.editor.getLyricsPane().showDocumentState();
        window.window.paintOver (text);

        state.PauseTiming();
        pump (1);
        state.ResumeTiming();
    }

    state.SetLabel (state.range (0) != 0 ? "caret at the end" : "caret in the middle");
}
BENCHMARK (KeystrokeWithPaintInAMegabyteLine)->Arg (1)->Arg (0)->Unit (benchmark::kMillisecond);
