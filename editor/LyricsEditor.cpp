/*
 * Edits wrapped, multi-line text held in a LyricsText, with a caret, a selection, undo steps,
 * clipboard and input-method support. Keys and menu choices end in insertTextAtCaret and edit,
 * which change the text; textReplaced, the listener callback, then brings the layout, caret and
 * painted lines up to date. Geometry comes from the layout in text coordinates, and getTextOffset
 * converts between those and the editor's own. Caret moves go through moveCaretTo, which keeps the
 * selection in step, or through moveCaret, which leaves it alone. newTransaction marks where one
 * undo step ends, and a timer calls it after a pause in typing.
 */
#include "editor/LyricsEditor.h"

namespace
{
// Tells the message posted by textChanged from other command messages in handleCommandMessage.
constexpr int textChangeMessageId = 0x10003001;
// Once the open undo step holds more actions than this, edit begins a new one, so that undo after
// long unbroken typing doesn't take back everything.
constexpr int maxActionsPerTransaction = 100;
constexpr int transactionTimerMs = 350;
// Room for the caret at the right edge of a wrapped line.
constexpr int rightEdgeSpace = 2;

// Sorts characters into blanks (0), punctuation and other signs (1), and letters or digits (2).
// The word-break searches treat a run of one category as a unit, so "don't" is three units: "don",
// the apostrophe and "t".
int characterCategory (juce::juce_wchar c)
{
    return juce::CharacterFunctions::isLetterOrDigit (c) ? 2 : (juce::CharacterFunctions::isWhitespace (c) ? 0 : 1);
}

/** Letters and digits, and everything past ASCII, make a word for a double click. */
bool isWordCharacter (juce::juce_wchar c)
{
    return juce::CharacterFunctions::isLetterOrDigit (c) || c > 128;
}

// Lets screen readers read and edit the text. Offsets are character indices as in the editor,
// while points and boxes are in screen coordinates and have to be converted here.
class LyricsTextInterface : public juce::AccessibilityTextInterface
{
public:
    explicit LyricsTextInterface (LyricsEditor& e)
        : editor (e)
    {
    }

    bool isDisplayingProtectedText() const override { return false; }
    bool isReadOnly() const override { return editor.isReadOnly(); }
    int getTotalNumCharacters() const override { return editor.getTotalNumChars(); }
    juce::Range<int> getSelection() const override { return editor.getHighlightedRegion(); }
    void setSelection (juce::Range<int> r) override { editor.setHighlightedRegion (r); }
    juce::String getText (juce::Range<int> r) const override { return editor.getTextInRange (r); }
    void setText (const juce::String& text) override { editor.setText (text); }
    int getTextInsertionOffset() const override { return editor.getCaretPosition(); }

    juce::RectangleList<int> getTextBounds (juce::Range<int> range) const override
    {
        juce::RectangleList<int> onScreen;

        for (const auto& r : editor.getTextBounds (range))
            onScreen.add (editor.localAreaToGlobal (r));

        return onScreen;
    }

    int getOffsetAtPoint (juce::Point<int> point) const override
    {
        return editor.getCharIndexForPoint (editor.getLocalPoint (nullptr, point));
    }

private:
    LyricsEditor& editor;
};
} // namespace

juce::String saveKeyName (bool onMac)
{
    // The first name has bytes beyond ASCII, so it needs the explicit UTF-8 pointer; a plain char
    // literal given to juce::String must be ASCII.
    return onMac ? juce::String (juce::CharPointer_UTF8 ("\xe2\x8c\x98S")) : juce::String ("Ctrl+S");
}

juce::String saveKeyName()
{
#if JUCE_MAC
    return saveKeyName (true);
#else
    return saveKeyName (false);
#endif
}

//==============================================================================
LyricsEditor::LyricsEditor (LyricsText& t)
    : text (t)
{
    // The layout takes the present text before the editor starts listening, because from then on
    // it is told only about changes.
    layout.setParagraphs (text.getParagraphs());
    text.addListener (this);

    setMouseCursor (juce::MouseCursor::IBeamCursor);
    setWantsKeyboardFocus (true);

    textArea.setWantsKeyboardFocus (false);
    // The text area lets clicks through to the editor, whose mouse methods work in the editor's
    // coordinates.
    textArea.setInterceptsMouseClicks (false, true);
    textArea.setMouseCursor (juce::MouseCursor::ParentCursor);
    // Screen readers should meet the editor alone, not the helper components inside it.
    textArea.setAccessible (false);

    // False keeps the ownership here: the viewport must not delete the text area, which is a
    // member.
    viewport.setViewedComponent (&textArea, false);
    viewport.setWantsKeyboardFocus (false);
    viewport.setScrollBarsShown (false, false);
    viewport.setAccessible (false);
    addAndMakeVisible (viewport);

    recreateCaret();
}

