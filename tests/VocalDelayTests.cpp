#include "EditorTestKit.h"
#include "FakeHost.h"
#include "HeapCounter.h"
#include "SuiteLabels.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

namespace
{
/** A host whose sound card takes `roundTrip` frames from the plug-in's output back to its
    input: in front of a loopback cable, or of a singer who sings along with what they hear.
    The input can also carry noise. Blocks run on the calling thread, one after the other.
*/
struct LoopbackHost
{
    LoopbackHost (TarnProcessor& p, int roundTripFrames, int blockSize, double rate = 48000.0)
        : processor (p)
        , roundTrip (roundTripFrames)
        , block (blockSize)
        , sampleRate (rate)
    {
        processor.setPlayHead (&playHead);
        processor.prepareToPlay (rate, blockSize);
    }

    ~LoopbackHost() { processor.setPlayHead (nullptr); }

    /** The input at stream frame t: what went out roundTrip frames earlier, or what `heard`
        gives (the N = 0 loop, which no block-wise host can close, replays a first pass). */
    float inputAt (juce::int64 t)
    {
        if (heard != nullptr)
            return heard (t);

        const auto from = t - roundTrip;
        return from >= 0 && from < (juce::int64) sent.size() ? sent[(size_t) from] : 0.0f;
    }

    /** With realTime, blocks come at the pace of the audio they carry, as the recorder's disk
        expects them. */
    void processBlocks (juce::int64 frames, bool realTime = false)
    {
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        const auto started = std::chrono::steady_clock::now();

        for (juce::int64 done = 0; done < frames; done += block)
        {
            const auto t0 = (juce::int64) sent.size();

            for (int i = 0; i < block; ++i)
            {
                const auto in = inputAt (t0 + i) + noise * (random.nextFloat() * 2.0f - 1.0f);

                for (int ch = 0; ch < 2; ++ch)
                    buffer.setSample (ch, i, in);
            }

            lastInput.makeCopyOf (buffer);
            processor.processBlock (buffer, midi);

            for (int i = 0; i < block; ++i)
                sent.push_back (buffer.getSample (0, i));

            if (playHead.isPlaying)
                playHead.timeInSeconds = playHead.timeInSeconds + block / sampleRate;

            if (realTime)
                std::this_thread::sleep_until (started + std::chrono::duration<double> ((done + block) / sampleRate));
        }
    }

    /** Runs a whole measurement, as the record panel starts it; its status when it ended. */
    juce::String measure()
    {
        EXPECT_EQ (processor.getDelayControls().measurement.start(), juce::String());

        // About 2.6 s of audio, and the message loop for the processor's timer.
        processBlocks ((juce::int64) (3.0 * sampleRate));
        EXPECT_TRUE (waitFor ([this] { return ! processor.getDelayControls().measurement.isRunning(); }));
        return processor.getDelayControls().measurement.getStatus();
    }

    TarnProcessor& processor;
    const int roundTrip, block;
    const double sampleRate;
    FakePlayHead playHead;
    std::vector<float> sent; // the output's first channel, frame by frame
    juce::AudioBuffer<float> lastInput;
    std::function<float (juce::int64)> heard;
    float noise = 0.0f;
    juce::Random random { 42 };
};

/** A processor in an isolated profile, with nothing stored for this machine. */
struct Machine
{
    TestProfile profile;
    TarnProcessor processor;
};

/** The offset in ms of the last vocal sent to the service. */
int sentOffsetMs (LocalService& service)
{
    int offset = 0;
    const auto log = service.requests();

    for (const auto& request : *log.getArray())
        if (request["path"].toString() == "/api/desktop/vocal")
            for (const auto& part : *request["parts"].getArray())
                if (part["name"].toString() == "offsetMs")
                    offset = part["value"].toString().getIntValue();

    return offset;
}
const juce::String noClickBack = "No click came back, so nothing was measured. Connect the output to the input with a "
                                 "cable, or put the microphone near the speakers, and measure again.";
} // namespace

TARN_THREADED_SUITE (DelayMeasurement);

