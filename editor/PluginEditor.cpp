#include "editor/PluginEditor.h"
#include "compat/JuceCompat.h"

namespace
{
const char* const sourceLinkText = "Free software (AGPLv3) \xc2\xb7 source code";
} // namespace

TarnEditor::TarnEditor (TarnProcessor& p)
    : juce::AudioProcessorEditor (p)
    , processorRef (p)
    , studioButton ("Open in studio")
    , refreshButton ("Refresh")
    , disconnectButton ("Disconnect")
    , folderButton ("Open TARN folder")
    , sourceLink (juce::String::fromUTF8 (sourceLinkText), juce::URL (TARN_SOURCE_URL))
    , takesTab ("Takes")
    , lyricsTab ("Lyrics")
{
    setLookAndFeel (&look);
    setResizable (true, true);
    setResizeLimits (720, 560, 1600, 1200);
    setSize (920, 620);

    setUpSignInControls();
    setUpTakesControls();
    setUpLyricsControls();
    lyricsPane.refresh();

    for (auto* child : ownChildren())
        addChildComponent (child);

    sourceLink.setVisible (true);

    session.addListener (this);
    startTimer (100);
    start();
}

TarnEditor::~TarnEditor()
{
    session.removeListener (this);
    lyricsPane.flush();
    setLookAndFeel (nullptr);
}

juce::Array<juce::Component*> TarnEditor::ownChildren()
{
    return { &signInCard,   &songList,   &songList.filterField(), &studioButton, &refreshButton,
             &disconnectButton, &folderButton, &sourceLink, &takesTab, &lyricsTab, &takesPane, &lyricsPane };
}

void TarnEditor::setUpSignInControls()
{
    signInCard.onConnect = [this] (bool newAccount) { connect (newAccount); };
    signInCard.onCancel = [this] { cancelLink(); };
    signInCard.onRefresh = [this] { refresh(); };
    signInCard.onDisconnect = [this] { disconnect(); };
    refreshButton.onClick = [this] { refresh(); };
    disconnectButton.onClick = [this] { disconnect(); };

    sourceLink.setFont (compat::font (11.0f), false, juce::Justification::centredLeft);
    sourceLink.setColour (juce::HyperlinkButton::textColourId, tarn::dust);
}

void TarnEditor::setUpTakesControls()
{
    takesPane.onSignedOut = [this] { showDisconnected(); };
    takesPane.onCatalogueWanted = [this] (std::function<void()> then)
    { loadSongs ([then] (TarnEditor&) { then(); }); };

    studioButton.onClick = [this] { openStudio(); };
    folderButton.onClick = [this] { openFolder(); };

    takesTab.setToggleState (true, juce::dontSendNotification);
    takesTab.onClick = [this] { showPane (Pane::takes); };
    lyricsTab.onClick = [this] { showPane (Pane::lyrics); };
}

void TarnEditor::setUpLyricsControls()
{
    lyricsPane.onSignedOut = [this] { showDisconnected(); };
    lyricsPane.onUnsavedChange = [this] (bool unsaved)
    { lyricsTab.setButtonText (unsaved ? juce::String::fromUTF8 ("Lyrics \xe2\x80\xa2") : juce::String ("Lyrics")); };
}

void TarnEditor::loadLyrics()
{
    if (const auto* song = session.getSong())
        lyricsPane.load (song->id);
}

void TarnEditor::showPane (Pane p)
{
    pane = p;
    takesTab.setToggleState (p == Pane::takes, juce::dontSendNotification);
    lyricsTab.setToggleState (p == Pane::lyrics, juce::dontSendNotification);

    if (p == Pane::lyrics)
    {
        const auto* song = session.getSong();

        if (song != nullptr && song->id != lyricsPane.songId())
            loadLyrics();
    }

    resized();
    repaint();

    if (p == Pane::lyrics)
        lyricsPane.focusText();
}

void TarnEditor::timerCallback()
{
    for (const auto& area : { dawArea, headerArea })
        repaint (area.getIntersection (getLocalBounds()));
}

bool TarnEditor::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress ('s', juce::ModifierKeys::commandModifier, 0) && screen == Screen::ready && pane == Pane::lyrics)
    {
        lyricsPane.save (false, {});
        return true;
    }

    return false;
}
