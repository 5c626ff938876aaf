/*
 * Cuts each paragraph of a lyrics text into pieces that carry their line, x range and byte range,
 * and answers caret, click, highlight and drawing queries from them. A wrap seeds its state from
 * kept pieces, then wrapFrom measures atom after atom and hands words wider than a line to
 * addLongWordPart. After an edit, resumeFromSuffix ends that loop early by taking over old pieces.
 * Pieces count from their paragraph's start; countFrom keeps the running totals that turn them
 * into whole-text indices and lines, so it must run after wrapping and before any query.
 */
#include "editor/LyricsTextLayout.h"

#include <algorithm>

LyricsTextLayout::LyricsTextLayout()
{
    // A layout starts with one paragraph, as the queries index paragraphs without checking for
    // none. With no paragraph, charsBefore would be just {0} and getTotalNumChars -1.
    setParagraphs ({ LyricsText::Paragraph() });
}

void LyricsTextLayout::setFont (const juce::Font& newFont)
{
    font = newFont;

    for (auto& paragraph : paragraphs)
        wrap (paragraph);

    countFrom (0);
}

void LyricsTextLayout::setWrapWidth (float width)
{
    if (juce::approximatelyEqual (width, wrapWidth))
        return;

    wrapWidth = width;
    // Going through setFont with the same font wraps everything again; the width has to be stored
    // first, since shouldWrap reads it.
    setFont (font);
}

std::vector<LyricsTextLayout::Paragraph>
    LyricsTextLayout::wrappedParagraphsOf (std::vector<LyricsText::Paragraph>::const_iterator first,
                                           std::vector<LyricsText::Paragraph>::const_iterator last) const
{
    std::vector<Paragraph> wrapped;

    for (auto line = first; line != last; ++line)
    {
        auto paragraph = paragraphOf (*line);
        wrap (paragraph);
        wrapped.push_back (std::move (paragraph));
    }

    return wrapped;
}

void LyricsTextLayout::setParagraphs (const std::vector<LyricsText::Paragraph>& text)
{
    paragraphs = wrappedParagraphsOf (text.begin(), text.end());
    countFrom (0);
}

// text is the whole text after the change, while paragraphs, charsBefore and linesBefore still
// describe it before. The old values are therefore read first, and only then are the paragraphs
// swapped and counted again. At least one paragraph must be removed, or last would fall before
// first.
juce::Range<int> LyricsTextLayout::replaceParagraphs (const std::vector<LyricsText::Paragraph>& text,
                                                      const LyricsText::Change& change)
{
    const auto first = (size_t) change.firstParagraph;
    const auto last = first + (size_t) change.removedParagraphs - 1;
    const auto& head = paragraphs[first];
    const auto& tail = paragraphs[last];
    // The head's characters before the edit and the tail's after it are unchanged.
    const auto headLength = change.replaced.getStart() - charsBefore[first];
    // For a paragraph that starts at 10 and has 8 characters, with 13 to 15 (end excluded)
    // replaced, headLength is 3 and tailLength is 8 - 5 = 3.
    const auto tailLength = tail.length - (change.replaced.getEnd() - charsBefore[last]);

    const auto firstLine = linesBefore[first];
    const auto oldLines = linesBefore[last + 1] - firstLine;
    const auto oldTotal = getNumLines();

    // The new paragraphs are wrapped again only around the edit: the old head's pieces before it
    // and the old tail's after it are taken over.
    std::vector<Paragraph> replacements;
    juce::Range<int> changed;

    for (int i = 0; i < change.insertedParagraphs; ++i)
    {
        const auto isFirst = i == 0, isLast = i == change.insertedParagraphs - 1;
        const auto& line = text[first + (size_t) i];
        auto paragraph = paragraphOf (line);
        // A single new paragraph is both first and last and gets both sources; one in the middle
        // gets neither and is wrapped whole.
        Sources sources;

        if (isFirst)
        {
            sources.prefix = &head;
            sources.unchangedBefore = headLength;
        }

        if (isLast)
        {
            sources.suffix = &tail;
            // Counted back from the new end: if that edit put in 4 characters, the new length is
            // 10 and the tail's last 3 start at 7.
            sources.unchangedFrom = paragraph.length - tailLength;
        }

        const auto wrappedLines = wrap (paragraph, sources);

        if (isFirst)
            changed = wrappedLines;

        replacements.push_back (std::move (paragraph));
    }

    // head and tail refer into paragraphs, and the sources pointed at them, so the old paragraphs
    // can go only now that the replacements are wrapped.
    const auto at = paragraphs.erase (paragraphs.begin() + change.firstParagraph,
                                      paragraphs.begin() + change.firstParagraph + change.removedParagraphs);
    paragraphs.insert (at, std::make_move_iterator (replacements.begin()),
                       std::make_move_iterator (replacements.end()));
    countFrom (first);

    const auto newLines = linesBefore[first + replacements.size()] - firstLine;
    // wrap counted lines within the first new paragraph, so firstLine is added. If the height
    // changed, the range below ends at the larger of the two totals, so that lines that vanished
    // are in it: going from 12 lines to 10, it ends at 12.
    const auto fromLine = firstLine + changed.getStart();

    // The lines below move only when the edited paragraphs changed their height; within one
    // paragraph that kept its height, the lines after those wrapped again stay as they were.
    if (newLines != oldLines)
        return { fromLine, juce::jmax (oldTotal, getNumLines()) };

    // With an unchanged height, pieces taken over from the tail had no line shift, so the lines
    // from changed's end on hold the same pieces in the same places.
    if (first == last && replacements.size() == 1)
        return { fromLine, firstLine + changed.getEnd() };

    return { fromLine, firstLine + newLines };
}

