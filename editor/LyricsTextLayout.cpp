#include "editor/LyricsTextLayout.h"

#include <algorithm>

namespace
{
/** The paragraphs of text: "\r\n", "\n" and "\r" each end one. */
juce::StringArray paragraphsOf (const juce::String& text)
{
    juce::StringArray paragraphs;
    auto start = text.getCharPointer();
    auto end = start;

    for (;; ++end)
    {
        const auto c = *end;

        if (c == 0 || c == '\n' || c == '\r')
        {
            paragraphs.add (juce::String (start, end));

            if (c == 0)
                return paragraphs;

            if (c == '\r' && end[1] == '\n')
                ++end;

            start = end + 1;
        }
    }
}
} // namespace

LyricsTextLayout::LyricsTextLayout()
{
    setText ({});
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
    setFont (font);
}

std::vector<LyricsTextLayout::Paragraph> LyricsTextLayout::wrappedParagraphsOf (const juce::String& text) const
{
    std::vector<Paragraph> wrapped;

    for (const auto& line : paragraphsOf (text))
    {
        Paragraph paragraph;
        paragraph.text = line;
        paragraph.length = line.length();
        wrap (paragraph);
        wrapped.push_back (std::move (paragraph));
    }

    return wrapped;
}

void LyricsTextLayout::setText (const juce::String& text)
{
    paragraphs = wrappedParagraphsOf (text);
    countFrom (0);
}

juce::Range<int> LyricsTextLayout::replace (juce::Range<int> range, const juce::String& text)
{
    range = range.getIntersectionWith ({ 0, getTotalNumChars() });
    const auto first = paragraphOfChar (range.getStart());
    const auto last = paragraphOfChar (range.getEnd());
    const auto& head = paragraphs[(size_t) first];
    const auto& tail = paragraphs[(size_t) last];
    const auto joined = head.text.substring (0, range.getStart() - charsBefore[(size_t) first]) + text
                        + tail.text.substring (range.getEnd() - charsBefore[(size_t) last]);

    const auto firstLine = linesBefore[(size_t) first];
    const auto oldLines = linesBefore[(size_t) last + 1] - firstLine;
    const auto oldTotal = getNumLines();

    auto replacements = wrappedParagraphsOf (joined);

    const auto at = paragraphs.erase (paragraphs.begin() + first, paragraphs.begin() + last + 1);
    paragraphs.insert (at, std::make_move_iterator (replacements.begin()),
                       std::make_move_iterator (replacements.end()));
    countFrom ((size_t) first);

    const auto newLines = linesBefore[(size_t) first + replacements.size()] - firstLine;

    // The lines below move only when the edited paragraphs changed their height.
    if (newLines == oldLines)
        return { firstLine, firstLine + newLines };

    return { firstLine, juce::jmax (oldTotal, getNumLines()) };
}

const juce::String& LyricsTextLayout::getText() const
{
    if (! wholeTextValid)
        wholeText = getTextInRange ({ 0, getTotalNumChars() });

    wholeTextValid = true;
    return wholeText;
}

juce::String LyricsTextLayout::getTextInRange (juce::Range<int> range) const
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

juce::juce_wchar LyricsTextLayout::characterAt (int index) const
{
    if (! juce::isPositiveAndBelow (index, getTotalNumChars()))
        return 0;

    const auto p = paragraphOfChar (index);
    const auto offset = index - charsBefore[(size_t) p];
    const auto& paragraph = paragraphs[(size_t) p];
    return offset < paragraph.length ? paragraph.text[offset] : (juce::juce_wchar) '\n';
}

