/*
 * Draws what the editor paints itself, in the areas that resized() set: the background, the
 * header, the notice band and the loading line. The words come from small text methods that choose
 * between the transport bar, the connection and the DAW's values at the moment of painting. The
 * header is drawn when the clip touches it, and the focus ring waits for paintOverChildren(), so
 * no child covers it. accountLine() and transportMessage() also steer the layout, so a change in
 * what they return needs resized() as well as a repaint.
 */
#include "editor/PluginEditor.h"

#include "editor/HeaderLines.h"
#include "editor/TextDrawing.h"

using text::drawLine;

namespace
{
const juce::String& separator = header::separator();
const char* const offlineBannerText = "Can't reach TARN. Showing what's on this computer. Trying again\xe2\x80\xa6";

void drawProductMark (juce::Graphics& g, juce::Rectangle<float> square)
{
    g.setColour (tarn::flare);
    g.fillRoundedRectangle (square, 6.0f);

    // Five bars of a level meter, tallest in the middle.
    const float offsets[] = { 4.5f, 7.7f, 10.9f, 14.1f, 17.3f };
    const float heights[] = { 0.42f, 0.72f, 1.02f, 0.66f, 0.48f };
    // The bars are laid out for a square of 24: its middle is 12 down, they span 4.5 to 19.3
    // across, and the tallest is 14 * 1.02 = 14.28 high.
    const auto middle = square.getY() + 12.0f;

    g.setColour (tarn::ink);

    for (int i = 0; i < 5; ++i)
    {
        const auto barHeight = 14.0f * heights[i];
        g.fillRoundedRectangle (square.getX() + offsets[i], middle - barHeight / 2.0f, 2.0f, barHeight, 1.0f);
    }
}

juce::String tempoText (double bpm)
{
    // 120.0 gives "120" and 120.5 gives "120.5"; a tempo with more decimals is rounded to one.
    return bpm == std::floor (bpm) ? juce::String ((juce::int64) bpm) : juce::String (bpm, 1);
}
} // namespace

void TarnEditor::paint (juce::Graphics& g)
{
    g.fillAll (tarn::ink);

    // Most repaints are of a small area below the header, such as the caret's blink.
    if (g.clipRegionIntersects (headerArea.withHeight (headerArea.getHeight() + 1)))
        paintHeader (g);

    if (! noticeArea.isEmpty())
    {
        g.setColour (tarn::coal);
        g.fillRect (noticeArea);
        g.setColour (tarn::ember);
        g.fillRect (noticeArea.withWidth (4));
        // The send buttons have bounds even while hidden, so their visibility decides whether the
        // text stops 8 short of them or runs to the margin.
        const auto textRight = sendVocalsButton.isVisible() ? sendVocalsButton.getX() - 8 : noticeArea.getRight() - 24;
        // The transport's longest answers name a file: they may take two lines.
        text::drawLineOrTwo (g, getNoticeText(), noticeArea.withLeft (24).withRight (textRight), tarn::paper, 13.0f);
    }

    if (getScreen() == Screen::checking)
    {
        const auto contentWidth = juce::jmax (0, getWidth() - 48);
        // At least 48, so the line's height below can't go negative in a very low window.
        const auto bodyHeight = juce::jmax (48, getHeight() - headerArea.getBottom());
        drawLine (g, juce::String::fromUTF8 ("Loading\xe2\x80\xa6"),
                  { 24, headerArea.getBottom() + 24, contentWidth, bodyHeight - 48 }, tarn::dust, 13.0f, false,
                  juce::Justification::centred);
    }
}

void TarnEditor::paintOverChildren (juce::Graphics& g)
{
    keyboard.paintRing (g);
}

void TarnEditor::paintHeader (juce::Graphics& g)
{
    if (getWidth() > 0)
    {
        g.setColour (tarn::line);
        g.fillRect (0, headerArea.getBottom(), getWidth(), 1);
    }

    const auto mark = headerArea.reduced (20, 14).removeFromLeft (24).withSizeKeepingCentre (24, 24);
    drawProductMark (g, mark.toFloat());

    drawLine (g, "TARN", { mark.getX() + 34, headerArea.getY(), 60, headerArea.getHeight() }, tarn::paper, 17.0f, true,
              juce::Justification::centredLeft);
    header::draw (g, dawStatusText (daw.bpm.load(), daw.playing.load(), daw.position.load(), transportBar != nullptr),
                  dawArea, tarn::dust, juce::Justification::centredLeft);

    if (getScreen() == Screen::ready)
        header::draw (g, accountLine(), accountArea, tarn::dust, juce::Justification::centredRight);
}

juce::String TarnEditor::accountLine() const
{
    // Offline the tracks left are unknown, and the account's name stands alone.
    if (connection.getAccountName().isEmpty() || connection.getQuotaText().isEmpty())
        return connection.getAccountName();

    return connection.getAccountName() + separator + connection.getQuotaText();
}

juce::String TarnEditor::getNoticeText() const
{
    if (noticeArea.isEmpty())
        return {};

    // The transport's answers a click that was just made; the other notices stand meanwhile.
    if (const auto transport = transportMessage(); transport.isNotEmpty())
        return transport;

    // Being offline outranks the vocals offer. showCurrentScreen() shows the send buttons by the
    // same order, so they stand beside the offer and not beside another notice.
    return connection.isOffline() ? juce::String::fromUTF8 (offlineBannerText) : connection.getVocalsOffer();
}

juce::String TarnEditor::transportMessage() const
{
    return transportBar != nullptr ? transportBar->getMessage() : juce::String();
}

// A tempo of zero or less reads as unknown; a negative position is left out, while 0.0 is shown.
// In a DAW, 120 BPM, playing, at 12.34 s gives "DAW 120 BPM", "playing" and "12.3 s", joined by
// the separator.
juce::String TarnEditor::dawStatusText (double bpm, bool isPlaying, double positionSeconds, bool ownTransport)
{
    const juce::String tempoWord = ownTransport ? "Tempo " : "DAW ";
    auto text = bpm > 0.0 ? tempoWord + tempoText (bpm) + " BPM"
                          : juce::String (ownTransport ? "Tempo unknown" : "DAW tempo unknown");
    text << separator << (isPlaying ? "playing" : "stopped");

    if (positionSeconds >= 0.0)
        text << separator << juce::String (positionSeconds, 1) << " s";

    return text;
}