float LyricsTextLayout::getContentHeight() const
{
    // An empty last paragraph already counts as a line in getNumLines, and this adds another:
    // after a one-line "a" the height is three lines. A lone empty paragraph gets no extra line.
    const auto endsWithLineBreak = paragraphs.size() > 1 && paragraphs.back().length == 0;
    return (float) (getNumLines() + (endsWithLineBreak ? 1 : 0)) * getLineHeight();
}

template <typename Visit>
void LyricsTextLayout::forEachPiece (int firstLine, int lastLine, Visit&& visit) const
{
    firstLine = juce::jmax (0, firstLine);
    const auto lineHeight = getLineHeight();

    for (auto p = (size_t) paragraphOfLine (firstLine); p < paragraphs.size() && linesBefore[p] <= lastLine; ++p)
    {
        const auto& paragraph = paragraphs[p];
        const auto visible = [&] (const Piece& piece)
        {
            const auto line = linesBefore[p] + piece.line;
            return line >= firstLine && line <= lastLine;
        };
        const auto lineTop = [&] (const Piece& piece) { return (float) (linesBefore[p] + piece.line) * lineHeight; };

        const auto firstVisible =
            std::partition_point (paragraph.pieces.begin(), paragraph.pieces.end(),
                                  [&] (const Piece& piece) { return linesBefore[p] + piece.line < firstLine; });

        for (auto piece = firstVisible; piece != paragraph.pieces.end() && visible (*piece); ++piece)
            if (! visit (paragraph, *piece, charsBefore[p], lineTop (*piece)))
                return;

        if (p + 1 < paragraphs.size())
        {
            // The line break is made up here, not stored. It takes the index paragraph.length and
            // counts as one character, but its left and right edges are equal, at the end of the
            // last line. Being whitespace, it is passed over by draw.
            const Piece lineBreak { paragraph.length,
                                    1,
                                    paragraph.numLines - 1,
                                    paragraph.endX,
                                    paragraph.endX,
                                    true,
                                    false,
                                    paragraph.bytes,
                                    paragraph.bytes };

            if (visible (lineBreak) && ! visit (paragraph, lineBreak, charsBefore[p], lineTop (lineBreak)))
                return;
        }
    }
}

juce::Point<float> LyricsTextLayout::caretAnchor (int index) const
{
    index = juce::jlimit (0, getTotalNumChars(), index);
    const auto p = (size_t) paragraphOfChar (index);
    const auto& paragraph = paragraphs[p];
    const auto offset = index - charsBefore[p];
    const auto lineTop = [&] (int line) { return (float) (linesBefore[p] + line) * getLineHeight(); };

    // An offset where one line's pieces end and the next line's begin belongs to the later piece,
    // so the caret stands at the start of the new line.
    const auto piece = pieceAt (paragraph, offset);

    if (piece != paragraph.pieces.end())
        return { xOf (paragraph, *piece, offset), lineTop (piece->line) };

    // At the line break, or at the end of the text.
    return { paragraph.endX, lineTop (paragraph.numLines - 1) };
}