TEST (DelayMeasurement, FindsTheRoundTripOfALoopback)
{
    // A host plays in blocks, so a loop shorter than a block cannot be closed: those blocks are
    // as short as the loop, and the loop of 0 frames hears a first pass's clicks again.
    std::vector<float> firstPass;
    {
        Machine m;
        LoopbackHost silent (m.processor, 0, 64);
        silent.heard = [] (juce::int64) { return 0.0f; };
        EXPECT_EQ (silent.measure(), noClickBack);
        firstPass = silent.sent;
        EXPECT_EQ (m.processor.getDelayControls().delay.getSource(), RecordingDelay::Source::none);
        EXPECT_FALSE (RecordingDelay::defaultFile().exists()) << "nothing stored";
    }

    struct Case
    {
        int roundTrip, block;
    };

    for (const auto& c : { Case { 0, 64 }, Case { 64, 64 }, Case { 1000, 512 }, Case { 4800, 512 } })
    {
        SCOPED_TRACE (c.roundTrip);
        Machine m;
        LoopbackHost host (m.processor, c.roundTrip, c.block);

        if (c.roundTrip == 0)
            host.heard = [&firstPass] (juce::int64 t)
            { return t < (juce::int64) firstPass.size() ? firstPass[(size_t) t] : 0.0f; };

        const auto status = host.measure();
        const auto ms = juce::String (juce::roundToInt (c.roundTrip / 48.0)) + " ms";
        EXPECT_EQ (m.processor.getDelayControls().delay.getMeasuredSamples(), c.roundTrip) << status;
        EXPECT_EQ (m.processor.getDelayControls().delay.getSource(), RecordingDelay::Source::measured);
        EXPECT_EQ (status, "Measured " + ms + ": vocals are placed that much earlier from now on.");
        EXPECT_EQ (m.processor.getDelayControls().delay.describe(), "Vocal delay corrected: " + ms + " (measured)");

        if (c.roundTrip == 0)
        {
            EXPECT_EQ (host.sent, firstPass) << "the clicks replayed are the ones it played";
        }

        // Kept for this machine: another instance starts with it.
        const RecordingDelay again;
        EXPECT_EQ (again.getMeasuredSamples(), c.roundTrip);
        EXPECT_EQ (again.getMeasuredRate(), 48000.0);

        // The clicks over, what comes in goes out unchanged again.
        host.heard = [] (juce::int64 t) { return FakeHost::signal (0, t); };
        host.processBlocks (c.block);
        auto unchanged = true;

        for (int i = 0; i < c.block; ++i)
            unchanged =
                unchanged
                && host.sent[host.sent.size() - (size_t) c.block + (size_t) i] == host.lastInput.getSample (0, i);

        EXPECT_TRUE (unchanged);
    }
}

