#pragma once

#include "api/Lyrics.h"
#include "api/TarnApi.h"
#include "editor/LyricsEditor.h"
#include "editor/ScorePanel.h"

#include <functional>
#include <optional>

class TarnProcessor;

/** The lyrics workspace of the window: one song's lyrics as an editable text, saved back with a
    check for edits made elsewhere, its hit score beside it and new takes on a section. Its info
    line, drawn in the top right corner of the pane, tells what the pane last did. Unsaved text
    goes to the processor's drafts, so it outlives the window. Message thread only.
*/
class LyricsPane
    : public juce::Component
    , private juce::Timer
{
public:
    /** The window's calls go into calls, which closes with the window; saves stay outside it,
        since they must finish after the window has gone. */
    LyricsPane (TarnProcessor&, TarnApi::CallGroup& calls);
    ~LyricsPane() override;

    /** When a call finds the client signed out. */
    std::function<void()> onSignedOut;
    /** When the text may have changed from or back to what the service holds. */
    std::function<void (bool unsaved)> onUnsavedChange;

    //==============================================================================
    /** Empties the pane and loads the song's lyrics. */
    void load (const juce::String& songId);
    /** Makes a document of the song the pane's lyrics, as a load does. */
    void show (const juce::String& songId, const lyrics::Document&);
    /** Before another song is shown: keeps unsaved text of the current one and empties the pane. */
    void leaveSong (const juce::String& nextSongId);
    /** Saves the text; force overwrites without the stamp. then runs after a successful save, or
        at once when there is nothing to save. */
    void save (bool force, std::function<void()> then);
    /** Keeps unsaved text as a draft and saves it without the pane, which may be about to go. */
    void flush();
    void runScore();
    void runRewrite();

    /** The conflict box's answers; anything else (Escape, closing the box) keeps the text here,
        unsaved, and changes nothing in the service. */
    static constexpr int keepMine = 1;     // overwrites the service's version with the text here
    static constexpr int loadFromTarn = 2; // replaces the text here with the service's version
    void resolveConflict (const juce::String& songId, const lyrics::Document& serviceDocument, int result);
    /** Replaces the body of the section with sectionId by option (result - 1); result 0 = dismissed. */
    void applyRewrite (const juce::String& songId, const juce::String& sectionId, const lyrics::RewriteOptions& options,
                       int result);
    static juce::PopupMenu rewriteMenu (const juce::String& sectionName, const lyrics::RewriteOptions& options);
    /** Index among count sections of the one the caret stands in. */
    static int sectionIndexAtCaret (const juce::String& text, int caret, int count);

    void setInfo (const juce::String& text, bool isError);
    /** Brings the buttons, the unsaved marker, the info line and the score panel up to date. */
    void refresh();

    //==============================================================================
    const juce::String& songId() const { return heldSongId; }
    /** There is a song, it has loaded and the user may edit it. */
    bool isUsable() const;
    /** Usable, and the text differs from what the service holds. */
    bool isDirty() const;
    bool isLoading() const { return loading; }
    bool isSaving() const { return saving; }
    bool isScoring() const { return scoring; }
    bool isRewriting() const { return rewriting; }
    const juce::String& info() const { return infoText; }
    bool infoIsError() const { return infoError; }
    /** The info line's text and colour as painted. */
    juce::String infoLine (juce::Colour& colour) const;
    juce::int64 updatedAt() const { return stamp; }
    const juce::String& savedText() const { return saved; }
    const juce::String& scoredText() const { return scored; }
    const std::optional<lyrics::Score>& score() const { return shownScore; }

    LyricsEditor& lyricsEditor() { return editor; }
    juce::TextButton& saveButton() { return saveLyricsButton; }
    juce::TextButton& scoreButton() { return scoreLyricsButton; }
    juce::TextButton& rewriteButton() { return rewriteSectionButton; }
    ScorePanel& scorePanel() { return panel; }
    juce::Viewport& scoreViewport() { return viewport; }

    /** Where the window writes the song's title: the info row left of the info line. */
    juce::Rectangle<int> titleArea() const { return titleRow; }
    juce::Rectangle<int> infoArea() const { return infoRow; }

    /** Whether the text editor, or a part of it, has the keyboard focus. */
    bool textHasFocus() const;
    /** Gives the text the keyboard focus when it is showing and the lyrics are not read-only. */
    void focusText();

    void paint (juce::Graphics&) override;
    void resized() override;

    /** How soon after a change the text goes into the drafts, which keep it on disk. */
    static constexpr int draftDelayMs = 300;

private:
    void timerCallback() override;
    /** Keeps the text as the song's draft while it is unsaved, and drops the draft once the
        text is back to what the service holds. */
    void keepTypedText();
    void applyDocument (const lyrics::Document&);
    void showFailure (const TarnApi::Result&);
    void showConflict (const lyrics::Document& serviceDocument);
    void sizeScorePanel();

    TarnProcessor& processor;
    TarnApi::CallGroup& calls;

    juce::String heldSongId; // empty = none: nothing can be saved
    bool readOnly = false;   // shared with the user to listen only
    juce::String saved;      // the text as last loaded or saved
    juce::String scored;     // the text the shown score belongs to
    lyrics::Sections sections;
    std::optional<lyrics::Score> shownScore;
    juce::int64 stamp = 0;
    bool loading = false, saving = false, scoring = false, rewriting = false;
    juce::String infoText;
    bool infoError = false;

    juce::Rectangle<int> titleRow, infoRow;

    juce::TextButton saveLyricsButton { "Save" };
    juce::TextButton scoreLyricsButton { "Score" };
    juce::TextButton rewriteSectionButton { "Rewrite section" };
    LyricsEditor editor;
    ScorePanel panel;
    juce::Viewport viewport;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LyricsPane)
};
