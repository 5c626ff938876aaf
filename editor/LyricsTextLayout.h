#pragma once

#include "plugin/LyricsText.h"

#include <JuceHeader.h>

#include <vector>

/** The wrapped lines of a lyrics text's paragraphs (the lines between line breaks), each
    paragraph wrapped on its own and kept wrapped, so that an edit wraps again only the
    paragraphs it touches.

    The wrap is the one of JUCE's text editor with a single font: a paragraph is cut into atoms,
    runs of non-whitespace and runs of whitespace; an atom that would end past the wrap width
    starts the next line, whitespace stays at the end of its line (cut off at the wrap width),
    and a word wider than the line is broken between characters. Positions are in text space:
    x from the left indent, y from the top indent, one line of the font's height after another.
*/
class LyricsTextLayout
{
public:
    LyricsTextLayout();

    void setFont (const juce::Font&);
    const juce::Font& getFont() const { return font; }
    float getLineHeight() const { return font.getHeight(); }
    /** Wraps everything again when the width changes. */
    void setWrapWidth (float);

    /** Lays out the whole text. */
    void setParagraphs (const std::vector<LyricsText::Paragraph>&);
    /** Lays out the paragraphs of a change of the text, and gives the lines that now look
        different: the changed paragraphs' lines, or all lines from there on when their height
        changed. */
    juce::Range<int> replaceParagraphs (const std::vector<LyricsText::Paragraph>&, const LyricsText::Change&);

    int getTotalNumChars() const { return charsBefore.back() - 1; }

    int getNumLines() const { return linesBefore.back(); }
    /** The height of the text in a view that scrolls it, counted as JUCE's text editor counts it:
        one line more after a final line break. */
    float getContentHeight() const;

    /** Where a caret before the character at index stands: x and the top of its line. */
    juce::Point<float> caretAnchor (int index) const;
    /** The index a click at (x, y) puts the caret at. */
    int indexAt (float x, float y) const;
    /** The boxes of the characters of range on the lines from firstLine to lastLine, as the
        selection's highlight covers them. */
    juce::RectangleList<int> boundsOf (juce::Range<int> range, int firstLine, int lastLine) const;

    /** Draws the lines from firstLine to lastLine, the selected characters in their own colour. */
    void draw (juce::Graphics&, int firstLine, int lastLine, juce::Range<int> selection, juce::Colour textColour,
               juce::Colour selectedColour) const;

private:
    /** An atom, or the part of a long word that fits on one line. */
    struct Piece
    {
        int start = 0, length = 0;
        int line = 0; // within the paragraph
        float x = 0, right = 0;
        bool whitespace = false;
        // A long word's part that the word's next part follows: it is measured with the character
        // after it, whose kerning moves its last glyph's right edge.
        bool continued = false;
        // The piece's start and end in bytes of the paragraph's UTF-8 text, so that its text is cut
        // out without walking the paragraph from its start.
        int startByte = 0, endByte = 0;
    };

    struct Paragraph
    {
        juce::String text;
        int length = 0, bytes = 0;
        std::vector<Piece> pieces;
        int numLines = 1;
        float endX = 0; // where the line break after it stands
    };

    /** Where a wrap has got to: the next character, and the line and piece before it. */
    struct WrapState
    {
        int index = 0;
        juce::CharPointer_UTF8 position { nullptr };
        int line = 0;
        float right = 0;
        bool first = true;       // no piece yet
        bool inLongWord = false; // the last piece is a long word's part and the word goes on
        int lastPartLength = 0;  // of the last long word's part, to size the next one's glyph run
    };

    /** A paragraph whose text came, around an edit, from the paragraphs wrapped before it. */
    struct Sources
    {
        // The text before unchangedBefore is prefix's.
        const Paragraph* prefix = nullptr;
        int unchangedBefore = 0;
        // The text from unchangedFrom on is the end of suffix's.
        const Paragraph* suffix = nullptr;
        int unchangedFrom = 0;
    };

    /** Calls visit (paragraph, piece, the paragraph's first index in the whole text, the top of
        the piece's line) for every piece on the lines from firstLine to lastLine, in text order,
        with each line break as a piece of no width; stops when visit returns false. */
    template <typename Visit>
    void forEachPiece (int firstLine, int lastLine, Visit&& visit) const;

    void wrap (Paragraph&) const;
    std::vector<Paragraph> wrappedParagraphsOf (std::vector<LyricsText::Paragraph>::const_iterator first,
                                                std::vector<LyricsText::Paragraph>::const_iterator last) const;
    /** Wraps a paragraph, keeping the pieces of its sources that the edit leaves as they were:
        the ones before the edit, and those from the first piece after it that starts as it did.
        Gives the paragraph's lines that may look different. */
    juce::Range<int> wrap (Paragraph&, const Sources&) const;
    /** Adds the pieces from the atom or long word's part at state, until the text ends or, past
        the edit, the sources' pieces take over. Gives the line from which nothing changed. */
    int wrapFrom (Paragraph&, WrapState, const Sources&) const;
    /** Adds the next part of the long word at state: as many characters as end within the wrap
        width, at least one. Only a few more glyphs than the part holds are laid out. */
    void addLongWordPart (Paragraph&, WrapState&) const;
    /** Adds suffix's pieces from the one at state on, when the wrap got there as suffix's did. */
    bool resumeFromSuffix (Paragraph&, const WrapState&, const Sources&, int& unchangedFromLine) const;
    static Paragraph paragraphOf (const LyricsText::Paragraph&);
    /** The piece that holds the character at offset, or the end. */
    static std::vector<Piece>::const_iterator pieceAt (const Paragraph&, int offset);
    /** The text between two byte offsets of a paragraph. */
    static juce::String textBetween (const Paragraph&, int startByte, int endByte);
    bool shouldWrap (float x) const { return x - 0.0001f >= wrapWidth; }
    juce::GlyphArrangement glyphsOf (const Paragraph&, const Piece&) const;
    float xOf (const Paragraph&, const Piece&, int offset) const;
    int offsetAt (const Paragraph&, const Piece&, float x) const;

    int paragraphOfChar (int index) const;
    int paragraphOfLine (int line) const;
    void countFrom (size_t paragraph);

    juce::Font font;
    float wrapWidth = 1.0f;
    std::vector<Paragraph> paragraphs;
    // Running totals: the characters (with line breaks) and lines before each paragraph, and
    // after the last.
    std::vector<int> charsBefore, linesBefore;
};
