#include "FakeHost.h"
#include "HeapCounter.h"
#include "WavFile.h"
#include "support/LocalService.h"
#include "support/TestProfile.h"
#include "SuiteLabels.h"

#include <gtest/gtest.h>

namespace
{
juce::File tempFolder()
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory);
}

juce::File vocalFile (const char* name = "TARN vocal test.wav")
{
    return tempFolder().getChildFile (name);
}

const VocalRecorder::Take someTake { "song-1", "take-1", 1, 0.0 };

void arm (TarnProcessor& p, const juce::File& f = vocalFile())
{
    ASSERT_TRUE (p.getRecorder().arm (someTake, f));
    ASSERT_EQ (p.getRecorder().getState(), RecState::armed);
}

bool switchToMono (TarnProcessor& p)
{
    return p.setChannelLayoutOfBus (true, 0, juce::AudioChannelSet::mono())
           && p.setChannelLayoutOfBus (false, 0, juce::AudioChannelSet::mono());
}

/** Plays `frames` frames, stops the transport and closes the file: what that take leaves on disk. */
WavContents recordTake (FakeHost& host, juce::int64 frames)
{
    host.playHead.isPlaying = true;
    host.run (frames);
    host.playHead.isPlaying = false;
    host.run (host.maxBlock);
    host.processor.getRecorder().closeWriter();
    return readWav (host.processor.getRecorder().getFile());
}

/** Frames [from, from + count) of the WAV are the host's signal from frame `signalStart` on. */
void expectSignal (const WavContents& w, int channel, int signalChannel, juce::int64 signalStart, int count,
                   int fileStart = 0)
{
    for (int i = 0; i < count; ++i)
        if (std::abs (w.audio.getSample (channel, fileStart + i) - FakeHost::signal (signalChannel, signalStart + i))
            > 1.0e-6f)
            FAIL() << "channel " << channel << " differs at frame " << fileStart + i;
}
} // namespace

TARN_THREADED_SUITE (Recording);

TEST (Recording, RecordsFromTheFirstPlayingBlockUntilTheTransportStops)
{
    TestProfile home;
    TarnProcessor p;
    FakeHost host (p);
    arm (p);

    // Stopped transport: stays armed however long the host runs.
    host.playHead.timeInSeconds = 10.0;
    host.run (512 * 20);
    EXPECT_EQ (p.getRecorder().getState(), RecState::armed);

    host.playHead.isPlaying = true;
    const auto firstRecordedFrame = host.framesSent;
    host.run (512 * 10 + 100);
    EXPECT_EQ (p.getRecorder().getState(), RecState::recording);
    EXPECT_EQ (p.getRecorder().getRecordStart(), 10.0);
    EXPECT_EQ (p.getRecorder().getSamplesRecorded(), 512 * 10 + 100);

    // A zero-sample block adds nothing.
    host.processOneBlock (0);
    EXPECT_EQ (p.getRecorder().getSamplesRecorded(), 512 * 10 + 100);

    host.playHead.isPlaying = false;
    host.run (512);
    EXPECT_EQ (p.getRecorder().getState(), RecState::stopped);
    EXPECT_EQ (p.getRecorder().getSamplesRecorded(), 512 * 10 + 100); // the stopped block is not counted

    p.getRecorder().closeWriter();
    const auto wav = readWav (p.getRecorder().getFile());
    EXPECT_EQ (wav.bits, 24);
    EXPECT_EQ (wav.channels, 2);
    EXPECT_EQ (wav.rate, 48000.0);
    ASSERT_EQ (wav.frames, 512 * 10 + 100);
    expectSignal (wav, 0, 0, firstRecordedFrame, (int) wav.frames);
    expectSignal (wav, 1, 1, firstRecordedFrame, (int) wav.frames);
}

// The disk thread waits longest for the first audio of an armed recording: at the highest rate, in
// small blocks, in real time, the FIFO still takes everything from the first block on.
TEST (Recording, LosesNothingAtTheStartOfAFastRecording)
{
    TestProfile home;
    TarnProcessor p;
    FakeHost host (p, 2, 192000.0, 64);
    arm (p);
    host.run (64 * 50, true);

    host.playHead.isPlaying = true;
    const auto firstRecordedFrame = host.framesSent;
    host.run (96000, true);
    EXPECT_EQ (p.getRecorder().getSamplesLost(), 0);

    host.playHead.isPlaying = false;
    host.run (64);
    p.getRecorder().closeWriter();
    const auto wav = readWav (p.getRecorder().getFile());
    ASSERT_EQ (wav.frames, 96000);
    expectSignal (wav, 0, 0, firstRecordedFrame, (int) wav.frames);
    expectSignal (wav, 1, 1, firstRecordedFrame, (int) wav.frames);
}

