/*
 * Runs the screen area where a take is chosen, split into channels and dragged out as files.
 * Clicks change the shared session, and the session's listener calls bring the new selection or
 * format back to the controls, so the pane keeps no copy of either. The file grid reports its
 * changes through callbacks, after which updateGroupControls picks the button that fits. One text
 * line shows takesMessage or, when that has nothing for the song, a tempo hint, and its length can
 * change the layout. A split is answered later: its files go into the session first, then the pane
 * is told.
 */
#include "editor/TakesPane.h"

#include "compat/JuceCompat.h"
#include "editor/LayoutSteps.h"
#include "editor/TarnLook.h"
#include "editor/TextDrawing.h"

#include <algorithm>

namespace
{
// In pixels from where the button went down: a move of 3 is still a click, a move of 4 starts the
// drag.
constexpr int dragThreshold = 4;
constexpr int hintLineHeight = 24;
constexpr int hintLinePitch = 15; // of a second line, at the hint's 13 px
constexpr float hintFontHeight = 13.0f;
const char* const filesHint = "Click a file to get it, then drag it onto a track. Files are saved in Music/TARN.";

// The accent pressed down: darker than at rest, still dark text's background.
const juce::Colour pressedAccent = tarn::flare.darker (0.15f);
} // namespace

// Members are built in the order the header declares them, so takesMessage already exists when
// newTake is given a reference to it.
TakesPane::TakesPane (TarnApi& apiToUse, SessionModel& sessionToUse, VocalRecorder& vocalRecorder,
                      const DawTransport& dawToFollow, bool playsTakeItself, DelayControls delay)
    : api (apiToUse)
    , session (sessionToUse)
    , daw (dawToFollow)
    , playsTheTake (playsTakeItself)
    , newTake (apiToUse, sessionToUse, dawToFollow, takesMessage)
    , grid (apiToUse, sessionToUse)
    , recorder (vocalRecorder, sessionToUse, playsTakeItself, delay)
{
    takesMessage.onChange = [this] { showHintLine(); };

    // Runs for the user's own choice; the pane's updates of the box pass dontSendNotification, so
    // a selection coming from the session is not sent back to it.
    takes.onChange = [this] { session.selectTake (takes.getSelectedItemIndex()); };

    // The click changes only the session. The buttons' toggle states are set in showFormat, which
    // formatChanged calls.
    wav.onClick = [this] { session.setWav (true); };
    mp3.onClick = [this] { session.setWav (false); };
    showFormat();

    getAll.onClick = [this] { grid.getAllChannels(); };

    split.setTooltip ("TARN separates this take into vocals, drums, bass, guitar, piano and other; then drag "
                      "them all in at once");
    split.onClick = [this] { splitChannels(); };
    // Both buttons that use up a track share this lookup. It reads tracksLeft at each call, so the
    // owner can set that callback after the pane is built.
    split.tracksLeft =
        newTake.newTakeButton().tracksLeft = [this] { return tracksLeft != nullptr ? tracksLeft() : juce::String(); };

    dragAll.setJustificationType (juce::Justification::centred);
    dragAll.setColour (juce::Label::backgroundColourId, tarn::flare);
    dragAll.setColour (juce::Label::textColourId, tarn::ink);
    dragAll.setFont (compat::font (14.0f, true));
    dragAll.setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    dragAll.setTooltip ("Drag every channel at once: each lands on its own track");
    // The label has no drag handling of its own here: its mouse events arrive at the pane's mouse
    // methods, mixed with the pane's own. That is why those methods compare eventComponent with
    // dragAll.
    dragAll.addMouseListener (this, false);

    // A fetch can end with a channel still missing, so the disk is checked before the message is
    // told that the channels have arrived.
    grid.onFetchEnded = [this]
    {
        if (grid.allChannelsOnDisk())
            takesMessage.channelsArrived();
    };
    grid.onChanged = [this] { filesChanged(); };

    newTake.onMade = [this]
    {
        if (onTracksUsed)
            onTracksUsed();

        // The new take is shown once the catalogue that holds it arrives; its first file is fetched then.
        if (onCatalogueWanted)
            onCatalogueWanted ([this] { grid.getFirstFile(); });
    };

    for (auto* child : std::initializer_list<juce::Component*> { &wav, &mp3, &takes, &newTake, &grid, &recorder })
        addAndMakeVisible (child);

    // Added hidden: these three share one place, and updateGroupControls decides which of them, if
    // any, is seen.
    for (auto* child : std::initializer_list<juce::Component*> { &getAll, &dragAll, &split })
        addChildComponent (child);

    session.addListener (this);

    takes.setTitle ("Take");
    wav.setTitle ("Get files as WAV");
    mp3.setTitle ("Get files as MP3");
    getAll.setTitle ("Get all channels");
    split.setTitle ("Split into channels");
    dragAll.setTitle ("Drag all channels");
}

