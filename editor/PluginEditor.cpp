#include "editor/PluginEditor.h"
#include "compat/JuceCompat.h"

namespace
{
const char* const sourceLinkText = "Free software (AGPLv3) \xc2\xb7 source code";

/** Tab visits these in the order given, and then whatever has no place among them. */
void setTabOrder (const juce::Array<juce::Component*>& controls)
{
    int order = 0;

    for (auto* control : controls)
        if (control != nullptr)
            control->setExplicitFocusOrder (++order);
}
} // namespace

TarnEditor::TarnEditor (TarnProcessor& p)
    : juce::AudioProcessorEditor (p)
    , processorRef (p)
    , studioButton ("Open in studio")
    , refreshButton ("Refresh")
    , disconnectButton ("Disconnect")
    , folderButton ("Open TARN folder")
    , sendVocalsButton ("Send now")
    , sendVocalsLaterButton ("Later")
    , sourceLink (juce::String::fromUTF8 (sourceLinkText), juce::URL (TARN_SOURCE_URL))
    , takesTab ("Takes")
    , lyricsTab ("Lyrics")
{
    setLookAndFeel (&look);
    // The window paints all of itself: whatever holds it need not paint behind it.
    setOpaque (true);
    // Read before the limits are set: setting them resizes the window, which the processor keeps.
    const auto size = processorRef.getEditorSize();
    setResizable (true, true);
    setResizeLimits (TarnProcessor::minEditorWidth, TarnProcessor::minEditorHeight, TarnProcessor::maxEditorWidth,
                     TarnProcessor::maxEditorHeight);
    setSize (size.x, size.y);

    setUpSignInControls();
    setUpTakesControls();
    setUpLyricsControls();

    for (auto* child : ownChildren())
        addChildComponent (child);

    sourceLink.setVisible (true);

    // Tab runs along the header, down the song column and then through the pane, as they are
    // seen, and stays inside the window.
    setTabOrder ({ transportBar.get(), &folderButton, &refreshButton, &disconnectButton, &songList, &takesTab,
                   &lyricsTab, &studioButton, &takesPane, &lyricsPane, &signInCard, &sourceLink });
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);

    connection.addListener (this);
    startTimer (100);
    connection.start();
}

TarnEditor::~TarnEditor()
{
    connection.removeListener (this);
    lyrics.flush();
    setLookAndFeel (nullptr);
}

juce::Array<juce::Component*> TarnEditor::ownChildren()
{
    juce::Array<juce::Component*> children {
        &signInCard, &songList,  &studioButton, &refreshButton, &disconnectButton, &folderButton,         &sourceLink,
        &takesTab,   &lyricsTab, &takesPane,    &lyricsPane,    &sendVocalsButton, &sendVocalsLaterButton
    };

    if (transportBar != nullptr)
        children.add (transportBar.get());

    return children;
}

void TarnEditor::setUpSignInControls()
{
    signInCard.onConnect = [this] (bool newAccount) { connection.connect (newAccount); };
    signInCard.onCancel = [this] { connection.cancelLink(); };
    signInCard.onRefresh = [this] { connection.refresh(); };
    signInCard.onDisconnect = [this] { askToDisconnect(); };
    refreshButton.onClick = [this] { connection.refresh(); };
    sendVocalsButton.onClick = [this] { connection.sendWaitingVocals(); };
    sendVocalsLaterButton.onClick = [this] { connection.sendWaitingVocalsLater(); };
    sendVocalsButton.setTitle ("Send the vocals recorded offline now");
    sendVocalsLaterButton.setTitle ("Send the vocals recorded offline later");
    disconnectButton.onClick = [this] { askToDisconnect(); };

    setTitle ("TARN");
    refreshButton.setTitle ("Refresh the songs");
    disconnectButton.setTitle ("Disconnect from TARN");
    refreshButton.setTooltip ("Load your songs and takes from TARN again");
    disconnectButton.setTooltip ("Sign this plug-in out of your TARN account");
    sourceLink.setTitle ("Source code of TARN, free software under the AGPLv3");

    sourceLink.setFont (compat::font (11.0f), false, juce::Justification::centredLeft);
    sourceLink.setColour (juce::HyperlinkButton::textColourId, tarn::dust);
}

