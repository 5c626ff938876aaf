#include "compat/JuceCompat.h"
#include "editor/LyricsFormat.h"
#include "editor/PluginEditor.h"

namespace
{
juce::String utf8 (const char* text)
{
    return juce::String (juce::CharPointer_UTF8 (text));
}

/** A draft is dropped only while it still holds the text that was stored; newer edits stay. */
void forgetDraftIfUnchanged (TarnProcessor& processor, const juce::String& songId, const juce::String& text)
{
    auto& drafts = processor.lyricsDrafts;

    if (drafts.getAllKeys().contains (songId) && drafts[songId] == text)
        drafts.remove (juce::StringRef (songId));
}
} // namespace

bool TarnEditor::lyricsUsable() const
{
    return lyricsSongId.isNotEmpty() && ! lyricsLoading && lyricsAccess != "view";
}

bool TarnEditor::lyricsDirty() const
{
    return lyricsUsable() && lyricsEditor.differsFrom (savedText);
}

void TarnEditor::loadLyrics()
{
    const auto* song = selectedSongObject();

    if (song == nullptr)
        return;

    const auto songId = song->id;
    lyricsSongId = songId;
    lyricsLoading = true;
    lyricsEditor.clear();
    lyricsEditor.setReadOnly (true);
    setLyricsInfo (utf8 ("Loading lyrics\xe2\x80\xa6"), false);
    updateLyricsButtons();

    processorRef.api.loadLyrics (
        songId,
        [safe = juce::Component::SafePointer<TarnEditor> (this), songId] (TarnApi::Result r,
                                                                          std::optional<lyrics::Document> document)
        {
            if (safe == nullptr || safe->lyricsSongId != songId)
                return;

            safe->lyricsLoading = false;

            if (! r.ok() || ! document.has_value())
            {
                // The pane is empty now and holds no song, so that once the
                // user is signed in again the song loads afresh, draft and all.
                safe->lyricsSongId = {};
                safe->showLyricsFailure (r);
                return;
            }

            safe->applyLyrics (*document);

            const auto draft = safe->processorRef.lyricsDrafts[songId];

            if (draft.isNotEmpty() && draft != safe->savedText && safe->lyricsAccess != "view")
            {
                safe->lyricsEditor.setText (draft, false);
                safe->setLyricsInfo ("Your unsaved edits are back. Save to keep them.", false);
                safe->updateLyricsButtons();
            }
        },
        &windowCalls);
}

void TarnEditor::applyLyrics (const lyrics::Document& document)
{
    lyricsSections = document.sections;
    lyricsUpdatedAt = document.updatedAt;
    lyricsAccess = document.access;
    savedText = sectionsToText (lyrics::toVar (lyricsSections));

    const bool readOnly = document.isReadOnly();
    lyricsEditor.setReadOnly (readOnly);
    lyricsEditor.setText (savedText, false);

    lyricsScore = document.score;
    scoredText = lyricsScore.has_value() ? savedText : juce::String();

    setLyricsInfo (readOnly ? juce::String ("Shared with you to read only.") : juce::String(), false);
    updateLyricsButtons();
}

void TarnEditor::saveLyrics (bool force, std::function<void()> then)
{
    if (lyricsSongId.isEmpty() || lyricsLoading || lyricsAccess == "view" || lyricsSaving)
        return;

    const auto text = lyricsEditor.getText();

    if (text == savedText)
    {
        if (then)
            then();

        return;
    }

    juce::String error;
    const auto sections = lyrics::sectionsFrom (textToSections (text, lyrics::toVar (lyricsSections), error));

    if (error.isNotEmpty())
    {
        setLyricsInfo (error, true);
        return;
    }

    const auto songId = lyricsSongId;
    processorRef.lyricsDrafts.set (songId, text);
    lyricsSaving = true;
    setLyricsInfo (utf8 ("Saving\xe2\x80\xa6"), false);
    updateLyricsButtons();

    processorRef.api.saveLyrics (songId, sections, force ? 0 : lyricsUpdatedAt,
                                 [safe = juce::Component::SafePointer<TarnEditor> (this), processor = &processorRef,
                                  songId, text, then] (TarnApi::Result r, std::optional<lyrics::Document> answer)
                                 {
                                     if (r.ok())
                                         forgetDraftIfUnchanged (*processor, songId, text);

                                     if (safe == nullptr || safe->lyricsSongId != songId)
                                         return;

                                     safe->lyricsSaving = false;

                                     if (r.status == 409 && answer.has_value())
                                     {
                                         safe->setLyricsInfo ("Changed in TARN since you opened it.", true);
                                         safe->updateLyricsButtons();
                                         safe->showLyricsConflict (*answer);
                                         return;
                                     }

                                     if (! r.ok() || ! answer.has_value())
                                     {
                                         safe->showLyricsFailure (r);
                                         return;
                                     }

                                     // The editor keeps whatever was typed while the save ran; that stays dirty.
                                     safe->lyricsSections = answer->sections;
                                     safe->lyricsUpdatedAt = answer->updatedAt;
                                     safe->savedText = text;
                                     safe->setLyricsInfo ("Saved in TARN.", false);
                                     safe->updateLyricsButtons();

                                     if (then)
                                         then();
                                 });
}

