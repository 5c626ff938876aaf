#include "editor/PluginEditor.h"

#include "editor/HeaderLines.h"
#include "editor/LayoutSteps.h"

using namespace layout;

void TarnEditor::resized()
{
    const auto width = getWidth();
    const auto height = getHeight();
    processorRef.setEditorSize (width, height);

    sourceLink.setBounds (height < 18 ? juce::Rectangle<int> (24, 0, 300, height)
                                      : juce::Rectangle<int> (24, height - 18, 300, 18));

    headerArea = { 0, 0, width, juce::jmin (height, 54) };
    dawArea = { 130, 0, 280, headerArea.getHeight() };

    // Offline, with vocals recorded offline to send, or with the Standalone's transport telling
    // why it does not play, the main screen keeps a band under the header to say so.
    const auto hasNotice =
        connection.isOffline() || connection.getVocalsOffer().isNotEmpty() || transportMessage().isNotEmpty();
    const auto bannerHeight = hasNotice && getScreen() == Screen::ready ? 32 : 0;
    noticeArea = { 0, headerArea.getBottom() + 1, width, bannerHeight };

    auto noticeButtons = noticeArea.reduced (24, 4);
    sendVocalsLaterButton.setBounds (layout::right (noticeButtons, 70));
    layout::right (noticeButtons, 8);
    sendVocalsButton.setBounds (layout::right (noticeButtons, 100));

    accountArea = accountLineArea();

    const auto headerBottom = headerArea.getBottom() + bannerHeight;
    const auto contentWidth = juce::jmax (0, width - 48);
    const auto bodyHeight = juce::jmax (62, height - headerBottom);

    if (isSigningIn())
        signInCard.setBounds (0, headerBottom, width, juce::jmax (0, height - headerBottom));
    else if (getScreen() == Screen::ready)
        layoutMain (headerBottom, contentWidth, bodyHeight);
}

juce::Rectangle<int> TarnEditor::accountLineArea() const
{
    const juce::Rectangle<int> inHeader (380, headerArea.getY(), juce::jmax (0, getWidth() - 780),
                                         headerArea.getHeight());
    const auto font = compat::font (13.0f);
    const auto lines = header::linesFor (accountLine(), font, inHeader.getWidth());
    const auto fits = std::all_of (lines.begin(), lines.end(),
                                   [&] (const juce::String& line)
                                   { return compat::stringWidth (font, line) <= (float) inHeader.getWidth(); });

    if (fits)
        return inHeader;

    // A narrow window leaves the header no room between the DAW status and its buttons: the
    // account goes to the foot of the window, right of the source link.
    const auto link = sourceLink.getBounds();
    return { link.getRight() + 8, link.getY(), juce::jmax (0, getWidth() - 24 - link.getRight() - 8),
             link.getHeight() };
}

bool TarnEditor::isSigningIn() const
{
    const auto screen = getScreen();
    return screen == Screen::signedOut || screen == Screen::linking || screen == Screen::unreachable;
}

void TarnEditor::showCurrentScreen()
{
    const auto lyricsHadFocus = lyricsPane.textHasFocus();
    // Hiding a control takes the keyboard focus from it; one that shows again gets it back, so a
    // user moving by keys keeps their place.
    juce::Component::SafePointer<juce::Component> focused (getCurrentlyFocusedComponent());

    if (! isParentOf (focused))
        focused = nullptr;

    // Where the screen's controls go, and the DAW status's room, depend on the screen.
    resized();

    const auto ready = getScreen() == Screen::ready;
    const auto offersVocals =
        ready && ! connection.isOffline() && transportMessage().isEmpty() && connection.getVocalsOffer().isNotEmpty();
    sendVocalsButton.setVisible (offersVocals);
    sendVocalsLaterButton.setVisible (offersVocals);

    signInCard.setVisible (isSigningIn());

    if (isSigningIn())
        signInCard.setFace (getScreen() == Screen::linking       ? SignInCard::Face::linking
                            : getScreen() == Screen::unreachable ? SignInCard::Face::unreachable
                                                                 : SignInCard::Face::signedOut);

    const juce::Array<juce::Component*> mainControls { &disconnectButton,  &refreshButton, &folderButton,
                                                       transportBar.get(), &songList,      &takesTab,
                                                       &lyricsTab,         &studioButton };

    for (auto* control : mainControls)
        if (control != nullptr)
            control->setVisible (ready);

    takesPane.setVisible (ready && pane == Pane::takes);
    lyricsPane.setVisible (ready && pane == Pane::lyrics);

    if (ready && pane == Pane::lyrics && lyricsHadFocus)
        lyricsPane.lyricsEditor().grabKeyboardFocus();
    else if (focused != nullptr && focused->isShowing() && ! focused->hasKeyboardFocus (false))
        focused->grabKeyboardFocus();

    repaint();
}

void TarnEditor::layoutMain (int headerBottom, int contentWidth, int bodyHeight)
{
    auto header = headerArea.reduced (16, 11);
    disconnectButton.setBounds (right (header, 110));
    right (header, 8);
    refreshButton.setBounds (right (header, 90));
    right (header, 8);
    folderButton.setBounds (right (header, 150));

    // The Standalone's own transport comes first where a DAW's is told, and its status after it.
    if (transportBar != nullptr)
    {
        transportBar->setBounds (left (dawArea, TransportBar::width).withTrimmedTop (11).withHeight (32));
        left (dawArea, 10);
    }

    // However long the DAW's position grows, its status keeps clear of the header buttons.
    dawArea.setWidth (juce::jmax (0, juce::jmin (dawArea.getWidth(), folderButton.getX() - 8 - dawArea.getX())));

    juce::Rectangle<int> body (24, headerBottom + 24, contentWidth, bodyHeight - 62);
    songList.setBounds (left (body, 252));
    left (body, 24);

    auto column = body;
    auto tabRow = top (column, 30);
    takesTab.setBounds (left (tabRow, 84));
    left (tabRow, 6);
    lyricsTab.setBounds (left (tabRow, 84));
    studioButton.setBounds (right (tabRow, 130));

    // Below the tab row the pane is its own, its title included.
    if (pane == Pane::lyrics)
        lyricsPane.setBounds (column);
    else
        takesPane.setBounds (column);
}
