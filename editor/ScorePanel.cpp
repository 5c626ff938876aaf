/*
 * Draws a score card from top to bottom, and measures it with the same code. paint and
 * contentHeight both go through render, which hands a Flow to renderScore or, without a score, to
 * renderInvitation; these move the Flow's y down by what they used, with or without a Graphics.
 * The measured height and the painted one agree as long as the changes to y stay outside the null
 * checks. contentHeight keeps its last result together with the inputs it came from.
 */
#include "editor/ScorePanel.h"

#include "compat/JuceCompat.h"
#include "editor/TarnLook.h"

namespace
{
constexpr float margin = 14.0f;
const juce::Colour mediumTip { 0xffffd23f };

// One row of the ratings list: its label and a pointer to the Score member it shows, so another
// int rating needs an entry in the table and no new drawing code.
struct Rating
{
    const char* label;
    int lyrics::Score::*value;
};

const Rating ratings[] = {
    { "Hook strength", &lyrics::Score::hookStrength }, { "Replay value", &lyrics::Score::replayValue },
    { "Virality", &lyrics::Score::virality },          { "Human feel", &lyrics::Score::humanFeel },
    { "Originality", &lyrics::Score::originality },
};

/** Walks down the panel, drawing when there is a Graphics and only measuring when there is not. */
struct Flow
{
    juce::Graphics* g;
    float contentWidth;
    float y = margin;

