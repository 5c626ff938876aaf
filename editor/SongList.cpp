#include "compat/JuceCompat.h"
#include "editor/Platform.h"
#include "editor/PluginEditor.h"

namespace
{
const juce::String dot = juce::String::fromUTF8 (" \xc2\xb7 ");

/** The last row whose song has this id, or -1. */
int lastRowWithId (const juce::var& songs, const juce::String& id, int fallback)
{
    auto found = fallback;

    if (songs.isArray())
        for (int i = 0; i < songs.size(); ++i)
            if (songs[i]["id"].toString() == id)
                found = i;

    return found;
}
} // namespace

void TarnEditor::loadSongs (std::function<void (TarnEditor&)> then)
{
    processorRef.api.songs (answerOrShowFailure (
                                [then] (TarnEditor& editor, const juce::var& answer)
                                {
                                    editor.showSongs (answer);

                                    if (then != nullptr)
                                        then (editor);
                                }),
                            &windowCalls);
}

void TarnEditor::showSongs (const juce::var& newSongs)
{
    songs = newSongs;
    screen = ready;
    songList.updateContent();

    if (getNumRows() > 0)
    {
        const auto row = lastRowWithId (songs, processorRef.song, 0);
        songList.selectRow (row, true, true);
        selectSong (songs[row]["id"].toString());
    }

    resized();
    repaint();
}

int TarnEditor::getNumRows()
{
    return songs.isArray() ? songs.size() : 0;
}

void TarnEditor::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    if (row < 0 || row >= getNumRows())
        return;

    const auto song = songs[row];

    if (selected)
    {
        g.setColour (tarn::ash);
        g.fillRoundedRectangle (2.0f, 2.0f, (float) juce::jmax (0, width - 4), (float) juce::jmax (0, height - 4),
                                8.0f);
    }

    g.setColour (tarn::paper);
    g.setFont (compat::font (14.0f, true));
    g.drawText (song["title"].toString(), 12, 6, width - 20, 20, juce::Justification::centredLeft, true);

    g.setColour (tarn::dust);
    g.setFont (compat::font (12.0f));
    g.drawText (songRowDetail (song), 12, 26, width - 20, 18, juce::Justification::centredLeft, true);
}

void TarnEditor::selectedRowsChanged (int lastRowSelected)
{
    if (lastRowSelected >= 0 && lastRowSelected < getNumRows())
        selectSong (songs[lastRowSelected]["id"].toString());
}

void TarnEditor::selectSong (const juce::String& id)
{
    leaveLyricsSong (id);

    selectedSong = lastRowWithId (songs, id, -1);
    processorRef.song = id;
    takeBox.clear (juce::dontSendNotification);

    const auto song = selectedSongObject();
    auto takeToSelect = 0;

    if (song.isObject())
    {
        const auto songTakes = song["takes"];

        for (int j = 0; j < (songTakes.isArray() ? songTakes.size() : 0); ++j)
        {
            takeBox.addItem (takeLabel (songTakes[j]), j + 1);

            if (songTakes[j]["id"].toString() == processorRef.track)
                takeToSelect = j;
        }
    }

    takeBox.setSelectedId (takeToSelect + 1, juce::dontSendNotification);
    selectTake (takeToSelect);

    if (pane == lyrics && song.isObject() && song["id"].toString() != lyricsSongId)
        loadLyrics();

    updateLyricsButtons();
}

void TarnEditor::selectTake (int index)
{
    selectedTake = juce::jmax (0, index);
    const auto take = currentTake();

    if (take.isObject())
        processorRef.track = take["id"].toString();

    rebuildFiles();
}

juce::var TarnEditor::selectedSongObject() const
{
    if (songs.isArray() && selectedSong >= 0 && selectedSong < songs.size())
        return songs[selectedSong];

    return {};
}

juce::var TarnEditor::currentTake() const
{
    const auto song = selectedSongObject();

    if (! song.isObject())
        return {};

    const auto songTakes = song["takes"];

    if (! songTakes.isArray() || selectedTake < 0 || selectedTake >= songTakes.size())
        return {};

    return songTakes[selectedTake];
}

juce::String TarnEditor::takeLabel (const juce::var& take)
{
    const auto separator = juce::String::fromUTF8 ("  \xc2\xb7  ");
    auto text = "Take " + take["number"].toString();
    const auto bpm = (double) take["bpm"];

    if (bpm > 0.0)
        text << separator << juce::roundToInt (bpm) << " BPM";

    const auto key = take["key"].toString();

    if (key.isNotEmpty())
        text << separator << key;

    return text;
}

juce::String TarnEditor::songRowDetail (const juce::var& song)
{
    const auto songTakes = song["takes"];
    const auto count = songTakes.isArray() ? songTakes.size() : 0;
    auto text = song["genre"].toString() + dot + juce::String (count) + (count == 1 ? " take" : " takes");

    if (song["access"].toString() != "owner")
        text << dot << "shared";

    return text;
}

void TarnEditor::openStudio()
{
    const auto song = selectedSongObject();

    if (! song.isObject())
        return;

    // The id comes from the service: escaped as one path segment, it can never change the address.
    platform::openUrl (processorRef.api.baseUrl + "/song/"
                       + juce::URL::addEscapeChars (song["id"].toString(), true, false));
}

void TarnEditor::openFolder()
{
    const auto folder = juce::File::getSpecialLocation (juce::File::userMusicDirectory).getChildFile ("TARN");
    folder.createDirectory();

    if (folder.isDirectory())
        platform::openFolder (folder);
}
