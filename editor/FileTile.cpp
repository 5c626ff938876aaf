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
} // namespace

FileTile::FileTile (std::shared_ptr<const catalogue::Song> songToUse, const catalogue::Take& takeToUse,
                    const catalogue::TrackFile& fileInfo, TarnApi& apiToUse, SessionModel& sessionToUse)
    : song (std::move (songToUse))
    , take (takeToUse)
    , info (fileInfo)
    , api (apiToUse)
    , session (sessionToUse)
{
    setRepaintsOnMouseActivity (true);
    setTitle (info.name);
    // The focus is drawn as the tile's own outline in the palette, not in a window of JUCE's.
    setWantsKeyboardFocus (true);
}

bool FileTile::isReady() const
{
    return localFile.existsAsFile();
}

juce::String FileTile::statusLine() const
{
    // A failed fetch is tried again by the same click that started it.
    if (error.isNotEmpty())
        return error + " Click to try again.";

    if (isReady())
        return "Drag into your DAW";

    if (busy)
        return juce::String::fromUTF8 ("Getting it\xe2\x80\xa6");

    return juce::String ("Click to get ") + (session.isWav() ? "WAV" : "MP3");
}

void FileTile::get()
{
    if (busy || isReady())
        return;

    busy = true;
    error.clear();
    setTooltip ({});
    progress = -1.0;
    repaint();

    juce::Component::SafePointer<FileTile> self (this);

    api.prepare (
        *song, take, info, session.isWav(),
        [self] (juce::File file, juce::String message)
        {
            if (self != nullptr)
                self->fetchFinished (file, message);
        },
        [self] (juce::int64 written, juce::int64 total)
        {
            if (self != nullptr)
                self->showProgress (written, total);
        });
}

void FileTile::showProgress (juce::int64 written, juce::int64 total)
{
    if (! busy)
        return;

    progress = total > 0 ? (double) written / (double) total : -1.0;
    repaint();
}

void FileTile::fetchFinished (const juce::File& file, const juce::String& message)
{
    busy = false;
    progress = -1.0;
    localFile = file;
    error = message;
    readWaveform();
    // A long error leaves no room for the rest of the status line; the tooltip tells it whole.
    setTooltip (error.isNotEmpty() ? statusLine() : juce::String());
    setMouseCursor (isReady() ? juce::MouseCursor::DraggingHandCursor : juce::MouseCursor::PointingHandCursor);
    repaint();

    if (onChanged)
        onChanged();
}

void FileTile::showOnDisk (const juce::File& file)
{
    if (! busy && ! isReady() && file.existsAsFile())
        fetchFinished (file, {});
}

void FileTile::readWaveform()
{
    waveform.reset();
    waveformRequest.reset();

    if (waveforms == nullptr || ! isReady())
        return;

    waveformRequest = waveforms->load (localFile,
                                       [self = juce::Component::SafePointer<FileTile> (this)] (auto found)
                                       {
                                           if (self == nullptr)
                                               return;

                                           self->waveform = std::move (found);
                                           self->waveformRequest.reset();
                                           self->repaint();
                                       });
}

void FileTile::mouseUp (const juce::MouseEvent& e)
{
    // JUCE also reports a press held for more than 300 ms as dragged; only movement makes a drag here,
    // so a slow click still fetches.
    const auto wasClick = ! dragging && e.getDistanceFromDragStart() < dragThreshold;
    dragging = false;

    if (wasClick && ! isReady())
        get();
}

bool FileTile::keyPressed (const juce::KeyPress& key)
{
    // Space is left to the transport.
    if (! key.isKeyCode (juce::KeyPress::returnKey))
        return false;

    get();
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
    platform::dragFilesToHost (juce::StringArray (localFile.getFullPathName()), this);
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

    return busy ? fetchingDot : idleDot;
}

void FileTile::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();
    const juce::Rectangle<float> r (1.0f, 1.0f, (float) juce::jmax (w - 2, 0), (float) juce::jmax (h - 2, 0));

    g.setColour (tileFill);
    g.fillRoundedRectangle (r, cornerSize);

    // Behind the text, right of the dot and clear of the outline, in a colour quiet enough that
    // the name and status line keep their contrast over it.
    if (waveform != nullptr && isReady())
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

    const auto textWidth = juce::jmax (w - 46, 0);
    const auto textHeight = juce::jmax (h - 16, 0);
    const auto nameHeight = juce::jmin (textHeight, 18);

    g.setColour (tarn::paper);
    g.setFont (compat::font (14.0f, true));
    g.drawText (info.name, 40, 8, textWidth, nameHeight, juce::Justification::centredLeft, true);

    g.setColour (error.isNotEmpty() ? tarn::ember : tarn::dust);
    g.setFont (compat::font (12.0f));
    g.drawText (statusLine(), 40, 8 + nameHeight, textWidth, textHeight - nameHeight, juce::Justification::centredLeft,
                true);

    // Large downloads take a while: show how far along a fetch of known length is, along the
    // lower edge between the rounded corners.
    if (busy && progress >= 0.0 && ! isReady())
    {
        const auto barWidth = juce::jmax (r.getWidth() - 2.0f * cornerSize, 0.0f);
        g.setColour (tarn::flare);
        g.fillRect (r.getX() + cornerSize, r.getBottom() - 3.0f, barWidth * (float) juce::jlimit (0.0, 1.0, progress),
                    2.0f);
    }
}
