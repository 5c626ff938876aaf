/*
 * Joins one song's lyrics on screen to the LyricsDocument that holds them. Clicks and the save key
 * become calls on the document; its listener callbacks lead back to showDocumentState(), which
 * reads the state afresh and passes it to the buttons, the editor and the score panel. A change of
 * song in the session first makes the document leave the old song, then loads the new one if this
 * pane is chosen. Questions go out as asynchronous boxes and menus, whose answers return to the
 * document with the song id they were asked for, and are dropped if the pane has gone.
 */
#include "editor/LyricsPane.h"

#include "compat/JuceCompat.h"
#include "editor/TarnLook.h"
#include "editor/TextDrawing.h"

namespace
{
// The literals passed here hold bytes above 127, such as the ellipsis, and juce::String's plain
// const char* constructor expects ASCII, so the encoding has to be named.
juce::String utf8 (const char* text)
{
    return juce::String (juce::CharPointer_UTF8 (text));
}

/** The result a two-button box of the look gives its second button, as JUCE's own boxes do. */
constexpr int secondButtonResult = 0;
} // namespace

// The editor member is built on document.text(), so the document reference has to stay declared
// above it in the class.
LyricsPane::LyricsPane (LyricsDocument& d, SessionModel& s)
    : document (d)
    , session (s)
{
    saveLyricsButton.onClick = [this] { document.save (false, {}); };
    primary (scoreLyricsButton);
    scoreLyricsButton.onClick = [this] { document.runScore(); };
    rewriteSectionButton.onClick = [this] { runRewrite(); };

    editor.setFont (compat::font (15.0f));
    editor.setIndents (14, 12);
    // LyricsEditor reads its colours from TextEditor's ids, so those are the ids to set here.
    editor.setColour (juce::TextEditor::outlineColourId, tarn::line);
    editor.setColour (juce::TextEditor::focusedOutlineColourId, tarn::flare);
    editor.setTextToShowWhenEmpty ("[Verse 1]  then your lines underneath; a new [Chorus] starts the next section",
                                   tarn::dust);
    editor.onSave = [this] { document.save (false, {}); };

    // The false keeps ownership with this class: the panel is a member and the viewport must not
    // delete it. Being declared after the panel, the viewport is also destroyed before it.
    viewport.setViewedComponent (&panel, false);
    viewport.setScrollBarsShown (true, false);

    for (auto* c : std::initializer_list<juce::Component*> { &saveLyricsButton, &scoreLyricsButton,
                                                             &rewriteSectionButton, &editor, &viewport })
        addAndMakeVisible (c);

    // Titles are what a screen reader announces. They stay fixed while the visible text of a
    // button changes, for example from Save to Saving.
    editor.setTitle ("Lyrics");
    saveLyricsButton.setTitle ("Save the lyrics");
    scoreLyricsButton.setTitle ("Score the lyrics");
    rewriteSectionButton.setTitle ("Rewrite the section");
    viewport.setTitle ("Hit score");

    // Listening starts once the children are set up, because the callbacks touch them. The state
    // the document already has is then shown by hand. The pane's own std::function callbacks are
    // still empty at this point, which is why they are tested before each call.
    document.addListener (this);
    session.addListener (this);
    showDocumentState();
}

LyricsPane::~LyricsPane()
{
    // Both objects outlive the pane and would otherwise go on calling a destroyed listener.
    session.removeListener (this);
    document.removeListener (this);
}

//==============================================================================
void LyricsPane::setChosen (bool isChosen)
{
    chosen = isChosen;

    if (chosen)
        loadSelectedSong();
}

void LyricsPane::loadSelectedSong()
{
    // With no song selected, or with the song already in the document, nothing is loaded, so
    // leaving the pane and choosing it again keeps the text being edited.
    if (const auto* song = session.getSong(); song != nullptr && song->id != document.songId())
        document.load (song->id);
}

void LyricsPane::songSelected()
{
    // This runs even while another pane is chosen, and before any load, so the document hears that
    // its song is left before it is given the next one.
    document.leaveSong (session.getSongId());

    if (chosen)
        loadSelectedSong();

    showDocumentState();
    // The title comes from the session, and showDocumentState() repaints only the info row of the
    // pane itself.
    repaint (titleRow);
}

void LyricsPane::lyricsChanged()
{
    showDocumentState();
}

