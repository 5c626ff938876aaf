/*
 * Shows the session's songs as list rows and keeps the list's selection in step with the
 * session's. Everything drawn, named or selected goes through shownRows, which turns a list row
 * into a catalogue row. A new catalogue or filter leads to showMatchingRows, which rebuilds that
 * mapping from the index, or with every song while a large catalogue's index is still being built,
 * and then selects the session's song again. While it does so, updatingRows keeps the list's own
 * selection changes from reaching the session.
 */
#include "editor/SongListPane.h"

#include "compat/JuceCompat.h"
#include "editor/TarnLook.h"

#include <algorithm>
#include <numeric>

namespace
{
constexpr int songRowHeight = 52;
// Folded at once within a few milliseconds; larger catalogues are folded on a thread.
constexpr int songsIndexedAtOnce = 1000;

// A count of 3 gives 0, 1, 2: each list row shows the catalogue row of the same number.
void allRows (std::vector<int>& rows, int count)
{
    rows.resize ((size_t) count);
    std::iota (rows.begin(), rows.end(), 0);
}
} // namespace

SongListPane::SongListPane (SessionModel& sessionModel)
    : session (sessionModel)
{
    list.setModel (this);
    list.setRowHeight (songRowHeight);
    list.setColour (juce::ListBox::outlineColourId, juce::Colours::transparentBlack);
    list.setTitle ("Songs");

    // Tab goes from the field to the list, as they are seen.
    field.setExplicitFocusOrder (1);
    list.setExplicitFocusOrder (2);
    addChildComponent (field);
    addAndMakeVisible (list);

    // The listener hears only of later changes, so the catalogue the session already holds is
    // shown by a direct call.
    session.addListener (this);
    catalogueChanged();
}

SongListPane::~SongListPane()
{
    session.removeListener (this);
}

int SongListPane::getNumRows()
{
    return (int) shownRows.size();
}

const catalogue::Song* SongListPane::songInRow (int row) const
{
    if (row < 0 || row >= (int) shownRows.size())
        return nullptr;

    return session.getSongs()->song (shownRows[(size_t) row]);
}

// The binary search relies on shownRows being ascending. With rows 2, 5, 9 shown, catalogue row 5
// is list row 1, while 6 stops at 9, which differs, and gives -1.
int SongListPane::listRowOf (int catalogueRow) const
{
    const auto found = std::lower_bound (shownRows.begin(), shownRows.end(), catalogueRow);

    if (found == shownRows.end() || *found != catalogueRow)
        return -1;

    return (int) (found - shownRows.begin());
}

