#include "editor/ScorePanel.h"

#include "compat/JuceCompat.h"
#include "editor/TarnLook.h"

namespace
{
constexpr float margin = 14.0f;
const juce::Colour mediumTip { 0xffffd23f };

struct Rating
{
    const char* label;
    const char* key;
};

const Rating ratings[] = {
    { "Hook strength", "hookStrength" }, { "Replay value", "replayValue" }, { "Virality", "virality" },
    { "Human feel", "humanFeel" },       { "Originality", "originality" },
};

/** Walks down the panel, drawing when there is a Graphics and only measuring when there is not. */
struct Flow
{
    juce::Graphics* g;
    float contentWidth;
    float y = margin;

    void paragraph (const juce::String& text, const juce::Font& font, juce::Colour colour, float gap, float indent)
    {
        juce::AttributedString attributed;
        attributed.setJustification (juce::Justification::topLeft);
        attributed.setWordWrap (juce::AttributedString::byWord);
        attributed.append (text, font, colour);

        juce::TextLayout layout;
        layout.createLayout (attributed, juce::jmax (contentWidth - indent, 40.0f));

        if (g != nullptr)
            layout.draw (*g, { margin + indent, y, contentWidth - indent, layout.getHeight() });

        y += layout.getHeight() + gap;
    }
};

int clampedRating (const juce::var& value)
{
    return juce::jlimit (0, 100, (int) value);
}

juce::Colour tipDot (const juce::String& severity)
{
    if (severity == "HIGH")
        return tarn::ember;

    if (severity == "MEDIUM")
        return mediumTip;

    return tarn::dust;
}

void drawHeader (juce::Graphics& g, const juce::var& score, float y, float contentWidth, juce::uint8 alpha)
{
    const auto number = score["hitPotential"].toString();
    const auto numberFont = compat::font (54.0f, true);
    g.setFont (numberFont);
    g.setColour (tarn::flare.withAlpha (alpha));
    g.drawText (number, juce::Rectangle<float> (margin, y, 110.0f, 58.0f), juce::Justification::centredLeft);

    const auto s = 26.0f + std::ceil (compat::stringWidth (numberFont, number));
    g.setFont (compat::font (15.0f, true));
    g.setColour (tarn::paper.withAlpha (alpha));
    g.drawText (score["band"]["label"].toString(), juce::Rectangle<float> (s, y + 12.0f, contentWidth - s, 20.0f),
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
    g.fillRoundedRectangle (margin, y + 19.0f, (float) value * contentWidth / 100.0f, 4.0f, 2.0f);
}

void renderScore (Flow& flow, const juce::var& score, bool stale, bool busy)
{
    auto* g = flow.g;
    const auto alpha = (juce::uint8) (busy ? 102 : 255);
    const auto w = flow.contentWidth;

    if (g != nullptr)
        drawHeader (*g, score, flow.y, w, alpha);

    flow.y += 64.0f;

    if (stale)
        flow.paragraph (busy ? juce::String (juce::CharPointer_UTF8 ("Scoring the new lyrics\xe2\x80\xa6"))
                             : juce::String ("The lyrics changed since this score."),
                        compat::font (12.0f), tarn::ember, 6.0f, 0.0f);

    const auto hookLine = score["hookLine"].toString();

    if (hookLine.isNotEmpty())
        flow.paragraph (juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x9c")) + hookLine
                            + juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x9d")),
                        compat::italicFont (14.0f), tarn::paper.withAlpha (alpha), 12.0f, 0.0f);

    for (const auto& rating : ratings)
    {
        if (g != nullptr)
            drawRating (*g, rating.label, clampedRating (score[rating.key]), flow.y, w, alpha);

        flow.y += 31.0f;
    }

    flow.y += 6.0f;

    if (const auto* strengths = score["strengths"].getArray(); strengths != nullptr && ! strengths->isEmpty())
    {
        flow.paragraph ("Working", compat::font (12.0f, true), tarn::dust, 6.0f, 0.0f);

        for (const auto& strength : *strengths)
        {
            if (g != nullptr)
            {
                g->setColour (tarn::flare);
                g->fillEllipse (margin, flow.y + 5.0f, 5.0f, 5.0f);
            }

            flow.paragraph (strength.toString(), compat::font (12.5f), tarn::paper, 6.0f, 14.0f);
        }

        flow.y += 8.0f;
    }

    if (const auto* tips = score["tips"].getArray(); tips != nullptr && ! tips->isEmpty())
    {
        flow.paragraph ("Make it stronger", compat::font (12.0f, true), tarn::dust, 8.0f, 0.0f);

        for (const auto& tip : *tips)
        {
            const auto top = flow.y;
            flow.y += 10.0f;
            flow.paragraph (tipHeadline (tip), compat::font (13.0f, true), tarn::paper, 3.0f, 22.0f);
            flow.paragraph (tipDetail (tip), compat::font (12.0f), tarn::dust, 10.0f, 22.0f);

            if (g != nullptr)
            {
                g->setColour (tipDot (tip["severity"].toString()));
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

juce::String tipDetail (const juce::var& tip)
{
    const auto section = tip["section"].toString();
    return tip["instruction"].toString() + (section.isNotEmpty() ? " (" + section + ")" : juce::String());
}

juce::String tipHeadline (const juce::var& tip)
{
    const auto label = tip["label"].toString();
    return label.isNotEmpty() ? label : tip["message"].toString();
}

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
        g->drawRoundedRectangle (bounds.reduced (0.5f), 12.0f, 1.0f);
    }

    Flow flow { g, (float) (width - 28) };

    if (score.isObject())
        renderScore (flow, score, stale, busy);
    else
        renderInvitation (flow, busy);

    return (int) (flow.y + 14.0f);
}

int ScorePanel::contentHeight (int width)
{
    // Holding the measured score keeps its object alive, so an equal pointer means the same score.
    if (width != measured.width || stale != measured.stale || busy != measured.busy
        || ! score.equalsWithSameType (measured.score))
        measured = { score, stale, busy, width, render (nullptr, width) };

    return measured.height;
}
