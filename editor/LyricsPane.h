#pragma once

#include "editor/LyricsEditor.h"
#include "editor/ScorePanel.h"
#include "plugin/LyricsDocument.h"
#include "plugin/SessionModel.h"

#include <functional>

/** The lyrics workspace of the window: it shows a LyricsDocument, the song's lyrics as an
    editable text with the buttons that save, score and rewrite them, the hit score beside the
    text, the song's title, and the info line, drawn in the top right corner of the pane, that
    tells what the document last did. It asks the user where the document needs a choice, and follows the
    session's song. Message thread only.
*/
class LyricsPane
    : public juce::Component
    , private LyricsDocument::Listener
    , private SessionModel::Listener
{
public:
    /** Both must outlive the pane. */
    LyricsPane (LyricsDocument&, SessionModel&);
    ~LyricsPane() override;

    /** When a call finds the client signed out. */
    std::function<void()> onSignedOut;
    /** When a call found nothing answering: the service can't be reached. */
    std::function<void (const TarnApi::Result&)> onUnreachable;
    /** When the text may have changed from or back to what the service holds. */
    std::function<void (bool unsaved)> onUnsavedChange;

    /** The window shows this pane, or another: while it is chosen, the selected song's lyrics
        are loaded into the document. */
    void setChosen (bool);
    /** The Rewrite button's action: new takes on the section the caret stands in. */
    void runRewrite();
    /** What the box that offers drafts left over by other windows says of them. */
    static juce::String draftsMessage (const std::vector<DraftFiles::Draft>&);
    static juce::PopupMenu rewriteMenu (const juce::String& sectionName, const lyrics::RewriteOptions& options);

    /** Brings the buttons, the unsaved marker, the info line and the score panel up to date. */
    void showDocumentState();
    /** The info line's text and colour as painted. */
    juce::String infoLine (juce::Colour& colour) const;

    LyricsEditor& lyricsEditor() { return editor; }
    ScorePanel& scorePanel() { return panel; }
    juce::Viewport& scoreViewport() { return viewport; }

    /** Where the song's title is written: the info row left of the info line. */
    juce::Rectangle<int> titleArea() const { return titleRow; }
    juce::Rectangle<int> infoArea() const { return infoRow; }

    /** Whether the text editor, or a part of it, has the keyboard focus. */
    bool textHasFocus() const;
    /** Gives the text the keyboard focus when it is showing and the lyrics are not read-only. */
    void focusText();

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void lyricsChanged() override;
    void infoChanged() override;
    void conflictFound (const juce::String& songId, const lyrics::Document& serviceDocument) override;
    void draftsToChoose (const juce::String& songId, const std::vector<DraftFiles::Draft>&) override;
    void serviceUnreachable (const TarnApi::Result&) override;
    void rewriteOffered (const juce::String& songId, const juce::String& sectionId, const juce::String& sectionName,
                         const lyrics::RewriteOptions&) override;
    void scoreArrived() override;
    void signedOut() override;
    void songSelected() override;

    /** Loads the selected song's lyrics unless the document holds them already. */
    void loadSelectedSong();
    void sizeScorePanel();
    /** Shows a box of the window's own look over the whole window, and hands its answer on
        while the pane lives; the text takes the keyboard back afterwards. */
    void askInBox (juce::AlertWindow*, std::function<void (LyricsPane&, int)> answered);
    juce::AlertWindow* createBox (const juce::String& title, const juce::String& message,
                                  const juce::StringArray& buttons);

    LyricsDocument& document;
    SessionModel& session;
    bool chosen = false;

    juce::Rectangle<int> titleRow, infoRow;

    juce::TextButton saveLyricsButton { "Save" };
    juce::TextButton scoreLyricsButton { "Score" };
    juce::TextButton rewriteSectionButton { "Rewrite section" };
    LyricsEditor editor { document.text() };
    ScorePanel panel;
    juce::Viewport viewport;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LyricsPane)
};