LyricsEditor::~LyricsEditor()
{
    text.removeListener (this);
    // Done while the object is still whole, since losing the focus calls back into focusLost. The
    // window then looks again for where typed text should go.
    giveAwayKeyboardFocus();

    if (auto* peer = getPeer())
        peer->refreshTextInputTarget();
}

//==============================================================================
juce::String LyricsEditor::getText() const
{
    return text.getText();
}

void LyricsEditor::setText (const juce::String& newText, bool sendTextChangeMessage)
{
    // Listeners hear of it only when the caller asks for that and the text reports true.
    if (text.setText (newText, sendTextChangeMessage) && sendTextChangeMessage)
        textChanged();
}

void LyricsEditor::clear()
{
    text.clear();
}

// Brings the view in line with the text after a change. The layout must be updated before the
// caret moves, because the caret's place and the scrolling are computed from the new line breaks.
void LyricsEditor::textReplaced (const LyricsText::Change& change)
{
    if (change.wholeText)
    {
        const auto oldCaret = caretPosition;
        layout.setParagraphs (text.getParagraphs());
        updateLayout();
        selection = {};
        caretPosition = -1; // so that the caret is placed, and scrolled to, again
        // moveCaretTo clamps the old index: a caret at 40 in a text that now has 12 characters
        // ends up at 12.
        moveCaretTo (oldCaret, false);
        textArea.repaint();
        return;
    }

    const auto changedLines = layout.replaceParagraphs (text.getParagraphs(), change);
    updateLayout();
    moveCaretTo (change.caretAfter, false);
    repaintLines (changedLines);
}

void LyricsEditor::setFont (const juce::Font& font)
{
    layout.setFont (font);
    // Line height decides the scroll step, the wrapping and the caret box, all of which resized
    // works out again.
    resized();
    repaint();
}

void LyricsEditor::setIndents (int left, int top)
{
    leftIndent = left;
    topIndent = top;
    resized();
    repaint();
}

void LyricsEditor::setTextToShowWhenEmpty (const juce::String& hint, juce::Colour colour)
{
    emptyText = hint;
    emptyTextColour = colour;
}

void LyricsEditor::setReadOnly (bool shouldBeReadOnly)
{
    if (readOnly == shouldBeReadOnly)
        return;

    // Set before the calls below, because recreateCaret and the new accessibility handler both ask
    // isReadOnly.
    readOnly = shouldBeReadOnly;
    enablementChanged();
    // The handler's role is chosen when it is created, so the old one has to go for the role to
    // change.
    invalidateAccessibilityHandler();

    if (auto* peer = getPeer())
        peer->refreshTextInputTarget();
}

bool LyricsEditor::isReadOnly() const
{
    // A disabled editor counts as read-only for keys, menu, caret and undo, though the flag itself
    // stays as it was.
    return readOnly || ! isEnabled();
}

bool LyricsEditor::isTextInputActive() const
{
    return ! isReadOnly();
}

//==============================================================================
void LyricsEditor::insertTextAtCaret (const juce::String& typed)
{
    // Line ends are made single characters first, because the caret is placed by the length of
    // what goes in. "a\r\nb" counts 3, so with the selection starting at 10 the caret lands at 13.
    const auto inserted = typed.replace ("\r\n", "\n");
    // Typed text replaces the selection; when nothing is selected the range is empty and this is a
    // plain insertion.
    edit (selection, inserted, selection.getStart() + inserted.length());
    textChanged();
}

juce::String LyricsEditor::getTextInRange (const juce::Range<int>& range) const
{
    return text.getTextInRange (range);
}

// Single way into the text for insertions and deletions. It doesn't move the caret itself; it
// passes on the caret before and after, and textReplaced does the moving.
void LyricsEditor::edit (juce::Range<int> range, const juce::String& inserted, int caretAfter)
{
    // Tests the flag, not isReadOnly, so text put in by code while the editor is merely disabled
    // can still be undone.
    if (readOnly)
    {
        text.replaceWithoutUndo (range, inserted, caretAfter);
        return;
    }

    if (text.getUndoManager().getNumActionsInCurrentTransaction() > maxActionsPerTransaction)
        newTransaction();

    // A running timer is left alone here. An edit made without the focus starts none, so its undo
    // step ends at the next explicit newTransaction or at the action limit.
    if (hasKeyboardFocus (false) && ! isTimerRunning())
        startTimer (transactionTimerMs);

    text.edit (range, inserted, caretPosition, caretAfter);
}

void LyricsEditor::textChanged()
{
    // Posted instead of called, so that onTextChange runs from the message loop after the edit has
    // finished. It is tested again on arrival because it may have been cleared in between.
    if (onTextChange != nullptr)
        postCommandMessage (textChangeMessageId);

    if (auto* handler = getAccessibilityHandler())
        handler->notifyAccessibilityEvent (juce::AccessibilityEvent::textChanged);
}

void LyricsEditor::handleCommandMessage (int commandId)
{
    if (commandId == textChangeMessageId && onTextChange != nullptr)
        onTextChange();
}