TEST (DelayMeasurement, RefusesReturnsThatDisagreeAndStoresNothing)
{
    struct Case
    {
        const char* name;
        float noise;
        int jitter; // frames the loop's delay grows by from one click to the next
        const char* expected;
    };

    const Case cases[] = {
        { "a noisy room", 1.0f, 0,
          "more than 1 ms apart, so nothing was measured. Make the room quiet, or use a cable, and measure again." },
        { "a delay that moves", 0.0f, 100,
          "The clicks came back between 21 ms and 29 ms, more than 1 ms apart, so nothing was measured. Make the room "
          "quiet, or use a cable, and measure again." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Machine m;
        LoopbackHost host (m.processor, 1000, 512);
        host.noise = c.noise;

        if (c.jitter > 0)
            host.heard = [&host, jitter = c.jitter] (juce::int64 t)
            {
                // Click k (0.1 s in, then every 0.5 s) comes back 1000 + k * jitter frames late.
                const auto k = juce::jlimit<juce::int64> (0, 4, (t - 4800 - 1000) / 24000);
                const auto from = t - 1000 - k * jitter;
                return from >= 0 && from < (juce::int64) host.sent.size() ? host.sent[(size_t) from] : 0.0f;
            };

        const auto status = host.measure();
        EXPECT_TRUE (status.endsWith (c.expected)) << status;
        EXPECT_EQ (m.processor.getDelayControls().delay.getSource(), RecordingDelay::Source::none);
        EXPECT_FALSE (RecordingDelay::defaultFile().exists());
    }
}

TEST (DelayMeasurement, RefusesWhileARecordingIsArmedAndWithoutAudio)
{
    Machine m;
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("TARN vocal delay.wav");
    ASSERT_TRUE (m.processor.getRecorder().arm ({ "s1", "t1", 1, 0.0 }, file));
    EXPECT_EQ (m.processor.getDelayControls().measurement.start(),
               "Finish or cancel the recording first, then measure the delay.");
    EXPECT_FALSE (m.processor.getDelayControls().measurement.isRunning());
    m.processor.getRecorder().disarm();

    // A host that calls no audio at all while it is stopped.
    EXPECT_EQ (m.processor.getDelayControls().measurement.start(), juce::String());
    EXPECT_TRUE (waitFor ([&] { return ! m.processor.getDelayControls().measurement.isRunning(); }, 5000));
    EXPECT_EQ (m.processor.getDelayControls().measurement.getStatus(),
               "No audio passed through TARN, so nothing was measured. Start your DAW's audio and measure again.");
}

TEST (DelayMeasurement, ClicksWithoutAllocatingOnTheAudioThread)
{
    if (! ScopedHeapCount::available())
        GTEST_SKIP() << "sanitizer build";

    Machine m;
    LoopbackHost host (m.processor, 1000, 512);
    ASSERT_EQ (m.processor.getDelayControls().measurement.start(), juce::String());

    std::int64_t allocations = -1;
    std::thread audio (
        [&]
        {
            // The host's own buffer, made before the count starts.
            juce::AudioBuffer<float> buffer (2, 512);
            juce::MidiBuffer midi;
            const ScopedHeapCount count;

            for (int i = 0; i < 300; ++i)
            {
                buffer.clear();
                m.processor.processBlock (buffer, midi);
            }

            allocations = count.allocations();
        });
    audio.join();
    EXPECT_EQ (allocations, 0);
}

TEST (VocalDelay, AStoredDelayIsKeptPerMachineAndNotInTheProject)
{
    Machine m;
    juce::MemoryBlock before, after;
    m.processor.getStateInformation (before);
    EXPECT_EQ (m.processor.getDelayControls().delay.describe(),
               "Vocal delay not corrected: measure it, or type it in ms");

    ASSERT_TRUE (m.processor.getDelayControls().delay.setMeasured (1056, 48000.0));
    ASSERT_TRUE (m.processor.getDelayControls().delay.setManual (12.6));
    EXPECT_EQ (m.processor.getDelayControls().delay.describe(), "Vocal delay corrected: 13 ms (set by you)");
    EXPECT_DOUBLE_EQ (m.processor.getDelayControls().delay.getSeconds(), 0.0126);
    m.processor.getStateInformation (after);
    EXPECT_EQ (after, before) << "the project's bytes stay as they were";

    // The manual entry is kept beside the measurement; a new measurement is used again.
    RecordingDelay again;
    EXPECT_EQ (again.getManualMs(), 12.6);
    EXPECT_EQ (again.getMeasuredSamples(), 1056);
    EXPECT_EQ (again.getSource(), RecordingDelay::Source::manual);
    ASSERT_TRUE (again.setMeasured (288, 44100.0));
    EXPECT_EQ (again.describe(), "Vocal delay corrected: 7 ms (measured)");
    EXPECT_EQ (RecordingDelay().getSource(), RecordingDelay::Source::measured);
    EXPECT_EQ (RecordingDelay().getManualMs(), 12.6);

    // A damaged file is no delay at all.
    RecordingDelay::defaultFile().replaceWithText ("measured 99999999 1\nuse measured\n");
    EXPECT_EQ (RecordingDelay().getSource(), RecordingDelay::Source::none);
}

TEST (VocalDelay, WithoutADelayTheOffsetIsTheHostTimeLessTheTakeStart)
{
    struct Case
    {
        double recordStart, takeStart;
        int offsetMs;
    };

    for (const auto& c : { Case { 95.0, 11.5, 83500 }, Case { 1.75, 3.0, -1250 }, Case { 512 / 48000.0, 0.0, 11 },
                           Case { 0.0, 3.14159, -3142 } })
    {
        const auto placement = VocalRecorder::placementFor (c.recordStart, c.takeStart, 0.0, 48000.0);
        EXPECT_EQ (placement.offsetMs, c.offsetMs);
        EXPECT_EQ (placement.padFrames, 0) << "the file is what came in";
        EXPECT_EQ (placement.skipFrames, 0);
    }
}

// The Ardour measurement: clicks played from the timeline, sung back through the sound card's
// round trip (the buffer and 32 frames more), recorded through the plug-in. Measured first
// through the same card, the vocal lands where it was sung.
TEST (VocalDelay, AHostsVocalLandsWhereItWasSungAtSmallAndLargeBuffers)
{
    struct Case
    {
        int block, roundTrip;
        double takeStart, hostStart;
    };

    for (const auto& c : { Case { 256, 288, 2.0, 10.0 }, Case { 1024, 1056, 1.25, 3.3 } })
    {
        SCOPED_TRACE (c.block);
        editortest::SignedInWindow studio ({ true, editortest::WindowSetup::processor });
        auto& processor = *studio.processor;
        LoopbackHost host (processor, c.roundTrip, c.block);
        host.measure();
        ASSERT_EQ (processor.getDelayControls().delay.getMeasuredSamples(), c.roundTrip);

        // The singer sings the timeline's signal at frame f as they hear frame f.
        const auto hostStartFrame = (juce::int64) std::llround (c.hostStart * 48000.0);
        const auto streamAtStart = (juce::int64) host.sent.size();
        host.heard = [&] (juce::int64 t)
        { return FakeHost::signal (0, hostStartFrame + (t - streamAtStart) - c.roundTrip); };

        ASSERT_TRUE (processor.getRecorder().arm (
            { "midnight-drive", "md-3", 3, c.takeStart },
            juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("TARN vocal late.wav")));
        host.playHead.timeInSeconds = c.hostStart;
        host.playHead.isPlaying = true;
        host.processBlocks (72000, true);
        host.playHead.isPlaying = false;
        host.processBlocks (c.block);
        ASSERT_TRUE (waitFor ([&] { return processor.getRecorder().getState() == RecState::idle; }));

        const auto vocal = studio.storedVocal ("midnight-drive", "md-3");
        ASSERT_GT (vocal.frames, 48000);
        const auto sentOffset = sentOffsetMs (studio.service);
        EXPECT_EQ (sentOffset, juce::roundToInt ((c.hostStart - c.takeStart - c.roundTrip / 48000.0) * 1000.0));
        EXPECT_EQ (processor.getRecorder().getStatus(), "Your vocal is on take 3 in TARN, starting at "
                                                            + compat::decimals (sentOffset / 1000.0, 2)
                                                            + " s. Open the studio to mix it.");

        // Vocal frame k lies at the take's start plus the offset sent, plus k frames: what was
        // sung there must be what it holds. The signal repeats every 1024 frames, so lags are
        // looked for within less than half of that.
        const auto firstFrame = (juce::int64) std::llround ((c.takeStart + sentOffset / 1000.0) * 48000.0);
        int lag = -1000;

        for (int l = -400; l <= 400 && lag == -1000; ++l)
        {
            auto matches = true;

            for (int k = 2000; k < 6000 && matches; ++k)
                matches = vocal.audio.getSample (0, k) == FakeHost::signal (0, firstFrame + k + l);

            if (matches)
                lag = l;
        }

        EXPECT_EQ (lag, 0) << "frames late; 1 ms is 48";
    }
}

namespace
{
/** A sound card that reports its latencies and whose output comes back into its input after
    exactly their sum, half as loud, as through a cable or a singer who sings what they hear.
    It plays at the pace of its audio on a thread of its own. After each block, onBlock (when
    given) sees the block's input and output (first channel). */
class LoopbackDevice
    : public juce::AudioIODevice
    , private juce::Thread
{
public:
    using BlockHook = std::function<void (const float* in, const float* out, int numFrames)>;

    LoopbackDevice (int inputLatencyToReport, int outputLatencyToReport, double rateToUse, int blockSize,
                    BlockHook hook)
        : juce::AudioIODevice ("Loopback", "Loopback")
        , juce::Thread ("loopback sound card")
        , onBlock (std::move (hook))
        , inputLatency (inputLatencyToReport)
        , outputLatency (outputLatencyToReport)
        , rate (rateToUse)
        , block (blockSize)
    {
    }

    ~LoopbackDevice() override { close(); }

    juce::StringArray getOutputChannelNames() override { return { "Out 1", "Out 2" }; }
    juce::StringArray getInputChannelNames() override { return { "In 1", "In 2" }; }
    juce::Array<double> getAvailableSampleRates() override { return { rate }; }
    juce::Array<int> getAvailableBufferSizes() override { return { block }; }
    int getDefaultBufferSize() override { return block; }

    juce::String open (const juce::BigInteger& ins, const juce::BigInteger& outs, double, int) override
    {
        activeInputs = ins;
        activeOutputs = outs;
        opened = true;
        return {};
    }

    void close() override
    {
        stop();
        opened = false;
    }

    bool isOpen() override { return opened; }

    void start (juce::AudioIODeviceCallback* newCallback) override
    {
        if (newCallback == nullptr || isThreadRunning())
            return;

        newCallback->audioDeviceAboutToStart (this);
        callback = newCallback;
        startThread();
    }

    void stop() override
    {
        stopThread (5000);

        if (auto* old = std::exchange (callback, nullptr))
            old->audioDeviceStopped();
    }

    bool isPlaying() override { return callback != nullptr; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return block; }
    double getCurrentSampleRate() override { return rate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override { return activeInputs; }
    int getOutputLatencyInSamples() override { return outputLatency; }
    int getInputLatencyInSamples() override { return inputLatency; }

private:
    void run() override
    {
        const auto roundTrip = inputLatency + outputLatency;
        juce::AudioBuffer<float> in (2, block), out (2, block);
        std::vector<float> sent; // the first output channel, frame by frame
        const auto started = std::chrono::steady_clock::now();

        while (! threadShouldExit())
        {
            const auto t0 = (juce::int64) sent.size();

            for (int i = 0; i < block; ++i)
            {
                const auto from = t0 + i - roundTrip;
                const auto back = from >= 0 ? 0.5f * sent[(size_t) from] : 0.0f;
                in.setSample (0, i, back);
                in.setSample (1, i, back);
            }

            out.clear();
            callback->audioDeviceIOCallbackWithContext (in.getArrayOfReadPointers(), 2, out.getArrayOfWritePointers(),
                                                        2, block, {});
            sent.insert (sent.end(), out.getReadPointer (0), out.getReadPointer (0) + block);

            if (onBlock != nullptr)
                onBlock (in.getReadPointer (0), out.getReadPointer (0), block);

            std::this_thread::sleep_until (started + std::chrono::duration<double> ((double) sent.size() / rate));
        }
    }

    const BlockHook onBlock;
    const int inputLatency, outputLatency;
    const double rate;
    const int block;
    juce::BigInteger activeInputs, activeOutputs;
    bool opened = false;
    juce::AudioIODeviceCallback* callback = nullptr;
};

class LoopbackDeviceType : public juce::AudioIODeviceType
{
public:
    LoopbackDeviceType (int in, int out, double rateToUse, int blockSize, LoopbackDevice::BlockHook hook)
        : juce::AudioIODeviceType ("Loopback")
        , onBlock (std::move (hook))
        , inputLatency (in)
        , outputLatency (out)
        , rate (rateToUse)
        , block (blockSize)
    {
    }

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool) const override { return { "Loopback" }; }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice*, bool) const override { return 0; }
    bool hasSeparateInputsAndOutputs() const override { return false; }

    juce::AudioIODevice* createDevice (const juce::String&, const juce::String&) override
    {
        return new LoopbackDevice (inputLatency, outputLatency, rate, block, onBlock);
    }

private:
    const LoopbackDevice::BlockHook onBlock;
    const int inputLatency, outputLatency;
    const double rate;
    const int block;
};

/** The Standalone's audio, as JUCE's Standalone application wires it: a device manager with
    the loopback sound card, and a player that runs the processor on it. */
struct SoundCard
{
    SoundCard (TarnProcessor& p, int inputLatency, int outputLatency, double rate, int block,
               LoopbackDevice::BlockHook onBlock = {})
        : processor (p)
    {
        manager.addAudioDeviceType (
            std::make_unique<LoopbackDeviceType> (inputLatency, outputLatency, rate, block, std::move (onBlock)));
        error = manager.initialise (2, 2, nullptr, false, "Loopback");
        processor.getDelayControls().device.follow (&manager);
    }

    ~SoundCard()
    {
        manager.removeAudioCallback (&player);
        player.setProcessor (nullptr);
        manager.closeAudioDevice();
        processor.getDelayControls().device.follow (nullptr);
    }

    void start()
    {
        player.setProcessor (&processor);
        manager.addAudioCallback (&player);
    }

    TarnProcessor& processor;
    juce::AudioDeviceManager manager;
    juce::AudioProcessorPlayer player;
    juce::String error;
};

} // namespace

