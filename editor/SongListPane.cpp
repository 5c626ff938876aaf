#include "editor/SongListPane.h"

#include "compat/JuceCompat.h"
#include "editor/TarnLook.h"

namespace
{
constexpr int songRowHeight = 52;
} // namespace

SongListPane::SongListPane (SessionModel& sessionModel)
    : juce::ListBox ("Songs", this)
    , session (sessionModel)
{
    setRowHeight (songRowHeight);
    setColour (juce::ListBox::outlineColourId, juce::Colours::transparentBlack);
    session.addListener (this);
}

SongListPane::~SongListPane()
{
    session.removeListener (this);
}

int SongListPane::getNumRows()
{
    return session.getSongs()->size();
}

void SongListPane::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool isSelected)
{
    const auto* song = session.getSongs()->song (row);

    if (song == nullptr)
        return;

    if (isSelected)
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

void SongListPane::selectedRowsChanged (int row)
{
    // Selecting the session's own row, as songSelected does, must not select the song again.
    if (row == session.getSongRow())
        return;

    if (const auto* song = session.getSongs()->song (row))
        session.selectSong (song->id);
}

void SongListPane::catalogueChanged()
{
    updateContent();
}

void SongListPane::songSelected()
{
    const auto row = session.getSongRow();

    if (row >= 0 && getSelectedRow() != row)
        selectRow (row, true, true);
}

juce::String SongListPane::songRowDetail (const catalogue::Song& song)
{
    const auto dot = juce::String::fromUTF8 (" \xc2\xb7 ");
    const auto count = (int) song.takes.size();
    auto text = song.genre + dot + juce::String (count) + (count == 1 ? " take" : " takes");

    if (song.isShared())
        text << dot << "shared";

    return text;
}