void LyricsEditor::newTransaction()
{
    // timerCallback measures the pause from this moment; keyPressed moves it forward with every
    // typed character.
    lastTransactionTime = juce::Time::getApproximateMillisecondCounter();
    // This only marks the next edit as the start of a step, so calling it repeatedly without edits
    // leaves no empty steps.
    text.getUndoManager().beginNewTransaction();
}

void LyricsEditor::timerCallback()
{
    // A pause in typing closes the step that undo takes back; until the next edit or caret move
    // there is nothing more to close.
    if (juce::Time::getApproximateMillisecondCounter() > lastTransactionTime + 200)
    {
        newTransaction();
        stopTimer();
    }
}

bool LyricsEditor::undoOrRedo (bool shouldUndo)
{
    if (isReadOnly())
        return false;

    // Closes the step being typed, so that it is undone as a whole and later typing doesn't join
    // it.
    newTransaction();

    if (! (shouldUndo ? text.undo() : text.redo()))
        return false;

    textChanged();
    scrollToMakeSureCursorIsVisible();
    return true;
}

bool LyricsEditor::undo()
{
    return undoOrRedo (true);
}

bool LyricsEditor::redo()
{
    return undoOrRedo (false);
}

//==============================================================================
void LyricsEditor::setCaretPosition (int newIndex)
{
    moveCaretTo (newIndex, false);
}

void LyricsEditor::moveCaretToEnd()
{
    // Relies on moveCaret limiting the index to the length of the text.
    setCaretPosition (std::numeric_limits<int>::max());
}

// Moves the caret without touching the selection, which cut and mouseUp depend on. The index is
// clamped to the text, and a move to the present place does nothing, not even scroll.
void LyricsEditor::moveCaret (int newPosition)
{
    const auto clamped = juce::jlimit (0, getTotalNumChars(), newPosition);

    if (clamped == caretPosition)
        return;

    caretPosition = clamped;

    // Starting a running timer again resets its count, so while the caret keeps moving the undo
    // step stays open.
    if (hasKeyboardFocus (false))
        startTimer (transactionTimerMs);

    scrollToMakeSureCursorIsVisible();
}

// Moves the caret and either drops the selection or stretches it. drag remembers which end follows
// the caret, so that repeated moves keep the other end fixed.
void LyricsEditor::moveCaretTo (int newPosition, bool selecting)
{
    const auto oldSelection = selection;

    if (! selecting)
    {
        drag = Drag::none;
        moveCaret (newPosition);
        setSelection (juce::Range<int>::emptyRange (caretPosition));
    }
    else
    {
        moveCaret (newPosition);

        // The end nearer to the new caret is taken, and a tie goes to the end. With 5 to 10
        // selected and the caret going to 8, the distances are 3 and 2, so the selection becomes 5
        // to 8.
        if (drag == Drag::none)
            drag = std::abs (caretPosition - selection.getStart()) < std::abs (caretPosition - selection.getEnd())
                       ? Drag::start
                       : Drag::end;

        if (drag == Drag::start)
        {
            if (caretPosition >= selection.getEnd())
                drag = Drag::end;

            setSelection (juce::Range<int>::between (caretPosition, selection.getEnd()));
        }
        else
        {
            // The caret has crossed the fixed end, so the roles swap for the next move. From 5 to
            // 8, going to 3 selects 3 to 5, and from then on the start follows the caret.
            if (caretPosition < selection.getStart())
                drag = Drag::start;

            setSelection (juce::Range<int>::between (caretPosition, selection.getStart()));
        }
    }

    if (! oldSelection.isEmpty() || ! selection.isEmpty())
    {
        // Covers the old and the new selection, so that lines no longer selected lose their
        // highlight too. Lines share one height, which lets the anchor's y give the line number;
        // the 1 added makes the end exclusive.
        const auto covered = oldSelection.getUnionWith (selection);
        const auto lineOf = [this] (int index)
        { return (int) (layout.caretAnchor (index).y / layout.getLineHeight()); };
        repaintLines ({ lineOf (covered.getStart()), lineOf (covered.getEnd()) + 1 });
    }
}

// Used for caret moves from the keyboard. It ends the undo step and any input-method composition,
// and returns true because the key has been used.
bool LyricsEditor::moveCaretWithTransaction (int newPosition, bool selecting)
{
    newTransaction();
    moveCaretTo (newPosition, selecting);

    if (auto* peer = getPeer())
        peer->closeInputMethodContext();

    return true;
}

void LyricsEditor::setSelection (juce::Range<int> newSelection)
{
    // Without this test, screen readers would be told of a change when there is none.
    if (newSelection == selection)
        return;

    selection = newSelection;

    if (auto* handler = getAccessibilityHandler())
        handler->notifyAccessibilityEvent (juce::AccessibilityEvent::textSelectionChanged);
}

