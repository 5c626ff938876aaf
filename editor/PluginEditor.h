#pragma once

#include "editor/HoverTooltip.h"
#include "editor/LyricsPane.h"
#include "editor/SignInCard.h"
#include "editor/SongListPane.h"
#include "editor/TakesPane.h"
#include "editor/TarnLook.h"
#include "editor/TransportBar.h"
#include "editor/TypefaceProvider.h"
#include "plugin/PluginProcessor.h"

#include <functional>

/** The plug-in window: the sign-in screens, and once signed in the song list with the takes
    and lyrics panes. It lives only while the window is open; whatever must outlive it is kept
    by the processor. Everything here runs on the message thread.

    The window keeps the header, the screen switch, the panes' layout and the calls that serve
    only it; the sign-in card, the song list and the takes and lyrics panes are components of
    their own, over the processor's session model.
*/
class TarnEditor
    : public juce::AudioProcessorEditor
    , private juce::Timer
    , private SessionModel::Listener
{
public:
    enum class Screen
    {
        checking,
        signedOut,
        linking,
        ready,
        unreachable
    };

    enum class Pane
    {
        takes,
        lyrics
    };

    explicit TarnEditor (TarnProcessor&);
    ~TarnEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;

    /** The songs answer: the list, the restored song and take, the main screen. */
    void showSongs (TarnApi::Songs newSongs);
    void showPane (Pane);
    /** Reloads the songs on the main screen; elsewhere starts over with the account. */
    void refresh();
    /** Asks for the account and the songs, or shows the connect screen when signed out. */
    void start();
    /** Forgets the token and shows the connect screen; an armed recording is cancelled. */
    void disconnect();
    void showScreen (Screen);
    /** The header's account line: the name and the tracks left this month. */
    void showAccount (const catalogue::Account&);

    /** "DAW 120 BPM  ·  playing  ·  42.5 s": the host's tempo, transport and position. */
    static juce::String dawStatusText (double bpm, bool isPlaying, double positionSeconds);

    //==============================================================================
    Screen getScreen() const { return screen; }
    Pane getPane() const { return pane; }
    SessionModel& getSession() { return session; }
    const juce::String& getAccountName() const { return accountName; }
    const juce::String& getQuotaText() const { return quotaText; }
    /** Where the song's title is written, in the window's coordinates. */
    juce::Rectangle<int> getTitleArea() const { return titleArea; }
    juce::Rectangle<int> getHeaderArea() const { return headerArea; }
    juce::Rectangle<int> getDawArea() const { return dawArea; }
    /** The sign-in this window started last, or null. */
    const TarnApi::SignIn* getSignIn() const { return signIn.get(); }

    SignInCard& getSignInCard() { return signInCard; }
    SongListPane& getSongList() { return songList; }
    TakesPane& getTakesPane() { return takesPane; }
    LyricsPane& getLyricsPane() { return lyricsPane; }
    juce::TextButton& getStudioButton() { return studioButton; }
    juce::TextButton& getRefreshButton() { return refreshButton; }
    juce::TextButton& getDisconnectButton() { return disconnectButton; }
    juce::TextButton& getFolderButton() { return folderButton; }
    juce::TextButton& getTakesTab() { return takesTab; }
    juce::TextButton& getLyricsTab() { return lyricsTab; }
    juce::HyperlinkButton& getSourceLink() { return sourceLink; }
    juce::TooltipWindow& getTooltipWindow() { return tooltips.window(); }
    /** The Standalone's transport controls; null in a host, which has a transport of its own. */
    TransportBar* getTransportBar() { return transportBar.get(); }

private:
    //==============================================================================
    // Shell (PluginEditor.cpp, Layout.cpp, Painting.cpp)
    /** Repaints the header's DAW status when its text has changed. */
    void timerCallback() override;
    void layoutMain (int headerBottom, int contentWidth, int bodyHeight);
    void paintHeader (juce::Graphics&);
    juce::Array<juce::Component*> ownChildren();
    void setUpSignInControls();
    void setUpTakesControls();
    void setUpLyricsControls();

    //==============================================================================
    // Sign-in and account (SignIn.cpp)
    void connect (bool newAccount);
    void cancelLink();
    void cancelSignIn();
    /** A failed account, songs or other call: unreachable while the token survives, else signed out. */
    void showCallFailure (const TarnApi::Result&);
    /** The callback of a call whose failure ends the main screen: while this window exists, it hands
        the answer of a successful call to onAnswer and a failed call to showCallFailure. */
    template <typename Answer>
    std::function<void (TarnApi::Result, Answer)>
        answerOrShowFailure (std::function<void (TarnEditor&, Answer)> onAnswer)
    {
        return
            [safe = juce::Component::SafePointer<TarnEditor> (this), onAnswer] (TarnApi::Result result, Answer answer)
        {
            if (safe == nullptr)
                return;

            if (result.ok())
                onAnswer (*safe, std::move (answer));
            else
                safe->showCallFailure (result);
        };
    }
    void showDisconnected();

    //==============================================================================
    // Song list and takes (SongList.cpp)
    /** Asks for the catalogue; once its answer is shown, then runs (when given). */
    void loadSongs (std::function<void (TarnEditor&)> then = nullptr);
    void songSelected() override;
    void openStudio();
    void openFolder();
    /** Loads the selected song's lyrics into the lyrics pane. */
    void loadLyrics();

    //==============================================================================
    TarnProcessor& processorRef;
    TarnApi& api { processorRef.getApi() };
    SessionModel& session { processorRef.getSession() };
    const DawTransport& daw { processorRef.getDawTransport() };
    // Before anything of the window measures or draws a text.
    juce::SharedResourcePointer<TypefaceProvider> typefaces;
    TarnLook look;

    Screen screen = Screen::checking;
    juce::String accountName;
    juce::String quotaText;
    Pane pane = Pane::takes;

    // The calls that serve only this window (account, songs, lyrics load, score, rewrite):
    // closing the window cancels them. Saves, downloads, splits, new takes and sign-in are left
    // out: they must finish after the window has gone.
    TarnApi::CallGroup windowCalls;

    // The sign-in this window started last; it carries on when the window closes, so that a
    // browser approval still signs the plug-in in.
    std::shared_ptr<TarnApi::SignIn> signIn;
    int starts = 0; // counts the account-and-songs starts, so that only the latest's answers count

    //==============================================================================
    // Areas stored by resized, drawn by paint and repainted by the timer
    juce::Rectangle<int> headerArea, dawArea, titleArea;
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
    juce::HyperlinkButton sourceLink;
    HoverTooltip tooltips { *this }; // without its window, no tooltip ever shows
    juce::TextButton takesTab;
    juce::TextButton lyricsTab;
    TakesPane takesPane { api, session, processorRef.getRecorder(), daw, processorRef.getTransport() != nullptr };
    LyricsPane lyricsPane { processorRef, windowCalls };
    const std::unique_ptr<TransportBar> transportBar {
        processorRef.getTransport() != nullptr
            ? std::make_unique<TransportBar> (*processorRef.getTransport(), session, takesPane.message())
            : nullptr
    };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TarnEditor)
};
