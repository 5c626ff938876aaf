/*
 * Keeps a text as paragraphs with running character totals, so an edit rebuilds only the
 * paragraphs it touches and recounts from there on. A user's edit becomes an undoable action;
 * doing, undoing and redoing it all go through one splice, which also sets the state number and
 * then tells the listeners. To read, a character index is turned into a paragraph by a binary
 * search of the totals, and into a byte by a short walk inside it. The text as one string is built
 * only when asked for.
 */
#include "plugin/LyricsText.h"

#include "api/Listeners.h"

#include <algorithm>

namespace
{
/** The paragraphs of text: "\r\n", "\n" and "\r" each end one. */
std::vector<LyricsText::Paragraph> paragraphsOf (const juce::String& text)
{
    // The result has one paragraph at least: an empty text gives an empty one, and "a\r\nb\n"
    // gives "a", "b" and "".
    std::vector<LyricsText::Paragraph> paragraphs;
    auto start = text.getCharPointer();
    auto end = start;

    for (int length = 0;; ++end, ++length)
    {
        const auto c = *end;

        if (c == 0 || c == '\n' || c == '\r')
        {
            paragraphs.push_back ({ juce::String (start, end), length, (int) (end.getAddress() - start.getAddress()) });
            // The loop's own step brings this to 0 at the next paragraph's first character.
            length = -1;

            if (c == 0)
                return paragraphs;

            if (c == '\r' && end[1] == '\n')
                ++end;

            start = end + 1;
        }
    }
}

/** A paragraph's text between two of its characters. */
struct Span
{
    juce::CharPointer_UTF8 start { nullptr }, end { nullptr };
    int length = 0;

    int bytes() const { return (int) (end.getAddress() - start.getAddress()); }
};

/** A new paragraph: the text before an edit, one of the lines put in, and the text after it,
    copied as bytes. */
LyricsText::Paragraph joined (const Span& before, const LyricsText::Paragraph& line, const Span& after)
{
    LyricsText::Paragraph paragraph;
    paragraph.length = before.length + line.length + after.length;
    paragraph.bytes = before.bytes() + line.bytes + after.bytes();
    paragraph.text.preallocateBytes ((size_t) paragraph.bytes);

    const auto lineStart = line.text.getCharPointer();
    const auto appended = {
        before, Span { lineStart, juce::CharPointer_UTF8 (lineStart.getAddress() + line.bytes), line.length }, after
    };

    // A default Span has null pointers and stands for nothing to add, so it is skipped by its byte
    // count.
    for (const auto& span : appended)
        if (span.bytes() > 0)
            paragraph.text.appendCharPointer (span.start, span.end);

    return paragraph;
}

juce::String withLineFeeds (const juce::String& text)
{
    return text.replace ("\r\n", "\n").replaceCharacter ('\r', '\n');
}
} // namespace

//==============================================================================
/** One user's edit: a range replaced by other text, where the caret was and went, and the
    states of the text before and after it. */
struct LyricsText::Edit : public juce::UndoableAction
{
    // Must be made before the text changes, with a range already clipped to it: the removed text
    // and the old state are read here.
    Edit (LyricsText& t, juce::Range<int> r, const juce::String& insertedText, int before, int after)
        : owner (t)
        , range (r)
        , removed (t.getTextInRange (r))
        , inserted (insertedText)
        , insertedLength (insertedText.length())
        , caretBefore (before)
        , caretAfter (after)
        , stateBefore (t.state)
    {
    }

    bool perform() override
    {
        // A redo gives the text back the state it had after the edit the first time.
        if (stateAfter < 0)
            stateAfter = owner.newState();

        owner.apply (range, inserted, stateAfter, caretAfter, true);
        return true;
    }

    bool undo() override
    {
        // The range now covers what was put in: if 5 to 8 was replaced by "ab", undoing replaces 5
        // to 7.
        owner.apply ({ range.getStart(), range.getStart() + insertedLength }, removed, stateBefore, caretBefore, true);
        return true;
    }

    int getSizeInUnits() override { return range.getLength() + insertedLength + 16; }

    LyricsText& owner;
    const juce::Range<int> range;
    const juce::String removed, inserted;
    const int insertedLength, caretBefore, caretAfter;
    const juce::int64 stateBefore;
    juce::int64 stateAfter = -1;
};

//==============================================================================
LyricsText::LyricsText()
{
    // Even an empty text has one paragraph, which the lookups rely on. The totals become 0 and 1,
    // giving a length of 0.
    paragraphs.push_back ({});
    countFrom (0);
}

