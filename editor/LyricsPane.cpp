#include "editor/LyricsPane.h"

#include "compat/JuceCompat.h"
#include "editor/LyricsFormat.h"
#include "editor/TarnLook.h"
#include "plugin/PluginProcessor.h"

namespace
{
juce::String utf8 (const char* text)
{
    return juce::String (juce::CharPointer_UTF8 (text));
}

/** A draft is dropped only while it still holds the text that was stored; newer edits stay. */
void forgetDraftIfUnchanged (SessionModel& session, const juce::String& songId, const juce::String& text)
{
    if (session.hasDraft (songId) && session.draftOf (songId) == text)
        session.dropDraft (songId);
}
} // namespace

LyricsPane::LyricsPane (TarnProcessor& p, TarnApi::CallGroup& windowCalls)
    : processor (p)
    , calls (windowCalls)
{
    saveLyricsButton.onClick = [this] { save (false, {}); };
    primary (scoreLyricsButton);
    scoreLyricsButton.onClick = [this] { runScore(); };
    rewriteSectionButton.onClick = [this] { runRewrite(); };

    editor.setFont (compat::font (15.0f));
    editor.setIndents (14, 12);
    editor.setColour (juce::TextEditor::outlineColourId, tarn::line);
    editor.setColour (juce::TextEditor::focusedOutlineColourId, tarn::flare);
    editor.setTextToShowWhenEmpty ("[Verse 1]  then your lines underneath; a new [Chorus] starts the next section",
                                   tarn::dust);
    editor.onSave = [this] { save (false, {}); };
    editor.onTextChange = [this]
    {
        // Not restarted by each keystroke: steady typing still reaches the drafts.
        if (! isTimerRunning())
            startTimer (draftDelayMs);

        refresh();
    };

    viewport.setViewedComponent (&panel, false);
    viewport.setScrollBarsShown (true, false);

    for (auto* c : std::initializer_list<juce::Component*> { &saveLyricsButton, &scoreLyricsButton,
                                                             &rewriteSectionButton, &editor, &viewport })
        addAndMakeVisible (c);

    // The title row belongs to the window, which writes the song's title there.
    setInterceptsMouseClicks (false, true);

    editor.setTitle ("Lyrics");
    saveLyricsButton.setTitle ("Save the lyrics");
    scoreLyricsButton.setTitle ("Score the lyrics");
    rewriteSectionButton.setTitle ("Rewrite the section");
    viewport.setTitle ("Hit score");
}

LyricsPane::~LyricsPane() = default;

void LyricsPane::show (const juce::String& songId, const lyrics::Document& document)
{
    heldSongId = songId;
    loading = false;
    applyDocument (document);
}

bool LyricsPane::textHasFocus() const
{
    return editor.hasKeyboardFocus (true);
}

void LyricsPane::focusText()
{
    if (editor.isShowing() && ! readOnly)
        editor.grabKeyboardFocus();
}

bool LyricsPane::isUsable() const
{
    return heldSongId.isNotEmpty() && ! loading && ! readOnly;
}

bool LyricsPane::isDirty() const
{
    return isUsable() && editor.differsFrom (saved);
}

void LyricsPane::timerCallback()
{
    stopTimer();
    keepTypedText();
}

void LyricsPane::keepTypedText()
{
    if (! isUsable())
        return;

    if (isDirty())
        processor.getSession().keepDraft (heldSongId, editor.getText());
    else if (! saving)
        processor.getSession().dropDraft (heldSongId);
}

void LyricsPane::load (const juce::String& songId)
{
    stopTimer();
    heldSongId = songId;
    loading = true;
    editor.clear();
    editor.setReadOnly (true);
    setInfo (utf8 ("Loading lyrics\xe2\x80\xa6"), false);
    refresh();

    processor.getApi().loadLyrics (
        songId,
        [safe = juce::Component::SafePointer<LyricsPane> (this), songId] (TarnApi::Result r,
                                                                          std::optional<lyrics::Document> document)
        {
            if (safe == nullptr || safe->heldSongId != songId)
                return;

            safe->loading = false;

            if (! r.ok() || ! document.has_value())
            {
                // The pane is empty now and holds no song, so that once the
                // user is signed in again the song loads afresh, draft and all.
                safe->heldSongId = {};
                safe->showFailure (r);
                return;
            }

            safe->applyDocument (*document);

            const auto draft = safe->processor.getSession().draftOf (songId);

            // The service holds that text already: the draft is done with.
            if (draft.isNotEmpty() && draft == safe->saved)
                safe->processor.getSession().dropDraft (songId);

            if (draft.isNotEmpty() && draft != safe->saved && ! safe->readOnly)
            {
                safe->editor.setText (draft, false);
                safe->setInfo ("Your unsaved edits are back. Save to keep them.", false);
                safe->refresh();
            }
        },
        &calls);
}