void LyricsEditor::setHighlightedRegion (const juce::Range<int>& newSelection)
{
    if (newSelection == selection)
        return;

    // Guesses which end is being moved by comparing with the old selection. From 5 to 10, a new
    // range 2 to 10 shares the end, so 10 is fixed and the caret goes to 2; a new range 5 to 12
    // fixes 5 and puts the caret at 12.
    const auto caretAtStart =
        newSelection.getEnd() == selection.getStart() || newSelection.getEnd() == selection.getEnd();
    moveCaretTo (caretAtStart ? newSelection.getEnd() : newSelection.getStart(), false);
    moveCaretTo (caretAtStart ? newSelection.getStart() : newSelection.getEnd(), true);
}

void LyricsEditor::setTemporaryUnderlining (const juce::Array<juce::Range<int>>& ranges)
{
    // Kept until the next call or until the focus is lost.
    underlines = ranges;
    textArea.repaint();
}

//==============================================================================
bool LyricsEditor::moveCaretLeft (bool wholeWords, bool selecting)
{
    return moveCaretWithTransaction (wholeWords ? findWordBreakBefore (caretPosition) : caretPosition - 1, selecting);
}

bool LyricsEditor::moveCaretRight (bool wholeWords, bool selecting)
{
    return moveCaretWithTransaction (wholeWords ? findWordBreakAfter (caretPosition) : caretPosition + 1, selecting);
}

bool LyricsEditor::moveCaretUp (bool selecting)
{
    const auto box = caretBox (caretPosition).toFloat();

    // The first line starts at y 0, so there is nothing above it and the caret goes to the line's
    // start instead.
    if (box.getY() - 1.0f < 0.0f)
        return moveCaretToStartOfLine (selecting);

    // Looks one pixel above the caret's box. The x comes from the present caret, not from where
    // the moves began, so passing through a short line changes the column.
    return moveCaretWithTransaction (indexAtPosition (box.getX(), box.getY() - 1.0f), selecting);
}

bool LyricsEditor::moveCaretDown (bool selecting)
{
    const auto box = caretBox (caretPosition).toFloat();
    return moveCaretWithTransaction (indexAtPosition (box.getX(), box.getBottom() + 1.0f), selecting);
}

bool LyricsEditor::pageUp (bool selecting)
{
    const auto box = caretBox (caretPosition).toFloat();
    return moveCaretWithTransaction (indexAtPosition (box.getX(), box.getY() - (float) viewport.getViewHeight()),
                                     selecting);
}

bool LyricsEditor::pageDown (bool selecting)
{
    const auto box = caretBox (caretPosition).toFloat();
    return moveCaretWithTransaction (indexAtPosition (box.getX(), box.getBottom() + (float) viewport.getViewHeight()),
                                     selecting);
}

// As in JUCE's text editor, ctrl+down (scrollUp) moves the text up and ctrl+up moves it down.
bool LyricsEditor::scrollUp()
{
    viewport.getVerticalScrollBar().moveScrollbarInSteps (1);
    return true;
}

bool LyricsEditor::scrollDown()
{
    viewport.getVerticalScrollBar().moveScrollbarInSteps (-1);
    return true;
}

bool LyricsEditor::moveCaretToTop (bool selecting)
{
    return moveCaretWithTransaction (0, selecting);
}

bool LyricsEditor::moveCaretToStartOfLine (bool selecting)
{
    // Goes by the height on screen, so in a wrapped paragraph this is the start of the visible
    // line, not of the paragraph.
    return moveCaretWithTransaction (indexAtPosition (0.0f, (float) caretBox (caretPosition).getY()), selecting);
}

bool LyricsEditor::moveCaretToEnd (bool selecting)
{
    return moveCaretWithTransaction (getTotalNumChars(), selecting);
}

bool LyricsEditor::moveCaretToEndOfLine (bool selecting)
{
    return moveCaretWithTransaction (
        indexAtPosition ((float) textArea.getWidth(), (float) caretBox (caretPosition).getY()), selecting);
}

// Deletes by selecting first and letting cut remove the selection. An existing selection goes as
// it is; at the very start nothing gets selected.
bool LyricsEditor::deleteBackwards (bool wholeWords)
{
    if (wholeWords)
        moveCaretTo (findWordBreakBefore (caretPosition), true);
    else if (selection.isEmpty() && selection.getStart() > 0)
        setSelection ({ selection.getEnd() - 1, selection.getEnd() });

    cut();
    return true;
}

// The whole-words flag is ignored: without a selection, one character goes in either case.
bool LyricsEditor::deleteForwards (bool)
{
    if (selection.isEmpty() && selection.getStart() < getTotalNumChars())
        setSelection ({ selection.getStart(), selection.getStart() + 1 });

    cut();
    return true;
}

// Removes the selection without using the clipboard, by replacing it with an empty string.
void LyricsEditor::cut()
{
    if (isReadOnly())
        return;

    // Puts the caret at the end of what is removed, because edit passes the present caret on as
    // the one before the change.
    moveCaret (selection.getEnd());
    insertTextAtCaret ({});
}

