/*
 * Builds a tile for each file of the selected take and runs the controls that act on its channels
 * as a group. rebuildFiles replaces all the rows, addFileRow ties each one to the editor, and
 * layoutFiles places them and ends in updateGroupControls. A row's onChanged runs the layout
 * again, so the controls follow its state. Fetching, dragging and the controls' visibility all
 * take their files from channels().
 */
#include "editor/PluginEditor.h"

#include "editor/Platform.h"

#include <algorithm>

namespace
{
constexpr int tileGap = 8;
constexpr int tileHeight = 56;
// The tile height plus the gap, 56 + 8: change them together.
constexpr int rowPitch = 64;
constexpr int narrowestGrid = 210;
constexpr int dragThreshold = 4;

bool isStem (const FileRow* row)
{
    return row->info.isStem();
}

bool isPairStem (const FileRow* row)
{
    // Only the name's ending marks the pair; a stem named any other way counts as part of a full
    // set.
    return isStem (row) && row->info.name.endsWith ("(2 stems)");
}

int columnsFor (int gridWidth)
{
    // One column for each whole 220 pixels left after taking off 10, but at least one: a width of
    // 449 gives 1, 450 gives 2.
    return juce::jmax (1, ((gridWidth - 10) / 4) / 55);
}
} // namespace

void TarnEditor::rebuildFiles()
{
    fileRows.clear();

    if (const auto* take = session.getTake())
    {
        // The song folder's record of downloads is read once for the whole take.
        const auto song = session.getSongs()->shared (session.getSongRow());
        const auto onDisk = TarnApi::downloadedFiles (*song, *take, session.isWav());

        for (size_t i = 0; i < take->files.size(); ++i)
        {
            addFileRow (song, *take, take->files[i]);
            // Matched by index alone, so onDisk must keep the order of take->files.
            fileRows.getLast()->localFile = onDisk[i];
        }
    }

    layoutFiles();
    repaint();
}

void TarnEditor::addFileRow (const std::shared_ptr<const catalogue::Song>& song, const catalogue::Take& take,
                             const catalogue::TrackFile& file)
{
    auto* row = fileRows.add (new FileRow (song, take, file, processorRef));
    // The callback may run after the editor is gone; the pointer is null by then.
    juce::Component::SafePointer<TarnEditor> self (this);
    row->onChanged = [self]
    {
        if (self != nullptr)
        {
            if (self->allChannelsOnDisk())
                self->takesMessage.channelsArrived();

            self->layoutFiles();
            self->repaint();
        }
    };

    row->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    row->setVisible (true);
    filesContent.addChildComponent (row);
}

void TarnEditor::layoutFiles()
{
    const auto gridWidth = juce::jmax (filesViewport.getWidth(), narrowestGrid);
    const auto columns = columnsFor (gridWidth);
    // Tiles and the gaps between them fit the content's width, gridWidth - 10: at 450, two tiles
    // of 216 and one gap make 440.
    const auto tileWidth = (gridWidth - tileGap * columns - 2) / columns;

    for (int i = 0; i < fileRows.size(); ++i)
        fileRows[i]->setBounds ((i % columns) * (tileWidth + tileGap), (i / columns) * rowPitch, tileWidth, tileHeight);

    // Rounds up, so 5 files in 2 columns take 3 rows; no files give a height of 0.
    const auto gridRows = (fileRows.size() + columns - 1) / columns;
    filesContent.setSize (gridWidth - 10, gridRows * rowPitch);

    updateGroupControls();
}

void TarnEditor::updateGroupControls()
{
    const auto channelRows = channels();
    int stems = 0;
    int onDisk = 0;

    for (auto* row : channelRows)
    {
        stems += isStem (row) ? 1 : 0;
        onDisk += row->isReady() ? 1 : 0;
    }

    const auto showing = screen == Screen::ready && pane == Pane::takes && session.getTake() != nullptr;

    // The vocal counts towards onDisk but not stems, so a missing vocal keeps this button up. A
    // take with exactly one stem shows none of the three controls.
    allChannelsButton.setVisible (showing && stems > 1 && onDisk < channelRows.size());
    dragAllLabel.setVisible (showing && stems > 1 && onDisk == channelRows.size());
    splitButton.setVisible (showing && stems == 0);
    splitButton.setEnabled (! splitting);

    const auto splitText =
        splitting ? juce::String::fromUTF8 ("Splitting\xe2\x80\xa6") : juce::String ("Split into channels");
    if (splitButton.getButtonText() != splitText)
    {
        splitButton.setButtonText (splitText);
        splitButton.repaint();
    }
}

// The pointers belong to fileRows and dangle after the next rebuildFiles.
juce::Array<FileRow*> TarnEditor::channels() const
{
    // A take that carries a full set of channels next to the two-stem pair offers the full set only.
    const auto full = std::any_of (fileRows.begin(), fileRows.end(),
                                   [] (const FileRow* row) { return isStem (row) && ! isPairStem (row); });

    juce::Array<FileRow*> result;

    for (auto* row : fileRows)
        if (row->info.kind == "vocal" || (isStem (row) && ! (full && isPairStem (row))))
            result.add (row);

    return result;
}

bool TarnEditor::allChannelsOnDisk() const
{
    const auto channelRows = channels();
    // True as well when the take has no channels.
    return std::all_of (channelRows.begin(), channelRows.end(), [] (const FileRow* row) { return row->isReady(); });
}

void TarnEditor::getAllChannels()
{
    for (auto* row : channels())
        row->get();
}

void TarnEditor::mouseDrag (const juce::MouseEvent& e)
{
    if (e.eventComponent != &dragAllLabel || e.getDistanceFromDragStart() < dragThreshold)
        return;

    // Right button and control key open the label's pop-up menu instead.
    if (e.mods.isRightButtonDown() || e.mods.isCtrlDown())
        return;

    juce::StringArray paths;

    // Channels not yet on disk are left out of the drag.
    for (auto* row : channels())
        if (row->isReady())
            paths.add (row->localFile.getFullPathName());

    if (! paths.isEmpty())
        platform::dragFilesToHost (paths, &dragAllLabel);
}
