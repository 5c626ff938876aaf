#include "editor/FileTile.h"

#include "compat/JuceCompat.h"
#include "editor/Platform.h"
#include "editor/TarnLook.h"
#include "editor/WaveformDrawing.h"

namespace
{
const juce::Colour tileFill { 0xff1c1713 };
const juce::Colour readyOutline { 0xff4a3b2e };
const juce::Colour fetchingDot { 0xffffd23f };
const juce::Colour idleDot { 0xff3a322a };
const juce::Colour waveformColour = tarn::line;

constexpr float cornerSize = 10.0f;
constexpr int dragThreshold = 4;
constexpr int cancelWidth = 64;
constexpr int cancelHeight = 24;
constexpr int cancelMargin = 10;
} // namespace

FileTile::FileTile()
{
    setRepaintsOnMouseActivity (true);
    // The focus is drawn as the tile's own outline in the palette, not in a window of JUCE's.
    setWantsKeyboardFocus (true);

    addChildComponent (cancelButton);
    cancelButton.setTitle ("Cancel download");
    cancelButton.setTooltip ("Stops getting this file; what arrived so far is removed");
    cancelButton.onClick = [this]
    {
        if (file != nullptr)
            file->cancel();
    };
}

void FileTile::show (TakeFile* fileToShow)
{
    if (file == fileToShow)
        return;

    file = fileToShow;
    dragging = false;
    setTitle (file != nullptr ? file->name() : juce::String());
    fileChanged();
}

void FileTile::fileChanged()
{
    cancelButton.setVisible (file != nullptr && file->isFetching());
    repaint();
}

void FileTile::resized()
{
    cancelButton.setBounds (getWidth() - cancelMargin - cancelWidth, (getHeight() - cancelHeight) / 2, cancelWidth,
                            cancelHeight);
}

juce::MouseCursor FileTile::getMouseCursor()
{
    return isReady() ? juce::MouseCursor::DraggingHandCursor : juce::MouseCursor::PointingHandCursor;
}

juce::String FileTile::getTooltip()
{
    return file != nullptr && file->error().isNotEmpty() ? file->statusLine() : juce::String();
}

void FileTile::mouseUp (const juce::MouseEvent& e)
{
    // JUCE also reports a press held for more than 300 ms as dragged; only movement makes a drag here,
    // so a slow click still fetches.
    const auto wasClick = ! dragging && e.getDistanceFromDragStart() < dragThreshold;
    dragging = false;

    if (wasClick && file != nullptr && ! isReady())
        file->get();
}

bool FileTile::keyPressed (const juce::KeyPress& key)
{
    // Space is left to the transport.
    if (file == nullptr || ! key.isKeyCode (juce::KeyPress::returnKey))
        return false;

    file->get();
    return true;
}

void FileTile::focusGained (FocusChangeType)
{
    repaint();
}

void FileTile::focusLost (FocusChangeType)
{
    repaint();
}

void FileTile::mouseDrag (const juce::MouseEvent& e)
{
    if (dragging || ! isReady() || e.getDistanceFromDragStart() < dragThreshold)
        return;

    dragging = true;
    platform::dragFilesToHost (juce::StringArray (file->localFile().getFullPathName()), this);
}

juce::Colour FileTile::outlineColour() const
{
    if (hasKeyboardFocus (false))
        return tarn::flare;

    if (! isReady())
        return tarn::line;

    return isMouseOver() ? tarn::flare : readyOutline;
}

juce::Colour FileTile::dotColour() const
{
    if (isReady())
        return tarn::flare;

    return file != nullptr && file->isFetching() ? fetchingDot : idleDot;
}

void FileTile::paint (juce::Graphics& g)
{
    if (file == nullptr)
        return;

    const auto w = getWidth();
    const auto h = getHeight();
    const juce::Rectangle<float> r (1.0f, 1.0f, (float) juce::jmax (w - 2, 0), (float) juce::jmax (h - 2, 0));

    g.setColour (tileFill);
    g.fillRoundedRectangle (r, cornerSize);

    // Behind the text, right of the dot and clear of the outline, in a colour quiet enough that
    // the name and status line keep their contrast over it.
    if (const auto* waveform = file->waveform(); waveform != nullptr && isReady())
    {
        g.setColour (waveformColour);
        drawWaveform (g, *waveform, { 32.0f, 6.0f, (float) juce::jmax (w - 40, 0), (float) juce::jmax (h - 12, 0) });
    }

    // A 1-pixel stroke is centred on its path: half a pixel inside the fill's edge, it covers
    // whole pixels instead of smearing over two.
    g.setColour (outlineColour());
    g.drawRoundedRectangle (r.reduced (0.5f), cornerSize - 0.5f, 1.0f);

    g.setColour (dotColour());
    g.fillEllipse (14.0f, r.getHeight() / 2.0f + 1.0f - 5.0f, 10.0f, 10.0f);

    // While fetching, the text stops short of Cancel.
    const auto textWidth = juce::jmax ((cancelButton.isVisible() ? cancelButton.getX() - 8 : w - 6) - 40, 0);
    const auto textHeight = juce::jmax (h - 16, 0);
    const auto nameHeight = juce::jmin (textHeight, 18);

    g.setColour (tarn::paper);
    g.setFont (compat::font (14.0f, true));
    g.drawText (file->name(), 40, 8, textWidth, nameHeight, juce::Justification::centredLeft, true);

    g.setColour (file->error().isNotEmpty() ? tarn::ember : tarn::dust);
    g.setFont (compat::font (12.0f));
    g.drawText (file->statusLine(), 40, 8 + nameHeight, textWidth, textHeight - nameHeight,
                juce::Justification::centredLeft, true);

    // Large downloads take a while: show how far along a fetch of known length is, along the
    // lower edge between the rounded corners.
    if (const auto progress = file->progress(); file->isFetching() && progress >= 0.0 && ! isReady())
    {
        const auto barWidth = juce::jmax (r.getWidth() - 2.0f * cornerSize, 0.0f);
        g.setColour (tarn::flare);
        g.fillRect (r.getX() + cornerSize, r.getBottom() - 3.0f, barWidth * (float) juce::jlimit (0.0, 1.0, progress),
                    2.0f);
    }
}