float LyricsTextLayout::getContentHeight() const
{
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

        for (const auto& piece : paragraph.pieces)
            if (visible (piece) && ! visit (paragraph, piece, charsBefore[p], lineTop (piece)))
                return;

        if (p + 1 < paragraphs.size())
        {
            const auto bytes = (int) paragraph.text.getNumBytesAsUTF8();
            const Piece lineBreak { paragraph.length,
                                    1,
                                    paragraph.length + 1,
                                    paragraph.numLines - 1,
                                    paragraph.endX,
                                    paragraph.endX,
                                    true,
                                    bytes,
                                    bytes,
                                    bytes };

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

    for (const auto& piece : paragraph.pieces)
        if (piece.start + piece.length > offset)
            return { xOf (paragraph, piece, offset), lineTop (piece.line) };

    // At the line break, or at the end of the text.
    return { paragraph.endX, lineTop (paragraph.numLines - 1) };
}

int LyricsTextLayout::indexAt (float x, float y) const
{
    const auto line = (int) std::floor (juce::jmax (0.0f, y) / getLineHeight());
    auto result = getTotalNumChars();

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

void LyricsTextLayout::wrap (Paragraph& paragraph) const
{
    paragraph.pieces.clear();
    int line = 0;
    float right = 0;
    auto t = paragraph.text.getCharPointer();
    const auto byteOf = [base = t] (juce::CharPointer_UTF8 c) { return (int) (c.getAddress() - base.getAddress()); };

    for (int index = 0; ! t.isEmpty();)
    {
        const auto atomStart = t;
        const auto start = index;
        const auto whitespace = t.isWhitespace();

        while (! t.isEmpty() && t.isWhitespace() == whitespace)
        {
            ++t;
            ++index;
        }

        const auto first = paragraph.pieces.empty();
        const auto width = font.getStringWidthFloat (juce::String (atomStart, t));
        auto x = first ? 0.0f : right;
        auto atomRight = x + width;

        if (shouldWrap (atomRight))
        {
            if (whitespace)
            {
                atomRight = juce::jmin (atomRight, wrapWidth);
            }
            else if (shouldWrap (width))
            {
                breakLongWord (paragraph, start, atomStart, t, ! first, line);
                right = paragraph.pieces.back().right;
                continue;
            }
            else
            {
                ++line;
                x = 0;
                atomRight = width;
            }
        }

        const auto startByte = byteOf (atomStart), endByte = byteOf (t);
        paragraph.pieces.push_back (
            { start, index - start, index, line, x, atomRight, whitespace, startByte, endByte, endByte });
        right = atomRight;
    }

    paragraph.numLines = line + 1;
    paragraph.endX = right;
}

void LyricsTextLayout::breakLongWord (Paragraph& paragraph, int start, juce::CharPointer_UTF8 word,
                                      juce::CharPointer_UTF8 wordEnd, bool onNewLine, int& line) const
{
    const auto byteOf = [base = paragraph.text.getCharPointer()] (juce::CharPointer_UTF8 c)
    { return (int) (c.getAddress() - base.getAddress()); };
    const auto end = start + (int) word.lengthUpTo (wordEnd);

    for (auto offset = start; offset < end;)
    {
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (font, juce::String (word, wordEnd), 0, 0);

        int fitting = 0;

        while (fitting < glyphs.getNumGlyphs() && ! shouldWrap (glyphs.getGlyph (fitting).getRight()))
            ++fitting;

        const auto count = juce::jmax (1, fitting);
        const auto partEnd = word + count;

        if (onNewLine)
            ++line;

        paragraph.pieces.push_back ({ offset, count, end, line, 0.0f, glyphs.getGlyph (count - 1).getRight(), false,
                                      byteOf (word), byteOf (partEnd), byteOf (wordEnd) });
        offset += count;
        word = partEnd;
        onNewLine = true;
    }
}

juce::String LyricsTextLayout::textBetween (const Paragraph& paragraph, int startByte, int endByte)
{
    const auto base = paragraph.text.toRawUTF8();
    return juce::String (juce::CharPointer_UTF8 (base + startByte), juce::CharPointer_UTF8 (base + endByte));
}

juce::GlyphArrangement LyricsTextLayout::glyphsOf (const Paragraph& paragraph, const Piece& piece) const
{
    // Measured to the end of the word, as the text editor measures a long word's parts.
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, textBetween (paragraph, piece.startByte, piece.wordEndByte), piece.x, 0.0f);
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
    return glyph < glyphs.getNumGlyphs() ? juce::jmin (piece.right, glyphs.getGlyph (glyph).getLeft()) : piece.right;
}

int LyricsTextLayout::offsetAt (const Paragraph& paragraph, const Piece& piece, float x) const
{
    auto glyphs = glyphsOf (paragraph, piece);
    int glyph = 0;

    while (glyph < glyphs.getNumGlyphs()
           && (glyphs.getGlyph (glyph).getLeft() + glyphs.getGlyph (glyph).getRight()) / 2 <= x)
        ++glyph;

    return piece.start + glyph;
}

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

    wholeTextValid = false;
}