void LyricsPane::applyDocument (const lyrics::Document& document)
{
    sections = document.sections;
    stamp = document.updatedAt;
    readOnly = document.isReadOnly();
    saved = sectionsToText (lyrics::toVar (sections));

    editor.setReadOnly (readOnly);
    editor.setText (saved, false);

    shownScore = document.score;
    scored = shownScore.has_value() ? saved : juce::String();

    setInfo (readOnly ? juce::String ("Shared with you to read only.") : juce::String(), false);
    refresh();
}

void LyricsPane::save (bool force, std::function<void()> then)
{
    if (heldSongId.isEmpty() || loading || readOnly || saving)
        return;

    const auto text = editor.getText();

    if (text == saved)
    {
        if (then)
            then();

        return;
    }

    juce::String error;
    const auto parsed = lyrics::sectionsFrom (textToSections (text, lyrics::toVar (sections), error));

    if (error.isNotEmpty())
    {
        setInfo (error, true);
        return;
    }

    const auto songId = heldSongId;
    processor.getSession().keepDraft (songId, text);
    saving = true;
    setInfo (utf8 ("Saving\xe2\x80\xa6"), false);
    refresh();

    processor.getApi().saveLyrics (songId, parsed, force ? 0 : stamp,
                                   [safe = juce::Component::SafePointer<LyricsPane> (this), processor = &processor,
                                    songId, text, then] (TarnApi::Result r, std::optional<lyrics::Document> answer)
                                   {
                                       if (r.ok())
                                           forgetDraftIfUnchanged (processor->getSession(), songId, text);

                                       if (safe == nullptr || safe->heldSongId != songId)
                                           return;

                                       safe->saving = false;

                                       if (r.status == 409 && answer.has_value())
                                       {
                                           safe->setInfo ("Changed in TARN since you opened it.", true);
                                           safe->refresh();
                                           safe->showConflict (*answer);
                                           return;
                                       }

                                       if (! r.ok() || ! answer.has_value())
                                       {
                                           safe->showFailure (r);
                                           return;
                                       }

                                       // The editor keeps whatever was typed while the save ran; that stays dirty.
                                       safe->sections = answer->sections;
                                       safe->stamp = answer->updatedAt;
                                       safe->saved = text;
                                       safe->setInfo ("Saved in TARN.", false);
                                       safe->refresh();

                                       if (then)
                                           then();
                                   });
}

void LyricsPane::showConflict (const lyrics::Document& serviceDocument)
{
    // The box belongs to the whole window, not to this pane of it.
    auto* window = findParentComponentOfClass<juce::AudioProcessorEditor>();

    auto* owner = window != nullptr ? static_cast<juce::Component*> (window) : this;
    auto* box = owner->getLookAndFeel().createAlertWindow (
        "These lyrics changed in TARN",
        "They were edited somewhere else (maybe in your browser) after you opened them here. Keep your version "
        "here, or load the one in TARN?",
        "Keep mine", "Load from TARN", {}, juce::MessageBoxIconType::WarningIcon, 2, owner);

    // A two-button box answers Escape, and a letter key, with its second button. Loading the
    // service's version discards the text here, so only a click on that button loads it;
    // Escape just closes the box.
    for (auto* child : box->getChildren())
    {
        if (auto* button = dynamic_cast<juce::TextButton*> (child);
            button != nullptr && button->getButtonText() == "Load from TARN")
        {
            button->clearShortcuts();
            button->setCommandToTrigger (nullptr, loadFromTarn, false);
        }
    }

    box->enterModalState (
        true,
        juce::ModalCallbackFunction::create (
            [safe = juce::Component::SafePointer<LyricsPane> (this), songId = heldSongId, serviceDocument] (int result)
            {
                if (safe == nullptr)
                    return;

                safe->resolveConflict (songId, serviceDocument, result);
                // The box had the keyboard focus; the text the user was editing takes it back.
                safe->focusText();
            }),
        true);
}

void LyricsPane::resolveConflict (const juce::String& songId, const lyrics::Document& serviceDocument, int result)
{
    if (heldSongId != songId)
        return;

    if (result == keepMine)
    {
        save (true, {});
        return;
    }

    // Dismissed, the box leaves the text here, unsaved, and the next save asks again.
    if (result != loadFromTarn)
        return;

    processor.getSession().dropDraft (songId);
    applyDocument (serviceDocument);
}

