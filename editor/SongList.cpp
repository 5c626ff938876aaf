#include "compat/JuceCompat.h"
#include "editor/Platform.h"
#include "editor/PluginEditor.h"

namespace
{
const juce::String dot = juce::String::fromUTF8 (" \xc2\xb7 ");
} // namespace

void TarnEditor::loadSongs (std::function<void (TarnEditor&)> then)
{
    processorRef.api.songs (answerOrShowFailure<TarnApi::Songs> (
                                [then] (TarnEditor& editor, TarnApi::Songs answer)
                                {
                                    editor.showSongs (std::move (answer));

                                    if (then != nullptr)
                                        then (editor);
                                }),
                            &windowCalls);
}

void TarnEditor::showSongs (TarnApi::Songs newSongs)
{
    signInCard.clear();
    takesMessage.serviceAnswered();
    screen = Screen::ready;
    session.showSongs (std::move (newSongs));

    resized();
    repaint();
}

void TarnEditor::catalogueChanged()
{
    songList.updateContent();
}

int TarnEditor::getNumRows()
{
    return session.getSongs()->size();
}

void TarnEditor::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    const auto* song = session.getSongs()->song (row);

    if (song == nullptr)
        return;

    if (selected)
    {
        g.setColour (tarn::ash);
        g.fillRoundedRectangle (2.0f, 2.0f, (float) juce::jmax (0, width - 4), (float) juce::jmax (0, height - 4),
                                8.0f);
    }

    g.setColour (tarn::paper);
    g.setFont (compat::font (14.0f, true));
    g.drawText (song->title, 12, 6, width - 20, 20, juce::Justification::centredLeft, true);

    g.setColour (tarn::dust);
    g.setFont (compat::font (12.0f));
    g.drawText (songRowDetail (*song), 12, 26, width - 20, 18, juce::Justification::centredLeft, true);
}

void TarnEditor::selectedRowsChanged (int lastRowSelected)
{
    // Selecting the model's own row, as songSelected does, must not select the song again.
    if (lastRowSelected == session.getSongRow())
        return;

    if (const auto* song = session.getSongs()->song (lastRowSelected))
        session.selectSong (song->id);
}

void TarnEditor::songSelected()
{
    const auto& id = session.getSongId();
    lyricsPane.leaveSong (id);
    takesMessage.songShown (id);

    if (session.getSongRow() >= 0 && songList.getSelectedRow() != session.getSongRow())
        songList.selectRow (session.getSongRow(), true, true);

    takeBox.clear (juce::dontSendNotification);
    const auto* song = session.getSong();

    if (song != nullptr)
        for (int j = 0; j < (int) song->takes.size(); ++j)
            takeBox.addItem (takeLabel (song->takes[(size_t) j]), j + 1);

    takeBox.setSelectedId (session.getTakeIndex() + 1, juce::dontSendNotification);
    rebuildFiles();

    if (pane == Pane::lyrics && song != nullptr && song->id != lyricsPane.songId())
        loadLyrics();

    lyricsPane.refresh();
}

void TarnEditor::takeSelected()
{
    rebuildFiles();
}

juce::String TarnEditor::takeLabel (const catalogue::Take& take)
{
    const auto separator = juce::String::fromUTF8 ("  \xc2\xb7  ");
    auto text = "Take " + take.number;

    if (take.bpm > 0.0)
        text << separator << juce::roundToInt (take.bpm) << " BPM";

    if (take.key.isNotEmpty())
        text << separator << take.key;

    return text;
}

juce::String TarnEditor::songRowDetail (const catalogue::Song& song)
{
    const auto count = (int) song.takes.size();
    auto text = song.genre + dot + juce::String (count) + (count == 1 ? " take" : " takes");

    if (song.isShared())
        text << dot << "shared";

    return text;
}

void TarnEditor::openStudio()
{
    const auto* song = session.getSong();

    if (song == nullptr)
        return;

    // The id comes from the service: escaped as one path segment, it can never change the address.
    platform::openUrl (processorRef.api.baseUrl + "/song/" + juce::URL::addEscapeChars (song->id, true, false));
}

void TarnEditor::openFolder()
{
    const auto folder = juce::File::getSpecialLocation (juce::File::userMusicDirectory).getChildFile ("TARN");
    folder.createDirectory();

    if (folder.isDirectory())
        platform::openFolder (folder);
}
