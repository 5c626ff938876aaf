/*
 * Brings the user's songs from the service into the session and keeps the editor's take box, files
 * and lyrics on the selected song. An answer to loadSongs passes through showSongs before any
 * follow-up runs; songSelected then reads the song and take back from the session. The last two
 * methods open the song's page and the TARN folder.
 */
#include "editor/Platform.h"
#include "editor/PluginEditor.h"

void TarnEditor::loadSongs (std::function<void (TarnEditor&)> then)
{
    processorRef.api.songs (answerOrShowFailure<TarnApi::Songs> (
                                [then] (TarnEditor& editor, TarnApi::Songs answer)
                                {
                                    // The session takes the new songs before the follow-up runs,
                                    // so the follow-up can already select among them.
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

void TarnEditor::songSelected()
{
    const auto& id = session.getSongId();
    lyricsPane.leaveSong (id);
    takesMessage.songShown (id);

    takeBox.clear (juce::dontSendNotification);
    const auto* song = session.getSong();

    if (song != nullptr)
        for (int j = 0; j < (int) song->takes.size(); ++j)
            takeBox.addItem (takeLabel (song->takes[(size_t) j]), j + 1);

    // Item ids are the take index plus one, because a JUCE combo box keeps id 0 for "nothing
    // selected": take 0 is id 1.
    takeBox.setSelectedId (session.getTakeIndex() + 1, juce::dontSendNotification);
    rebuildFiles();

    // Selecting the song whose lyrics are already held loads nothing again.
    if (pane == Pane::lyrics && song != nullptr && song->id != lyricsPane.songId())
        loadLyrics();

    lyricsPane.refresh();
}

void TarnEditor::takeSelected()
{
    rebuildFiles();
}

// A tempo of 119.6 and the key "Am" on take 2 read "Take 2 · 120 BPM · Am"; a tempo of zero or an
// empty key is left out with its separator.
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

    // Checked on disk instead of by the result of createDirectory, so a folder that could not be
    // made is not opened.
    if (folder.isDirectory())
        platform::openFolder (folder);
}