TEST (Recording, ClampsTheStartTimeAtZero)
{
    TestProfile home;

    struct Case
    {
        bool hasTime;
        double time;
        double expectedStart;
    };

    for (const auto& c : { Case { true, 95.0, 95.0 }, Case { true, -2.5, 0.0 }, Case { false, 0.0, 0.0 } })
    {
        TarnProcessor p;
        FakeHost host (p);
        arm (p);
        host.playHead.hasTime = c.hasTime;
        host.playHead.timeInSeconds = c.time;
        host.playHead.isRecording = true; // recording without playing counts as playing
        host.run (512);
        EXPECT_EQ (p.getRecorder().getState(), RecState::recording);
        EXPECT_EQ (p.getRecorder().getRecordStart(), c.expectedStart) << c.time;
    }
}

TEST (Recording, StopsWhenTheHostGivesNoPosition)
{
    TestProfile home;
    TarnProcessor p;
    FakeHost host (p);
    arm (p);
    host.playHead.isPlaying = true;
    host.run (512);
    host.playHead.hasPosition = false;
    host.run (512);
    EXPECT_EQ (p.getRecorder().getState(), RecState::stopped);
}

TEST (Recording, MonoInputMakesAMonoFile)
{
    TestProfile home;
    TarnProcessor p;
    ASSERT_TRUE (switchToMono (p));
    FakeHost host (p, 1, 44100.0, 256);
    arm (p);

    const auto wav = recordTake (host, 1000);
    EXPECT_EQ (wav.channels, 1);
    EXPECT_EQ (wav.rate, 44100.0);
    EXPECT_EQ (wav.frames, 1000);
}

TEST (Recording, ReadsOnlyTheChannelsABlockHas)
{
    // The host switched from stereo to mono after arming: the stereo writer gets the one channel twice.
    TestProfile home;
    TarnProcessor p;
    arm (p);
    ASSERT_TRUE (switchToMono (p));
    FakeHost host (p, 1);

    const auto wav = recordTake (host, 2048);
    ASSERT_EQ (wav.channels, 2);
    ASSERT_EQ (wav.frames, 2048);
    expectSignal (wav, 0, 0, 0, 2048);
    expectSignal (wav, 1, 0, 0, 2048);
}

TEST (Recording, AudioLostToAStalledDiskBecomesSilenceInItsPlace)
{
    TestProfile home;
    TarnProcessor p;
    FakeHost host (p);
    WriterStall stall (p.getRecorder().getWriterThread());
    arm (p);

    // Two seconds while the disk is held: the FIFO takes the first 0.68 s and the rest is lost.
    host.playHead.isPlaying = true;
    stall.hold();
    host.run (96000);
    stall.release();
    host.run (24000, true);
    const auto wav = recordTake (host, 0);

    const auto counted = p.getRecorder().getSamplesRecorded();
    const auto lost = p.getRecorder().getSamplesLost();
    ASSERT_EQ (wav.frames, counted);
    EXPECT_GT (lost, 96000 - 32768);
    EXPECT_LT (lost, 96000);

    // Every frame is either the host's frame at that very time or silence: nothing after the gap
    // moved earlier, and the end is the real audio again.
    juce::int64 silent = 0;

    for (int i = 0; i < (int) wav.frames; ++i)
    {
        const auto isSignal = std::abs (wav.audio.getSample (0, i) - FakeHost::signal (0, i)) < 1.0e-6f
                              && std::abs (wav.audio.getSample (1, i) - FakeHost::signal (1, i)) < 1.0e-6f;
        const auto isSilence = wav.audio.getSample (0, i) == 0.0f && wav.audio.getSample (1, i) == 0.0f;
        ASSERT_TRUE (isSignal || isSilence) << "frame " << i;
        silent += isSignal ? 0 : 1;
    }

    EXPECT_LE (silent, lost);
    expectSignal (wav, 0, 0, 0, 16384);
    const auto tailStart = wav.frames - 12000;
    for (auto i = tailStart; i < wav.frames; ++i)
        ASSERT_EQ (wav.audio.getSample (1, (int) i) == 0.0f, FakeHost::signal (1, i) == 0.0f) << "frame " << i;
}

