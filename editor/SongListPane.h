#pragma once

#include "plugin/SessionModel.h"

/** The list of the user's songs down the left of the main screen: one row per song of the
    session's catalogue, with its title and a line of detail. Selecting a row selects the song
    in the session; a song the session selects otherwise is selected in the list. Message
    thread only.
*/
class SongListPane
    : private juce::ListBoxModel // first, so that it outlives the list, which refers to it
    , public juce::ListBox
    , private SessionModel::Listener
{
public:
    explicit SongListPane (SessionModel&);
    ~SongListPane() override;

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool isSelected) override;

    /** "Pop · 2 takes · shared": the genre, the number of takes, and whether it is shared. */
    static juce::String songRowDetail (const catalogue::Song& song);

private:
    void selectedRowsChanged (int row) override;
    void catalogueChanged() override;
    void songSelected() override;

    SessionModel& session;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SongListPane)
};