// The session outlives the pane and would otherwise go on calling a listener that has gone.
// dragAll is still alive in this body, since members are destroyed after it.
TakesPane::~TakesPane()
{
    session.removeListener (this);
    dragAll.removeMouseListener (this);
}

//==============================================================================
void TakesPane::songSelected()
{
    takesMessage.songShown (session.getSongId());
    newTake.showWhetherItCanAct();

    // Cleared silently: a notification would run onChange with no item selected and pass index -1
    // to the session.
    takes.clear (juce::dontSendNotification);

    // JUCE keeps item id 0 for "nothing selected", so ids are the take's index plus one: the first
    // take, index 0, gets id 1.
    if (const auto* song = session.getSong())
        for (int j = 0; j < (int) song->takes.size(); ++j)
            takes.addItem (takeLabel (song->takes[(size_t) j]), j + 1);

    // The same shift as for the items; an index of -1 becomes id 0 and leaves the box without a
    // selection.
    takes.setSelectedId (session.getTakeIndex() + 1, juce::dontSendNotification);
    showHintLine();
    repaint();
}

void TakesPane::takeSelected()
{
    takes.setSelectedId (session.getTakeIndex() + 1, juce::dontSendNotification);
    showHintLine();
    repaint();
}

void TakesPane::recorderChanged()
{
    // Armed to record: nothing said before is current.
    if (session.getRecorderState() == RecState::armed)
        takesMessage.clear();
}

void TakesPane::formatChanged()
{
    showFormat();
}

void TakesPane::showFormat()
{
    wav.setToggleState (session.isWav(), juce::dontSendNotification);
    mp3.setToggleState (! session.isWav(), juce::dontSendNotification);
}

void TakesPane::filesChanged()
{
    updateGroupControls();
    repaint();
}

//==============================================================================
void TakesPane::updateGroupControls()
{
    // The counts below decide between three exclusive cases: no stems offers the split, two or
    // more offer getting or dragging them, and exactly one offers nothing, as there is no group to
    // handle.
    const auto channelFiles = grid.channels();
    const auto stems =
        std::count_if (channelFiles.begin(), channelFiles.end(), [] (const TakeFile* file) { return file->isStem(); });
    // Looking files up on disk stops at the first one missing, so a take of many channels not yet
    // fetched costs one look.
    const auto allOnDisk = stems > 1 && grid.allChannelsOnDisk();

    const auto* song = session.getSong();
    const auto showing = session.getTake() != nullptr;

    getAll.setVisible (showing && stems > 1 && ! allOnDisk);
    dragAll.setVisible (showing && stems > 1 && allOnDisk);
    // The service refuses to split a take of a song shared for listening, so it is not offered.
    split.setVisible (showing && stems == 0 && song != nullptr && ! song->isListenOnly());
    // The flag belongs to the pane, not to a take, so the button stays disabled and reads
    // "Splitting" even if another take is selected before the answer comes.
    split.setEnabled (! splitting);

    // The ellipsis is outside ASCII, which a plain juce::String literal must keep to, hence
    // fromUTF8.
    const auto splitText =
        splitting ? juce::String::fromUTF8 ("Splitting\xe2\x80\xa6") : juce::String ("Split into channels");
    if (split.getButtonText() != splitText)
    {
        split.setButtonText (splitText);
        split.repaint();
    }
}

// A press wins over hovering, so the pointer's position matters only while no press is shown.
juce::Colour TakesPane::dragAllColour (bool pointerOver, bool pressed)
{
    if (pressed)
        return pressedAccent;

    return pointerOver ? tarn::ember : tarn::flare;
}

void TakesPane::showDragAllFeedback (const juce::MouseEvent& e, bool pointerOver, bool pressed)
{
    if (e.eventComponent != &dragAll)
        return;

    const auto colour = dragAllColour (pointerOver, pressed);

    if (dragAll.findColour (juce::Label::backgroundColourId) != colour)
        dragAll.setColour (juce::Label::backgroundColourId, colour);
}

void TakesPane::mouseEnter (const juce::MouseEvent& e)
{
    showDragAllFeedback (e, true, e.mods.isAnyMouseButtonDown());
}

void TakesPane::mouseExit (const juce::MouseEvent& e)
{
    showDragAllFeedback (e, false, false);
}

void TakesPane::mouseDown (const juce::MouseEvent& e)
{
    showDragAllFeedback (e, true, true);
}