namespace
{
/** A host rendering offline, armed and playing, while the disk is held. */
struct OfflineRenderOnAHeldDisk
{
    explicit OfflineRenderOnAHeldDisk (int blockSize)
        : host (p, 2, 48000.0, blockSize)
    {
        p.setNonRealtime (true);
        arm (p);
        host.playHead.isPlaying = true;
        stall.hold();
    }

    TestProfile home;
    TarnProcessor p;
    FakeHost host;
    WriterStall stall { p.getRecorder().getWriterThread() };
};
} // namespace

TEST (Recording, OfflineRenderingWaitsForTheDiskAndLosesNothing)
{
    // A bounce runs far faster than real time, here in blocks larger than the whole FIFO, and
    // the disk stops for a moment in the middle of it.
    OfflineRenderOnAHeldDisk render (65536);
    auto& [home, p, host, stall] = render;
    std::thread disk (
        [&]
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (300));
            stall.release();
        });
    const auto wav = recordTake (host, 48000 * 10);
    disk.join();

    EXPECT_EQ (p.getRecorder().getSamplesLost(), 0);
    ASSERT_EQ (wav.frames, 48000 * 10);
    expectSignal (wav, 0, 0, 0, (int) wav.frames);
    expectSignal (wav, 1, 1, 0, (int) wav.frames);
}

TEST (Recording, OfflineRenderingStopsWaitingForADiskThatHasStopped)
{
    // Waiting on every block would hold this render for minutes: only the first block waits.
    // Once the disk is back, the render waits for it again and the gap is paid back as silence.
    OfflineRenderOnAHeldDisk render (4096);
    auto& [home, p, host, stall] = render;
    host.run (48000 * 5);
    stall.release();

    // The disk is back once what the FIFO held (seven blocks) has reached the file.
    const auto heldBytes = 7 * 4096 * 2 * 3;
    while (p.getRecorder().getFile().getSize() < heldBytes - 32768)
        std::this_thread::yield();

    const auto wav = recordTake (host, 4096);

    EXPECT_GT (p.getRecorder().getSamplesLost(), 48000 * 4);
    ASSERT_EQ (wav.frames, 48000 * 5 + 4096);
    expectSignal (wav, 0, 0, 48000 * 5, 4096, 48000 * 5);
}

TEST (Recording, AudioThreadNeverAllocates)
{
    if (! ScopedHeapCount::available())
        GTEST_SKIP() << "allocation counting is off in sanitizer builds";

    TestProfile home;
    TarnProcessor p;
    FakeHost host (p);
    WriterStall stall (p.getRecorder().getWriterThread());
    arm (p);
    host.playHead.tempo = 120.0;

    std::int64_t idleAllocations = -1, recordingAllocations = -1;
    std::thread audio (
        [&]
        {
            {
                const ScopedHeapCount count;
                for (int i = 0; i < 200; ++i)
                    host.processOneBlock (512);
                idleAllocations = count.allocations();
            }

            host.playHead.isPlaying = true;
            const ScopedHeapCount count;

            for (int i = 0; i < 2000; ++i)
            {
                // A stalled disk in the middle, so that the gap is paid back as silence too.
                if (i == 1000)
                    stall.hold();

                if (i == 1100)
                    stall.release();

                host.processOneBlock (512);

                // Leave the disk thread time to drain, so that every block really goes through the FIFO.
                if (i % 16 == 0)
                    std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }

            recordingAllocations = count.allocations();
        });
    audio.join();

    EXPECT_EQ (idleAllocations, 0);
    EXPECT_EQ (recordingAllocations, 0);
    EXPECT_EQ (p.getRecorder().getState(), RecState::recording);
    EXPECT_GT (p.getRecorder().getSamplesLost(), 0);

    // The counter does see allocations.
    const ScopedHeapCount count;
    const auto probe = juce::String::repeatedString ("x", 1000);
    EXPECT_GT (count.allocations(), 0);
}

