#pragma once

#include "editor/FileRow.h"
#include "editor/LyricsPane.h"
#include "editor/SignInCard.h"
#include "editor/SongListPane.h"
#include "editor/TakesMessage.h"
#include "editor/TarnLook.h"
#include "plugin/PluginProcessor.h"

#include <functional>

/** The plug-in window: the sign-in screens, and once signed in the song list with the takes
    and lyrics panes. It lives only while the window is open; whatever must outlive it is kept
    by the processor. Everything here runs on the message thread.

    Members are public: the window's features (recording controls, file tiles) are written in
    separate files and read each other's state directly, and so do the tests. The lyrics pane is
    a component of its own, reached through its public interface.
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

    //==============================================================================
    // Shell (PluginEditor.cpp, Layout.cpp, Painting.cpp)
    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;
    void showPane (Pane);

    void layoutMain (int headerBottom, int contentWidth, int bodyHeight);
    void layoutTakesPane (juce::Rectangle<int> column);

    void paintHeader (juce::Graphics&);
    void paintTakesPane (juce::Graphics&);
    void paintRecordPanel (juce::Graphics&);

    /** "DAW 120 BPM  ·  playing  ·  42.5 s": the host's tempo, transport and position. */
    static juce::String dawStatusText (double bpm, bool isPlaying, double positionSeconds);
    /** The line above the file tiles; isWarning tells whether it asks the user to act. */
    static juce::String tempoHintText (double takeBpm, double dawBpm, bool& isWarning);
    /** The recording panel's message: the pane's own, the recorder's, or the explanation. */
    juce::String recordPanelText() const;

    //==============================================================================
    // Sign-in and account (SignIn.cpp)
    void start();
    void connect (bool newAccount);
    void cancelLink();
    void cancelSignIn();
    void disconnect();
    void refresh();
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
    void showScreen (Screen);
    /** The header's account line: the name and the tracks left this month. */
    void showAccount (const catalogue::Account&);

    //==============================================================================
    // Song list and takes (SongList.cpp)
    /** Asks for the catalogue; once its answer is shown, then runs (when given). */
    void loadSongs (std::function<void (TarnEditor&)> then = nullptr);
    /** The songs answer: the list, the restored song and take, the main screen. */
    void showSongs (TarnApi::Songs newSongs);
    void songSelected() override;
    void takeSelected() override;
    static juce::String takeLabel (const catalogue::Take& take);
    void openStudio();
    void openFolder();

    //==============================================================================
    // Recording controls (RecordControls.cpp)
    void recordClicked();
    void takeStartTyped();
    void timerCallback() override;

    //==============================================================================
    // File tiles, channels and new takes (FilesPane.cpp)
    void rebuildFiles();
    void layoutFiles();
    juce::Array<FileRow*> channels() const;
    bool allChannelsOnDisk() const;
    void mouseDrag (const juce::MouseEvent&) override;
    void addFileRow (const std::shared_ptr<const catalogue::Song>& song, const catalogue::Take& take,
                     const catalogue::TrackFile& file);
    /** Shows the one group control (get all, drag all, split) that fits the take's channels. */
    void updateGroupControls();
    void getAllChannels();
    void splitChannels();
    void channelsSplit (const juce::String& songId, const juce::String& takeId, const TarnApi::Result&);
    void makeNewTake();
    void newTakeMade (const juce::String& songId, const TarnApi::Result&);

    //==============================================================================
    // Lyrics pane
    /** Loads the selected song's lyrics into the lyrics pane. */
    void loadLyrics();

    //==============================================================================
    TarnProcessor& processorRef;
    SessionModel& session { processorRef.session };
    TarnLook look;

    Screen screen = Screen::checking;
    juce::String accountName;
    juce::String quotaText;
    Pane pane = Pane::takes;
    bool splitting = false;
    bool generating = false;

    // The takes side's message (split, new take, recording refusals), painted atop the record
    // panel and gone once what it tells of is over. The sign-in texts live in signInCard.
    TakesMessage takesMessage;

    // The calls that serve only this window (account, songs, lyrics load, score, rewrite):
    // closing the window cancels them. Saves, downloads, splits, new takes and sign-in are left
    // out: they must finish after the window has gone.
    TarnApi::CallGroup windowCalls;

    // The sign-in this window started last; it carries on when the window closes, so that a
    // browser approval still signs the plug-in in.
    std::shared_ptr<TarnApi::SignIn> signIn;

    //==============================================================================
    // Areas stored by resized, drawn by paint and repainted by the timer
    juce::Rectangle<int> headerArea, dawArea, recordArea, titleArea, filesHintArea;

    //==============================================================================
    // Child components, in construction order
    SignInCard signInCard;
    SongListPane songList { session };
    juce::ComboBox takeBox;
    juce::TextButton wavButton;
    juce::TextButton mp3Button;
    juce::TextButton studioButton;
    juce::TextButton refreshButton;
    juce::TextButton disconnectButton;
    juce::TextButton folderButton;
    juce::TextButton allChannelsButton;
    juce::TextButton splitButton;
    juce::Label dragAllLabel;
    juce::TextButton newTakeButton;
    juce::HyperlinkButton sourceLink;
    juce::TooltipWindow tooltipWindow { this }; // without one, no tooltip ever shows
    juce::TextEditor notesEditor;
    juce::ComboBox energyBox;
    juce::ComboBox tempoBox;
    juce::ComboBox voiceBox;
    juce::Viewport filesViewport;
    juce::Component filesContent;
    juce::OwnedArray<FileRow> fileRows;
    juce::TextButton recordButton;
    juce::Label takeStartLabel;
    juce::Label takeStartField;
    juce::TextButton takesTab;
    juce::TextButton lyricsTab;
    LyricsPane lyricsPane { processorRef, windowCalls };

private:
    juce::Array<juce::Component*> ownChildren();
    void setUpSignInControls();
    void setUpTakesControls();
    void setUpLyricsControls();
    void formatChanged() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TarnEditor)
};
