#include "plugin/LyricsText.h"

#include "plugin/Listeners.h"

#include <algorithm>

namespace
{
/** The paragraphs of text: "\r\n", "\n" and "\r" each end one. */
std::vector<LyricsText::Paragraph> paragraphsOf (const juce::String& text)
{
    std::vector<LyricsText::Paragraph> paragraphs;
    auto start = text.getCharPointer();
    auto end = start;

    for (int length = 0;; ++end, ++length)
    {
        const auto c = *end;

        if (c == 0 || c == '\n' || c == '\r')
        {
            paragraphs.push_back ({ juce::String (start, end), length });
            length = -1;

            if (c == 0)
                return paragraphs;

            if (c == '\r' && end[1] == '\n')
                ++end;

            start = end + 1;
        }
    }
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
        const auto start = juce::jmax (0, range.getStart() - charsBefore[(size_t) p]);
        const auto end = juce::jmin (paragraph.length, range.getEnd() - charsBefore[(size_t) p]);

        if (start == 0 && end == paragraph.length)
            out << paragraph.text;
        else
            out << paragraph.text.substring (start, end);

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
    const auto& paragraph = paragraphs[(size_t) p];
    return offset < paragraph.length ? paragraph.text[offset] : (juce::juce_wchar) '\n';
}

//==============================================================================
bool LyricsText::setText (const juce::String& newText, bool byUser)
{
    if (newText.length() == getTotalNumChars() && newText == getText())
        return false;

    const auto removed = (int) paragraphs.size();
    paragraphs = paragraphsOf (newText);
    countFrom (0);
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
    undoManager.clearUndoHistory();
}

void LyricsText::edit (juce::Range<int> range, const juce::String& text, int caretBefore, int caretAfter)
{
    const auto inserted = withLineFeeds (text);

    if (range.isEmpty() && inserted.isEmpty())
        return;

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
    const auto joined = head.text.substring (0, range.getStart() - charsBefore[(size_t) first]) + text
                        + tail.text.substring (range.getEnd() - charsBefore[(size_t) last]);

    auto replacements = paragraphsOf (joined);
    const auto at = paragraphs.erase (paragraphs.begin() + first, paragraphs.begin() + last + 1);
    paragraphs.insert (at, std::make_move_iterator (replacements.begin()),
                       std::make_move_iterator (replacements.end()));
    countFrom ((size_t) first);
    state = stateAfter;

    Change change;
    change.firstParagraph = first;
    change.removedParagraphs = last + 1 - first;
    change.insertedParagraphs = (int) replacements.size();
    change.replaced = range;
    change.byUser = byUser;
    change.caretAfter = caretAfter;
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
int LyricsText::paragraphOfChar (int index) const
{
    const auto after = std::upper_bound (charsBefore.begin(), charsBefore.end() - 1, index);
    return juce::jmax (0, (int) (after - charsBefore.begin()) - 1);
}

void LyricsText::countFrom (size_t first)
{
    charsBefore.resize (paragraphs.size() + 1);
    charsBefore[0] = 0;

    for (auto p = first; p < paragraphs.size(); ++p)
        charsBefore[p + 1] = charsBefore[p] + paragraphs[p].length + 1;

    wholeTextValid = false;
}
