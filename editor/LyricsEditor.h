#pragma once

#include "editor/LyricsTextLayout.h"
#include "plugin/LyricsText.h"

#include <JuceHeader.h>

#include <functional>

/** The save key as users of the platform name it: the command-key sign and S on macOS, Ctrl+S
    elsewhere (the command key is Ctrl there). */
juce::String saveKeyName (bool onMac);
/** The save key's name on the platform the plug-in was built for. */
juce::String saveKeyName();

/** The lyrics text: a multi-line, word-wrapping text editor that saves on the command key plus S
    instead of typing it.

    It shows a LyricsText, which holds the characters and their undo. It looks and behaves as
    JUCE's TextEditor set up for the lyrics (same wrap, indents, border,
    colours, keys, mouse, menu, undo and scroll bar), and reads its colours from TextEditor's
    colour ids. It differs in cost: the text is held as wrapped paragraphs, so a keystroke wraps
    again only its paragraph and paints only the lines that changed, where TextEditor walks the
    whole text several times per key.
*/
class LyricsEditor
    : public juce::Component
    , public juce::TextInputTarget
    , private LyricsText::Listener
    , private juce::Timer
{
public:
    /** Shows and edits text, which must outlive the editor. */
    explicit LyricsEditor (LyricsText& text);
    ~LyricsEditor() override;

    /** The save key was pressed. */
    std::function<void()> onSave;
    /** The user changed the text; called from the message loop soon after the change. */
    std::function<void()> onTextChange;

    //==============================================================================
    juce::String getText() const;
    /** Replaces the whole text and forgets the undo history. */
    void setText (const juce::String&, bool sendTextChangeMessage = true);
    /** Empties the text and forgets the undo history. */
    void clear();

    void setFont (const juce::Font&);
    void setIndents (int left, int top);
    void setTextToShowWhenEmpty (const juce::String&, juce::Colour);
    void setReadOnly (bool);
    bool isReadOnly() const;

    void setCaretPosition (int);
    void moveCaretToEnd();

    //==============================================================================
    // The key functions, as juce::TextEditorKeyMapper calls them.
    bool moveCaretLeft (bool wholeWords, bool selecting);
    bool moveCaretRight (bool wholeWords, bool selecting);
    bool moveCaretUp (bool selecting);
    bool moveCaretDown (bool selecting);
    bool pageUp (bool selecting);
    bool pageDown (bool selecting);
    bool scrollUp();
    bool scrollDown();
    bool moveCaretToTop (bool selecting);
    bool moveCaretToStartOfLine (bool selecting);
    bool moveCaretToEnd (bool selecting);
    bool moveCaretToEndOfLine (bool selecting);
    bool deleteBackwards (bool wholeWords);
    bool deleteForwards (bool wholeWords);
    bool copyToClipboard();
    bool cutToClipboard();
    bool pasteFromClipboard();
    bool selectAll();
    bool undo();
    bool redo();

    //==============================================================================
    bool isTextInputActive() const override;
    juce::Range<int> getHighlightedRegion() const override { return selection; }
    void setHighlightedRegion (const juce::Range<int>&) override;
    void setTemporaryUnderlining (const juce::Array<juce::Range<int>>&) override;
    juce::String getTextInRange (const juce::Range<int>&) const override;
    void insertTextAtCaret (const juce::String&) override;
    int getCaretPosition() const override { return caretPosition; }
    juce::Rectangle<int> getCaretRectangleForCharIndex (int index) const override;
    int getTotalNumChars() const override { return text.getTotalNumChars(); }
    int getCharIndexForPoint (juce::Point<int>) const override;
    juce::RectangleList<int> getTextBounds (juce::Range<int>) const override;

    //==============================================================================
    bool keyPressed (const juce::KeyPress&) override;
    bool keyStateChanged (bool isKeyDown) override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;
    void enablementChanged() override;
    void lookAndFeelChanged() override;
    void parentHierarchyChanged() override;
    void handleCommandMessage (int commandId) override;

private:
    struct TextArea : public juce::Component
    {
        explicit TextArea (LyricsEditor& e)
            : owner (e)
        {
        }
        void paint (juce::Graphics& g) override { owner.paintText (g); }
        LyricsEditor& owner;
    };

    void timerCallback() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
    /** Lays out what changed, and puts the caret where the change says. */
    void textReplaced (const LyricsText::Change&) override;

    /** Replaces range with text, recorded for undo unless read-only. */
    void edit (juce::Range<int> range, const juce::String& text, int caretAfter);
    void textChanged();
    void newTransaction();
    bool undoOrRedo (bool shouldUndo);

    void moveCaret (int newPosition);
    void moveCaretTo (int newPosition, bool selecting);
    bool moveCaretWithTransaction (int newPosition, bool selecting);
    void setSelection (juce::Range<int>);
    int findWordBreakAfter (int position) const;
    int findWordBreakBefore (int position) const;
    void cut();

    /** Sizes the text to the view: the wrap width, the scroll bar and the scrolled height. */
    void updateLayout();
    void updateCaret();
    void recreateCaret();
    void scrollToMakeSureCursorIsVisible();
    /** The caret's box before the character at index, in text space (from the indents' corner). */
    juce::Rectangle<int> caretBox (int index) const;
    juce::Point<int> getTextOffset() const;
    int indexAtPosition (float x, float y) const;
    void repaintLines (juce::Range<int> lines);
    void paintText (juce::Graphics&);
    void showPopupMenu();
    LyricsText& text;
    LyricsTextLayout layout;
    juce::Viewport viewport;
    TextArea textArea { *this };
    std::unique_ptr<juce::CaretComponent> caret;
    juce::BorderSize<int> border { 1, 1, 1, 3 };
    int leftIndent = 4, topIndent = 4;
    juce::String emptyText;
    juce::Colour emptyTextColour;
    bool readOnly = false;
    bool scrollBarShown = false;
    int caretPosition = 0;
    juce::Range<int> selection;
    enum class Drag
    {
        none,
        start,
        end
    } drag = Drag::none;
    juce::Array<juce::Range<int>> underlines;
    juce::uint32 lastTransactionTime = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LyricsEditor)
};
