#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
/** A fresh HOME with the LV2 bundle linked into ~/.lv2, where JUCE's LV2 host looks. */
class HostHome
{
public:
    HostHome()
    {
        const auto* tmp = std::getenv ("TMPDIR");
        root = juce::File (tmp != nullptr ? tmp : "/tmp").getChildFile ("tarn-host-" + juce::Uuid().toString());
        root.getChildFile (".lv2").createDirectory();
        root.getChildFile (".config").createDirectory();
        oldHome = std::getenv ("HOME") != nullptr ? std::getenv ("HOME") : "";
        setenv ("HOME", root.getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_CONFIG_HOME", root.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
        juce::File (TARN_LV2_BUNDLE).createSymbolicLink (root.getChildFile (".lv2").getChildFile ("TARN.lv2"), true);
    }

    ~HostHome()
    {
        setenv ("HOME", oldHome.toRawUTF8(), 1);
        root.deleteRecursively (false);
    }

private:
    juce::File root;
    juce::String oldHome;
};

std::unique_ptr<juce::AudioPluginInstance> load (juce::AudioPluginFormat& format, const juce::String& fileOrId)
{
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, fileOrId);

    if (types.isEmpty())
        return {};

    juce::AudioPluginFormatManager manager;
    manager.addFormat (format.getName() == "VST3" ? (juce::AudioPluginFormat*) new juce::VST3PluginFormat()
                                                  : (juce::AudioPluginFormat*) new juce::LV2PluginFormat());
    juce::String error;
    auto instance = manager.createPluginInstance (*types[0], 48000.0, 512, error);
    EXPECT_TRUE (error.isEmpty()) << error;
    return instance;
}

juce::AudioProcessor::BusesLayout layout (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
{
    juce::AudioProcessor::BusesLayout l;
    l.inputBuses.add (in);
    l.outputBuses.add (out);
    return l;
}

void expectBitIdenticalPassThrough (juce::AudioPluginInstance& plugin, int channels)
{
    plugin.prepareToPlay (48000.0, 512);
    juce::Random random (7);

    for (int round = 0; round < 4; ++round)
    {
        juce::AudioBuffer<float> original (channels, 512);

        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < 512; ++i)
                original.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);

        auto buffer = original;
        juce::MidiBuffer midi;
        plugin.processBlock (buffer, midi);

        for (int ch = 0; ch < channels; ++ch)
            EXPECT_EQ (memcmp (buffer.getReadPointer (ch), original.getReadPointer (ch), sizeof (float) * 512), 0)
                << "channel " << ch << " round " << round;
    }

    plugin.releaseResources();
}

void expectStateRoundTrip (juce::AudioPluginFormat& format, const juce::String& fileOrId,
                           juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock saved;
    plugin.getStateInformation (saved);
    ASSERT_GT (saved.getSize(), 0u);

    auto other = load (format, fileOrId);
    ASSERT_NE (other, nullptr);
    other->setStateInformation (saved.getData(), (int) saved.getSize());

    juce::MemoryBlock again;
    other->getStateInformation (again);
    EXPECT_EQ (again, saved);
}

void checkPlugin (juce::AudioPluginFormat& format, const juce::String& fileOrId, bool offersMono)
{
    auto plugin = load (format, fileOrId);
    ASSERT_NE (plugin, nullptr);

    EXPECT_EQ (plugin->getName(), "TARN");
    EXPECT_FALSE (plugin->acceptsMidi());
    EXPECT_EQ (plugin->getTotalNumInputChannels(), 2);
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 2);
    EXPECT_FALSE (
        plugin->checkBusesLayoutSupported (layout (juce::AudioChannelSet::stereo(), juce::AudioChannelSet::mono())));

    expectBitIdenticalPassThrough (*plugin, 2);
    expectStateRoundTrip (format, fileOrId, *plugin);

    if (offersMono)
    {
        ASSERT_TRUE (plugin->setBusesLayout (layout (juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono())));
        expectBitIdenticalPassThrough (*plugin, 1);
    }
}
} // namespace

TEST (HostView, LoadsTheVst3Bundle)
{
    HostHome home;
    juce::VST3PluginFormat format;
    checkPlugin (format, TARN_VST3_BUNDLE, true);
}

TEST (HostView, LoadsTheLv2Bundle)
{
    HostHome home;
    juce::LV2PluginFormat format; // reads ~/.lv2 when it is made
    checkPlugin (format, TARN_LV2_URI, false);
}

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