// Goes right along the clicked line until a piece settles the index. If none does, as below the
// last line or right of the last paragraph's end, the end of the text stays the answer.
int LyricsTextLayout::indexAt (float x, float y) const
{
    const auto line = (int) std::floor (juce::jmax (0.0f, y) / getLineHeight());
    auto result = getTotalNumChars();

    // The walk may run past the clicked line, because a click right of a wrapped line is settled
    // by the first piece of the next one. For "hello " with the next piece starting at 6, it gives
    // 5, before the space.
    forEachPiece (line, getNumLines(),
                  [&] (const Paragraph& paragraph, const Piece& piece, int paragraphStart, float lineTop)
                  {
                      // Past the end of a wrapped line: just before the next line's first character.
                      if (juce::jmax (0.0f, y) < lineTop)
                          result = juce::jmax (0, paragraphStart + piece.start - 1);
                      else if (x <= piece.x || piece.start == paragraph.length)
                          result = paragraphStart + piece.start;
                      else if (x < piece.right)
                          result = paragraphStart + offsetAt (paragraph, piece, x);
                      else
                          return true;

                      return false;
                  });

    return result;
}

juce::RectangleList<int> LyricsTextLayout::boundsOf (juce::Range<int> range, int firstLine, int lastLine) const
{
    juce::RectangleList<int> bounds;

    forEachPiece (firstLine, lastLine,
                  [&] (const Paragraph& paragraph, const Piece& piece, int paragraphStart, float lineTop)
                  {
                      const auto start = paragraphStart + piece.start;

                      if (range.intersects ({ start, start + piece.length }))
                      {
                          const auto left = xOf (paragraph, piece, range.getStart() - paragraphStart);
                          const auto right = xOf (paragraph, piece, range.getEnd() - paragraphStart);
                          bounds.add (juce::Rectangle<float> (left, lineTop, right - left, getLineHeight())
                                          .getSmallestIntegerContainer());
                      }

                      return true;
                  });

    return bounds;
}

void LyricsTextLayout::draw (juce::Graphics& g, int firstLine, int lastLine, juce::Range<int> selection,
                             juce::Colour textColour, juce::Colour selectedColour) const
{
    g.setFont (font);
    const auto baselineBelowTop = getLineHeight() - font.getDescent();

    forEachPiece (firstLine, lastLine,
                  [&] (const Paragraph& paragraph, const Piece& piece, int paragraphStart, float lineTop)
                  {
                      if (piece.whitespace)
                          return true;

                      juce::GlyphArrangement glyphs;
                      glyphs.addLineOfText (font, textBetween (paragraph, piece.startByte, piece.endByte), piece.x,
                                            (float) juce::roundToInt (lineTop + baselineBelowTop));

                      const auto start = paragraphStart + piece.start;
                      const auto selected = selection.getIntersectionWith ({ start, start + piece.length }) - start;

                      if (selected.isEmpty())
                      {
                          g.setColour (textColour);
                          glyphs.draw (g);
                          return true;
                      }

                      // All three are cut from one arrangement, so characters keep their places
                      // whatever is selected. A glyph is counted per character: with 2 to 4
                      // selected out of 6, after loses the first 4, before keeps the first 2, and
                      // glyphs keeps the two between.
                      auto after = glyphs, before = glyphs;
                      after.removeRangeOfGlyphs (0, selected.getEnd());
                      before.removeRangeOfGlyphs (selected.getStart(), -1);
                      glyphs.removeRangeOfGlyphs (selected.getEnd(), -1);
                      glyphs.removeRangeOfGlyphs (0, selected.getStart());

                      g.setColour (textColour);
                      after.draw (g);
                      before.draw (g);
                      g.setColour (selectedColour);
                      glyphs.draw (g);
                      return true;
                  });
}

LyricsTextLayout::Paragraph LyricsTextLayout::paragraphOf (const LyricsText::Paragraph& line)
{
    Paragraph paragraph;
    paragraph.text = line.text;
    paragraph.length = line.length;
    paragraph.bytes = line.bytes;
    return paragraph;
}