void LyricsPane::infoChanged()
{
    repaint (infoRow);
}

void LyricsPane::signedOut()
{
    if (onSignedOut)
        onSignedOut();
}

void LyricsPane::scoreArrived()
{
    // A new score is read from its top, wherever the previous one was scrolled to.
    viewport.setViewPosition (0, 0);
}

bool LyricsPane::textHasFocus() const
{
    return editor.hasKeyboardFocus (true);
}

void LyricsPane::focusText()
{
    if (editor.isShowing() && ! document.isReadOnly())
        editor.grabKeyboardFocus();
}

//==============================================================================
juce::AlertWindow* LyricsPane::createBox (const juce::String& title, const juce::String& message,
                                          const juce::StringArray& buttons)
{
    // The box belongs to the whole window, not to this pane of it.
    auto* window = findParentComponentOfClass<juce::AudioProcessorEditor>();
    auto* owner = window != nullptr ? static_cast<juce::Component*> (window) : this;
    // A StringArray gives an empty string for an index past its end, so a two-button list may be
    // read at index 2; the count tells the look how many buttons are meant.
    return owner->getLookAndFeel().createAlertWindow (title, message, buttons[0], buttons[1], buttons[2],
                                                      juce::MessageBoxIconType::WarningIcon, buttons.size(), owner);
}

void LyricsPane::askInBox (juce::AlertWindow* box, std::function<void (LyricsPane&, int)> answered)
{
    // Returns at once; the answer arrives later from the message loop. The last argument makes the
    // box delete itself when dismissed, so a caller must neither delete it nor keep the pointer.
    // The answer is handled before the focus returns, so focusText() goes by the read-only state
    // that the answer led to.
    box->enterModalState (true,
                          juce::ModalCallbackFunction::create (
                              [safe = juce::Component::SafePointer<LyricsPane> (this), answered] (int result)
                              {
                                  if (safe == nullptr)
                                      return;

                                  answered (*safe, result);
                                  // The box had the keyboard focus; the text the user was editing takes it back.
                                  // Where the box lay was drawn again as it left, perhaps before the text had the
                                  // keyboard: the text is drawn again whole, its focused outline too.
                                  safe->focusText();
                                  safe->editor.repaint();
                              }),
                          true);
}

void LyricsPane::conflictFound (const juce::String& songId, const lyrics::Document& serviceDocument)
{
    auto* box = createBox (
        "These lyrics changed in TARN",
        "They were edited somewhere else (maybe in your browser) after you opened them here. Keep your version "
        "here, or load the one in TARN?",
        { "Keep mine", "Load from TARN" });

    // A two-button box answers Escape, and a letter key, with its second button. Loading the
    // service's version discards the text here, so only a click on that button loads it;
    // Escape just closes the box.
    for (auto* child : box->getChildren())
    {
        if (auto* button = dynamic_cast<juce::TextButton*> (child);
            button != nullptr && button->getCommandID() == secondButtonResult)
        {
            button->clearShortcuts();
            // An AlertWindow closes with the command id of the clicked button as its result. The
            // new id therefore sets a click apart from Escape, which still gives 0.
            button->setCommandToTrigger (nullptr, LyricsDocument::loadFromTarn, false);
        }
    }

    // The id and the document are captured as copies, since the references passed in may no longer
    // be valid when the user answers.
    askInBox (box, [songId, serviceDocument] (LyricsPane& pane, int result)
              { pane.document.resolveConflict (songId, serviceDocument, result); });
}

