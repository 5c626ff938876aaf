#include "editor/PluginEditor.h"

#include "editor/LayoutSteps.h"

using namespace layout;

void TarnEditor::resized()
{
    const auto width = getWidth();
    const auto height = getHeight();

    sourceLink.setBounds (height < 18 ? juce::Rectangle<int> (24, 0, 300, height)
                                      : juce::Rectangle<int> (24, height - 18, 300, 18));

    headerArea = { 0, 0, width, juce::jmin (height, 54) };
    dawArea = { 130, 0, 280, headerArea.getHeight() };
    titleArea = {};

    const auto headerBottom = headerArea.getBottom();
    const auto lyricsHadFocus = lyricsPane.textHasFocus();
    // Hiding a control takes the keyboard focus from it; one that shows again gets it back, so a
    // user moving by keys keeps their place.
    juce::Component::SafePointer<juce::Component> focused (getCurrentlyFocusedComponent());

    if (! isParentOf (focused))
        focused = nullptr;

    for (auto* child : ownChildren())
        if (child != &sourceLink)
            child->setVisible (false);

    const auto contentWidth = juce::jmax (0, width - 48);
    const auto bodyHeight = juce::jmax (62, height - headerBottom);

    if (getScreen() == Screen::signedOut || getScreen() == Screen::linking || getScreen() == Screen::unreachable)
    {
        place (signInCard, { 0, headerBottom, width, juce::jmax (0, height - headerBottom) });
        signInCard.setFace (getScreen() == Screen::linking       ? SignInCard::Face::linking
                            : getScreen() == Screen::unreachable ? SignInCard::Face::unreachable
                                                                 : SignInCard::Face::signedOut);
    }
    else if (getScreen() == Screen::ready)
        layoutMain (headerBottom, contentWidth, bodyHeight);

    if (getScreen() == Screen::ready && pane == Pane::lyrics && lyricsHadFocus)
        lyricsPane.lyricsEditor().grabKeyboardFocus();
    else if (focused != nullptr && focused->isShowing() && ! focused->hasKeyboardFocus (false))
        focused->grabKeyboardFocus();
}

void TarnEditor::layoutMain (int headerBottom, int contentWidth, int bodyHeight)
{
    auto header = headerArea.reduced (16, 11);
    place (disconnectButton, right (header, 110));
    right (header, 8);
    place (refreshButton, right (header, 90));
    right (header, 8);
    place (folderButton, right (header, 150));

    // The Standalone's own transport comes first where a DAW's is told, and its status after it.
    if (transportBar != nullptr)
    {
        place (*transportBar, left (dawArea, TransportBar::width).withTrimmedTop (11).withHeight (32));
        left (dawArea, 10);
    }

    // However long the DAW's position grows, its status keeps clear of the header buttons.
    dawArea.setWidth (juce::jmax (0, juce::jmin (dawArea.getWidth(), folderButton.getX() - 8 - dawArea.getX())));

    juce::Rectangle<int> body (24, headerBottom + 24, contentWidth, bodyHeight - 62);
    auto songColumn = left (body, 252);
    left (body, 24);

    // A catalogue that fits keeps the whole column for the list; a longer one gets a filter above it.
    if (songList.wantsFilterField (songColumn.getHeight()))
    {
        place (songList.filterField(), top (songColumn, 30));
        top (songColumn, 8);
    }

    place (songList, songColumn);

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
        titleArea = lyricsPane.titleArea() + lyricsPane.getPosition();
    }
    else
    {
        place (takesPane, column);
        titleArea = takesPane.titleArea() + takesPane.getPosition();
    }
}