std::vector<LyricsTextLayout::Piece>::const_iterator LyricsTextLayout::pieceAt (const Paragraph& paragraph, int offset)
{
    return std::partition_point (paragraph.pieces.begin(), paragraph.pieces.end(),
                                 [offset] (const Piece& piece) { return piece.start + piece.length <= offset; });
}

void LyricsTextLayout::wrap (Paragraph& paragraph) const
{
    wrap (paragraph, {});
}

juce::Range<int> LyricsTextLayout::wrap (Paragraph& paragraph, const Sources& sources) const
{
    paragraph.pieces.clear();
    WrapState state;
    state.position = paragraph.text.getCharPointer();

    if (sources.prefix != nullptr)
    {
        // A piece stays when every character that decided it comes before the edit: its own, the
        // one that ends its atom, and for a long word's part the two after it, which decide where
        // the glyph that no longer fits ends. Once a part of a long word has been kept, the word
        // still does not fit on a line, however the edit changed its end: no glyph is narrower
        // than nothing.
        const auto& before = sources.prefix->pieces;
        // In "hello world" with an edit at 6, "hello" ends at 5 and is kept, while the space ends
        // at 6 and is not: another space typed there would lengthen it.
        const auto kept = std::partition_point (
            before.begin(), before.end(),
            [&] (const Piece& piece)
            { return piece.start + piece.length + (piece.continued ? 1 : 0) < sources.unchangedBefore; });
        paragraph.pieces.assign (before.begin(), kept);

        if (! paragraph.pieces.empty())
        {
            const auto& last = paragraph.pieces.back();
            state.index = last.start + last.length;
            // The bytes before the edit are the same in the old and new text, so the old endByte
            // fits the new one too, without walking it from its start.
            state.position = juce::CharPointer_UTF8 (paragraph.text.toRawUTF8() + last.endByte);
            state.line = last.line;
            state.right = last.right;
            state.first = false;
            state.inLongWord = last.continued;
            state.lastPartLength = last.length;
        }
    }

    // The last kept piece's line counts as changed, as the atom after it may now fit there or no
    // longer do so.
    const auto fromLine = state.line;
    return { fromLine, wrapFrom (paragraph, state, sources) };
}

// Each turn adds one piece and moves state past it, or takes over the suffix's remaining pieces
// and returns. An empty paragraph skips the loop and gets one line and an endX of 0.
int LyricsTextLayout::wrapFrom (Paragraph& paragraph, WrapState state, const Sources& sources) const
{
    const auto byteOf = [base = paragraph.text.toRawUTF8()] (juce::CharPointer_UTF8 c)
    { return (int) (c.getAddress() - base); };
    int unchangedFromLine = 0;

    while (! state.position.isEmpty())
    {
        if (resumeFromSuffix (paragraph, state, sources, unchangedFromLine))
            return unchangedFromLine;

        if (state.inLongWord)
        {
            addLongWordPart (paragraph, state);
            continue;
        }

        const auto atomStart = state.position;
        const auto start = state.index;
        const auto whitespace = atomStart.isWhitespace();
        auto t = atomStart;
        auto index = start;

        while (! t.isEmpty() && t.isWhitespace() == whitespace)
        {
            ++t;
            ++index;
        }

        const auto width = font.getStringWidthFloat (juce::String (atomStart, t));
        auto x = state.first ? 0.0f : state.right;
        auto atomRight = x + width;

        // With a wrap width of 100 and 80 used, a word 30 wide would end at 110, so it goes to the
        // next line, at 0 to 30. A space 10 wide that starts at 95 stays and is cut to end at 100,
        // which makes the word after it wrap.
        if (shouldWrap (atomRight))
        {
            if (whitespace)
            {
                atomRight = juce::jmin (atomRight, wrapWidth);
            }
            else if (shouldWrap (width))
            {
                // Broken between characters, its first part on a new line unless it starts the
                // paragraph.
                addLongWordPart (paragraph, state);
                continue;
            }
            else
            {
                ++state.line;
                x = 0;
                atomRight = width;
            }
        }

        paragraph.pieces.push_back (
            { start, index - start, state.line, x, atomRight, whitespace, false, byteOf (atomStart), byteOf (t) });
        state.index = index;
        state.position = t;
        state.right = atomRight;
        state.first = false;
    }

    paragraph.numLines = state.line + 1;
    paragraph.endX = state.right;
    return paragraph.numLines;
}