bool LyricsEditor::copyToClipboard()
{
    newTransaction();

    // An empty selection leaves the clipboard's contents as they are.
    if (! selection.isEmpty())
        juce::SystemClipboard::copyTextToClipboard (getTextInRange (selection));

    return true;
}

bool LyricsEditor::cutToClipboard()
{
    // Copying comes first, since cut removes the selected text. In a read-only editor cut returns
    // early, so only the copy takes place.
    copyToClipboard();
    cut();
    return true;
}

bool LyricsEditor::pasteFromClipboard()
{
    // Separates the paste from earlier typing, so that undo doesn't take back both together.
    newTransaction();
    const auto clip = juce::SystemClipboard::getTextFromClipboard();

    if (! isReadOnly() && clip.isNotEmpty())
        insertTextAtCaret (clip);

    return true;
}

bool LyricsEditor::selectAll()
{
    newTransaction();
    // Starts at the end and selects backwards, which leaves the caret, and so the view, at the
    // top.
    moveCaretTo (getTotalNumChars(), false);
    moveCaretTo (0, true);
    return true;
}

// Skips blanks, one run of a single category, then the blanks after it. In "hello, world" the
// stops from 0 are 5, then 7, past the comma and the space. It looks at no more than 512
// characters, so a longer run takes several steps.
int LyricsEditor::findWordBreakAfter (int position) const
{
    const auto t = getTextInRange ({ position, position + 512 });
    const auto length = t.length();
    int i = 0;

    while (i < length && juce::CharacterFunctions::isWhitespace (t[i]))
        ++i;

    // At the end of the text this reads the terminating zero; the loops below then don't run.
    const auto type = characterCategory (t[i]);

    while (i < length && type == characterCategory (t[i]))
        ++i;

    while (i < length && juce::CharacterFunctions::isWhitespace (t[i]))
        ++i;

    return position + i;
}

// Mirror of findWordBreakAfter, but it stops at the start of a run. In "hello, world" the stops
// from 12 are 7, then 5, where the comma begins, then 0.
int LyricsEditor::findWordBreakBefore (int position) const
{
    if (position <= 0)
        return 0;

    const auto bufferStart = juce::jmax (0, position - 512);
    const auto t = getTextInRange ({ bufferStart, position });
    auto i = position - bufferStart;

    while (i > 0 && juce::CharacterFunctions::isWhitespace (t[i - 1]))
        --i;

    if (i > 0)
    {
        const auto type = characterCategory (t[i - 1]);

        while (i > 0 && type == characterCategory (t[i - 1]))
            --i;
    }

    return bufferStart + i;
}

//==============================================================================
bool LyricsEditor::keyPressed (const juce::KeyPress& key)
{
    // Comes before the read-only test, so saving works there too. The key counts as used even
    // without an onSave, and isn't passed on.
    if (key == juce::KeyPress ('s', juce::ModifierKeys::commandModifier, 0))
    {
        if (onSave)
            onSave();

        return true;
    }

    // Read-only text can still be copied and selected whole; other keys go unused to the parent.
    if (isReadOnly() && key != juce::KeyPress ('c', juce::ModifierKeys::commandModifier, 0)
        && key != juce::KeyPress ('a', juce::ModifierKeys::commandModifier, 0))
        return false;

    // The mapper calls the caret, delete, clipboard and undo methods of this class by name, so
    // their names and signatures must fit it.
    if (juce::TextEditorKeyMapper<LyricsEditor>::invokeKeyFunction (*this, key))
        return true;

    if (key == juce::KeyPress::returnKey)
    {
        newTransaction();
        insertTextAtCaret ("\n");
        return true;
    }

    if (key.isKeyCode (juce::KeyPress::escapeKey))
    {
        // Escape drops the selection and leaves the caret where it is.
        newTransaction();
        moveCaretTo (caretPosition, false);
        return true;
    }

    // Keys without text, and control characters such as tab, are left for others to use.
    if (key.getTextCharacter() < ' ')
        return false;

    insertTextAtCaret (juce::String::charToString (key.getTextCharacter()));
    // Restarts the pause that timerCallback measures, so steady typing stays one undo step.
    lastTransactionTime = juce::Time::getApproximateMillisecondCounter();
    return true;
}

bool LyricsEditor::keyStateChanged (bool isKeyDown)
{
    // Keys typed here stay here, except shortcuts with the command key.
    return isKeyDown && ! juce::ModifierKeys::currentModifiers.isCommandDown();
}

//==============================================================================
void LyricsEditor::mouseDown (const juce::MouseEvent& e)
{
    // Repeats mouseDrag every 100 ms while the button is held, so that selecting past the edge
    // goes on scrolling with the mouse still.
    beginDragAutoRepeat (100);
    newTransaction();

    // A click for the menu leaves the caret and selection alone, so that Copy and Cut act on what
    // was selected.
    if (e.mods.isPopupMenu())
    {
        showPopupMenu();
        return;
    }

    moveCaretTo (getCharIndexForPoint (e.getPosition()), e.mods.isShiftDown());

    if (auto* peer = getPeer())
        peer->closeInputMethodContext();
}

