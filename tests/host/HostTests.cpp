#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include "support/LocalService.h"
#include "support/TestProfile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
/** A fresh profile with the LV2 bundle linked into ~/.lv2, where JUCE's LV2 host looks. */
class HostHome : public TestProfile
{
public:
    HostHome()
    {
        const auto lv2 = home().getChildFile (".lv2");
        lv2.createDirectory();
        juce::File (TARN_LV2_BUNDLE).createSymbolicLink (lv2.getChildFile ("TARN.lv2"), true);
    }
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

void expectBitIdenticalPassThrough (juce::AudioPluginInstance& plugin, int channels, double rate = 48000.0,
                                    int blockSize = 512)
{
    plugin.prepareToPlay (rate, blockSize);
    juce::Random random (7);

    for (int round = 0; round < 4; ++round)
    {
        juce::AudioBuffer<float> original (channels, blockSize);

        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < blockSize; ++i)
                original.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);

        auto buffer = original;
        juce::MidiBuffer midi;
        plugin.processBlock (buffer, midi);

        for (int ch = 0; ch < channels; ++ch)
            EXPECT_EQ (
                memcmp (buffer.getReadPointer (ch), original.getReadPointer (ch), sizeof (float) * (size_t) blockSize),
                0)
                << "channel " << ch << " round " << round << " at " << rate << " Hz, blocks of " << blockSize;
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

/** One of the built bundles, and the format that hosts it (made inside a HostHome: JUCE's LV2
    host reads ~/.lv2 when it is made). */
struct Bundle
{
    const char* name;
    std::function<std::unique_ptr<juce::AudioPluginFormat>()> makeFormat;
    juce::String fileOrId;
};

std::vector<Bundle> bundles()
{
    return { { "VST3", [] { return std::make_unique<juce::VST3PluginFormat>(); }, TARN_VST3_BUNDLE },
             { "LV2", [] { return std::make_unique<juce::LV2PluginFormat>(); }, TARN_LV2_URI } };
}

/** An audio thread of the host's own, running blocks of silence until it is stopped. */
class AudioThread
{
public:
    AudioThread (juce::AudioProcessor& p, int blockSize)
        : thread (
            [this, &p, blockSize]
            {
                juce::AudioBuffer<float> buffer (2, blockSize);
                juce::MidiBuffer midi;

                while (! stopping)
                {
                    buffer.clear();
                    p.processBlock (buffer, midi);
                    ++blocks;
                    std::this_thread::sleep_for (std::chrono::milliseconds (1));
                }
            })
    {
    }

    ~AudioThread()
    {
        stopping = true;
        thread.join();
    }

    std::atomic<int> blocks { 0 };

private:
    std::atomic<bool> stopping { false };
    std::thread thread;
};

void holdAccountCalls (LocalService& service)
{
    auto* delay = new juce::DynamicObject();
    delay->setProperty ("method", "GET");
    delay->setProperty ("path", "/api/desktop/me");
    delay->setProperty ("ms", 60000);
    service.control ("delay", juce::var (delay));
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

TEST (HostView, ScansTheBundlesManyTimes)
{
    HostHome home;

    for (const auto& bundle : bundles())
    {
        auto format = bundle.makeFormat();

        for (int round = 0; round < 20; ++round)
        {
            auto plugin = load (*format, bundle.fileOrId);
            ASSERT_NE (plugin, nullptr) << bundle.name << " round " << round;

            EXPECT_EQ (plugin->getName(), "TARN");
            EXPECT_EQ (plugin->getLatencySamples(), 0);
            EXPECT_EQ (plugin->getTailLengthSeconds(), 0.0);
            EXPECT_TRUE (plugin->hasEditor());
            EXPECT_TRUE (plugin->checkBusesLayoutSupported (
                layout (juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo())));

            juce::MemoryBlock state;
            plugin->getStateInformation (state);
            EXPECT_GT (state.getSize(), 0u);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        }
    }
}

TEST (HostView, PassesAudioThroughAtEveryRateAndBlockSize)
{
    HostHome home;
    const double rates[] = { 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 };
    const int blockSizes[] = { 1, 2, 64, 512, 4096, 8192 };

    for (const auto& bundle : bundles())
    {
        auto format = bundle.makeFormat();
        auto plugin = load (*format, bundle.fileOrId);
        ASSERT_NE (plugin, nullptr) << bundle.name;

        for (auto rate : rates)
            for (auto blockSize : blockSizes)
                expectBitIdenticalPassThrough (*plugin, 2, rate, blockSize);
    }
}

TEST (HostView, EditorOpensAndClosesWhileAudioRunsAndTheAccountCallIsHeld)
{
    HostHome home;
    LocalService service;
    home.pointAt (service);
    home.storeToken (service.signIn());
    holdAccountCalls (service);

    for (const auto& bundle : bundles())
    {
        auto format = bundle.makeFormat();
        auto plugin = load (*format, bundle.fileOrId);
        ASSERT_NE (plugin, nullptr) << bundle.name;
        plugin->prepareToPlay (48000.0, 256);
        service.clearRequests();

        {
            AudioThread audio (*plugin, 256);

            for (int round = 0; round < 8; ++round)
            {
                std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
                ASSERT_NE (editor, nullptr) << bundle.name;
                editor->setVisible (true);
                editor->addToDesktop (0);

                // The plug-in's own window opened when it asks the service for the account.
                EXPECT_TRUE (waitFor ([&] { return service.countRequests ("/api/desktop/me") > round; }, 30000))
                    << bundle.name << " round " << round;
                editor.reset();
                juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
            }

            EXPECT_TRUE (waitFor ([&] { return audio.blocks > 0; }, 30000));
        }

        plugin->releaseResources();

        // The account calls are still held: the instance must not wait for them to go away.
        const auto started = juce::Time::getMillisecondCounterHiRes();
        plugin.reset();
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 5000.0) << bundle.name;
    }
}

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
