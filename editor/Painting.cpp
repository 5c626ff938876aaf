/*
 * Paints what the window draws itself, beneath its child components: background, header, song
 * title, tempo hint and record panel. paint() starts with the background and header, then branches
 * on the screen and, once ready, on the pane. Positions come from stored areas such as headerArea
 * and recordArea, so these must be set before painting. The DAW's state is read from the processor
 * through atomic loads, and the wording comes from text methods that draw nothing.
 */
#include "compat/JuceCompat.h"
#include "editor/PluginEditor.h"

namespace
{
const juce::String separator = juce::String::fromUTF8 ("  \xc2\xb7  ");

void drawLine (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, juce::Colour colour,
               float height, bool bold, juce::Justification justification)
{
    g.setColour (colour);
    g.setFont (compat::font (height, bold));
    // The last argument ends a text that is too wide with an ellipsis.
    g.drawText (text, area, justification, true);
}

void drawParagraph (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, juce::Colour colour,
                    float height, bool bold, int maxLines)
{
    g.setColour (colour);
    g.setFont (compat::font (height, bold));
    // Wraps the text over at most maxLines lines and may squeeze it horizontally to make it fit.
    g.drawFittedText (text, area, juce::Justification::topLeft, maxLines);
}

// The offsets and sizes are in pixels for a square of 24 and do not scale; a larger square would
// leave the bars towards its top left.
void drawProductMark (juce::Graphics& g, juce::Rectangle<float> square)
{
    g.setColour (tarn::flare);
    g.fillRoundedRectangle (square, 6.0f);

    // Five bars of a level meter, tallest in the middle.
    const float offsets[] = { 4.5f, 7.7f, 10.9f, 14.1f, 17.3f };
    const float heights[] = { 0.42f, 0.72f, 1.02f, 0.66f, 0.48f };
    const auto middle = square.getY() + 12.0f;

    g.setColour (tarn::ink);

    for (int i = 0; i < 5; ++i)
    {
        // The factors multiply 14 pixels: the middle bar is 14.28 high and the first 5.88, each
        // centred on the same line.
        const auto barHeight = 14.0f * heights[i];
        g.fillRoundedRectangle (square.getX() + offsets[i], middle - barHeight / 2.0f, 2.0f, barHeight, 1.0f);
    }
}

// A whole tempo is written without decimals and others with one: 120.0 gives "120", 98.5 gives
// "98.5".
juce::String tempoText (double bpm)
{
    return bpm == std::floor (bpm) ? juce::String ((juce::int64) bpm) : juce::String (bpm, 1);
}
} // namespace

void TarnEditor::paint (juce::Graphics& g)
{
    g.fillAll (tarn::ink);
    paintHeader (g);

    if (screen == Screen::checking)
    {
        const auto contentWidth = juce::jmax (0, getWidth() - 48);
        // At least 48, the sum of the 24 pixel margins above and below, so the height passed on
        // can't be negative. A window 600 high with the header ending at 52 gives 548, and a text
        // area of 500.
        const auto bodyHeight = juce::jmax (48, getHeight() - headerArea.getBottom());
        drawLine (g, juce::String::fromUTF8 ("Loading\xe2\x80\xa6"),
                  { 24, headerArea.getBottom() + 24, contentWidth, bodyHeight - 48 }, tarn::dust, 13.0f, false,
                  juce::Justification::centred);
    }
    else if (screen == Screen::ready)
    {
        const auto* song = session.getSong();
        drawLine (g, song != nullptr ? song->title : juce::String(), titleArea, tarn::paper, 24.0f, true,
                  juce::Justification::centredLeft);

        if (pane == Pane::takes)
            paintTakesPane (g);
    }
}

void TarnEditor::paintHeader (juce::Graphics& g)
{
    if (getWidth() > 0)
    {
        g.setColour (tarn::line);
        g.fillRect (0, headerArea.getBottom(), getWidth(), 1);
    }

    // A header 52 high leaves exactly 24 after the reduction; for other heights the mark is still
    // 24 by 24 and centred.
    const auto mark = headerArea.reduced (20, 14).removeFromLeft (24).withSizeKeepingCentre (24, 24);
    drawProductMark (g, mark.toFloat());

    drawLine (g, "TARN", { mark.getX() + 34, headerArea.getY(), 60, headerArea.getHeight() }, tarn::paper, 17.0f, true,
              juce::Justification::centredLeft);
    drawLine (g, dawStatusText (processorRef.bpm.load(), processorRef.playing.load(), processorRef.position.load()),
              dawArea, tarn::dust, 13.0f, false, juce::Justification::centredLeft);

    // The width leaves 380 pixels free on the left and 400 on the right. At 900 wide the line gets
    // 120 pixels, and at 780 or less it gets none.
    if (accountName.isNotEmpty() && screen == Screen::ready)
        drawLine (g, accountName + separator + quotaText,
                  { 380, headerArea.getY(), juce::jmax (0, getWidth() - 780), headerArea.getHeight() }, tarn::dust,
                  13.0f, false, juce::Justification::centredRight);
}