void LyricsEditor::mouseDrag (const juce::MouseEvent& e)
{
    if (! e.mods.isPopupMenu())
        moveCaretTo (getCharIndexForPoint (e.getPosition()), true);
}

void LyricsEditor::mouseUp (const juce::MouseEvent& e)
{
    newTransaction();
    startTimer (transactionTimerMs);

    // moveCaret keeps the selection, so one just made with a shift-click survives the release.
    if (e.mouseWasClicked() && ! e.mods.isPopupMenu())
        moveCaret (getCharIndexForPoint (e.getPosition()));
}

// Selects a word, a line or the whole text for two, three or more clicks. The end is searched
// first and the start backwards from it, so in "rain fall" a click just before the space still
// takes "rain".
void LyricsEditor::mouseDoubleClick (const juce::MouseEvent& e)
{
    auto tokenEnd = getCharIndexForPoint (e.getPosition());
    auto tokenStart = 0;
    const auto total = getTotalNumChars();

    if (e.getNumberOfClicks() > 3)
    {
        tokenEnd = total;
    }
    else
    {
        while (tokenEnd < total && isWordCharacter (text.characterAt (tokenEnd)))
            ++tokenEnd;

        tokenStart = tokenEnd;

        while (tokenStart > 0 && isWordCharacter (text.characterAt (tokenStart - 1)))
            --tokenStart;

        // A triple click takes the whole line.
        if (e.getNumberOfClicks() > 2)
        {
            while (tokenEnd < total && text.characterAt (tokenEnd) != '\n')
                ++tokenEnd;

            while (tokenStart > 0 && text.characterAt (tokenStart - 1) != '\n')
                --tokenStart;
        }
    }

    // Set end first, so the caret finishes at the start of the selection.
    moveCaretTo (tokenEnd, false);
    moveCaretTo (tokenStart, true);
}

void LyricsEditor::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // When the viewport has nothing to scroll, the base class hands the wheel on to the parent.
    if (! viewport.useMouseWheelMoveIfNeeded (e, wheel))
        Component::mouseWheelMove (e, wheel);
}

void LyricsEditor::showPopupMenu()
{
    const auto writable = ! isReadOnly();
    juce::PopupMenu menu;
    menu.setLookAndFeel (&getLookAndFeel());
    menu.addItem (juce::StandardApplicationCommandIDs::cut, TRANS ("Cut"), writable);
    menu.addItem (juce::StandardApplicationCommandIDs::copy, TRANS ("Copy"), ! selection.isEmpty());
    menu.addItem (juce::StandardApplicationCommandIDs::paste, TRANS ("Paste"), writable);
    menu.addItem (juce::StandardApplicationCommandIDs::del, TRANS ("Delete"), writable);
    menu.addSeparator();
    menu.addItem (juce::StandardApplicationCommandIDs::selectAll, TRANS ("Select All"));
    menu.addSeparator();

    if (! readOnly)
    {
        menu.addItem (juce::StandardApplicationCommandIDs::undo, TRANS ("Undo"), text.getUndoManager().canUndo());
        menu.addItem (juce::StandardApplicationCommandIDs::redo, TRANS ("Redo"), text.getUndoManager().canRedo());
    }

    // The menu stays open while the program goes on, so the editor may be gone when the answer
    // arrives; the safe pointer is then null. Closing the menu without a choice gives 0 and
    // reaches the default case.
    menu.showMenuAsync (juce::PopupMenu::Options(),
                        [safe = juce::Component::SafePointer<LyricsEditor> (this)] (int result)
                        {
                            if (safe == nullptr)
                                return;

                            switch (result)
                            {
                                case juce::StandardApplicationCommandIDs::cut:
                                    safe->cutToClipboard();
                                    break;
                                case juce::StandardApplicationCommandIDs::copy:
                                    safe->copyToClipboard();
                                    break;
                                case juce::StandardApplicationCommandIDs::paste:
                                    safe->pasteFromClipboard();
                                    break;
                                case juce::StandardApplicationCommandIDs::del:
                                    safe->cut();
                                    break;
                                case juce::StandardApplicationCommandIDs::selectAll:
                                    safe->selectAll();
                                    break;
                                case juce::StandardApplicationCommandIDs::undo:
                                    safe->undo();
                                    break;
                                case juce::StandardApplicationCommandIDs::redo:
                                    safe->redo();
                                    break;
                                default:
                                    break;
                            }
                        });
}

//==============================================================================
void LyricsEditor::focusGained (FocusChangeType)
{
    newTransaction();
    repaint();
    updateCaret();
}