TARN_THREADED_SUITE (StandaloneDevice);

// No DAW and a sound card of known latency, its output fed back into its input: the mix is
// the singer. The vocal on the service lies on the mix within a frame.
TEST (StandaloneDevice, AVocalSungAlongWithTheMixLiesOnIt)
{
    for (const auto rate : { 44100.0, 48000.0 })
    {
        SCOPED_TRACE (rate);
        editortest::SignedInWindow studio ({ true, editortest::WindowSetup::nothing });
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
        studio.startProcessor();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        auto& processor = *studio.processor;

        // What the processor added to each frame of the timeline: the mix as it was played.
        std::vector<float> mixOnTimeline;
        juce::CriticalSection mixLock;
        const auto keepMix = [&] (const float* in, const float* out, int n)
        {
            if (! processor.getDawTransport().playing.load())
                return;

            const auto first = (size_t) std::llround (processor.getDawTransport().position.load() * rate);
            const juce::ScopedLock sl (mixLock);
            mixOnTimeline.resize (juce::jmax (mixOnTimeline.size(), first + (size_t) n));

            for (int i = 0; i < n; ++i)
                mixOnTimeline[first + (size_t) i] = out[i] - in[i];
        };

        SoundCard card (processor, 256, 384, rate, 256, keepMix);
        ASSERT_EQ (card.error, juce::String());
        EXPECT_EQ (processor.getDelayControls().delay.getSource(), RecordingDelay::Source::device);
        EXPECT_DOUBLE_EQ (processor.getDelayControls().delay.getSeconds(), 640 / rate);
        EXPECT_EQ (processor.getDelayControls().delay.describe(),
                   "Vocal delay corrected: " + juce::String (juce::roundToInt (640000 / rate))
                       + " ms (reported by the sound card)");
        card.start();

        ASSERT_TRUE (studio.openReady());
        ASSERT_TRUE (waitFor ([&] { return studio.editor->getSession().getSongs()->size() > 0; }));
        studio.editor->getSession().selectSong ("midnight-drive");
        studio.editor->getSession().selectTake (2);
        auto& panel = studio.editor->getTakesPane().recordPanel();
        EXPECT_EQ (panel.takeStartLabel().getText(), "Take starts at (seconds)");
        editortest::takeStartField (panel, true).setText ("0", juce::sendNotificationSync);

        studio.editor->getTransportBar()->playButton().triggerClick();
        ASSERT_TRUE (waitFor (
            [&] { return processor.getTransport()->isRunning() && ! processor.getTransport()->isFetching(); }));
        ASSERT_TRUE (waitFor ([&] { return processor.getDawTransport().position.load() > 0.3; }));
        editortest::recordButton (panel).triggerClick();
        ASSERT_TRUE (waitFor ([&] { return processor.getRecorder().getSecondsRecorded() > 1.5; }));
        studio.editor->getTransportBar()->playButton().triggerClick();
        ASSERT_TRUE (waitFor ([&] { return processor.getRecorder().getState() == RecState::idle; }, 20000));

        const auto vocal = studio.storedVocal ("midnight-drive", "md-3");
        ASSERT_GT (vocal.frames, rate);
        const auto firstFrame = (juce::int64) std::llround (sentOffsetMs (studio.service) * rate / 1000.0);

        // What comes back is half of what went out, which held what had come back before: the
        // vocal is the mix, half as loud, with its echoes a round trip apart. Taken apart again,
        // it must be the mix where it lies.
        const juce::ScopedLock sl (mixLock);
        const auto mismatchAt = [&] (int lag)
        {
            float largest = 0.0f;

            for (int k = 1000; k < (int) vocal.frames - 100; ++k)
            {
                const auto at = firstFrame + k + lag;
                const auto sung = 2.0f * vocal.audio.getSample (0, k) - vocal.audio.getSample (0, k - 640);
                const auto mix = at >= 0 && at < (juce::int64) mixOnTimeline.size() ? mixOnTimeline[(size_t) at] : 0.0f;
                largest = juce::jmax (largest, std::abs (sung - mix));
            }

            return largest;
        };

        int bestLag = 0;

        for (int lag = -50; lag <= 50; ++lag)
            if (mismatchAt (lag) < mismatchAt (bestLag))
                bestLag = lag;

        EXPECT_LT (mismatchAt (bestLag), 1.0e-4f);
        EXPECT_LE (std::abs (bestLag), 1) << "frames from where it was sung";
    }
}