// Builds the text from the first two drafts at most. They must come newest first, because the
// names Newer and Older, like the buttons of the box, go by position alone.
juce::String LyricsPane::draftsMessage (const std::vector<DraftFiles::Draft>& drafts)
{
    auto message = juce::String ("Two TARN windows kept edits of these lyrics that were never saved. Which one do you "
                                 "want to go on with? The other stays on this computer and comes back once this one "
                                 "is saved.");

    const char* const names[] = { "Newer", "Older" };
    const auto count = juce::jmin ((int) drafts.size(), 2);
    juce::StringArray lines[2];

    for (int i = 0; i < count; ++i)
    {
        // Trimming and dropping empty lines keeps indentation and blank lines from counting as
        // differences between the drafts.
        lines[i].addLines (drafts[(size_t) i].text);
        lines[i].trim();
        lines[i].removeEmptyStrings();
    }

    for (int i = 0; i < count; ++i)
    {
        // The lines the other one lacks tell the two apart; the opening lines when there are none.
        juce::StringArray shown;

        // If the newer draft has the lines A, B, C and the older one A, B, the newer shows C. The
        // older has nothing of its own, so it falls back to A, B.
        for (const auto& line : lines[i])
            if (! lines[1 - i].contains (line))
                shown.add (line);

        if (shown.isEmpty())
            shown = lines[i];

        // Has to be read before the cut: five lines become three with an ellipsis below, while
        // exactly three get none.
        const auto more = shown.size() > 3;
        shown.removeRange (3, shown.size());
        message << "\n\n"
                << names[i] << ", kept " << drafts[(size_t) i].written.toString (true, true, false) << ":\n"
                << shown.joinIntoString ("\n") << (more ? utf8 ("\n\xe2\x80\xa6") : juce::String());
    }

    return message;
}

void LyricsPane::draftsToChoose (const juce::String& songId, const std::vector<DraftFiles::Draft>& drafts)
{
    auto* box = createBox ("Two unsaved versions of these lyrics", draftsMessage (drafts),
                           { "Go on with the newer", "Go on with the older", "Not now" });

    askInBox (box,
              [songId, drafts] (LyricsPane& pane, int result) { pane.document.chooseDraft (songId, drafts, result); });
}

void LyricsPane::serviceUnreachable (const TarnApi::Result& r)
{
    if (onUnreachable)
        onUnreachable (r);
}

void LyricsPane::runRewrite()
{
    // The caret is passed as a function, so the document gets its position at the moment it asks,
    // not the one at the click.
    document.runRewrite ([this] { return editor.getCaretPosition(); });
}

void LyricsPane::rewriteOffered (const juce::String& songId, const juce::String& sectionId,
                                 const juce::String& sectionName, const lyrics::RewriteOptions& options)
{
    // A menu takes the look set on itself only, not its target's.
    auto menu = rewriteMenu (sectionName, options);
    menu.setLookAndFeel (&getLookAndFeel());
    // The menu is asynchronous too, so everything the answer needs is copied. Dismissing it gives
    // 0, which is also passed on to applyRewrite().
    menu.showMenuAsync (
        juce::PopupMenu::Options().withTargetComponent (&rewriteSectionButton),
        [safe = juce::Component::SafePointer<LyricsPane> (this), songId, sectionId, options] (int result)
        {
            if (safe != nullptr)
                safe->document.applyRewrite (songId, sectionId, options, result);
        });
}

juce::PopupMenu LyricsPane::rewriteMenu (const juce::String& sectionName, const lyrics::RewriteOptions& options)
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("New takes on [" + sectionName + "]: click one to use it");

    // Item ids are the option's index plus one, because a PopupMenu keeps 0 for a dismissal. All
    // lines of the second option carry id 2, so applyRewrite() must get the same options in the
    // same order.
    for (size_t i = 0; i < options.size(); ++i)
    {
        menu.addSeparator();
        menu.addSectionHeader (options[i].label);

        juce::StringArray lines;
        lines.addLines (options[i].text);

        // Every line stands for the whole option.
        for (const auto& line : lines)
            if (line.trim().isNotEmpty())
                menu.addItem ((int) i + 1, line.trim());
    }

    return menu;
}