void TarnEditor::showLyricsConflict (const lyrics::Document& serviceDocument)
{
    const auto options = compat::okCancelOptions (
        juce::MessageBoxIconType::WarningIcon, "These lyrics changed in TARN",
        "They were edited somewhere else (maybe in your browser) after you opened them here. Keep your version "
        "here, or load the one in TARN?",
        "Keep mine", "Load from TARN", this);

    juce::AlertWindow::showAsync (
        options,
        [safe = juce::Component::SafePointer<TarnEditor> (this), songId = lyricsSongId, serviceDocument] (int result)
        {
            if (safe != nullptr)
                safe->resolveLyricsConflict (songId, serviceDocument, result);
        });
}

void TarnEditor::resolveLyricsConflict (const juce::String& songId, const lyrics::Document& serviceDocument, int result)
{
    if (lyricsSongId != songId)
        return;

    if (result == 1)
    {
        saveLyrics (true, {});
        return;
    }

    processorRef.lyricsDrafts.remove (juce::StringRef (songId));
    applyLyrics (serviceDocument);
}

void TarnEditor::flushLyrics()
{
    if (lyricsSongId.isEmpty() || lyricsLoading || lyricsAccess == "view")
        return;

    const auto text = lyricsEditor.getText();

    if (text == savedText)
        return;

    juce::String error;
    const auto sections = lyrics::sectionsFrom (textToSections (text, lyrics::toVar (lyricsSections), error));
    processorRef.lyricsDrafts.set (lyricsSongId, text);

    if (error.isNotEmpty() || lyricsSaving)
        return;

    // No editor is involved: this typically answers after the window has closed.
    processorRef.api.saveLyrics (
        lyricsSongId, sections, lyricsUpdatedAt,
        [processor = &processorRef, songId = lyricsSongId, text] (TarnApi::Result r, std::optional<lyrics::Document>)
        {
            if (r.ok())
                forgetDraftIfUnchanged (*processor, songId, text);
        });
}

void TarnEditor::leaveLyricsSong (const juce::String& nextSongId)
{
    if (lyricsSongId.isEmpty() || lyricsSongId == nextSongId)
        return;

    flushLyrics();

    lyricsSongId = {};
    savedText = {};
    scoredText = {};
    lyricsInfo = {};
    lyricsSections = {};
    lyricsScore.reset();
    lyricsUpdatedAt = 0;
    lyricsLoading = lyricsSaving = lyricsScoring = lyricsRewriting = false;
    lyricsInfoIsError = false;
    lyricsEditor.clear();
    scorePanel.busy = false;

    lyricsEditor.repaint();
    scorePanel.repaint();
    repaint (lyricsInfoArea);
}

void TarnEditor::showLyricsFailure (const TarnApi::Result& r)
{
    if (! processorRef.api.isSignedIn())
    {
        showDisconnected();
        return;
    }

    setLyricsInfo (r.error, true);
    updateLyricsButtons();
}

void TarnEditor::setLyricsInfo (const juce::String& text, bool isError)
{
    lyricsInfo = text;
    lyricsInfoIsError = isError;
    repaint (lyricsInfoArea);
}

