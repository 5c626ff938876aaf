#include "plugin/RecordingDelay.h"
#include "api/LocalFiles.h"
#include "api/TarnApi.h"

namespace
{
// Longer than any sound card's round trip: a larger figure is a typing slip or a damaged file.
constexpr double longestDelayMs = 2000.0;
} // namespace

RecordingDelay::RecordingDelay (juce::File fileToUse)
    : file (std::move (fileToUse))
{
    load();
    update();
}

juce::File RecordingDelay::defaultFile()
{
    return TarnApi::appDir().getChildFile ("recording delay.txt");
}

void RecordingDelay::load()
{
    // One setting a line: "measured <samples> <rate>", "manual <ms>", "use measured|manual".
    const auto text = readSmallTextFile (file);

    if (! text.has_value())
        return;

    juce::StringArray lines;
    lines.addLines (*text);

    for (const auto& line : lines)
    {
        juce::StringArray words;
        words.addTokens (line, " ", {});

        if (words[0] == "measured" && words.size() == 3)
        {
            const auto samples = words[1].getIntValue();
            const auto rate = words[2].getDoubleValue();

            if (samples >= 0 && rate > 0.0 && samples * 1000.0 / rate <= longestDelayMs)
            {
                measuredSamples = samples;
                measuredRate = rate;
            }
        }
        else if (words[0] == "manual" && words.size() == 2)
        {
            const auto ms = words[1].getDoubleValue();

            if (ms >= 0.0 && ms <= longestDelayMs)
                manualMs = ms;
        }
        else if (words[0] == "use" && words.size() == 2)
        {
            useManual = words[1] == "manual";
        }
    }
}

bool RecordingDelay::store()
{
    juce::StringArray lines;

    if (measuredSamples >= 0)
        lines.add ("measured " + juce::String (measuredSamples) + " " + juce::String (measuredRate));

    if (manualMs >= 0.0)
        lines.add ("manual " + juce::String (manualMs));

    lines.add (juce::String ("use ") + (useManual ? "manual" : "measured"));

    return makeOwnerOnlyFolder (file.getParentDirectory())
           && replaceOwnerOnly (file, lines.joinIntoString ("\n") + "\n");
}

void RecordingDelay::setDeviceLatency (int samples, double sampleRate)
{
    deviceSamples = sampleRate > 0.0 ? samples : -1;
    deviceRate = sampleRate;
    updateAndTell();
}

bool RecordingDelay::setMeasured (int samples, double sampleRate)
{
    if (samples < 0 || sampleRate <= 0.0)
        return false;

    measuredSamples = samples;
    measuredRate = sampleRate;
    useManual = false;
    const auto stored = store();
    updateAndTell();
    return stored;
}

bool RecordingDelay::setManual (double milliseconds)
{
    manualMs = juce::jlimit (0.0, longestDelayMs, milliseconds);
    useManual = true;
    const auto stored = store();
    updateAndTell();
    return stored;
}

void RecordingDelay::updateAndTell()
{
    if (update())
        sendChangeMessage();
}

bool RecordingDelay::update()
{
    const auto previous = std::make_pair (source, seconds.load());

    if (deviceSamples >= 0)
    {
        source = Source::device;
        seconds = deviceSamples / deviceRate;
    }
    else if (useManual && manualMs >= 0.0)
    {
        source = Source::manual;
        seconds = manualMs / 1000.0;
    }
    else if (measuredSamples >= 0)
    {
        source = Source::measured;
        seconds = measuredSamples / measuredRate;
    }
    else if (manualMs >= 0.0)
    {
        source = Source::manual;
        seconds = manualMs / 1000.0;
    }
    else
    {
        source = Source::none;
        seconds = 0.0;
    }

    return previous != std::make_pair (source, seconds.load());
}

juce::String RecordingDelay::describe() const
{
    const auto ms = juce::String (juce::roundToInt (seconds.load() * 1000.0)) + " ms";

    switch (source)
    {
        case Source::device:
            return "Vocal delay corrected: " + ms + " (reported by the sound card)";
        case Source::measured:
            return "Vocal delay corrected: " + ms + " (measured)";
        case Source::manual:
            return "Vocal delay corrected: " + ms + " (set by you)";
        case Source::none:
            break;
    }

    return "Vocal delay not corrected: measure it, or type it in ms";
}