void SongListPane::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool isSelected)
{
    const auto* song = songInRow (row);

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

void SongListPane::resized()
{
    // A catalogue that fits keeps the whole column for the list; a longer one gets a filter above it.
    auto area = getLocalBounds();
    // Visibility is settled before the bounds, since a hidden field must not take height from the
    // list.
    field.setVisible (wantsFilterField());

    if (field.isVisible())
    {
        field.setBounds (area.removeFromTop (30));
        area.removeFromTop (8);
    }

    list.setBounds (area);
}

SongListPane::Rows::Rows (SongListPane& owner)
    : juce::ListBox ("Songs")
    , pane (owner)
{
}

void SongListPane::Rows::paintOverChildren (juce::Graphics& g)
{
    juce::ListBox::paintOverChildren (g);
    const auto text = pane.notice();

    if (text.isEmpty())
        return;

    g.setColour (tarn::dust);
    g.setFont (compat::font (13.0f));
    g.drawFittedText (text, getLocalBounds().removeFromTop (getRowHeight()).reduced (12, 0),
                      juce::Justification::centredLeft, 2);
}

juce::String SongListPane::notice() const
{
    // While the index is being built every song is shown, so a typed filter does not bring up this
    // text early.
    return filter.isEmpty() || ! shownRows.empty() ? juce::String() : juce::String ("No song matches this search.");
}

juce::String SongListPane::getNameForRow (int row)
{
    if (const auto* song = songInRow (row))
        return song->title + ", " + songRowDetail (*song);

    return {};
}

// When the selection is cleared the row is -1, for which songInRow gives null, so the session
// keeps its song.
void SongListPane::selectedRowsChanged (int row)
{
    // Selecting the session's own row, as songSelected does, must not select the song again.
    if (updatingRows || (row >= 0 && row < getNumRows() && shownRows[(size_t) row] == session.getSongRow()))
        return;

    if (const auto* song = songInRow (row))
        session.selectSong (song->id);
}

void SongListPane::catalogueChanged()
{
    const auto& songs = session.getSongs();

    // Folding every title of a large catalogue takes longer than a frame: it is done on a thread
    // while the whole list shows, and a typed filter applies once the index arrives.
    if (songs->size() <= songsIndexedAtOnce)
    {
        // A build still running for an earlier, larger catalogue would otherwise deliver its index
        // over the one made here.
        indexBuilder.cancel();
        index = songfilter::Index (*songs);
        indexIsCurrent = true;
        rowsQuery.reset();
    }
    else
    {
        // Until the new index arrives the old one still numbers the previous catalogue's rows, so
        // showMatchingRows must not use it.
        indexIsCurrent = false;
        rowsQuery.reset();
        indexBuilder.build (songs,
                            [this] (songfilter::Index built)
                            {
                                index = std::move (built);
                                indexIsCurrent = true;
                                rowsQuery.reset();

                                // A filter without words matches every song, and the whole list is
                                // already showing, so the rows are left alone.
                                if (songfilter::Index::looksForWords (filter))
                                    showMatchingRows();
                            });
    }

    showMatchingRows();
    resized();
}

void SongListPane::songSelected()
{
    selectSessionSong();
}

void SongListPane::setFilter (const juce::String& query)
{
    if (query == filter)
        return;

    filter = query;
    showMatchingRows();

    // Selecting the session's song does not scroll, so the list is scrolled here, after a filter
    // change only.
    if (const auto row = list.getSelectedRow(); row >= 0)
        list.scrollToEnsureRowIsOnscreen (row);
}

// Measured against the whole pane, not the list, so showing the field cannot change the answer. At
// 52 pixels a row, a pane 520 high fits 10 songs, and an eleventh makes 572 and brings the field.
// A filter keeps the field visible however few songs there are, so that it can still be cleared.
bool SongListPane::wantsFilterField() const
{
    return filter.isNotEmpty() || (juce::int64) session.getSongs()->size() * list.getRowHeight() > getHeight();
}

void SongListPane::showMatchingRows()
{
    const juce::ScopedValueSetter<bool> quiet (updatingRows, true);

    // Rows keep their place in the list's selection, not their song: the old selection goes first.
    list.deselectAllRows();

    if (indexIsCurrent)
    {
        // A query that grows from the one shown, as while typing, matches only songs it matched.
        auto folded = songfilter::fold (filter);
        // After "lo", the query "love" starts with the old one and narrows the rows in place.
        // Going back from "lo" to "l" fails the comparison, as songs dropped earlier may match
        // again, so it starts from all rows.
        const auto narrows = rowsQuery.has_value() && folded.compare (0, rowsQuery->size(), *rowsQuery) == 0;

        if (! narrows)
            allRows (shownRows, index.size());

        index.narrow (shownRows, filter, narrows ? *rowsQuery : std::string());

        rowsQuery = std::move (folded);
    }
    else
    {
        allRows (shownRows, session.getSongs()->size());
        // With no query remembered, the first filtering by the new index starts from all of its
        // rows.
        rowsQuery.reset();
    }

    // The list must learn the new number of rows before one of them can be selected.
    list.updateContent();
    selectSessionSong();
}

void SongListPane::selectSessionSong()
{
    const auto row = listRowOf (session.getSongRow());

    // The first true stops the list from scrolling to the row; the second clears any other
    // selection.
    if (row < 0)
        list.deselectAllRows();
    else if (list.getSelectedRow() != row)
        list.selectRow (row, true, true);
}

SongListPane::FilterField::FilterField (SongListPane& owner)
    : pane (owner)
{
    setTitle ("Find a song");
    setTextToShowWhenEmpty (juce::String::fromUTF8 ("Find a song\xe2\x80\xa6"), tarn::dust);
    setColour (juce::TextEditor::outlineColourId, tarn::line);
    setColour (juce::TextEditor::focusedOutlineColourId, tarn::flare);
    setFont (compat::font (13.0f));
    // A single line, centred in the field's height.
    setJustification (juce::Justification::centredLeft);
    onTextChange = [this] { pane.setFilter (getText()); };
    // setText reports the change by default, so clearing the field also clears the pane's filter
    // through onTextChange.
    onEscapeKey = [this] { setText ({}); };
}

bool SongListPane::FilterField::keyPressed (const juce::KeyPress& key)
{
    // Only unmodified keys go to the list; with Shift held, for instance, they still reach the
    // text editor.
    for (auto code :
         { juce::KeyPress::upKey, juce::KeyPress::downKey, juce::KeyPress::pageUpKey, juce::KeyPress::pageDownKey })
        if (key.getKeyCode() == code && ! key.getModifiers().isAnyModifierKeyDown())
            return pane.list.keyPressed (key);

    return juce::TextEditor::keyPressed (key);
}

// A song with one take reads "Pop · 1 take"; any other count, zero included, takes the plural.
juce::String SongListPane::songRowDetail (const catalogue::Song& song)
{
    const auto dot = juce::String::fromUTF8 (" \xc2\xb7 ");
    const auto count = (int) song.takes.size();
    auto text = song.genre + dot + juce::String (count) + (count == 1 ? " take" : " takes");

    if (song.isShared())
        text << dot << "shared";

    return text;
}