void LyricsEditor::focusLost (FocusChangeType)
{
    // The step is closed here, which leaves the timer nothing to do. The underlines go as well,
    // since composing ends with the focus.
    newTransaction();
    stopTimer();
    underlines.clear();
    updateCaret();
    repaint();
}

void LyricsEditor::enablementChanged()
{
    recreateCaret();
    repaint();
}

void LyricsEditor::lookAndFeelChanged()
{
    // The caret was made by the old look and feel, and recreateCaret builds one only where none
    // exists.
    caret.reset();
    recreateCaret();
    repaint();
}

void LyricsEditor::parentHierarchyChanged()
{
    // A new parent may bring a different look and feel.
    lookAndFeelChanged();
}

std::unique_ptr<juce::AccessibilityHandler> LyricsEditor::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (
        *this, isReadOnly() ? juce::AccessibilityRole::staticText : juce::AccessibilityRole::editableText,
        juce::AccessibilityActions(),
        juce::AccessibilityHandler::Interfaces { std::make_unique<LyricsTextInterface> (*this) });
}

//==============================================================================
juce::Rectangle<int> LyricsEditor::caretBox (int index) const
{
    // In text coordinates, before indents and scrolling. Rounding goes outwards, so a line from
    // 17.5 to 35 gives a box from 17 to 35.
    const auto anchor = layout.caretAnchor (index);
    return juce::Rectangle<float> (anchor.x, anchor.y, 2.0f, layout.getLineHeight()).getSmallestIntegerContainer();
}

juce::Point<int> LyricsEditor::getTextOffset() const
{
    // What to add to text coordinates to get the editor's. With a top indent of 6, a border of 2
    // and the view scrolled by 100, it is -92, so text at y 100 appears at 8.
    return { leftIndent + border.getLeft() - viewport.getViewPositionX(),
             topIndent + border.getTop() - viewport.getViewPositionY() };
}

int LyricsEditor::indexAtPosition (float x, float y) const
{
    return layout.indexAt (x, y);
}

juce::Rectangle<int> LyricsEditor::getCaretRectangleForCharIndex (int index) const
{
    return caretBox (index) + getTextOffset();
}

int LyricsEditor::getCharIndexForPoint (juce::Point<int> point) const
{
    const auto inText = point - getTextOffset();
    return indexAtPosition ((float) inText.x, (float) inText.y);
}

juce::RectangleList<int> LyricsEditor::getTextBounds (juce::Range<int> range) const
{
    auto bounds = layout.boundsOf (range, 0, layout.getNumLines());
    bounds.offsetAll (getTextOffset());
    return bounds;
}

void LyricsEditor::resized()
{
    // The viewport's size has to be set first, because updateLayout wraps to its width.
    viewport.setBounds (border.subtractedFrom (getLocalBounds()));
    viewport.setSingleStepSizes (16, juce::roundToInt (layout.getLineHeight()));
    updateLayout();
    updateCaret();
}

// Wraps the text and settles whether the scroll bar shows, which depend on each other: the bar
// narrows the text, and narrower text may be taller. It wraps at most twice, so the bar can't flip
// back and forth.
void LyricsEditor::updateLayout()
{
    const auto wrapFor = [this] (bool bar)
    {
        const auto width = viewport.getWidth() - (bar ? viewport.getScrollBarThickness() : 0);
        // At least 1, so that a viewport narrower than the indent doesn't give the layout a zero
        // or negative width.
        layout.setWrapWidth ((float) juce::jmax (1, width - leftIndent - rightEdgeSpace));
        return juce::roundToInt (layout.getContentHeight()) + topIndent;
    };

    // Tried with the scroll bar as it is, so that typing does not wrap the whole text twice.
    auto bottom = wrapFor (scrollBarShown);

    if ((bottom > viewport.getHeight()) != scrollBarShown)
    {
        scrollBarShown = ! scrollBarShown;
        bottom = wrapFor (scrollBarShown);
    }

    textArea.setSize (viewport.getWidth() - (scrollBarShown ? viewport.getScrollBarThickness() : 0), bottom);
    viewport.setScrollBarsShown (scrollBarShown, false);
}

void LyricsEditor::recreateCaret()
{
    if (isReadOnly())
    {
        caret.reset();
        return;
    }

    if (caret == nullptr)
    {
        caret.reset (getLookAndFeel().createCaretComponent (this));
        // As a child of the text area the caret scrolls with the text, which is why updateCaret
        // adds the indents but not the scroll position.
        textArea.addChildComponent (*caret);
        updateCaret();
    }
}

void LyricsEditor::updateCaret()
{
    if (caret == nullptr || getWidth() <= 0 || getHeight() <= 0)
        return;

    caret->setCaretPosition (caretBox (caretPosition).translated (leftIndent, topIndent));

    if (auto* handler = getAccessibilityHandler())
        handler->notifyAccessibilityEvent (juce::AccessibilityEvent::textSelectionChanged);
}