// No sound card to play or record with: Play and Record say so, and the panel offers the
// audio settings.
TEST (StandaloneDevice, WithoutADevicePlayAndRecordRefuse)
{
    editortest::SignedInWindow studio ({ true, editortest::WindowSetup::nothing });
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    studio.startProcessor();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    auto& processor = *studio.processor;

    SoundCard card (processor, 256, 384, 48000.0, 256);
    card.manager.closeAudioDevice();
    ASSERT_TRUE (waitFor ([&] { return ! processor.getDelayControls().device.isUsable(); }));

    ASSERT_TRUE (studio.openReady());
    ASSERT_TRUE (waitFor ([&] { return studio.editor->getSession().getSongs()->size() > 0; }));
    studio.editor->getSession().selectSong ("midnight-drive");
    studio.editor->getSession().selectTake (2);
    auto& panel = studio.editor->getTakesPane().recordPanel();
    const auto noDevice = juce::String::fromUTF8 ("No audio device: choose one in Settings\xe2\x80\xa6");

    studio.editor->getTransportBar()->playButton().triggerClick();
    EXPECT_TRUE (waitFor ([&] { return studio.editor->getNoticeText() == noDevice; }));
    EXPECT_FALSE (processor.getTransport()->isRunning());

    editortest::recordButton (panel).triggerClick();
    EXPECT_TRUE (waitFor ([&] { return panel.text() == noDevice; }));
    EXPECT_EQ (processor.getRecorder().getState(), RecState::idle);
    EXPECT_TRUE (editortest::settingsButton (panel).isVisible());
    EXPECT_FALSE (panel.delayButton().isVisible());

    // A device chosen again, both work as before.
    card.manager.restartLastAudioDevice();
    ASSERT_TRUE (waitFor ([&] { return processor.getDelayControls().device.isUsable(); }));
    EXPECT_TRUE (
        waitFor ([&] { return panel.delayButton().isVisible() && ! editortest::settingsButton (panel).isVisible(); }));
    editortest::recordButton (panel).triggerClick();
    EXPECT_TRUE (waitFor ([&] { return processor.getRecorder().getState() == RecState::armed; }));
}
