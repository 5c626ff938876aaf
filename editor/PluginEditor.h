#pragma once

#include "editor/HoverTooltip.h"
#include "editor/KeyboardFocus.h"
#include "editor/LyricsPane.h"
#include "editor/Platform.h"
#include "editor/SignInCard.h"
#include "editor/SongListPane.h"
#include "editor/TakesPane.h"
#include "editor/TarnLook.h"
#include "editor/TransportBar.h"
#include "editor/TypefaceProvider.h"
#include "plugin/ConnectionFlow.h"
#include "plugin/PluginProcessor.h"

#include <functional>

/** The plug-in window: the sign-in screens, and once signed in the song list with the takes
    and lyrics panes. It lives only while the window is open; whatever must outlive it is kept
    by the processor. Everything here runs on the message thread.

    The window keeps the header, the tabs, the screen switch and the panes' layout; the sign-in
    and the account and catalogue fetches are its connection flow's, and the sign-in card, the
    song list and the takes and lyrics panes are components of their own, over the processor's
    session model.
*/
class TarnEditor
    : public juce::AudioProcessorEditor
    , private juce::Timer
    , private ConnectionFlow::Listener
{
public:
    using Screen = ConnectionFlow::Screen;

    enum class Pane
    {
        takes,
        lyrics
    };

    explicit TarnEditor (TarnProcessor&);
    ~TarnEditor() override;

    void paint (juce::Graphics&) override;
    /** The ring around the control that has the keyboard. */
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;

    void showPane (Pane);
    /** Forgets the token and shows the connect screen; an armed recording is cancelled. */
    void disconnect();
    /** Asks in the window's own box whether to disconnect, and does if the user says so. */
    void askToDisconnect();

    /** "DAW 120 BPM  ·  playing  ·  42.5 s": the host's tempo, transport and position; the
        Standalone, which has no DAW, tells its own as "Tempo 120 BPM  ·  …". */
    static juce::String dawStatusText (double bpm, bool isPlaying, double positionSeconds, bool ownTransport = false);

    //==============================================================================
    /** The sign-in, the account and the songs: what this window shows of them, and which screen. */
    ConnectionFlow& getConnection() { return connection; }
    Screen getScreen() const { return connection.getScreen(); }
    Pane getPane() const { return pane; }
    SessionModel& getSession() { return session; }
    juce::Rectangle<int> getHeaderArea() const { return headerArea; }
    juce::Rectangle<int> getDawArea() const { return dawArea; }
    /** The band under the header that says the service can't be reached, or offers to send the
        vocals recorded meanwhile; empty when there is nothing to say. */
    juce::Rectangle<int> getNoticeArea() const { return noticeArea; }
    /** Where the account line is drawn on the main screen. */
    juce::Rectangle<int> getAccountArea() const { return accountArea; }
    /** What that band says, or nothing while it is not shown. The Standalone's transport says
        there why it does not play. */
    juce::String getNoticeText() const;

    SignInCard& getSignInCard() { return signInCard; }
    SongListPane& getSongList() { return songList; }
    TakesPane& getTakesPane() { return takesPane; }
    LyricsPane& getLyricsPane() { return lyricsPane; }
    LyricsDocument& getLyricsDocument() { return lyrics; }
    juce::TooltipWindow& getTooltipWindow() { return tooltips.window(); }
    /** Where the keyboard's ring is drawn, empty when no control shows one. */
    juce::Rectangle<int> getKeyboardFocusRingArea() const { return keyboard.ringArea(); }
    /** The Standalone's transport controls; null in a host, which has a transport of its own. */
    TransportBar* getTransportBar() { return transportBar.get(); }

private:
    //==============================================================================
    // Shell (PluginEditor.cpp, PluginEditorLayout.cpp, PluginEditorPainting.cpp)
    /** Repaints the header's DAW status when its text has changed. */
    void timerCallback() override;
    void layoutMain (int headerBottom, int contentWidth, int bodyHeight);
    /** Shows the controls of the screen and pane due and hides the others; the layout only sets
        where they go. */
    void showCurrentScreen();
    bool isSigningIn() const;
    juce::String transportMessage() const;
    /** "Mara  ·  7 of 20 tracks left", or the name alone while the tracks are unknown. */
    juce::String accountLine() const;
    /** In the header when it fits there whole, else at the window's foot. */
    juce::Rectangle<int> accountLineArea() const;
    void paintHeader (juce::Graphics&);
    juce::Array<juce::Component*> ownChildren();
    void setUpSignInControls();
    void setUpTakesControls();
    void setUpLyricsControls();

    //==============================================================================
    // The connection flow's news (PluginEditor.cpp)
    void screenChanged() override;
    void cardChanged() override;
    void accountChanged() override;
    void sessionStarted() override;
    void songsAnswered() override;
    void offlineChanged() override;
    void vocalsOfferChanged() override;

    //==============================================================================
    // Song list and takes (PluginEditorSongs.cpp)
    void openStudio();
    void openFolder();

    //==============================================================================
    TarnProcessor& processorRef;
    TarnApi& api { processorRef.getApi() };
    SessionModel& session { processorRef.getSession() };
    const DawTransport& daw { processorRef.getDawTransport() };
    // Before anything of the window measures or draws a text.
    juce::SharedResourcePointer<TypefaceProvider> typefaces;
    TarnLook look;

    Pane pane = Pane::takes;

    // The lyrics calls that serve only this window (load, score, rewrite): closing the window
    // cancels them, as its connection flow cancels the account and songs calls. Saves,
    // downloads, splits, new takes and sign-in are left out: they must finish after the window
    // has gone.
    TarnApi::CallGroup windowCalls;
    ConnectionFlow connection { api, session,
                                [] (const juce::String& address) { return platform::openUrl (address); } };

    // The lyrics shown in the lyrics pane, while the window is open.
    LyricsDocument lyrics { api, session, windowCalls };

    //==============================================================================
    // Areas stored by resized, drawn by paint and repainted by the timer
    juce::Rectangle<int> headerArea, dawArea, noticeArea, accountArea;
    juce::String shownDawStatus; // the DAW status as the timer last had it drawn
    double shownDawBpm = 0.0;    // the DAW tempo the takes pane's hint last heard of

    //==============================================================================
    // Child components, in construction order
    SignInCard signInCard;
    SongListPane songList { session };
    juce::TextButton studioButton;
    juce::TextButton refreshButton;
    juce::TextButton disconnectButton;
    juce::TextButton folderButton;
    juce::TextButton sendVocalsButton;
    juce::TextButton sendVocalsLaterButton;
    juce::HyperlinkButton sourceLink;
    HoverTooltip tooltips { *this }; // without its window, no tooltip ever shows
    juce::TextButton takesTab;
    juce::TextButton lyricsTab;
    TakesPane takesPane { api,
                          session,
                          processorRef.getRecorder(),
                          daw,
                          processorRef.getTransport() != nullptr,
                          processorRef.getDelayControls() };
    LyricsPane lyricsPane { lyrics, session };
    const std::unique_ptr<TransportBar> transportBar {
        processorRef.getTransport() != nullptr ? std::make_unique<TransportBar> (*processorRef.getTransport(), session)
                                               : nullptr
    };
    KeyboardFocus keyboard { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TarnEditor)
};