// The position is relative to the component that got the event, so the test against the label's
// bounds means something only for the label's events; showDragAllFeedback drops the others.
void TakesPane::mouseUp (const juce::MouseEvent& e)
{
    // A drag into the DAW ends with the pointer elsewhere.
    showDragAllFeedback (e, dragAll.getLocalBounds().contains (e.getPosition()), false);
}

void TakesPane::mouseDrag (const juce::MouseEvent& e)
{
    if (e.eventComponent != &dragAll || e.getDistanceFromDragStart() < dragThreshold)
        return;

    // Right button and control key open the label's pop-up menu instead.
    if (e.mods.isRightButtonDown() || e.mods.isCtrlDown())
        return;

    grid.dragAllChannels (dragAll);
}

//==============================================================================
void TakesPane::splitChannels()
{
    const auto* song = session.getSong();
    const auto* take = session.getTake();

    // The splitting flag also bars a second request while one is under way, whoever calls this.
    if (song == nullptr || take == nullptr || splitting)
        return;

    // The button is hidden for such a song, but this method is public and can be reached without
    // it, so the rule is checked again and explained to the user.
    if (song->isListenOnly())
    {
        takesMessage.set (song->id, "This song is shared with you to listen only.");
        return;
    }

    // Set before the request goes out, because updateGroupControls reads it to disable the button
    // and change its text.
    splitting = true;
    takesMessage.set (song->id,
                      juce::String::fromUTF8 ("Splitting the take into channels\xe2\x80\xa6 a minute or two."));
    updateGroupControls();
    repaint();

    // Ids are copied for the callback: the selection may have changed by the time the answer
    // arrives, and the song and take pointers are not kept until then.
    const auto songId = song->id;
    const auto takeId = take->id;

    // Every copy of the take gets the new file list, so the song list and any later selection of
    // that take see the channels, in this window or the next: the session outlives the pane, and
    // the client delivers nothing once it (and so the session) has gone.
    api.splitChannels (songId, takeId,
                       [self = juce::Component::SafePointer<TakesPane> (this), songs = &session, songId,
                        takeId] (TarnApi::Result result, std::optional<std::vector<catalogue::TrackFile>> files)
                       {
                           // Stored before channelsSplit runs, which rebuilds the grid from the
                           // session. It goes through songs, not self, so the result is kept even
                           // when the pane has been closed.
                           if (files.has_value())
                               songs->setTakeFiles (songId, takeId, *files);

                           // The SafePointer turns null once the pane is deleted.
                           if (self != nullptr)
                               self->channelsSplit (songId, takeId, result);
                       });
}

void TakesPane::channelsSplit (const juce::String& songId, const juce::String& takeId, const TarnApi::Result& result)
{
    // Reset for every outcome, before any return, so that another split can be started.
    splitting = false;

    if (result.ok())
    {
        takesMessage.clear();

        // The channels are fetched only when their take is shown, and only then is that said.
        const auto* take = session.getTake();
        // The user may have moved to another take during the split. Its files are then left alone,
        // and the split take's channels can be fetched later with "Get all channels".
        if (take != nullptr && take->id == takeId)
        {
            takesMessage.set (songId, juce::String::fromUTF8 ("Channels ready. Getting them\xe2\x80\xa6"),
                              TakesMessage::About::gettingChannels);
            // The grid must hold the new channels before it is asked to get them.
            grid.rebuild();
            grid.getAllChannels();

            // Covers channels that are on disk already, without waiting for onFetchEnded.
            if (grid.allChannelsOnDisk())
                takesMessage.channelsArrived();
        }
    }
    else if (! api.isSignedIn())
    {
        if (onSignedOut)
            onSignedOut();

        return;
    }
    else
    {
        takesMessage.setFailure (songId, result);
    }

    updateGroupControls();
    repaint();
}

//==============================================================================
juce::String TakesPane::takeLabel (const catalogue::Take& take)
{
    const auto separator = juce::String::fromUTF8 ("  \xc2\xb7  ");
    auto text = "Take " + take.number;

    // A tempo of 0 or an empty key is left out with its separator, so a take with neither reads
    // just "Take 3". A tempo of 119.6 shows as 120.
    if (take.bpm > 0.0)
        text << separator << juce::roundToInt (take.bpm) << " BPM";

    if (take.key.isNotEmpty())
        text << separator << take.key;

    return text;
}