void TarnEditor::updateLyricsButtons()
{
    const auto usable = lyricsUsable();
    const auto dirty = lyricsDirty();

    saveButton.setEnabled (usable && ! lyricsSaving && dirty);
    saveButton.setButtonText (lyricsSaving ? utf8 ("Saving\xe2\x80\xa6") : juce::String ("Save"));

    scoreButton.setEnabled (usable && ! lyricsScoring);
    scoreButton.setButtonText (lyricsScoring             ? utf8 ("Scoring\xe2\x80\xa6")
                               : lyricsScore.has_value() ? juce::String ("Score again")
                                                         : juce::String ("Score"));

    rewriteButton.setEnabled (usable && ! lyricsRewriting);
    rewriteButton.setButtonText (lyricsRewriting ? utf8 ("Rewriting\xe2\x80\xa6") : juce::String ("Rewrite section"));

    lyricsTab.setButtonText (dirty ? utf8 ("Lyrics \xe2\x80\xa2") : juce::String ("Lyrics"));

    const auto stale = lyricsScore.has_value() && scoredText.isNotEmpty() && lyricsEditor.differsFrom (scoredText);

    if (stale != scorePanel.stale || lyricsScore != scorePanel.score)
    {
        scorePanel.score = lyricsScore;
        scorePanel.stale = stale;
        scorePanel.repaint();
    }

    sizeScorePanel();

    repaint (lyricsInfoArea);
}

void TarnEditor::sizeScorePanel()
{
    const auto width = juce::jmax (scoreViewport.getWidth() - scoreViewport.getScrollBarThickness(), 164) - 4;
    scorePanel.setSize (width, juce::jmax (scorePanel.contentHeight (width), scoreViewport.getHeight()));
}

juce::String TarnEditor::lyricsInfoLine (juce::Colour& colour) const
{
    const auto dirty = lyricsDirty();
    colour = lyricsInfoIsError || dirty ? tarn::ember : tarn::dust;

    if (! lyricsInfoIsError && dirty && ! lyricsSaving && ! lyricsScoring && ! lyricsRewriting)
        return utf8 ("Unsaved changes  \xc2\xb7  \xe2\x8c\x98S saves");

    return lyricsInfo;
}

void TarnEditor::paintLyricsInfo (juce::Graphics& g)
{
    juce::Colour colour;
    const auto text = lyricsInfoLine (colour);
    g.setFont (compat::font (12.5f));
    g.setColour (colour);
    g.drawFittedText (text, lyricsInfoArea, juce::Justification::centredRight, 2);
}

void TarnEditor::layoutLyricsPane (juce::Rectangle<int> column)
{
    const auto paneWidth = column.getWidth();

    column.removeFromTop (10);
    auto infoRow = column.removeFromTop (34);
    lyricsInfoArea = infoRow.removeFromRight (juce::jmin (paneWidth / 2, 300));
    infoRow.removeFromRight (8);
    titleArea = infoRow;

    column.removeFromTop (8);
    auto buttonRow = column.removeFromTop (32);
    saveButton.setBounds (buttonRow.removeFromLeft (90));
    buttonRow.removeFromLeft (8);
    scoreButton.setBounds (buttonRow.removeFromLeft (110));
    buttonRow.removeFromLeft (8);
    rewriteButton.setBounds (buttonRow.removeFromLeft (150));

    column.removeFromTop (12);

    if (paneWidth < 640)
    {
        scoreViewport.setBounds (column.removeFromBottom (juce::jmin (column.getHeight() / 2, 240)));
        column.removeFromBottom (12);
    }
    else
    {
        scoreViewport.setBounds (column.removeFromRight (290));
        column.removeFromRight (14);
    }

    lyricsEditor.setBounds (column);

    for (auto* c : std::initializer_list<juce::Component*> { &saveButton, &scoreButton, &rewriteButton, &lyricsEditor,
                                                             &scoreViewport })
        c->setVisible (true);

    sizeScorePanel();
}