// Scrolls no more than needed to bring the caret into view; moves inside the visible part leave
// the view where it is.
void LyricsEditor::scrollToMakeSureCursorIsVisible()
{
    updateCaret();

    auto view = viewport.getViewPosition();
    const auto box = caretBox (caretPosition).translated (leftIndent, topIndent);
    const auto relative = box.getPosition() - view;
    const auto visibleWidth = viewport.getMaximumVisibleWidth();
    const auto visibleHeight = viewport.getMaximumVisibleHeight();

    if (relative.x < juce::jmax (1, proportionOfWidth (0.05f)))
        view.x += relative.x - proportionOfWidth (0.2f);
    else if (relative.x > juce::jmax (0, visibleWidth - 2))
        view.x += relative.x + proportionOfWidth (0.2f) - visibleWidth;

    // With the text area as wide as the view, this limits x to between 0 and 8.
    view.x = juce::jlimit (0, juce::jmax (0, textArea.getWidth() + 8 - visibleWidth), view.x);

    if (relative.y < 0)
        view.y = juce::jmax (0, relative.y + view.y);
    else if (relative.y > juce::jmax (0, visibleHeight - box.getHeight()))
        view.y += relative.y + 2 + box.getHeight() - visibleHeight;

    viewport.setViewPosition (view);
}

//==============================================================================
void LyricsEditor::repaintLines (juce::Range<int> lines)
{
    const auto lineHeight = layout.getLineHeight();
    const auto top = (int) std::floor ((float) lines.getStart() * lineHeight) + topIndent - 1;
    const auto bottom = (int) std::ceil ((float) lines.getEnd() * lineHeight) + topIndent + 1;
    textArea.repaint (0, top, textArea.getWidth(), bottom - top);
}

void LyricsEditor::paint (juce::Graphics& g)
{
    g.fillAll (findColour (juce::TextEditor::backgroundColourId));
}

void LyricsEditor::paintText (juce::Graphics& g)
{
    g.setOrigin (leftIndent, topIndent);
    // Read after the origin has moved, so the clip is in text coordinates and can be divided by
    // the line height. firstLine may be negative near the top and goes to the layout like that.
    const auto clip = g.getClipBounds();
    const auto lineHeight = layout.getLineHeight();
    const auto firstLine = (int) std::floor ((float) clip.getY() / lineHeight) - 1;
    const auto lastLine = (int) std::ceil ((float) clip.getBottom() / lineHeight);

    // Filled before the text is drawn, so that the letters stay on top; half as strong when the
    // keyboard is elsewhere.
    if (! selection.isEmpty())
    {
        g.setColour (findColour (juce::TextEditor::highlightColourId)
                         .withMultipliedAlpha (hasKeyboardFocus (true) ? 1.0f : 0.5f));
        g.fillPath (layout.boundsOf (selection, firstLine, lastLine).toPath());
    }

    layout.draw (g, firstLine, lastLine, selection, findColour (juce::TextEditor::textColourId),
                 findColour (juce::TextEditor::highlightedTextColourId));

    // The text an input method is composing.
    const auto baseline = juce::roundToInt (layout.getFont().getAscent() + 0.5f);

    for (const auto& underline : underlines)
    {
        for (const auto& box : layout.boundsOf (underline, firstLine, lastLine))
        {
            // Restores the clip after each box; otherwise the reduced regions would add up and
            // hide later underlines.
            juce::Graphics::ScopedSaveState state (g);
            g.reduceClipRegion ({ box.getX(), box.getY() + baseline, box.getWidth(), 1 });
            g.fillCheckerBoard ({ (float) box.getRight(), (float) (box.getY() + baseline) + 1.0f }, 3.0f, 1.0f,
                                findColour (juce::TextEditor::textColourId), juce::Colours::transparentBlack);
        }
    }
}

void LyricsEditor::paintOverChildren (juce::Graphics& g)
{
    // The hint goes as soon as the editor has the focus, even before anything is typed.
    if (emptyText.isNotEmpty() && ! hasKeyboardFocus (false) && getTotalNumChars() == 0)
    {
        g.setColour (emptyTextColour);
        g.setFont (layout.getFont());
        const juce::Rectangle<int> area (leftIndent, topIndent, viewport.getWidth() - leftIndent,
                                         getHeight() - topIndent);

        if (! area.isEmpty())
            g.drawText (emptyText, area, juce::Justification::topLeft, true);
    }

    if (! isEnabled())
        return;

    // The frame is drawn here, over the viewport, and is 2 pixels thick only while the editor can
    // be typed in and has the keyboard.
    if (hasKeyboardFocus (true) && ! isReadOnly())
    {
        g.setColour (findColour (juce::TextEditor::focusedOutlineColourId));
        g.drawRect (0, 0, getWidth(), getHeight(), 2);
    }
    else
    {
        g.setColour (findColour (juce::TextEditor::outlineColourId));
        g.drawRect (0, 0, getWidth(), getHeight());
    }
}