void TarnEditor::setUpTakesControls()
{
    takesPane.onSignedOut = [this] { connection.showDisconnected(); };
    takesPane.onCatalogueWanted = [this] (std::function<void()> then) { connection.loadSongs (std::move (then)); };
    takesPane.onTracksUsed = [this] { connection.reloadAccount(); };
    takesPane.tracksLeft = [this] { return connection.getTracksLeft(); };

    // The mix the Standalone's transport fetched is the mix tile's file too.
    if (transportBar != nullptr)
    {
        transportBar->onFetchEnded = [this] { takesPane.fileGrid().showFilesOnDisk(); };
        // Said under the header, where it can be read from either pane.
        transportBar->onMessageChanged = [this] { showCurrentScreen(); };
    }

    studioButton.onClick = [this] { openStudio(); };
    folderButton.onClick = [this] { openFolder(); };
    studioButton.setTitle ("Open the song in the TARN studio");
    folderButton.setTitle ("Open the TARN folder of downloads");
    folderButton.setTooltip ("Show the folder where TARN saves the files you get");
    takesTab.setTitle ("Takes");
    lyricsTab.setTitle ("Lyrics");

    takesTab.setToggleState (true, juce::dontSendNotification);
    takesTab.onClick = [this] { showPane (Pane::takes); };
    lyricsTab.onClick = [this] { showPane (Pane::lyrics); };
}

void TarnEditor::setUpLyricsControls()
{
    lyricsPane.onSignedOut = [this] { connection.showDisconnected(); };
    // The window goes offline with the lyrics, and tries again on its own until TARN is back.
    lyricsPane.onUnreachable = [this] (const TarnApi::Result& r)
    {
        if (! connection.isOffline())
            connection.callFailed (r);
    };
    lyricsPane.onUnsavedChange = [this] (bool unsaved)
    { lyricsTab.setButtonText (unsaved ? juce::String::fromUTF8 ("Lyrics \xe2\x80\xa2") : juce::String ("Lyrics")); };
}

void TarnEditor::showPane (Pane p)
{
    pane = p;
    takesTab.setToggleState (p == Pane::takes, juce::dontSendNotification);
    lyricsTab.setToggleState (p == Pane::lyrics, juce::dontSendNotification);

    lyricsPane.setChosen (p == Pane::lyrics);

    showCurrentScreen();

    if (p == Pane::lyrics)
        lyricsPane.focusText();
}

void TarnEditor::timerCallback()
{
    // Repainting an unchanged header would cost the host's CPU ten times a second for nothing.
    const auto bpm = daw.bpm.load();
    auto status = dawStatusText (bpm, daw.playing.load(), daw.position.load(), transportBar != nullptr);

    if (bpm != shownDawBpm)
    {
        shownDawBpm = bpm;
        takesPane.dawTempoChanged();
    }

    if (status == shownDawStatus)
        return;

    shownDawStatus = std::move (status);
    repaint (dawArea.getIntersection (getLocalBounds()));
}

bool TarnEditor::keyPressed (const juce::KeyPress& key)
{
    if (keyboard.tabIntoControls (key))
        return true;

    // Space is the transport's, as in a DAW: the Standalone's own, or else the host's.
    if (key == juce::KeyPress (juce::KeyPress::spaceKey) && transportBar != nullptr)
    {
        transportBar->playButton().triggerClick();
        return true;
    }

    if (key == juce::KeyPress ('s', juce::ModifierKeys::commandModifier, 0) && getScreen() == Screen::ready
        && pane == Pane::lyrics)
    {
        lyrics.save (false, {});
        return true;
    }

    return false;
}

void TarnEditor::disconnect()
{
    // Only an armed recording is cancelled: one the DAW has just stopped is still handed off,
    // and the hand-off keeps what it cannot send.
    processorRef.getRecorder().disarm();
    connection.disconnect();
}

void TarnEditor::askToDisconnect()
{
    // Beside Refresh, a slip of the pointer would sign out; the box asks first.
    const auto options = juce::MessageBoxOptions()
                             .withIconType (juce::MessageBoxIconType::QuestionIcon)
                             .withTitle ("Disconnect from TARN")
                             .withMessage ("This plug-in signs out of your TARN account until you connect it again. "
                                           "A recording that is armed is cancelled.")
                             .withButton ("Disconnect")
                             .withButton ("Cancel")
                             .withAssociatedComponent (this);

    juce::AlertWindow::showAsync (options,
                                  [safe = juce::Component::SafePointer<TarnEditor> (this)] (int result)
                                  {
                                      if (safe != nullptr && result == 1)
                                          safe->disconnect();
                                  });
}

//==============================================================================
void TarnEditor::screenChanged()
{
    showCurrentScreen();
}

void TarnEditor::cardChanged()
{
    signInCard.setMessage (connection.getMessage());
    signInCard.setCode (connection.getCode());
    signInCard.setAddress (connection.getAddress());
}

void TarnEditor::accountChanged()
{
    // A longer line may not fit where the last one was drawn.
    repaint (accountArea);
    resized();
    repaint (accountArea);
}

void TarnEditor::sessionStarted()
{
    takesPane.message().clear();
}

void TarnEditor::songsAnswered()
{
    takesPane.message().serviceAnswered();
}

void TarnEditor::offlineChanged()
{
    if (! connection.isOffline())
        lyrics.serviceBack();

    // The banner takes its band under the header, or gives it back.
    showCurrentScreen();
}

void TarnEditor::vocalsOfferChanged()
{
    showCurrentScreen();
}
