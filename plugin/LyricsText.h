#pragma once

#include <JuceHeader.h>

#include <vector>

/** The lyrics as a text of paragraphs (the lines between line breaks), with its undo history.
    No window is involved: a view listens to it and lays out the paragraphs that changed.

    Line breaks are kept as "\n" whatever the text they came in ("\r\n" and "\r" end a
    paragraph too), so the text read back is the text a view shows.

    Each state of the text has a number: an edit gives a new one, and undo and redo go back to
    the numbers they left. A mark taken of the text (a save point, say) tells whether the text
    has changed since, without comparing the texts while their states or lengths tell.
    Message thread only.
*/
class LyricsText
{
public:
    LyricsText();
    ~LyricsText();

    struct Paragraph
    {
        juce::String text;
        int length = 0; // in characters
        int bytes = 0;  // of its UTF-8 text
    };

    /** One change: removedParagraphs paragraphs from firstParagraph replaced by
        insertedParagraphs others. A whole new text forgets the undo history; an edit replaced
        the characters of the old text in replaced, so that the paragraphs' text before and after
        them is as it was, and puts the caret at caretAfter. byUser: typed, pasted, undone or
        redone, rather than set. */
    struct Change
    {
        int firstParagraph = 0, removedParagraphs = 0, insertedParagraphs = 0;
        juce::Range<int> replaced;
        bool wholeText = false;
        bool byUser = false;
        int caretAfter = 0;
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void textReplaced (const Change&) = 0;
    };

    void addListener (Listener*);
    void removeListener (Listener*);

    //==============================================================================
    const juce::String& getText() const;
    juce::String getTextInRange (juce::Range<int>) const;
    int getTotalNumChars() const { return charsBefore.back() - 1; }
    juce::juce_wchar characterAt (int index) const;
    const std::vector<Paragraph>& getParagraphs() const { return paragraphs; }

    //==============================================================================
    /** Replaces the whole text and forgets the undo history; an equal text changes nothing.
        Gives whether the text changed. */
    bool setText (const juce::String&, bool byUser = false);
    /** Empties the text and forgets the undo history. */
    void clear();
    /** A user's edit: range replaced by text, undone as one step with the edits of its
        transaction. caretBefore is where undoing it puts the caret. */
    void edit (juce::Range<int> range, const juce::String& text, int caretBefore, int caretAfter);
    /** An edit nobody can undo, such as one made while the text is read-only. */
    void replaceWithoutUndo (juce::Range<int> range, const juce::String& text, int caretAfter);

    bool undo();
    bool redo();
    juce::UndoManager& getUndoManager() { return undoManager; }
    const juce::UndoManager& getUndoManager() const { return undoManager; }

    //==============================================================================
    /** The text as it stands at one moment. */
    class Mark
    {
    public:
        Mark() = default;
        const juce::String& getText() const { return text; }
        bool isEmpty() const { return text.isEmpty(); }

    private:
        friend class LyricsText;
        Mark (juce::int64 s, const juce::String& t, int l)
            : state (s)
            , text (t)
            , length (l)
        {
        }

        juce::int64 state = -1;
        juce::String text;
        int length = 0;
        // The answer for the state last compared, since the same text is asked about on every key.
        mutable juce::int64 comparedState = -1;
        mutable bool comparedDiffers = false;
    };

    Mark mark() const;
    /** Whether the text now differs from the marked one. */
    bool differsFrom (const Mark&) const;

private:
    struct Edit;

    /** Puts text in place of range and makes newState the text's state. */
    void apply (juce::Range<int> range, const juce::String& text, juce::int64 newState, int caretAfter, bool byUser);
    juce::int64 newState() { return ++lastState; }
    /** The character at offset in paragraph p, or its end. */
    juce::CharPointer_UTF8 pointerTo (int p, int offset) const;
    int paragraphOfChar (int index) const;
    void countFrom (size_t paragraph);

    /** A character of a paragraph and its byte offset in the paragraph's text. */
    struct Place
    {
        int paragraph = -1, offset = 0, byte = 0;
    };

    std::vector<Paragraph> paragraphs;
    // Running totals: the characters (with line breaks) before each paragraph, and after the last.
    std::vector<int> charsBefore;
    mutable juce::String wholeText;
    mutable bool wholeTextValid = true;
    Place lastEditEnd; // none after a whole new text
    juce::int64 state = 0, lastState = 0;
    juce::UndoManager undoManager;
    juce::Array<Listener*> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LyricsText)
};
