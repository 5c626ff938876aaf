/*
 * Measures and paints the score panel off screen, with no window, and checks the results as
 * heights and pixels. Scores go in as JSON text through the client's own parser, so the tests
 * cover the path from an answer to the drawing. The panel's render both measures and draws,
 * depending on whether it gets a graphics context, and the pixel checks rely on layout constants
 * repeated here.
 */
#include "editor/ScorePanel.h"
#include "editor/TarnLook.h"

#include <gtest/gtest.h>

namespace
{
juce::var parseJson (const char* text)
{
    return juce::JSON::parse (juce::String (juce::CharPointer_UTF8 (text)));
}

/** The score the client makes of this answer. */
lyrics::Score scoreOf (const juce::var& json)
{
    return lyrics::scoreFrom (json).value();
}

lyrics::Score fullScore()
{
    return scoreOf (parseJson (R"({
        "hitPotential": 72, "band": { "label": "Radio ready" },
        "hookLine": "We run the night until it breaks",
        "hookStrength": 81, "replayValue": 64, "virality": 55, "humanFeel": 90, "originality": 47,
        "strengths": [ "A chorus you can sing after one listen", "Concrete images in the verses" ],
        "tips": [
            { "severity": "HIGH", "label": "Tighten the pre-chorus", "instruction": "Cut the second line.", "section": "Pre-Chorus" },
            { "severity": "MEDIUM", "label": "", "message": "Vary the rhyme", "instruction": "Swap night and light." },
            { "severity": "LOW", "label": "Title earlier", "instruction": "Sing the title in the first verse." }
        ] })"));
}

// The value is spliced into the JSON unquoted, so it must be a valid JSON number; ranges and
// fractions reach the client unchanged.
lyrics::Score ratingsOnly (const juce::String& value)
{
    return scoreOf (
        juce::JSON::parse (R"({ "hitPotential": 50, "band": { "label": "x" }, "hookStrength": )" + value + "}"));
}

juce::Image paintPanel (ScorePanel& panel, int width, int height)
{
    panel.setSize (width, height);
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    panel.paint (g);
    return image;
}

// Compares each colour channel with a tolerance below 24 and ignores alpha.
bool looksLike (juce::Colour pixel, juce::Colour wanted)
{
    return std::abs (pixel.getRed() - wanted.getRed()) < 24 && std::abs (pixel.getGreen() - wanted.getGreen()) < 24
           && std::abs (pixel.getBlue() - wanted.getBlue()) < 24;
}

/** Where the first rating's bar ends: the last column of the bar row drawn in the accent. */
int firstBarEnd (const juce::Image& image)
{
    // No stale notice and no hook line: header 14 + 64, bar 19 below the rating's top, 4 high.
    const int barY = 14 + 64 + 19 + 2;
    // Stays -1 when no column matches, which is how a missing bar is reported.
    int end = -1;

    for (int x = 0; x < image.getWidth(); ++x)
        if (looksLike (image.getPixelAt (x, barY), tarn::flare))
            end = x;

    return end;
}
} // namespace

TEST (ScorePanel, MeasuringAndDrawingAgreeAndContentGrowsTheHeight)
{
    ScorePanel panel;
    // A null context measures without drawing.
    const auto empty = panel.render (nullptr, 290);

    panel.score = fullScore();
    const auto full = panel.render (nullptr, 290);
    const auto narrow = panel.render (nullptr, 160);

    EXPECT_GT (empty, 60);
    EXPECT_GT (full, empty + 300);
    EXPECT_GT (narrow, full); // text wraps to more lines

    auto image = paintPanel (panel, 290, full);
    juce::Graphics g (image);
    // Drawing must return the height that measuring promised, or the panel would be given the
    // wrong size.
    EXPECT_EQ (panel.render (&g, 290), full);

    panel.stale = true;
    EXPECT_GT (panel.render (nullptr, 290), full);

    // Without a hook line, strengths or tips only the header and ratings remain.
    panel.score = ratingsOnly ("10");
    panel.stale = false;
    // Header 78, five ratings of 31 each, then 6 and 14 below: 253.
    EXPECT_EQ (panel.render (nullptr, 290), 14 + 64 + 5 * 31 + 6 + 14);
}

TEST (ScorePanel, BarsAreClampedToTheRange)
{
    ScorePanel panel;
    const int width = 300, contentWidth = width - 28;

    struct Case
    {
        const char* value;
        int expectedEnd; // last accent column of the bar, -1 for none
    };

    // The content is 272 wide. 150 fills it, ending at column 285; 72.9 counts as 72, so 72 * 272
    // / 100 = 195 and the end is near 209, while rounding up to 73 would land outside the
    // tolerance of one.
    const Case cases[] = { { "150", 14 + contentWidth - 1 }, { "-5", -1 }, { "72.9", 14 + 72 * contentWidth / 100 } };

    for (const auto& c : cases)
    {
        panel.score = ratingsOnly (c.value);
        const auto end = firstBarEnd (paintPanel (panel, width, 400));

        if (c.expectedEnd < 0)
            EXPECT_EQ (end, -1) << c.value;
        else
            EXPECT_NEAR (end, c.expectedEnd, 1) << c.value;
    }
}

TEST (ScorePanel, BusyFadesTheScore)
{
    ScorePanel panel;
    panel.score = ratingsOnly ("100");

    const auto barY = 14 + 64 + 19 + 2;
    // A rating of 100 fills the bar from column 14, so column 100 is well inside it.
    const auto sharp = paintPanel (panel, 300, 400).getPixelAt (100, barY);
    panel.busy = true;
    const auto faded = paintPanel (panel, 300, 400).getPixelAt (100, barY);

    EXPECT_TRUE (looksLike (sharp, tarn::flare));
    EXPECT_FALSE (looksLike (faded, tarn::flare));
    EXPECT_TRUE (looksLike (faded, tarn::ash.interpolatedWith (tarn::flare, 0.4f)));
}

TEST (ScorePanel, TipCardTexts)
{
    // The second tip has an empty label, so its message becomes the headline; only the first has a
    // section to append.
    const auto tips = fullScore().tips;
    EXPECT_EQ (tips[0].headline(), "Tighten the pre-chorus");
    EXPECT_EQ (tips[0].detail(), "Cut the second line. (Pre-Chorus)");
    EXPECT_EQ (tips[1].headline(), "Vary the rhyme");
    EXPECT_EQ (tips[1].detail(), "Swap night and light.");
}

TEST (ScorePanel, MissingKeysDrawNothingBroken)
{
    ScorePanel panel;
    panel.score = scoreOf (juce::var (new juce::DynamicObject()));
    EXPECT_EQ (panel.render (nullptr, 290), 14 + 64 + 5 * 31 + 6 + 14);
    EXPECT_EQ (firstBarEnd (paintPanel (panel, 290, 300)), -1);
}