juce::String TakesPane::tempoHintText (double takeBpm, double dawBpm, bool& isWarning)
{
    // A tempo of 0 counts as not known and never warns. Up to half a beat apart is a match: a take
    // at 120.4 fits a DAW at 120, while 121 against 120 warns.
    isWarning = dawBpm > 0.0 && takeBpm > 0.0 && std::abs (takeBpm - dawBpm) > 0.5;

    if (isWarning)
    {
        const auto take = juce::String (juce::roundToInt (takeBpm));
        return "This take is " + take + " BPM and your DAW is at " + juce::String (juce::roundToInt (dawBpm))
               + ". Set the DAW to " + take + " so it lines up.";
    }

    if (takeBpm > 0.0 && dawBpm > 0.0)
        return "Tempo matches your DAW.";

    // A host that tells no tempo cannot be said to match: give the take's tempo to set by hand.
    if (takeBpm > 0.0)
    {
        const auto take = juce::String (juce::roundToInt (takeBpm));
        return "This take is " + take + " BPM. Set your DAW to " + take + " so it lines up.";
    }

    // Reached when the take has no tempo, whatever the DAW reports.
    return filesHint;
}

juce::String TakesPane::shownHint (const catalogue::Take& take, bool& isWarning) const
{
    isWarning = false;

    // The Standalone plays the take at the take's own tempo: there is no DAW to set.
    if (playsTheTake)
        return filesHint;

    return tempoHintText (take.bpm, daw.bpm.load(), isWarning);
}

juce::String TakesPane::hintLine (juce::Colour& colour) const
{
    // The colour is set on every path: paper for a message or no take, ember for a warning, dust
    // for an ordinary hint.
    colour = tarn::paper;
    const auto message = takesMessage.textFor (session.getSongId());

    if (message.isNotEmpty())
        return message;

    const auto* take = session.getTake();

    if (take == nullptr)
        return {};

    bool isWarning = false;
    const auto hint = shownHint (*take, isWarning);
    colour = isWarning ? tarn::ember : tarn::dust;
    return hint;
}

juce::String TakesPane::hintLineText() const
{
    juce::Colour colour;
    return hintLine (colour);
}

int TakesPane::hintLineHeight (int width) const
{
    // Measured at the font height that paint draws with; if the two differed, the row could be too
    // short for its text.
    const auto fits = compat::stringWidth (compat::font (hintFontHeight), hintLineText()) <= (float) width;
    // One line takes 24 pixels, two take 24 + 15 = 39. The leading :: reaches the constant, which
    // this method's name hides.
    return fits ? ::hintLineHeight : ::hintLineHeight + hintLinePitch;
}

void TakesPane::showHintLine()
{
    // A new height moves everything below the row, so the whole pane is laid out and painted
    // again. A pane with no size yet is skipped, as its first resized call will do the layout.
    if (hintLineHeight (getWidth()) != hintRow.getHeight() && ! getLocalBounds().isEmpty())
    {
        resized();
        repaint();
        return;
    }

    repaint (hintRow);
}

//==============================================================================
void TakesPane::paint (juce::Graphics& g)
{
    const auto* song = session.getSong();
    text::drawSongTitle (g, song != nullptr ? song->title : juce::String(), titleRow);

    juce::Colour colour;
    const auto line = hintLine (colour);

    text::drawLineOrTwo (g, line, hintRow, colour, hintFontHeight);
}

void TakesPane::resized()
{
    using namespace layout;

    // Each cut below shrinks column, so the order of the calls is the order on screen. The rows
    // down to the new-take bar use 10 + 34 + 10 + 32 + 8 + 66 = 160 pixels, which puts the hint
    // row at y = 160.
    auto column = getLocalBounds();
    const auto paneWidth = column.getWidth();

    top (column, 10);
    auto titleLine = top (column, 34);
    placeAndShow (mp3, right (titleLine, 56));
    placeAndShow (wav, right (titleLine, 56));
    titleRow = titleLine.withTrimmedRight (8);

    top (column, 10);
    auto takeRow = top (column, 32);
    // Half the width up to 320: a 500-pixel pane gives the box 250, a 700-pixel pane gives it 320.
    placeAndShow (takes, left (takeRow, juce::jmin (paneWidth / 2, 320)));
    left (takeRow, 10);
    const auto groupBounds = left (takeRow, 160);
    // Plain setBounds, not placeAndShow, because visibility is for updateGroupControls to decide.
    getAll.setBounds (groupBounds);
    dragAll.setBounds (groupBounds);
    split.setBounds (groupBounds);

    top (column, 8);
    placeAndShow (newTake, top (column, 66));

    hintRow = top (column, hintLineHeight (paneWidth));
    // The recorder and its gap are cut from the bottom first, so the grid gets the rest: in a pane
    // 600 high with a one-line hint, 600 - 184 - 150 - 12 = 254.
    placeAndShow (recorder, bottom (column, 150));
    bottom (column, 12);
    placeAndShow (grid, column);

    updateGroupControls();
}