void TarnEditor::paintTakesPane (juce::Graphics& g)
{
    if (const auto* take = session.getTake())
    {
        bool isWarning = false;
        // Must come before the drawing, as it also sets isWarning, which picks the colour.
        const auto hint = tempoHintText (take->bpm, processorRef.bpm.load(), isWarning);
        drawLine (g, hint, filesHintArea, isWarning ? tarn::ember : tarn::dust, 13.0f, false,
                  juce::Justification::centredLeft);
    }

    paintRecordPanel (g);
}

void TarnEditor::paintRecordPanel (juce::Graphics& g)
{
    const auto r = recordArea;
    g.setColour (tarn::coal);
    g.fillRoundedRectangle (r.toFloat(), 12.0f);
    g.setColour (tarn::line);
    // Moving the outline in by half its thickness keeps the whole stroke inside the panel and on
    // whole pixels.
    g.drawRoundedRectangle (r.toFloat().reduced (0.5f), 12.0f, 1.0f);

    drawLine (g, "Record your vocal",
              { r.getX() + 14, r.getY() + 12, juce::jmax (0, r.getWidth() - 28),
                juce::jmin (juce::jmax (0, r.getHeight() - 24), 20) },
              tarn::paper, 14.0f, true, juce::Justification::centredLeft);

    if (processorRef.recorder.getState() == RecState::recording)
    {
        g.setColour (tarn::rec);
        g.fillEllipse ((float) (r.getRight() - 30), (float) (r.getY() + 15), 12.0f, 12.0f);

        drawLine (g, juce::String (processorRef.recorder.getSecondsRecorded(), 1) + " s",
                  { r.getRight() - 110, r.getY() + 10, 70, 22 }, tarn::paper, 14.0f, true,
                  juce::Justification::centredRight);
    }

    // The height is what remains of the panel after 88 pixels, and never negative: a panel 160
    // high gives 72, one of 88 or less gives 0.
    drawParagraph (
        g, recordPanelText(),
        { r.getX() + 14, r.getY() + 36, juce::jmax (0, r.getWidth() - 28), juce::jmax (64, r.getHeight() - 24) - 64 },
        tarn::dust, 12.0f, false, 3);
}

// A tempo of zero or less counts as unknown, and a negative position is left out while zero is
// shown. With 0, stopped and -1 the text is "DAW tempo unknown", the separator and "stopped".
juce::String TarnEditor::dawStatusText (double bpm, bool isPlaying, double positionSeconds)
{
    auto text = bpm > 0.0 ? "DAW " + tempoText (bpm) + " BPM" : juce::String ("DAW tempo unknown");
    text << separator << (isPlaying ? "playing" : "stopped");

    if (positionSeconds >= 0.0)
        text << separator << juce::String (positionSeconds, 1) << " s";

    return text;
}

juce::String TarnEditor::tempoHintText (double takeBpm, double dawBpm, bool& isWarning)
{
    // Warns only when both tempos are known and differ by more than half a beat per minute: a take
    // at 120 passes with the DAW at 120.5 but warns at 120.6, where the text says 121.
    isWarning = dawBpm > 0.0 && takeBpm > 0.0 && std::abs (takeBpm - dawBpm) > 0.5;

    if (isWarning)
    {
        const auto take = juce::String (juce::roundToInt (takeBpm));
        return "This take is " + take + " BPM and your DAW is at " + juce::String (juce::roundToInt (dawBpm))
               + ". Set the DAW to " + take + " so it lines up.";
    }

    if (takeBpm > 0.0)
        return "Tempo matches your DAW.";

    return "Click a file to get it, then drag it onto a track. Files are saved in Music/TARN.";
}

// The first text that isn't empty wins: the message for the selected song, then the recorder's
// status, then the standing instructions. A message therefore hides the recorder's status for as
// long as it lasts.
juce::String TarnEditor::recordPanelText() const
{
    const auto* song = session.getSong();
    const auto message = takesMessage.textFor (song != nullptr ? song->id : juce::String());

    if (message.isNotEmpty())
        return message;

    const auto recorderMessage = processorRef.recorder.getStatus();

    if (recorderMessage.isNotEmpty())
        return recorderMessage;

    return "Put TARN on your vocal track with input monitoring on. Arm, press play in your DAW and sing; when you "
           "stop the DAW, the vocal goes to this take in time. Uploading costs no tracks.";
}