void LyricsPane::flush()
{
    if (heldSongId.isEmpty() || loading || readOnly)
        return;

    const auto text = editor.getText();

    if (text == saved)
        return;

    juce::String error;
    const auto parsed = lyrics::sectionsFrom (textToSections (text, lyrics::toVar (sections), error));
    processor.getSession().keepDraft (heldSongId, text);

    if (error.isNotEmpty() || saving)
        return;

    // No editor is involved: this typically answers after the window has closed.
    processor.getApi().saveLyrics (
        heldSongId, parsed, stamp,
        [processor = &processor, songId = heldSongId, text] (TarnApi::Result r, std::optional<lyrics::Document>)
        {
            if (r.ok())
                forgetDraftIfUnchanged (processor->getSession(), songId, text);
        });
}

void LyricsPane::leaveSong (const juce::String& nextSongId)
{
    if (heldSongId.isEmpty() || heldSongId == nextSongId)
        return;

    flush();
    stopTimer();

    heldSongId = {};
    saved = {};
    scored = {};
    infoText = {};
    sections = {};
    shownScore.reset();
    stamp = 0;
    loading = saving = scoring = rewriting = false;
    infoError = false;
    editor.clear();
    panel.busy = false;

    editor.repaint();
    panel.repaint();
    repaint (infoRow);
}

void LyricsPane::showFailure (const TarnApi::Result& r)
{
    if (! processor.getApi().isSignedIn())
    {
        if (onSignedOut)
            onSignedOut();

        return;
    }

    setInfo (r.error, true);
    refresh();
}

void LyricsPane::setInfo (const juce::String& text, bool isError)
{
    infoText = text;
    infoError = isError;
    repaint (infoRow);
}

void LyricsPane::refresh()
{
    const auto usable = isUsable();
    const auto dirty = isDirty();

    saveLyricsButton.setEnabled (usable && ! saving && dirty);
    saveLyricsButton.setButtonText (saving ? utf8 ("Saving\xe2\x80\xa6") : juce::String ("Save"));

    scoreLyricsButton.setEnabled (usable && ! scoring);
    scoreLyricsButton.setButtonText (scoring                  ? utf8 ("Scoring\xe2\x80\xa6")
                                     : shownScore.has_value() ? juce::String ("Score again")
                                                              : juce::String ("Score"));

    rewriteSectionButton.setEnabled (usable && ! rewriting);
    rewriteSectionButton.setButtonText (rewriting ? utf8 ("Rewriting\xe2\x80\xa6") : juce::String ("Rewrite section"));

    if (onUnsavedChange)
        onUnsavedChange (dirty);

    const auto stale = shownScore.has_value() && scored.isNotEmpty() && editor.differsFrom (scored);

    if (stale != panel.stale || shownScore != panel.score)
    {
        panel.score = shownScore;
        panel.stale = stale;
        panel.repaint();
    }

    sizeScorePanel();

    repaint (infoRow);
}

void LyricsPane::sizeScorePanel()
{
    // Until the pane is laid out there is nothing to fit; measuring the score then would be
    // thrown away at the first layout.
    if (viewport.getWidth() <= 0)
        return;

    const auto width = juce::jmax (viewport.getWidth() - viewport.getScrollBarThickness(), 164) - 4;
    panel.setSize (width, juce::jmax (panel.contentHeight (width), viewport.getHeight()));
}

juce::String LyricsPane::infoLine (juce::Colour& colour) const
{
    const auto dirty = isDirty();
    colour = infoError || dirty ? tarn::ember : tarn::dust;

    if (! infoError && dirty && ! saving && ! scoring && ! rewriting)
        return utf8 ("Unsaved changes  \xc2\xb7  ") + saveKeyName() + " saves";

    return infoText;
}

void LyricsPane::paint (juce::Graphics& g)
{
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
    sizeScorePanel();
}