// state must be at a non-whitespace character. Each turn of the loop either adds one part and
// returns, or finds its run too short and doubles it.
void LyricsTextLayout::addLongWordPart (Paragraph& paragraph, WrapState& state) const
{
    const auto byteOf = [base = paragraph.text.toRawUTF8()] (juce::CharPointer_UTF8 c)
    { return (int) (c.getAddress() - base); };

    // The word's glyphs from the part's start, over a run somewhat longer than the last part, and
    // over a longer run until the part's end is in it. A glyph's right edge depends on the
    // character after it, so the run's last glyph is placed as in the whole word only at its end.
    // The edges are worked out as juce::GlyphArrangement works them out, without its glyphs.
    juce::Array<int> glyphs;
    juce::Array<float> xOffsets;
    const auto rightOf = [&xOffsets] (int glyph)
    {
        const auto left = 0.0f + xOffsets[glyph];
        return left + (xOffsets[glyph + 1] - xOffsets[glyph]);
    };

    // After a part of 40 characters the run is 40 + 5 + 4 = 49; with no earlier piece it starts at
    // 4 and grows to 8, 16 and so on.
    for (auto runLength = state.lastPartLength + state.lastPartLength / 8 + 4;; runLength *= 2)
    {
        auto runEnd = state.position;
        int numChars = 0;

        while (numChars < runLength && ! runEnd.isEmpty() && ! runEnd.isWhitespace())
        {
            ++runEnd;
            ++numChars;
        }

        const auto atWordEnd = runEnd.isEmpty() || runEnd.isWhitespace();
        glyphs.clearQuick();
        xOffsets.clearQuick();
        // Grown one glyph at a time, the arrays would be moved several times for each part.
        glyphs.ensureStorageAllocated (numChars);
        xOffsets.ensureStorageAllocated (numChars + 1);
        font.getGlyphPositions (juce::String (state.position, runEnd), glyphs, xOffsets);

        const auto placed = atWordEnd ? glyphs.size() : glyphs.size() - 1;
        int fitting = 0;

        while (fitting < placed && ! shouldWrap (rightOf (fitting)))
            ++fitting;

        if (fitting == placed && ! atWordEnd)
            continue;

        // A first glyph wider than the line is taken all the same, or the wrap would never
        // advance.
        const auto count = juce::jmax (1, fitting);
        const auto partEnd = state.position + count;
        const auto continued = count < numChars;

        if (! state.first)
            ++state.line;

        paragraph.pieces.push_back ({ state.index, count, state.line, 0.0f, rightOf (count - 1), false, continued,
                                      byteOf (state.position), byteOf (partEnd) });
        state.index += count;
        state.position = partEnd;
        state.right = paragraph.pieces.back().right;
        state.first = false;
        state.inLongWord = continued;
        state.lastPartLength = count;
        return;
    }
}

bool LyricsTextLayout::resumeFromSuffix (Paragraph& paragraph, const WrapState& state, const Sources& sources,
                                         int& unchangedFromLine) const
{
    if (sources.suffix == nullptr || state.first || state.index < sources.unchangedFrom)
        return false;

    const auto& old = *sources.suffix;
    // Old and new offsets differ by the change in length: with an old length of 20 and a new one
    // of 23, index 15 here was 12 there.
    const auto shift = paragraph.length - old.length;
    const auto oldStart = state.index - shift;
    const auto at = std::partition_point (old.pieces.begin(), old.pieces.end(),
                                          [oldStart] (const Piece& piece) { return piece.start < oldStart; });

    // An old piece that merely contains the offset does not count, and the first old piece has no
    // predecessor to compare with; wrapFrom then goes on measuring.
    if (at == old.pieces.begin() || at == old.pieces.end() || at->start != oldStart)
        return false;

    // From a piece that starts where one of the suffix's did, after a piece that ended as its
    // predecessor did (the same right edge, exactly, or both inside a long word), the text and so
    // every piece that follows are the suffix's, moved.
    const auto& before = *(at - 1);

    // Inside a long word the right edge is not compared, because the next part starts a new line
    // at 0 whatever it was.
    if (state.inLongWord ? ! before.continued : (before.continued || before.right != state.right))
        return false;

    const auto lineShift = state.line - before.line;
    // Bytes need their own shift, as a character can take several in UTF-8: an inserted "é" of two
    // bytes moves start by 1 but startByte by 2.
    const auto byteShift = paragraph.bytes - old.bytes;

    for (auto piece = at; piece != old.pieces.end(); ++piece)
    {
        paragraph.pieces.push_back (*piece);
        auto& moved = paragraph.pieces.back();
        moved.start += shift;
        moved.line += lineShift;
        moved.startByte += byteShift;
        moved.endByte += byteShift;
    }

    paragraph.numLines = old.numLines + lineShift;
    paragraph.endX = old.endX;
    // The line of the first piece taken over may also hold pieces wrapped anew, so only the lines
    // after it count as unchanged.
    unchangedFromLine = at->line + lineShift + 1;
    return true;
}

