#include "editor/PluginEditor.h"
#include "compat/JuceCompat.h"

namespace
{
const char* const sourceLinkText = "Free software (AGPLv3) \xc2\xb7 source code";

void addItems (juce::ComboBox& box, const juce::String& prefix, const juce::StringArray& names, int firstId)
{
    for (int i = 0; i < names.size(); ++i)
        box.addItem (prefix + names[i], firstId + i);
}
} // namespace

TarnEditor::TarnEditor (TarnProcessor& p)
    : juce::AudioProcessorEditor (p)
    , processorRef (p)
    , wavButton ("WAV")
    , mp3Button ("MP3")
    , studioButton ("Open in studio")
    , refreshButton ("Refresh")
    , disconnectButton ("Disconnect")
    , folderButton ("Open TARN folder")
    , allChannelsButton ("Get all channels")
    , splitButton ("Split into channels")
    , dragAllLabel ({}, "Drag all channels")
    , newTakeButton ("REC new take")
    , sourceLink (juce::String::fromUTF8 (sourceLinkText), juce::URL (TARN_SOURCE_URL))
    , recordButton ("Record my vocal onto this take")
    , takeStartLabel ({}, "Take starts in my DAW at (seconds)")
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
    dragAllLabel.removeMouseListener (this);
    setLookAndFeel (nullptr);
}

juce::Array<juce::Component*> TarnEditor::ownChildren()
{
    return { &signInCard,     &songList,       &takeBox,          &wavButton,     &mp3Button,
             &studioButton,   &refreshButton,  &disconnectButton, &folderButton,  &allChannelsButton,
             &splitButton,    &dragAllLabel,   &newTakeButton,    &sourceLink,    &notesEditor,
             &energyBox,      &tempoBox,       &voiceBox,         &filesViewport, &recordButton,
             &takeStartLabel, &takeStartField, &takesTab,         &lyricsTab,     &lyricsPane };
}

void TarnEditor::setUpSignInControls()
{
    signInCard.onConnect = [this] (bool newAccount) { connect (newAccount); };
    signInCard.onCancel = [this] { cancelLink(); };
    signInCard.onRefresh = [this] { refresh(); };
    refreshButton.onClick = [this] { refresh(); };
    disconnectButton.onClick = [this] { disconnect(); };

    sourceLink.setFont (compat::font (11.0f), false, juce::Justification::centredLeft);
    sourceLink.setColour (juce::HyperlinkButton::textColourId, tarn::dust);
}

void TarnEditor::setUpTakesControls()
{
    takeBox.onChange = [this] { session.selectTake (takeBox.getSelectedItemIndex()); };

    wavButton.setToggleState (session.isWav(), juce::dontSendNotification);
    mp3Button.setToggleState (! session.isWav(), juce::dontSendNotification);
    wavButton.onClick = [this] { session.setWav (true); };
    mp3Button.onClick = [this] { session.setWav (false); };

    studioButton.onClick = [this] { openStudio(); };
    folderButton.onClick = [this] { openFolder(); };

    allChannelsButton.onClick = [this] { getAllChannels(); };

    splitButton.setTooltip ("TARN separates this take into vocals, drums, bass, guitar, piano and other; then drag "
                            "them all in at once");
    splitButton.onClick = [this] { splitChannels(); };

    dragAllLabel.setJustificationType (juce::Justification::centred);
    dragAllLabel.setColour (juce::Label::backgroundColourId, tarn::flare);
    dragAllLabel.setColour (juce::Label::textColourId, tarn::ink);
    dragAllLabel.setFont (compat::font (14.0f, true));
    dragAllLabel.setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    dragAllLabel.setTooltip ("Drag every channel at once: each lands on its own track");
    dragAllLabel.addMouseListener (this, false);

    primary (newTakeButton);
    newTakeButton.onClick = [this] { makeNewTake(); };

    notesEditor.setTextToShowWhenEmpty ("Production notes, optional", tarn::dust);
    notesEditor.setColour (juce::TextEditor::outlineColourId, tarn::line);
    notesEditor.setColour (juce::TextEditor::focusedOutlineColourId, tarn::flare);
    notesEditor.setFont (compat::font (13.0f));
    notesEditor.setJustification (juce::Justification::centredLeft);

    addItems (energyBox, "Energy: ", { "Laid-back", "Relaxed", "Steady", "Driving", "Explosive" }, 1);
    energyBox.setSelectedId (3, juce::dontSendNotification);
    tempoBox.addItem ("Tempo: auto", 1);
    tempoBox.addItem ("Tempo: match my DAW", 2);
    tempoBox.setSelectedId (1, juce::dontSendNotification);
    voiceBox.addItem ("Voice: as it suits", 1);
    addItems (voiceBox, "Voice: ", { "Warm", "Raspy", "Breathy", "Powerful", "Soulful", "Bright", "Deep", "Young" }, 2);
    voiceBox.setSelectedId (1, juce::dontSendNotification);

    filesViewport.setViewedComponent (&filesContent, false);
    filesViewport.setScrollBarsShown (true, false);

    primary (recordButton);
    recordButton.onClick = [this] { recordClicked(); };

    takeStartLabel.setColour (juce::Label::textColourId, tarn::dust);
    takeStartLabel.setFont (compat::font (12.0f));

    takeStartField.setEditable (true, false, false);
    takeStartField.setText (juce::String (session.getTakeStart(), 2), juce::dontSendNotification);
    takeStartField.setColour (juce::Label::backgroundColourId, tarn::coal);
    takeStartField.setColour (juce::Label::outlineColourId, tarn::line);
    takeStartField.onTextChange = [this] { takeStartTyped(); };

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

void TarnEditor::formatChanged()
{
    wavButton.setToggleState (session.isWav(), juce::dontSendNotification);
    mp3Button.setToggleState (! session.isWav(), juce::dontSendNotification);
    rebuildFiles();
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

bool TarnEditor::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress ('s', juce::ModifierKeys::commandModifier, 0) && screen == Screen::ready && pane == Pane::lyrics)
    {
        lyricsPane.save (false, {});
        return true;
    }

    return false;
}
