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

/** Where a host's saved state carries the plug-in's own bytes: JUCE's hosts wrap them in base64,
    VST3 as the text of an IComponent element, LV2 as the StateString literal of a Turtle text. */
class HostState
{
public:
    HostState (const Bundle& b, juce::AudioPluginInstance& plugin)
        : vst3 (juce::String (b.name) == "VST3")
    {
        plugin.getStateInformation (saved);
    }

    juce::MemoryBlock pluginBytes() const
    {
        juce::MemoryBlock bytes;
        bytes.fromBase64Encoding (vst3 ? vst3Xml()->getChildByName ("IComponent")->getAllSubText()
                                       : lv2Text().substring (lv2Literal().getStart(), lv2Literal().getEnd()));
        return bytes;
    }

    /** The same host state with other bytes in place of the plug-in's own. */
    juce::MemoryBlock carrying (const juce::MemoryBlock& bytes) const
    {
        juce::MemoryBlock result;

        if (vst3)
        {
            auto xml = vst3Xml();
            auto* component = xml->getChildByName ("IComponent");
            component->deleteAllTextElements();
            component->addTextElement (bytes.toBase64Encoding());
            juce::AudioProcessor::copyXmlToBinary (*xml, result);
            return result;
        }

        const auto literal = lv2Literal();
        const auto text = lv2Text().replaceSection (literal.getStart(), literal.getLength(), bytes.toBase64Encoding());
        result.append (text.toRawUTF8(), text.getNumBytesAsUTF8());
        return result;
    }

    bool understood() const
    {
        return vst3 ? (vst3Xml() != nullptr && vst3Xml()->getChildByName ("IComponent") != nullptr)
                    : ! lv2Literal().isEmpty();
    }

private:
    std::unique_ptr<juce::XmlElement> vst3Xml() const
    {
        return juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    }

    juce::String lv2Text() const { return saved.toString(); }

    juce::Range<int> lv2Literal() const
    {
        const auto text = lv2Text();
        const auto key = text.indexOf ("StateString>");
        const auto open = key < 0 ? -1 : text.indexOfChar (key, '"');
        const auto close = open < 0 ? -1 : text.indexOfChar (open + 1, '"');
        return close < 0 ? juce::Range<int>() : juce::Range<int> (open + 1, close);
    }

    const bool vst3;
    juce::MemoryBlock saved;
};

/** Bytes a damaged project could hold: noise, or the plug-in's real state cut short or with
    some bytes changed. */
juce::MemoryBlock damagedState (const juce::MemoryBlock& real, int seed)
{
    juce::Random random (seed);

    if (seed % 3 == 0)
    {
        juce::MemoryBlock noise ((size_t) random.nextInt (2048), true);
        random.fillBitsRandomly (noise.getData(), noise.getSize());
        return noise;
    }

    // Only the first half: JUCE's VST3 wrapper keeps a section of its own at the end.
    const auto half = juce::jmax (1, (int) real.getSize() / 2);
    auto damaged = real;

    if (seed % 3 == 1)
        damaged.setSize ((size_t) random.nextInt (half));
    else
        for (int i = 0; i < 4; ++i)
            damaged[random.nextInt (half)] = (char) random.nextInt (256);

    return damaged;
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

TEST (HostView, SurvivesDamagedStateAndSavesWhatItRestored)
{
    HostHome home;

    for (const auto& bundle : bundles())
    {
        auto format = bundle.makeFormat();
        auto plugin = load (*format, bundle.fileOrId);
        ASSERT_NE (plugin, nullptr) << bundle.name;

        const HostState original (bundle, *plugin);
        ASSERT_TRUE (original.understood()) << bundle.name;
        const auto real = original.pluginBytes();
        ASSERT_GT (real.getSize(), 0u) << bundle.name;

        // The envelope really reaches the plug-in: a state of its own kind, carried in, comes back.
        juce::ValueTree carried ("TARN");
        carried.setProperty ("song", "carried-song", nullptr);
        juce::MemoryOutputStream carriedBytes;
        carried.writeToStream (carriedBytes);
        const auto carriedState = original.carrying (carriedBytes.getMemoryBlock());
        plugin->setStateInformation (carriedState.getData(), (int) carriedState.getSize());
        const auto back = HostState (bundle, *plugin).pluginBytes();
        EXPECT_EQ (juce::ValueTree::readFromData (back.getData(), back.getSize())["song"].toString(), "carried-song")
            << bundle.name;

        for (int seed = 1; seed <= 30; ++seed)
        {
            const auto state = original.carrying (damagedState (real, seed));
            plugin->setStateInformation (state.getData(), (int) state.getSize());
            expectStateRoundTrip (*format, bundle.fileOrId, *plugin);
        }

        expectBitIdenticalPassThrough (*plugin, 2);
    }
}

TEST (HostView, EditorOpensAndClosesWhileAudioRunsAndTheAccountCallIsHeld)
{
    HostHome home;
    LocalService service;
    home.pointAt (service);
    home.storeToken (service.signIn());
    service.hold ("GET", "/api/desktop/me");

    for (const auto& bundle : bundles())
    {
        auto format = bundle.makeFormat();
        auto plugin = load (*format, bundle.fileOrId);
        ASSERT_NE (plugin, nullptr) << bundle.name;
        plugin->prepareToPlay (48000.0, 256);
        service.clearRequests();

        {
            AudioThread audio (*plugin, 256);

            for (int round = 0; round < 12; ++round)
            {
                std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
                ASSERT_NE (editor, nullptr) << bundle.name;
                editor->setVisible (true);
                editor->addToDesktop (0);

                // The plug-in's own window has opened once it asks for the account. Closing it
                // cancels that call while the service goes on holding its answer; the later
                // windows open and close too quickly to be sure theirs went out at all.
                if (round < 4)
                    EXPECT_TRUE (waitFor ([&] { return service.countRequests ("/api/desktop/me") > round; }, 30000))
                        << bundle.name << " round " << round;
                else
                    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

                // JUCE's own X11 embedding (this host's side, not the plug-in's) answers a resize
                // event with a callAsync on itself that doesn't check it still exists: let the
                // plug-in window's resizes reach this host and their callbacks run before the
                // window goes. On a loaded machine they take well over 20 ms to arrive.
                juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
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