juce::String LyricsTextLayout::textBetween (const Paragraph& paragraph, int startByte, int endByte)
{
    const auto base = paragraph.text.toRawUTF8();
    return juce::String (juce::CharPointer_UTF8 (base + startByte), juce::CharPointer_UTF8 (base + endByte));
}

juce::GlyphArrangement LyricsTextLayout::glyphsOf (const Paragraph& paragraph, const Piece& piece) const
{
    // A long word's part with the character after it, as its glyphs were placed in the whole word.
    auto end = juce::CharPointer_UTF8 (paragraph.text.toRawUTF8() + piece.endByte);

    if (piece.continued)
        ++end;

    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (
        font, textBetween (paragraph, piece.startByte, (int) (end.getAddress() - paragraph.text.toRawUTF8())), piece.x,
        0.0f);
    return glyphs;
}

float LyricsTextLayout::xOf (const Paragraph& paragraph, const Piece& piece, int offset) const
{
    if (offset <= piece.start)
        return piece.x;

    if (offset >= piece.start + piece.length)
        return piece.right;

    auto glyphs = glyphsOf (paragraph, piece);
    const auto glyph = offset - piece.start;
    // Whitespace cut off at the wrap width has glyphs that lie past its right edge, so the
    // position is held to piece.right.
    return glyph < glyphs.getNumGlyphs() ? juce::jmin (piece.right, glyphs.getGlyph (glyph).getLeft()) : piece.right;
}

// The nearer side of a character wins: for a glyph from 10 to 20, an x of 14 gives the index
// before it, 15 the one after.
int LyricsTextLayout::offsetAt (const Paragraph& paragraph, const Piece& piece, float x) const
{
    auto glyphs = glyphsOf (paragraph, piece);
    int glyph = 0;

    while (glyph < glyphs.getNumGlyphs()
           && (glyphs.getGlyph (glyph).getLeft() + glyphs.getGlyph (glyph).getRight()) / 2 <= x)
        ++glyph;

    return piece.start + glyph;
}

// The last entry is left out of the search, as it is the total and starts no paragraph. For
// lengths 3 and 2, charsBefore is {0, 4, 7}: index 3, the line break, is in paragraph 0, and index
// 4 in paragraph 1.
int LyricsTextLayout::paragraphOfChar (int index) const
{
    const auto after = std::upper_bound (charsBefore.begin(), charsBefore.end() - 1, index);
    return juce::jmax (0, (int) (after - charsBefore.begin()) - 1);
}

int LyricsTextLayout::paragraphOfLine (int line) const
{
    const auto after = std::upper_bound (linesBefore.begin(), linesBefore.end() - 1, line);
    return juce::jmax (0, (int) (after - linesBefore.begin()) - 1);
}

// The entries at first must already be right, as the sums build on them. The 1 added to each
// length is the line break; it is counted after the last paragraph too, and getTotalNumChars takes
// that one off again.
void LyricsTextLayout::countFrom (size_t first)
{
    charsBefore.resize (paragraphs.size() + 1);
    linesBefore.resize (paragraphs.size() + 1);
    charsBefore[0] = 0;
    linesBefore[0] = 0;

    for (auto p = first; p < paragraphs.size(); ++p)
    {
        charsBefore[p + 1] = charsBefore[p] + paragraphs[p].length + 1;
        linesBefore[p + 1] = linesBefore[p] + paragraphs[p].numLines;
    }
}