LyricsText::~LyricsText()
{
    // The actions refer to this text.
    undoManager.clearUndoHistory();
}

void LyricsText::addListener (Listener* listener)
{
    listeners.addIfNotAlreadyThere (listener);
}

void LyricsText::removeListener (Listener* listener)
{
    listeners.removeFirstMatchingValue (listener);
}

//==============================================================================
const juce::String& LyricsText::getText() const
{
    // The reference returned is to this cache, so its content changes when the text is asked for
    // again after a change.
    if (! wholeTextValid)
        wholeText = getTextInRange ({ 0, getTotalNumChars() });

    wholeTextValid = true;
    return wholeText;
}

juce::String LyricsText::getTextInRange (juce::Range<int> range) const
{
    range = range.getIntersectionWith ({ 0, getTotalNumChars() });

    if (range.isEmpty())
        return {};

    const auto first = paragraphOfChar (range.getStart());
    const auto last = paragraphOfChar (range.getEnd());
    juce::MemoryOutputStream out;

    for (auto p = first; p <= last; ++p)
    {
        const auto& paragraph = paragraphs[(size_t) p];
        // For "ab" and "cd" with range 1 to 4, the first paragraph gives "b" and the second, which
        // starts at 3, gives "c": "b\nc" in all.
        const auto start = juce::jmax (0, range.getStart() - charsBefore[(size_t) p]);
        const auto end = juce::jmin (paragraph.length, range.getEnd() - charsBefore[(size_t) p]);

        if (start == 0 && end == paragraph.length)
            out << paragraph.text;
        else
        {
            const auto from = pointerTo (p, start).getAddress();
            out.write (from, (size_t) (pointerTo (p, end).getAddress() - from));
        }

        if (p < last)
            out << "\n";
    }

    return out.toUTF8();
}

juce::juce_wchar LyricsText::characterAt (int index) const
{
    if (! juce::isPositiveAndBelow (index, getTotalNumChars()))
        return 0;

    const auto p = paragraphOfChar (index);
    const auto offset = index - charsBefore[(size_t) p];
    // The offset just past a paragraph's characters is its line break, which isn't stored.
    return offset < paragraphs[(size_t) p].length ? *pointerTo (p, offset) : (juce::juce_wchar) '\n';
}

//==============================================================================
bool LyricsText::setText (const juce::String& newText, bool byUser)
{
    // Lengths go first because getText may have to build the whole text.
    if (newText.length() == getTotalNumChars() && newText == getText())
        return false;

    const auto removed = (int) paragraphs.size();
    paragraphs = paragraphsOf (newText);
    countFrom (0);
    // The place kept belongs to the old paragraphs; its byte offset would be wrong in the new
    // ones.
    lastEditEnd = {};
    state = newState();
    undoManager.clearUndoHistory();

    Change change;
    change.removedParagraphs = removed;
    change.insertedParagraphs = (int) paragraphs.size();
    change.wholeText = true;
    change.byUser = byUser;
    tellEach (listeners, [&change] (Listener& l) { l.textReplaced (change); });
    return true;
}

void LyricsText::clear()
{
    setText ({});
    // setText returns early when the text is already empty, so the history is cleared here as
    // well.
    undoManager.clearUndoHistory();
}

void LyricsText::edit (juce::Range<int> range, const juce::String& text, int caretBefore, int caretAfter)
{
    // Breaks must be one character each before the length is taken for undo: "a\r\nb" has 4
    // characters but takes up 3 in the paragraphs, and undoing it would remove one too many.
    const auto inserted = withLineFeeds (text);

    if (range.isEmpty() && inserted.isEmpty())
        return;

    // The manager owns the action and performs it at once. No transaction is begun here, so edits
    // join the current one until a caller begins another.
    undoManager.perform (
        new Edit (*this, range.getIntersectionWith ({ 0, getTotalNumChars() }), inserted, caretBefore, caretAfter));
}

void LyricsText::replaceWithoutUndo (juce::Range<int> range, const juce::String& text, int caretAfter)
{
    if (range.isEmpty() && text.isEmpty())
        return;

    apply (range, text, newState(), caretAfter, true);
}

