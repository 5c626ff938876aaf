#pragma once

#include "editor/TakeFile.h"

/** The tile of one downloadable file of a take: a click fetches it into Music/TARN, and once
    it is on disk it is dragged straight onto a DAW track. The tile only shows the file it is
    given, and may be given another one, as the file grid reuses its tiles for the files in view.
*/
class FileTile
    : public juce::Component
    , public juce::TooltipClient
{
public:
    FileTile();

    /** Shows the file from now on; nullptr shows none. The file must outlive the tile or be
        replaced first. */
    void show (TakeFile* file);
    TakeFile* shownFile() const { return file; }
    /** After the shown file's state changed: shows Cancel while it is fetched, and repaints. */
    void fileChanged();

    /** A drag out of this tile is in progress: it started and the mouse is not yet up. */
    bool isDragging() const { return dragging; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    /** Enter fetches the file, as a click does; Space is left to the transport. */
    bool keyPressed (const juce::KeyPress&) override;
    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;
    /** A hand that drags once the file is on disk, one that points before. */
    juce::MouseCursor getMouseCursor() override;
    /** A long error leaves no room for the rest of the status line; the tooltip tells it whole. */
    juce::String getTooltip() override;

private:
    bool isReady() const { return file != nullptr && file->isReady(); }
    juce::Colour outlineColour() const;
    juce::Colour dotColour() const;

    TakeFile* file = nullptr;
    bool dragging = false;
    juce::TextButton cancelButton { "Cancel" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FileTile)
};
