/*
 * Turns the stored peaks into one filled shape: the width is cut into bars one physical pixel
 * wide, each bar joins the ranges of its columns, and all of them are filled in a single call.
 */
#include "editor/WaveformDrawing.h"

void drawWaveform (juce::Graphics& g, const Waveform& waveform, juce::Rectangle<float> area)
{
    const auto pixelsPerUnit = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto bars = (int) (area.getWidth() * pixelsPerUnit);
    const auto columns = (int) waveform.peaks.size();

    if (bars <= 0 || columns == 0)
        return;

    const auto barWidth = area.getWidth() / (float) bars;
    const auto middle = area.getCentreY();
    const auto halfHeight = area.getHeight() / 2.0f;
    juce::RectangleList<float> shape;

    for (int bar = 0; bar < bars; ++bar)
    {
        // Each bar covers the columns under it, at least one.
        const auto first = bar * columns / bars;
        // With 10 columns over 4 bars, bar 1 joins columns 2 to 4; with 3 columns over 6 bars,
        // bars 0 and 1 both show column 0.
        const auto last = juce::jmax (first + 1, (bar + 1) * columns / bars);
        auto range = waveform.peaks[(size_t) first];

        for (auto c = first + 1; c < last; ++c)
            range = range.getUnionWith (waveform.peaks[(size_t) c]);

        // y grows downwards, so the range's end gives the bar's top edge.
        if (! range.isEmpty())
            shape.addWithoutMerging ({ area.getX() + (float) bar * barWidth, middle - range.getEnd() * halfHeight,
                                       barWidth, range.getLength() * halfHeight });
    }

    g.fillRectList (shape);
}