void LyricsText::apply (juce::Range<int> range, const juce::String& text, juce::int64 stateAfter, int caretAfter,
                        bool byUser)
{
    range = range.getIntersectionWith ({ 0, getTotalNumChars() });
    const auto first = paragraphOfChar (range.getStart());
    const auto last = paragraphOfChar (range.getEnd());
    const auto& head = paragraphs[(size_t) first];
    const auto& tail = paragraphs[(size_t) last];
    const auto headLength = range.getStart() - charsBefore[(size_t) first];
    const auto tailStart = range.getEnd() - charsBefore[(size_t) last];
    // Both spans point into the old paragraphs, so they have to be copied into the replacements
    // before the erase below.
    const Span before { head.text.getCharPointer(), pointerTo (first, headLength), headLength };
    const Span after { pointerTo (last, tailStart), juce::CharPointer_UTF8 (tail.text.toRawUTF8() + tail.bytes),
                       tail.length - tailStart };

    // Only the text put in is walked: the paragraphs' text around it is copied as bytes.
    auto replacements = paragraphsOf (text);

    // Putting "x\ny" in the middle of "abcd" gives "abx" and "ycd". Text without a break is both
    // first and last, and gets both ends.
    for (size_t i = 0; i < replacements.size(); ++i)
        replacements[i] =
            joined (i == 0 ? before : Span(), replacements[i], i + 1 == replacements.size() ? after : Span());

    const auto& end = replacements.back();
    // Where the inserted text ends: in "ycd", offset 1. Set only now, since pointerTo used the
    // previous place to find the spans.
    lastEditEnd = { first + (int) replacements.size() - 1, end.length - after.length, end.bytes - after.bytes() };
    const auto at = paragraphs.erase (paragraphs.begin() + first, paragraphs.begin() + last + 1);
    paragraphs.insert (at, std::make_move_iterator (replacements.begin()),
                       std::make_move_iterator (replacements.end()));
    countFrom ((size_t) first);
    state = stateAfter;

    Change change;
    change.firstParagraph = first;
    change.removedParagraphs = last + 1 - first;
    // The elements were moved from, but the vector still has its size.
    change.insertedParagraphs = (int) replacements.size();
    change.replaced = range;
    change.byUser = byUser;
    change.caretAfter = caretAfter;
    // Told last, so a listener that reads the text finds paragraphs, totals and state in
    // agreement.
    tellEach (listeners, [&change] (Listener& l) { l.textReplaced (change); });
}

bool LyricsText::undo()
{
    return undoManager.undo();
}

bool LyricsText::redo()
{
    return undoManager.redo();
}

//==============================================================================
LyricsText::Mark LyricsText::mark() const
{
    return { state, getText(), getTotalNumChars() };
}

bool LyricsText::differsFrom (const Mark& marked) const
{
    // Equal numbers mean equal texts, but different numbers prove nothing: a letter typed and then
    // deleted gives a new number for the same text. A default mark's -1 matches no state, so it
    // compares as an empty text.
    if (marked.state == state)
        return false;

    if (marked.length != getTotalNumChars())
        return true;

    if (marked.comparedState != state)
    {
        marked.comparedState = state;
        marked.comparedDiffers = getText() != marked.text;
    }

    return marked.comparedDiffers;
}

//==============================================================================
juce::CharPointer_UTF8 LyricsText::pointerTo (int p, int offset) const
{
    // Walked from the nearest place whose byte is known: the paragraph's start or end, or the
    // last edit's end, where the next edit and the reads around it usually are.
    const auto& paragraph = paragraphs[(size_t) p];
    // Starts as the paragraph's start. For offset 90 of 100 characters, the end is 10 away and
    // replaces it; a last edit at 88 is nearer still and wins.
    Place from;

    if (paragraph.length - offset < offset)
        from = { p, paragraph.length, paragraph.bytes };

    if (lastEditEnd.paragraph == p && std::abs (lastEditEnd.offset - offset) < std::abs (from.offset - offset))
        from = lastEditEnd;

    // The byte is added to the raw address, while the rest steps over whole characters, backwards
    // if negative.
    return juce::CharPointer_UTF8 (paragraph.text.toRawUTF8() + from.byte) + (offset - from.offset);
}

int LyricsText::paragraphOfChar (int index) const
{
    // The final total is left out so that the text's end falls in the last paragraph. With totals
    // 0, 3 and 6, index 2 (a line break) gives paragraph 0, and index 5 gives 1.
    const auto after = std::upper_bound (charsBefore.begin(), charsBefore.end() - 1, index);
    return juce::jmax (0, (int) (after - charsBefore.begin()) - 1);
}

void LyricsText::countFrom (size_t first)
{
    charsBefore.resize (paragraphs.size() + 1);
    charsBefore[0] = 0;

    // The total before first must already be right. The last paragraph counts a break too, which
    // getTotalNumChars takes off again.
    for (auto p = first; p < paragraphs.size(); ++p)
        charsBefore[p + 1] = charsBefore[p] + paragraphs[p].length + 1;

    wholeTextValid = false;
}