//==============================================================================
void LyricsPane::showDocumentState()
{
    // Nothing is remembered here between calls apart from what the panel shows, so this can be
    // called at any time and as often as needed.
    const auto usable = document.isUsable();
    const auto dirty = document.isDirty();
    const auto saving = document.isSaving();
    const auto scoring = document.isScoring();
    const auto rewriting = document.isRewriting();

    editor.setReadOnly (document.refusesTyping());

    saveLyricsButton.setEnabled (usable && ! saving && dirty);
    saveLyricsButton.setButtonText (saving ? utf8 ("Saving\xe2\x80\xa6") : juce::String ("Save"));

    scoreLyricsButton.setEnabled (usable && ! scoring);
    scoreLyricsButton.setButtonText (scoring                        ? utf8 ("Scoring\xe2\x80\xa6")
                                     : document.score().has_value() ? juce::String ("Score again")
                                                                    : juce::String ("Score"));

    rewriteSectionButton.setEnabled (usable && ! rewriting);
    rewriteSectionButton.setButtonText (rewriting ? utf8 ("Rewriting\xe2\x80\xa6") : juce::String ("Rewrite section"));

    // Called on every update, not just when the value flips, so the receiver has to cope with
    // repeats.
    if (onUnsavedChange)
        onUnsavedChange (dirty);

    const auto stale = document.isScoreStale();

    // The panel is repainted only if something it draws has changed, since this method also runs
    // for changes that leave the score alone.
    if (stale != panel.stale || document.score() != panel.score || scoring != panel.busy)
    {
        panel.score = document.score();
        panel.stale = stale;
        panel.busy = scoring;
        panel.repaint();
    }

    // Must follow the assignment of the new score, as the height is measured from it.
    sizeScorePanel();

    repaint (infoRow);
}

void LyricsPane::sizeScorePanel()
{
    // Until the pane is laid out there is nothing to fit; measuring the score then would be
    // thrown away at the first layout.
    if (viewport.getWidth() <= 0)
        return;

    // The scroll bar's thickness is taken off even while the bar is hidden, so its appearance
    // can't change the width and with it the measured height. In a 290 wide viewport with an 8
    // wide bar this gives 278; the lowest result is 160.
    const auto width = juce::jmax (viewport.getWidth() - viewport.getScrollBarThickness(), 164) - 4;
    // At least as tall as the viewport, so a short score still fills it.
    panel.setSize (width, juce::jmax (panel.contentHeight (width), viewport.getHeight()));
}

juce::String LyricsPane::infoLine (juce::Colour& colour) const
{
    const auto dirty = document.isDirty();
    const auto infoError = document.infoIsError();
    // Set before any return, so the caller has a colour in every case. Unsaved text keeps the
    // ember colour even when the words are about something else.
    colour = infoError || dirty ? tarn::ember : tarn::dust;

    // Offline, what is typed is saved in the drafts as it is typed.
    if (! infoError && document.isAwaitingService())
        return LyricsDocument::savedHereText;

    // An error comes first, then waiting for the service, then this hint. While a save, score or
    // rewrite runs, the document's own message is shown although the text is unsaved.
    if (! infoError && dirty && ! document.isSaving() && ! document.isScoring() && ! document.isRewriting())
        return utf8 ("Unsaved changes  \xc2\xb7  ") + saveKeyName() + " saves";

    return document.info();
}

void LyricsPane::paint (juce::Graphics& g)
{
    const auto* song = session.getSong();
    text::drawSongTitle (g, song != nullptr ? song->title : juce::String(), titleRow);

    juce::Colour colour;
    const auto text = infoLine (colour);
    g.setFont (compat::font (12.5f));
    g.setColour (colour);
    g.drawFittedText (text, infoRow, juce::Justification::centredRight, 2);
}

void LyricsPane::resized()
{
    auto column = getLocalBounds();
    const auto paneWidth = column.getWidth();

    column.removeFromTop (10);
    auto row = column.removeFromTop (34);
    infoRow = row.removeFromRight (juce::jmin (paneWidth / 2, 300));
    row.removeFromRight (8);
    titleRow = row;

    column.removeFromTop (8);
    auto buttonRow = column.removeFromTop (32);
    saveLyricsButton.setBounds (buttonRow.removeFromLeft (90));
    buttonRow.removeFromLeft (8);
    scoreLyricsButton.setBounds (buttonRow.removeFromLeft (110));
    buttonRow.removeFromLeft (8);
    rewriteSectionButton.setBounds (buttonRow.removeFromLeft (150));

    column.removeFromTop (12);

    // A narrow pane puts the score below the text: of 500 remaining height it takes 240, the gap
    // 12 and the editor 248. A wider one puts it on the right, so at 800 the editor is 496 wide.
    if (paneWidth < 640)
    {
        viewport.setBounds (column.removeFromBottom (juce::jmin (column.getHeight() / 2, 240)));
        column.removeFromBottom (12);
    }
    else
    {
        viewport.setBounds (column.removeFromRight (290));
        column.removeFromRight (14);
    }

    editor.setBounds (column);
    // Comes after the viewport has its bounds, because the panel is fitted to them.
    sizeScorePanel();
}