void LyricsPane::runScore()
{
    if (scoring || ! isUsable())
        return;

    const auto text = editor.getText();

    if (text.trim().isEmpty())
    {
        setInfo ("Write some lyrics first.", true);
        return;
    }

    // The service scores what it has stored, so unsaved text goes first.
    if (isDirty())
    {
        save (false, [this] { runScore(); });
        return;
    }

    scoring = true;
    panel.busy = true;
    panel.repaint();
    setInfo (utf8 ("Scoring\xe2\x80\xa6 this takes about half a minute."), false);
    refresh();

    processor.getApi().scoreLyrics (
        heldSongId,
        [safe = juce::Component::SafePointer<LyricsPane> (this), songId = heldSongId,
         text] (TarnApi::Result r, std::optional<lyrics::Score> score)
        {
            if (safe == nullptr || safe->heldSongId != songId)
                return;

            safe->scoring = false;
            safe->panel.busy = false;
            safe->panel.repaint();

            if (! r.ok() || ! score.has_value())
            {
                safe->showFailure (r);
                return;
            }

            safe->shownScore = std::move (score);
            safe->scored = text;
            safe->setInfo (safe->shownScore->summary(), false);
            safe->refresh();
            safe->viewport.setViewPosition (0, 0);
        },
        &calls);
}

int LyricsPane::sectionIndexAtCaret (const juce::String& text, int caret, int count)
{
    juce::String ignored;
    const auto sectionsBefore = textToSections (text.substring (0, caret), {}, ignored).size();
    return juce::jlimit (0, juce::jmax (0, count - 1), sectionsBefore - 1);
}

void LyricsPane::runRewrite()
{
    if (rewriting || ! isUsable())
        return;

    // The request names only the section, so the service works from the stored lyrics.
    if (isDirty())
    {
        save (false, [this] { runRewrite(); });
        return;
    }

    if (sections.empty())
    {
        setInfo ("Write a section first: a heading like [Verse 1] with lines under it.", true);
        return;
    }

    const auto& target =
        sections[(size_t) sectionIndexAtCaret (editor.getText(), editor.getCaretPosition(), (int) sections.size())];
    const auto sectionId = target.id;
    const auto name = target.name;

    rewriting = true;
    setInfo ("Rewriting [" + name + "]" + utf8 ("\xe2\x80\xa6"), false);
    refresh();

    processor.getApi().rewriteSection (
        heldSongId, sectionId,
        [safe = juce::Component::SafePointer<LyricsPane> (this), songId = heldSongId, sectionId,
         name] (TarnApi::Result r, lyrics::RewriteOptions options)
        {
            if (safe == nullptr || safe->heldSongId != songId)
                return;

            safe->rewriting = false;
            safe->refresh();

            if (r.ok() && ! options.empty())
            {
                safe->setInfo ("Pick one of the new takes on [" + name + "].", false);
                // A menu takes the look set on itself only, not its target's.
                auto menu = rewriteMenu (name, options);
                menu.setLookAndFeel (&safe->getLookAndFeel());
                menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&safe->rewriteSectionButton),
                                    [safe, songId, sectionId, options] (int result)
                                    {
                                        if (safe != nullptr)
                                            safe->applyRewrite (songId, sectionId, options, result);
                                    });
                return;
            }

            if (! safe->processor.getApi().isSignedIn())
            {
                if (safe->onSignedOut)
                    safe->onSignedOut();

                return;
            }

            safe->setInfo (r.error.isNotEmpty() ? r.error : juce::String ("No rewrite came back. Try again."), true);
        },
        &calls);
}

juce::PopupMenu LyricsPane::rewriteMenu (const juce::String& sectionName, const lyrics::RewriteOptions& options)
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("New takes on [" + sectionName + "]: click one to use it");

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

void LyricsPane::applyRewrite (const juce::String& songId, const juce::String& sectionId,
                               const lyrics::RewriteOptions& options, int result)
{
    if (heldSongId != songId)
        return;

    if (result < 1 || (size_t) result > options.size())
    {
        setInfo ({}, false);
        return;
    }

    // The choice applies to the current text, so edits made while the menu was open stay.
    juce::String ignored;
    auto parsed = lyrics::sectionsFrom (textToSections (editor.getText(), lyrics::toVar (sections), ignored));
    const auto body = options[(size_t) result - 1].text.trim();
    juce::String matchedName;
    bool matched = false, changed = false;

    for (auto& section : parsed)
    {
        if (section.id == sectionId)
        {
            changed = changed || section.text != body;
            section.text = body;
            matchedName = section.name;
            matched = true;
        }
    }

    if (! matched)
    {
        setInfo ("That section isn't in the lyrics any more.", true);
        return;
    }

    // A take that is the section's text already leaves the text, and its layout, as they are.
    if (! changed)
    {
        setInfo ("That take is what [" + matchedName + "] says already.", false);
        return;
    }

    editor.setText (sectionsToText (lyrics::toVar (parsed)), false);
    setInfo (isDirty() ? "New take in place. Save to keep it." : "New take in place. It is what TARN holds already.",
             false);
    refresh();
}
