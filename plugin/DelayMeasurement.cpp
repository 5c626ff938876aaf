#include "plugin/DelayMeasurement.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace
{
// A click is a soft bump of a third of a millisecond, well above the noise of a quiet room.
constexpr int clickLength = 16;
constexpr double secondsBeforeFirstClick = 0.1;
// Also the longest round trip that can be found: each click is looked for until the next.
constexpr double secondsBetweenClicks = 0.5;
// A click that comes back 40 dB down is still heard; anything weaker is not taken for one.
constexpr double weakestReturn = 0.01;
// The clicks' round trips may differ by this much and still count as one measurement.
constexpr double largestDisagreementSeconds = 0.001;
// The audio must move on within this long, or there is none to measure with.
constexpr juce::uint32 longestStallMs = 2000;

const std::array<float, clickLength> click = []
{
    std::array<float, clickLength> shape {};

    for (int j = 0; j < clickLength; ++j)
        shape[(size_t) j] =
            0.5f * (float) juce::square (std::sin (juce::MathConstants<double>::pi * (j + 1) / (clickLength + 1)));

    return shape;
}();

/** The frame at which the click emitted at `from` comes back in `input`, searched over the
    following `window` frames; nothing when no return is loud enough. */
std::optional<juce::int64> findReturn (const std::vector<float>& input, juce::int64 from, juce::int64 window)
{
    double energy = 0.0;

    for (auto c : click)
        energy += c * c;

    double best = 0.0;
    juce::int64 bestLag = 0;
    const auto lastLag = juce::jmin (window, (juce::int64) input.size() - from) - clickLength;

    for (juce::int64 lag = 0; lag <= lastLag; ++lag)
    {
        const auto* x = input.data() + from + lag;
        double sum = 0.0;

        for (int j = 0; j < clickLength; ++j)
            sum += x[j] * click[(size_t) j];

        // A return of reversed polarity is still the click.
        if (std::abs (sum) > best)
        {
            best = std::abs (sum);
            bestLag = lag;
        }
    }

    if (best / energy < weakestReturn)
        return {};

    return bestLag;
}

juce::String milliseconds (double samples, double rate)
{
    return juce::String (juce::roundToInt (samples * 1000.0 / rate)) + " ms";
}
} // namespace

DelayMeasurement::DelayMeasurement (RecordingDelay& delayToSet, const std::atomic<double>& rateOfAudio)
    : delay (delayToSet)
    , sampleRate (rateOfAudio)
{
}

juce::String DelayMeasurement::start()
{
    if (running)
        return {};

    if (const auto reason = whyNotNow != nullptr ? whyNotNow() : juce::String(); reason.isNotEmpty())
        return reason;

    rate = sampleRate.load();

    if (rate <= 0.0)
        return "The audio has no sample rate yet. Start your DAW's audio and measure again.";

    const auto first = (juce::int64) std::llround (secondsBeforeFirstClick * rate);
    const auto between = (juce::int64) std::llround (secondsBetweenClicks * rate);
    captured.assign ((size_t) (first + numClicks * between), 0.0f);

    {
        const juce::SpinLock::ScopedLockType sl (captureLock);
        capture = captured.data();
        captureLength = (juce::int64) captured.size();
        firstClick = first;
        interval = between;
        framesDone = 0;
    }

    running = true;
    framesAtLastCheck = 0;
    lastProgress = juce::Time::getMillisecondCounter();
    say (juce::String::fromUTF8 ("Measuring the delay: listen for five clicks\xe2\x80\xa6"));
    return {};
}

void DelayMeasurement::cancel()
{
    if (! running)
        return;

    detach();
    say ({});
}

void DelayMeasurement::detach()
{
    {
        const juce::SpinLock::ScopedLockType sl (captureLock);
        capture = nullptr;
    }

    running = false;
}

void DelayMeasurement::update()
{
    if (! running)
        return;

    const auto done = framesDone.load();

    if (done >= (juce::int64) captured.size())
    {
        finish();
        return;
    }

    const auto now = juce::Time::getMillisecondCounter();

    if (done != framesAtLastCheck)
    {
        framesAtLastCheck = done;
        lastProgress = now;
        return;
    }

    if (now - lastProgress > longestStallMs)
    {
        detach();
        say ("No audio passed through TARN, so nothing was measured. Start your DAW's audio and measure again.");
    }
}

void DelayMeasurement::finish()
{
    detach();

    std::vector<juce::int64> roundTrips;

    for (int i = 0; i < numClicks; ++i)
        if (const auto found = findReturn (captured, firstClick + i * interval, interval))
            roundTrips.push_back (*found);

    captured = {};

    if ((int) roundTrips.size() < numClicks)
    {
        say ("No click came back, so nothing was measured. Connect the output to the input with a cable, "
             "or put the microphone near the speakers, and measure again.");
        return;
    }

    std::sort (roundTrips.begin(), roundTrips.end());

    if ((double) (roundTrips.back() - roundTrips.front()) > largestDisagreementSeconds * rate)
    {
        say ("The clicks came back between " + milliseconds ((double) roundTrips.front(), rate) + " and "
             + milliseconds ((double) roundTrips.back(), rate)
             + ", more than 1 ms apart, so nothing was measured. Make the room quiet, or use a cable, and "
               "measure again.");
        return;
    }

    const auto median = (int) roundTrips[(size_t) numClicks / 2];
    const auto ms = milliseconds (median, rate);

    say (delay.setMeasured (median, rate)
             ? "Measured " + ms + ": vocals are placed that much earlier from now on."
             : "Measured " + ms + ", but it couldn't be saved in the app folder: it is used until TARN closes.");
}

void DelayMeasurement::say (const juce::String& text)
{
    status = text;
    sendChangeMessage();
}

float DelayMeasurement::clickAt (juce::int64 frame, juce::int64 first, juce::int64 between)
{
    const auto sinceFirst = frame - first;

    if (sinceFirst < 0 || sinceFirst / between >= numClicks)
        return 0.0f;

    const auto withinClick = sinceFirst % between;
    return withinClick < clickLength ? click[(size_t) withinClick] : 0.0f;
}

bool DelayMeasurement::process (juce::AudioBuffer<float>& buffer, int numInputChannels, int numOutputChannels)
{
    const juce::SpinLock::ScopedTryLockType tryLock (captureLock);

    if (! tryLock.isLocked() || capture == nullptr)
        return false;

    const auto numSamples = buffer.getNumSamples();
    const auto inputs = juce::jmin (numInputChannels, buffer.getNumChannels());
    const auto outputs = juce::jmin (numOutputChannels, buffer.getNumChannels());
    const auto done = framesDone.load();

    for (int i = 0; i < numSamples; ++i)
    {
        const auto frame = done + i;

        // The input is read before the click takes its place in the same buffer.
        if (frame < captureLength && inputs > 0)
        {
            float sum = 0.0f;

            for (int ch = 0; ch < inputs; ++ch)
                sum += buffer.getSample (ch, i);

            capture[frame] = sum / (float) inputs;
        }

        const auto out = clickAt (frame, firstClick, interval);

        for (int ch = 0; ch < outputs; ++ch)
            buffer.setSample (ch, i, out);
    }

    framesDone = done + numSamples;
    return true;
}