void TarnEditor::runScore()
{
    if (lyricsScoring || ! lyricsUsable())
        return;

    const auto text = lyricsEditor.getText();

    if (text.trim().isEmpty())
    {
        setLyricsInfo ("Write some lyrics first.", true);
        return;
    }

    // The service scores what it has stored, so unsaved text goes first.
    if (lyricsDirty())
    {
        saveLyrics (false, [this] { runScore(); });
        return;
    }

    lyricsScoring = true;
    scorePanel.busy = true;
    scorePanel.repaint();
    setLyricsInfo (utf8 ("Scoring\xe2\x80\xa6 this takes about half a minute."), false);
    updateLyricsButtons();

    processorRef.api.scoreLyrics (
        lyricsSongId,
        [safe = juce::Component::SafePointer<TarnEditor> (this), songId = lyricsSongId,
         text] (TarnApi::Result r, std::optional<lyrics::Score> score)
        {
            if (safe == nullptr || safe->lyricsSongId != songId)
                return;

            safe->lyricsScoring = false;
            safe->scorePanel.busy = false;
            safe->scorePanel.repaint();

            if (! r.ok() || ! score.has_value())
            {
                safe->showLyricsFailure (r);
                return;
            }

            safe->lyricsScore = std::move (score);
            safe->scoredText = text;
            safe->setLyricsInfo (safe->lyricsScore->summary(), false);
            safe->updateLyricsButtons();
            safe->scoreViewport.setViewPosition (0, 0);
        },
        &windowCalls);
}

int TarnEditor::sectionIndexAtCaret (const juce::String& text, int caret, int count)
{
    juce::String ignored;
    const auto sectionsBefore = textToSections (text.substring (0, caret), {}, ignored).size();
    return juce::jlimit (0, juce::jmax (0, count - 1), sectionsBefore - 1);
}

void TarnEditor::runRewrite()
{
    if (lyricsRewriting || ! lyricsUsable())
        return;

    // The request names only the section, so the service works from the stored lyrics.
    if (lyricsDirty())
    {
        saveLyrics (false, [this] { runRewrite(); });
        return;
    }

    if (lyricsSections.empty())
    {
        setLyricsInfo ("Write a section first: a heading like [Verse 1] with lines under it.", true);
        return;
    }

    const auto& target = lyricsSections[(size_t) sectionIndexAtCaret (
        lyricsEditor.getText(), lyricsEditor.getCaretPosition(), (int) lyricsSections.size())];
    const auto sectionId = target.id;
    const auto name = target.name;

    lyricsRewriting = true;
    setLyricsInfo ("Rewriting [" + name + "]" + utf8 ("\xe2\x80\xa6"), false);
    updateLyricsButtons();

    processorRef.api.rewriteSection (
        lyricsSongId, sectionId,
        [safe = juce::Component::SafePointer<TarnEditor> (this), songId = lyricsSongId, sectionId,
         name] (TarnApi::Result r, lyrics::RewriteOptions options)
        {
            if (safe == nullptr || safe->lyricsSongId != songId)
                return;

            safe->lyricsRewriting = false;
            safe->updateLyricsButtons();

            if (r.ok() && ! options.empty())
            {
                safe->setLyricsInfo ("Pick one of the new takes on [" + name + "].", false);
                rewriteMenu (name, options)
                    .showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&safe->rewriteButton),
                                    [safe, songId, sectionId, options] (int result)
                                    {
                                        if (safe != nullptr)
                                            safe->applyRewrite (songId, sectionId, options, result);
                                    });
                return;
            }

            if (! safe->processorRef.api.isSignedIn())
            {
                safe->showDisconnected();
                return;
            }

            safe->setLyricsInfo (r.error.isNotEmpty() ? r.error : juce::String ("No rewrite came back. Try again."),
                                 true);
        },
        &windowCalls);
}

juce::PopupMenu TarnEditor::rewriteMenu (const juce::String& sectionName, const lyrics::RewriteOptions& options)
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

void TarnEditor::applyRewrite (const juce::String& songId, const juce::String& sectionId,
                               const lyrics::RewriteOptions& options, int result)
{
    if (lyricsSongId != songId)
        return;

    if (result < 1 || (size_t) result > options.size())
    {
        setLyricsInfo ({}, false);
        return;
    }

    // The choice applies to the current text, so edits made while the menu was open stay.
    juce::String ignored;
    auto parsed =
        lyrics::sectionsFrom (textToSections (lyricsEditor.getText(), lyrics::toVar (lyricsSections), ignored));
    const auto body = options[(size_t) result - 1].text.trim();
    bool matched = false;

    for (auto& section : parsed)
    {
        if (section.id == sectionId)
        {
            section.text = body;
            matched = true;
        }
    }

    if (! matched)
    {
        setLyricsInfo ("That section isn't in the lyrics any more.", true);
        return;
    }

    lyricsEditor.setText (sectionsToText (lyrics::toVar (parsed)), false);
    setLyricsInfo ("New take in place. Save to keep it.", false);
    updateLyricsButtons();
}
