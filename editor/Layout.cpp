/*
 * Gives the window's children their bounds whenever its size changes and decides which of them
 * show. resized first hides the children except the source link, then either fills the space under
 * the header with the sign-in card or hands over to layoutMain. That sets out the header buttons,
 * the song list and the tab row, and then places the lyrics pane or calls layoutTakesPane. Rows
 * and columns are cut one after another from a shrinking rectangle, so reordering the cuts moves
 * controls on screen.
 */
#include "editor/PluginEditor.h"

namespace
{
// Every step takes at most what is left and never a negative amount, so that tiny windows
// collapse controls to zero size instead of producing inverted rectangles.
juce::Rectangle<int> left (juce::Rectangle<int>& r, int n)
{
    // The slice comes off r itself, so a call whose result is dropped makes a gap. With r 100 wide
    // and n 150, the slice is 100 wide and r is left empty.
    return r.removeFromLeft (juce::jmax (0, n));
}
juce::Rectangle<int> right (juce::Rectangle<int>& r, int n)
{
    return r.removeFromRight (juce::jmax (0, n));
}
juce::Rectangle<int> top (juce::Rectangle<int>& r, int n)
{
    return r.removeFromTop (juce::jmax (0, n));
}
juce::Rectangle<int> bottom (juce::Rectangle<int>& r, int n)
{
    return r.removeFromBottom (juce::jmax (0, n));
}

void place (juce::Component& c, juce::Rectangle<int> bounds)
{
    c.setBounds (bounds);
    c.setVisible (true);
}
} // namespace

void TarnEditor::resized()
{
    const auto width = getWidth();
    const auto height = getHeight();

    sourceLink.setBounds (height < 18 ? juce::Rectangle<int> (24, 0, 300, height)
                                      : juce::Rectangle<int> (24, height - 18, 300, 18));

    headerArea = { 0, 0, width, juce::jmin (height, 54) };
    dawArea = { 130, 0, 280, headerArea.getHeight() };
    titleArea = filesHintArea = recordArea = {};

    const auto headerBottom = headerArea.getBottom();
    // Read before the loop below, because hiding a component that has the keyboard makes it lose
    // the focus.
    const auto lyricsHadFocus = lyricsPane.textHasFocus();

    for (auto* child : ownChildren())
        if (child != &sourceLink)
            child->setVisible (false);

    const auto contentWidth = juce::jmax (0, width - 48);
    // At least 62, because layoutMain subtracts 62. At height 600 the header ends at 54, the body
    // runs from 78 to 562, and 20 pixels stay free above the source link at 582.
    const auto bodyHeight = juce::jmax (62, height - headerBottom);

    if (screen == Screen::signedOut || screen == Screen::linking || screen == Screen::unreachable)
    {
        place (signInCard, { 0, headerBottom, width, juce::jmax (0, height - headerBottom) });
        signInCard.setFace (screen == Screen::linking       ? SignInCard::Face::linking
                            : screen == Screen::unreachable ? SignInCard::Face::unreachable
                                                    : SignInCard::Face::signedOut);
    }
    else if (screen == Screen::ready)
        layoutMain (headerBottom, contentWidth, bodyHeight);

    // Only now is the pane visible again, and a component that isn't showing can't take the
    // keyboard.
    if (screen == Screen::ready && pane == Pane::lyrics && lyricsHadFocus)
        lyricsPane.lyricsEditor().grabKeyboardFocus();
}

void TarnEditor::layoutMain (int headerBottom, int contentWidth, int bodyHeight)
{
    auto header = headerArea.reduced (16, 11);
    place (disconnectButton, right (header, 110));
    right (header, 8);
    place (refreshButton, right (header, 90));
    right (header, 8);
    place (folderButton, right (header, 150));

    juce::Rectangle<int> body (24, headerBottom + 24, contentWidth, bodyHeight - 62);
    place (songList, left (body, 252));
    left (body, 24);

    auto column = body;
    auto tabRow = top (column, 30);
    place (takesTab, left (tabRow, 84));
    left (tabRow, 6);
    place (lyricsTab, left (tabRow, 84));
    place (studioButton, right (tabRow, 130));

    if (pane == Pane::lyrics)
    {
        // Below the tab row the pane is its own; the window writes the title in the pane's title row.
        place (lyricsPane, column);
        // The pane reports the area in its own coordinates; adding its position, set just above,
        // turns it into the window's.
        titleArea = lyricsPane.titleArea() + lyricsPane.getPosition();
    }
    else
        layoutTakesPane (column);
}

void TarnEditor::layoutTakesPane (juce::Rectangle<int> column)
{
    const auto paneWidth = column.getWidth();

    top (column, 10);
    auto titleRow = top (column, 34);
    place (mp3Button, right (titleRow, 56));
    place (wavButton, right (titleRow, 56));
    titleArea = titleRow.withTrimmedRight (8);

    top (column, 10);
    auto takeRow = top (column, 32);
    place (takeBox, left (takeRow, juce::jmin (paneWidth / 2, 320)));
    left (takeRow, 10);
    const auto groupBounds = left (takeRow, 160);
    // These three share one place in the row. Only their bounds are set, so this step shows none
    // of them.
    allChannelsButton.setBounds (groupBounds);
    dragAllLabel.setBounds (groupBounds);
    splitButton.setBounds (groupBounds);

    top (column, 8);
    auto styleRow = top (column, 28);
    // The 16 is the two gaps of 8. The last box takes the rounding rest: at 600 wide the boxes get
    // 194, 194 and 196.
    const auto third = (paneWidth - 16) / 3;
    place (energyBox, left (styleRow, third));
    left (styleRow, 8);
    place (tempoBox, left (styleRow, third));
    left (styleRow, 8);
    place (voiceBox, styleRow);

    top (column, 6);
    auto newTakeRow = top (column, 32);
    place (newTakeButton, right (newTakeRow, 140));
    right (newTakeRow, 8);
    place (notesEditor, newTakeRow);

    filesHintArea = top (column, 24);
    recordArea = bottom (column, 150);
    bottom (column, 12);
    place (filesViewport, column);

    auto inner = recordArea.reduced (14, 12);
    const auto row = bottom (inner, 34);
    // The record row stops growing at about 680. With inner 600 wide, measured from recordArea's
    // left edge, the button spans 14 to 314, the label 326 to 546 and the field 546 to 614, which
    // is inner's right edge.
    const auto a = juce::jmin (inner.getWidth(), 680);
    place (recordButton, row.withWidth (juce::jmax (0, a - 300)));
    place (takeStartLabel, row.withX (recordArea.getX() + a - 274).withWidth (220));
    place (takeStartField, row.withX (recordArea.getX() + a - 54)
                               .withWidth (juce::jmax (0, juce::jmin (inner.getWidth() - (a - 300), 302) - 232)));

    layoutFiles();
}
