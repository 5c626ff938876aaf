#pragma once

#include "editor/SongFilter.h"
#include "plugin/SessionModel.h"

#include <optional>
#include <string>

/** The list of the user's songs down the left of the main screen: one row per song of the
    session's catalogue, with its title and a line of detail. Selecting a row selects the song
    in the session; a song the session selects otherwise is selected in the list. Message
    thread only.

    A filter narrows the rows to the songs whose title or genre holds what the user typed into
    the filter field, which the pane shows above the list only once the catalogue no longer
    fits the list. A selected song that the filter leaves out stays selected in the session;
    the list then shows no row selected.
*/
class SongListPane
    : public juce::Component
    , private juce::ListBoxModel // a base, so that it outlives the list, which refers to it
    , private SessionModel::Listener
{
public:
    explicit SongListPane (SessionModel&);
    ~SongListPane() override;

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool isSelected) override;
    /** What the list says over its rows: "No song matches this search." when a filter leaves no
        song to show, else nothing. */
    juce::String notice() const;
    /** What a screen reader says of a row: the title, then the detail line. */
    juce::String getNameForRow (int row) override;

    /** Shows only the songs that match the query; an empty query shows them all. */
    void setFilter (const juce::String& query);
    const juce::String& getFilter() const { return filter; }

    /** The filter field on top while the pane wants it, the list below. */
    void resized() override;

    /** The song shown in a row of the list, or nullptr when the row is out of range. */
    const catalogue::Song* songInRow (int row) const;
    /** The list's row of a catalogue row, or -1 when the filter leaves the song out. */
    int listRowOf (int catalogueRow) const;

    /** "Pop · 2 takes · shared": the genre, the number of takes, and whether it is shared. */
    static juce::String songRowDetail (const catalogue::Song& song);

private:
    void selectedRowsChanged (int row) override;
    void catalogueChanged() override;
    void songSelected() override;
    /** Shows the rows that match the filter and selects the session's song among them. */
    void showMatchingRows();
    void selectSessionSong();
    /** Once the whole catalogue is taller than the pane, or while a filter is typed. */
    bool wantsFilterField() const;

    /** The list box, which says so over its rows when a filter leaves no song to show. */
    class Rows : public juce::ListBox
    {
    public:
        explicit Rows (SongListPane&);
        void paintOverChildren (juce::Graphics&) override;

    private:
        SongListPane& pane;
    };

    /** A text field whose Up and Down keys move through the list, so a user can type and pick
        without leaving the field; Escape clears it. */
    class FilterField : public juce::TextEditor
    {
    public:
        explicit FilterField (SongListPane&);
        bool keyPressed (const juce::KeyPress&) override;

    private:
        SongListPane& pane;
    };

    SessionModel& session;
    songfilter::Index index;
    bool indexIsCurrent = false; // the index is of the catalogue shown
    // The folded query whose matches in the current index the rows are; none while they are not.
    std::optional<std::string> rowsQuery;
    juce::String filter;
    std::vector<int> shownRows; // the catalogue row of each row of the list, ascending
    bool updatingRows = false;  // the list's selection moves with its rows, not by the user
    Rows list { *this };
    FilterField field { *this };
    // Last, so that it stops before anything its delivery touches goes.
    songfilter::IndexBuilder indexBuilder;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SongListPane)
};