TEST (Recording, DisarmCancelsOnlyAnArmedRecording)
{
    {
        TestProfile home;
        TarnProcessor p;
        FakeHost host (p);
        arm (p);
        const auto file = p.getRecorder().getFile();
        ASSERT_TRUE (file.existsAsFile());
        ASSERT_TRUE (p.getRecorder().getStatus().isNotEmpty());

        p.getRecorder().disarm();
        EXPECT_EQ (p.getRecorder().getState(), RecState::idle);
        EXPECT_FALSE (file.exists());
        EXPECT_EQ (p.getRecorder().getStatus(), "");

        host.playHead.isPlaying = true;
        host.run (512);
        EXPECT_EQ (p.getRecorder().getState(), RecState::idle) << "nothing left to start";
    }

    for (const auto underWay : { RecState::recording, RecState::stopped, RecState::sending })
    {
        // The service is down, and nothing here pumps the message loop: an upload stays sending.
        TestProfile home;
        home.pointAtNothing();
        TarnProcessor p;
        FakeHost host (p);
        arm (p);
        host.playHead.isPlaying = true;
        host.run (48000, true);

        if (underWay != RecState::recording)
        {
            host.playHead.isPlaying = false;
            host.run (512);
        }

        if (underWay == RecState::sending)
            p.getRecorder().handOff();

        ASSERT_EQ (p.getRecorder().getState(), underWay);
        const auto file = p.getRecorder().getFile();
        const auto status = p.getRecorder().getStatus();

        p.getRecorder().disarm();
        EXPECT_EQ (p.getRecorder().getState(), underWay);
        EXPECT_TRUE (file.existsAsFile());
        EXPECT_EQ (p.getRecorder().getStatus(), status);

        // Nor does a new recording replace it.
        EXPECT_FALSE (p.getRecorder().arm ({ "song-2", "take-2", 2, 5.0 }, vocalFile ("another.wav")));
        EXPECT_EQ (p.getRecorder().getState(), underWay);
        EXPECT_EQ (p.getRecorder().getFile(), file);
        EXPECT_EQ (p.getRecorder().getTake().takeId, someTake.takeId);
        EXPECT_EQ (p.getRecorder().getStatus(), status);
        EXPECT_FALSE (vocalFile ("another.wav").exists());

        // The writer was left to it: what the host still plays reaches the file.
        if (underWay == RecState::recording)
        {
            host.run (4800, true);
            host.playHead.isPlaying = false;
            host.run (512);
        }

        p.getRecorder().closeWriter();
        EXPECT_EQ (readWav (file).frames, p.getRecorder().getSamplesRecorded());
    }
}

TEST (Recording, TwoInstancesArmingAtOnceGetTheirOwnFiles)
{
    TestProfile home;
    TarnProcessor first, second;
    FakeHost firstHost (first), secondHost (second);
    const auto wanted = vocalFile ("TARN vocal 2026-12-30 05.00.00.wav");
    arm (first, wanted);
    arm (second, wanted);

    EXPECT_EQ (first.getRecorder().getFile(), wanted);
    EXPECT_EQ (second.getRecorder().getFile(), vocalFile ("TARN vocal 2026-12-30 05.00.00 (2).wav"));

    // Both record; neither file is lost.
    firstHost.playHead.isPlaying = secondHost.playHead.isPlaying = true;
    firstHost.run (4800);
    secondHost.run (9600);
    firstHost.playHead.isPlaying = secondHost.playHead.isPlaying = false;
    firstHost.run (512);
    secondHost.run (512);
    first.getRecorder().closeWriter();
    second.getRecorder().closeWriter();
    EXPECT_EQ (readWav (first.getRecorder().getFile()).frames, 4800);
    EXPECT_EQ (readWav (second.getRecorder().getFile()).frames, 9600);
}

TEST (Recording, NeverWritesThroughAPlantedLink)
{
    TestProfile home;
    const auto victim = home.home().getChildFile ("precious.txt");
    ASSERT_TRUE (victim.replaceWithText ("keep me"));
    const auto wanted = vocalFile();
    ASSERT_TRUE (victim.createSymbolicLink (wanted, false));

    TarnProcessor p;
    arm (p, wanted);
    EXPECT_NE (p.getRecorder().getFile(), wanted);
    EXPECT_TRUE (wanted.isSymbolicLink());
    EXPECT_EQ (victim.loadFileAsString(), "keep me");
    p.getRecorder().disarm();
}

TEST (Recording, FailsCleanlyWhenNoFileCanBeMade)
{
    TestProfile home;
    TarnProcessor p;
    FakeHost host (p);
    const auto missingFolder = home.home().getChildFile ("missing folder");
    EXPECT_FALSE (p.getRecorder().arm (someTake, missingFolder.getChildFile ("x.wav")));
    EXPECT_EQ (p.getRecorder().getState(), RecState::failed);
    EXPECT_EQ (p.getRecorder().getStatus(), "Couldn't start a recording file.");
    EXPECT_FALSE (missingFolder.exists());

    host.playHead.isPlaying = true;
    host.run (512);
    EXPECT_EQ (p.getRecorder().getState(), RecState::failed) << "nothing to record into";
}