    // Lays the text out, draws it if it can, and moves y by its height and the gap. The layout is
    // built even without a Graphics, since the wrapped height is known only from it.
    void paragraph (const juce::String& text, const juce::Font& font, juce::Colour colour, float gap, float indent)
    {
        juce::AttributedString attributed;
        attributed.setJustification (juce::Justification::topLeft);
        attributed.setWordWrap (juce::AttributedString::byWord);
        attributed.append (text, font, colour);

        juce::TextLayout layout;
        // Never narrower than 40, so a very narrow panel still gets a usable line: at a
        // contentWidth of 30 and an indent of 22 the text wraps at 40, not at 8.
        layout.createLayout (attributed, juce::jmax (contentWidth - indent, 40.0f));

        if (g != nullptr)
            layout.draw (*g, { margin + indent, y, contentWidth - indent, layout.getHeight() });

        y += layout.getHeight() + gap;
    }
};

juce::Colour tipDot (lyrics::Severity severity)
{
    if (severity == lyrics::Severity::high)
        return tarn::ember;

    if (severity == lyrics::Severity::medium)
        return mediumTip;

    return tarn::dust;
}

void drawHeader (juce::Graphics& g, const lyrics::Score& score, float y, float contentWidth, juce::uint8 alpha)
{
    const auto& number = score.hitPotential;
    const auto numberFont = compat::font (54.0f, true);
    g.setFont (numberFont);
    g.setColour (tarn::flare.withAlpha (alpha));
    g.drawText (number, juce::Rectangle<float> (margin, y, 110.0f, 58.0f), juce::Justification::centredLeft);

    // 26 is the margin of 14 plus a gap of 12 after the number, whose width is rounded up to keep
    // that gap whole.
    const auto s = 26.0f + std::ceil (compat::stringWidth (numberFont, number));
    g.setFont (compat::font (15.0f, true));
    g.setColour (tarn::paper.withAlpha (alpha));
    g.drawText (score.band, juce::Rectangle<float> (s, y + 12.0f, contentWidth - s, 20.0f),
                juce::Justification::centredLeft);

    g.setFont (compat::font (12.0f));
    g.setColour (tarn::dust);
    g.drawText ("Hit potential", juce::Rectangle<float> (s, y + 32.0f, contentWidth - s, 18.0f),
                juce::Justification::centredLeft);
}

void drawRating (juce::Graphics& g, const juce::String& label, int value, float y, float contentWidth,
                 juce::uint8 alpha)
{
    const juce::Rectangle<float> row (margin, y, contentWidth, 16.0f);
    g.setFont (compat::font (12.0f));
    g.setColour (tarn::dust);
    g.drawText (label, row, juce::Justification::centredLeft);
    g.setColour (tarn::paper);
    g.drawText (juce::String (value), row, juce::Justification::centredRight);

    g.setColour (tarn::ash);
    g.fillRoundedRectangle (margin, y + 19.0f, contentWidth, 4.0f, 2.0f);
    g.setColour (tarn::flare.withAlpha (alpha));
    // The value is a percentage of the track: 75 at a contentWidth of 272 fills 204. It has to lie
    // in 0 to 100 for the bar to stay within the track.
    g.fillRoundedRectangle (margin, y + 19.0f, (float) value * contentWidth / 100.0f, 4.0f, 2.0f);
}

void renderScore (Flow& flow, const lyrics::Score& score, bool stale, bool busy)
{
    auto* g = flow.g;
    // 102 of 255 is 40 percent, which fades the number, band, hook line and bars while busy.
    const auto alpha = (juce::uint8) (busy ? 102 : 255);
    const auto w = flow.contentWidth;

    if (g != nullptr)
        drawHeader (*g, score, flow.y, w, alpha);

    // The header's 58 and a gap of 6, added while measuring too.
    flow.y += 64.0f;

    // A busy score that is not stale gets no message here and is just faded.
    if (stale)
        flow.paragraph (busy ? juce::String (juce::CharPointer_UTF8 ("Scoring the new lyrics\xe2\x80\xa6"))
                             : juce::String ("The lyrics changed since this score."),
                        compat::font (12.0f), tarn::ember, 6.0f, 0.0f);

    const auto& hookLine = score.hookLine;

    if (hookLine.isNotEmpty())
        flow.paragraph (juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x9c")) + hookLine
                            + juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x9d")),
                        compat::italicFont (14.0f), tarn::paper.withAlpha (alpha), 12.0f, 0.0f);

    for (const auto& rating : ratings)
    {
        if (g != nullptr)
            drawRating (*g, rating.label, score.*rating.value, flow.y, w, alpha);

        // The label row of 16, a space of 3, the bar's 4 and 8 before the next rating make 31.
        flow.y += 31.0f;
    }

    flow.y += 6.0f;

    if (! score.strengths.isEmpty())
    {
        flow.paragraph ("Working", compat::font (12.0f, true), tarn::dust, 6.0f, 0.0f);

        for (const auto& strength : score.strengths)
        {
            // The dot is drawn first, because paragraph moves y past the line it belongs to.
            if (g != nullptr)
            {
                g->setColour (tarn::flare);
                g->fillEllipse (margin, flow.y + 5.0f, 5.0f, 5.0f);
            }

            flow.paragraph (strength, compat::font (12.5f), tarn::paper, 6.0f, 14.0f);
        }

        flow.y += 8.0f;
    }

    if (! score.tips.empty())
    {
        flow.paragraph ("Make it stronger", compat::font (12.0f, true), tarn::dust, 8.0f, 0.0f);

        for (const auto& tip : score.tips)
        {
            // The top is kept because the outline comes last, once both paragraphs have told the
            // card's height. The 10 added next pads the top, and the detail's gap of 10 pads the
            // bottom.
            const auto top = flow.y;
            flow.y += 10.0f;
            flow.paragraph (tip.headline(), compat::font (13.0f, true), tarn::paper, 3.0f, 22.0f);
            flow.paragraph (tip.detail(), compat::font (12.0f), tarn::dust, 10.0f, 22.0f);

            if (g != nullptr)
            {
                g->setColour (tipDot (tip.severity));
                g->fillEllipse (23.0f, top + 15.0f, 6.0f, 6.0f);
                g->setColour (tarn::line);
                g->drawRoundedRectangle (margin, top, w, flow.y - top, 10.0f, 1.0f);
            }

            flow.y += 8.0f;
        }
    }
}

void renderInvitation (Flow& flow, bool busy)
{
    flow.paragraph ("Hit score", compat::font (14.0f, true), tarn::paper, 6.0f, 0.0f);
    flow.paragraph (busy ? juce::String (juce::CharPointer_UTF8 ("Listening like an A&R\xe2\x80\xa6"))
                         : juce::String ("Score your lyrics to see how they stack up against what makes hits in this "
                                         "genre work: hook, replay value, virality and how human it sounds."),
                    compat::font (12.0f), tarn::dust, 0.0f, 0.0f);
}
} // namespace

ScorePanel::ScorePanel() = default;
ScorePanel::~ScorePanel() = default;

void ScorePanel::paint (juce::Graphics& g)
{
    render (&g, getWidth());
}

int ScorePanel::render (juce::Graphics* g, int width) const
{
    if (g != nullptr)
    {
        const auto bounds = getLocalBounds().toFloat();
        g->setColour (tarn::coal);
        g->fillRoundedRectangle (bounds, 12.0f);
        g->setColour (tarn::line);
        // Moved in by half a pixel so that the outline, 1 wide and centred on its path, falls
        // inside the bounds.
        g->drawRoundedRectangle (bounds.reduced (0.5f), 12.0f, 1.0f);
    }

    // 28 is the margin of 14 on both sides, so a width of 300 leaves 272.
    Flow flow { g, (float) (width - 28) };

    if (score.has_value())
        renderScore (flow, *score, stale, busy);
    else
        renderInvitation (flow, busy);

    return (int) (flow.y + 14.0f);
}

int ScorePanel::contentHeight (int width)
{
    // The first call measures because measured starts with a width of -1. Whatever else render
    // comes to depend on must be compared and stored here too, or an old height is returned.
    if (width != measured.width || stale != measured.stale || busy != measured.busy || score != measured.score)
        measured = { score, stale, busy, width, render (nullptr, width) };

    return measured.height;
}
