/*
 * Checks what the processor tells a host about itself, which layouts it accepts, and what it does
 * with audio, transport and sample rate. The audio tests run `processBlock` in place on a copy of
 * `noise` and compare the result with the original through `sameBits`. The transport test changes
 * FakeHost's play head and runs a block before it reads the published values. Each test declares
 * its TestProfile before the processor, so the profile outlives it.
 */
#include "FakeHost.h"
#include "support/TestProfile.h"
#include "SuiteLabels.h"

#include <gtest/gtest.h>

namespace
{
using Layout = juce::AudioProcessor::BusesLayout;

// Builds a layout with exactly one bus on each side. A disabled set still adds a bus, one with no
// channels, which is how the table of cases below expresses a missing input.
Layout layout (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
{
    Layout l;
    l.inputBuses.add (in);
    l.outputBuses.add (out);
    return l;
}

/** A host that forces a layout the plug-in would refuse (an output without a matching input). */
class ForcedLayoutProcessor : public TarnProcessor
{
public:
    // setBusesLayout asks this before it applies a layout, so answering true lets mono in, stereo
    // out through.
    bool isBusesLayoutSupported (const BusesLayout&) const override { return true; }
};

// The fixed seed gives the same samples on each run, so a failure can be repeated. Values lie in
// [-1, 1): a random 0.25 becomes -0.5. Needs at least one channel and four frames, because frame 3
// of channel 0 is overwritten.
juce::AudioBuffer<float> noise (int channels, int frames)
{
    juce::Random random (42);
    juce::AudioBuffer<float> buffer (channels, frames);

    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < frames; ++i)
            buffer.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);

    // A denormal must pass unchanged too: flush-to-zero applies to arithmetic, not to copies.
    buffer.setSample (0, 3, 1.0e-40f);
    return buffer;
}

// Compares bytes, not values: == would call 0.0 and -0.0 equal. `n` counts floats.
bool sameBits (const float* a, const float* b, int n)
{
    return memcmp (a, b, sizeof (float) * (size_t) n) == 0;
}
} // namespace

TARN_THREADED_SUITE (Processor);

TEST (Processor, DescribesItselfToTheHost)
{
    TestProfile home;
    TarnProcessor p;
    EXPECT_EQ (p.getName(), "TARN");
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_TRUE (p.hasEditor());
    // ASSERT ends the test if a bus is absent, because the name checks below dereference bus 0.
    ASSERT_EQ (p.getBusCount (true), 1);
    ASSERT_EQ (p.getBusCount (false), 1);
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getTotalNumInputChannels(), 2);
    EXPECT_EQ (p.getTotalNumOutputChannels(), 2);
}

TEST (Processor, AcceptsOnlyMatchingMonoOrStereo)
{
    TestProfile home;
    TarnProcessor p;
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();
    const auto none = juce::AudioChannelSet::disabled();

    struct Case
    {
        juce::AudioChannelSet in, out;
        bool supported;
    };

    // Equal sets are not enough: 5.1 to 5.1 and LCR to LCR match, yet must be refused.
    const Case cases[] = {
        { mono, mono, true },
        { stereo, stereo, true },
        { mono, stereo, false },
        { stereo, mono, false },
        { none, stereo, false },
        { none, mono, false },
        { juce::AudioChannelSet::create5point1(), juce::AudioChannelSet::create5point1(), false },
        { juce::AudioChannelSet::createLCR(), juce::AudioChannelSet::createLCR(), false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (p.isBusesLayoutSupported (layout (c.in, c.out)), c.supported)
            << c.in.getDescription() << " -> " << c.out.getDescription();
}

TEST (Processor, PassesAudioThroughBitForBit)
{
    TestProfile home;

    for (const auto& set : { juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo() })
    {
        TarnProcessor p;
        ASSERT_TRUE (p.setBusesLayout (layout (set, set)));
        p.prepareToPlay (44100.0, 256);

        const auto channels = set.size();
        const auto original = noise (channels, 256);
        auto buffer = original;
        juce::MidiBuffer midi;
        p.processBlock (buffer, midi);

        for (int ch = 0; ch < channels; ++ch)
            EXPECT_TRUE (sameBits (buffer.getReadPointer (ch), original.getReadPointer (ch), 256))
                << set.getDescription() << " channel " << ch;
    }
}

TEST (Processor, SilencesOutputsWithoutAnInput)
{
    TestProfile home;
    ForcedLayoutProcessor p;
    ASSERT_TRUE (p.setBusesLayout (layout (juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo())));

    // Both channels start as noise although the input is mono, so silence in channel 1 can only
    // come from processBlock clearing it.
    const auto original = noise (2, 128);
    auto buffer = original;
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);

    EXPECT_TRUE (sameBits (buffer.getReadPointer (0), original.getReadPointer (0), 128));
    EXPECT_EQ (buffer.getMagnitude (1, 0, 128), 0.0f);
}

TEST (Processor, PublishesTheTransport)
{
    TestProfile home;
    TarnProcessor p;
    FakeHost host (p);

    host.playHead.tempo = 98.5;
    host.playHead.timeInSeconds = 42.5;
    host.playHead.isPlaying = true;
    host.run (512);
    EXPECT_TRUE (p.getDawTransport().playing.load());
    EXPECT_EQ (p.getDawTransport().position.load(), 42.5);
    EXPECT_EQ (p.getDawTransport().bpm.load(), 98.5);

    // A host that only reports recording counts as playing.
    host.playHead.isPlaying = false;
    host.playHead.isRecording = true;
    host.run (512);
    EXPECT_TRUE (p.getDawTransport().playing.load());

    // Time without tempo: the tempo becomes unknown.
    host.playHead.isRecording = false;
    host.playHead.tempo = 0.0;
    host.run (512);
    EXPECT_FALSE (p.getDawTransport().playing.load());
    EXPECT_EQ (p.getDawTransport().bpm.load(), 0.0);

    // No position at all: not playing, no time, tempo kept.
    host.playHead.tempo = 120.0;
    // Publishes 120 while a position is still given. Without this block bpm would still be 0.0
    // from the step above, and a kept tempo would look like a reset one.
    host.run (512);
    host.playHead.hasPosition = false;
    host.run (512);
    EXPECT_FALSE (p.getDawTransport().playing.load());
    // -1.0 marks an unknown time, since 0.0 is a real position.
    EXPECT_EQ (p.getDawTransport().position.load(), -1.0);
    EXPECT_EQ (p.getDawTransport().bpm.load(), 120.0);
}

TEST (Processor, StoresTheSampleRate)
{
    TestProfile home;
    TarnProcessor p;
    EXPECT_EQ (p.getPreparedSampleRate(), 48000.0);
    p.prepareToPlay (96000.0, 8192);
    EXPECT_EQ (p.getPreparedSampleRate(), 96000.0);
}
