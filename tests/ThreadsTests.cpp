#include "EditorTestKit.h"
#include "FakeHost.h"
#include "WavFile.h"
#include "SuiteLabels.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
juce::File vocalFile()
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("TARN threads vocal.wav");
}

/** Two audio threads that take turns: each block goes to the other thread than the last one,
    as hosts do when they move processing between their worker threads. */
void processInTurns (FakeHost& host, int blocks, int blockSize)
{
    std::atomic<int> next { 0 };

    auto worker = [&] (int parity)
    {
        for (;;)
        {
            const auto n = next.load();

            if (n >= blocks)
                return;

            if (n % 2 != parity)
            {
                std::this_thread::yield();
                continue;
            }

            host.processOneBlock (blockSize);
            next = n + 1;

            // At the pace of the audio: the writer's FIFO is drained in real time.
            std::this_thread::sleep_for (std::chrono::microseconds (blockSize * 1000000 / 48000));
        }
    };

    std::thread even (worker, 0);
    std::thread odd (worker, 1);
    even.join();
    odd.join();
}
} // namespace

TARN_THREADED_SUITE (ProcessorThreads);

TEST (ProcessorThreads, TwoAudioThreadsInTurnRecordTheWholeSignal)
{
    TestProfile home;
    TarnProcessor p;
    FakeHost host (p, 2, 48000.0, 256);
    ASSERT_TRUE (p.getRecorder().arm ({ "s1", "t1", 1, 0.0 }, vocalFile()));

    host.playHead.isPlaying = true;
    const auto firstFrame = host.framesSent;
    processInTurns (host, 200, 256);
    EXPECT_EQ (p.getRecorder().getState(), RecState::recording);

    host.playHead.isPlaying = false;
    processInTurns (host, 2, 256);
    EXPECT_EQ (p.getRecorder().getState(), RecState::stopped);
    p.getRecorder().closeWriter();

    const auto wav = readWav (p.getRecorder().getFile());
    ASSERT_EQ (wav.frames, 200 * 256);
    ASSERT_EQ (wav.channels, 2);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < (int) wav.frames; ++i)
            if (wav.audio.getSample (ch, i) != FakeHost::signal (ch, firstFrame + i))
                FAIL() << "channel " << ch << " differs at frame " << i;
}

TEST (ProcessorThreads, PrepareToPlayOnAnotherThreadWhileTheEditorIsOpen)
{
    TestProfile home;
    TarnProcessor p;
    FakeHost host (p);
    auto editor = std::unique_ptr<juce::AudioProcessorEditor> (p.createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);

    // The host re-prepares for a new rate now and then while its audio thread keeps running;
    // the editor's timer reads the same state on the message thread meanwhile.
    const double rates[] = { 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 };
    std::atomic<bool> done { false };
    std::thread audio (
        [&]
        {
            for (int round = 0; round < 60; ++round)
            {
                p.prepareToPlay (rates[round % 6], 512);

                for (int b = 0; b < 20; ++b)
                    host.processOneBlock (512);
            }

            done = true;
        });

    const auto finished = waitFor ([&] { return done.load(); }, 60000);
    audio.join();
    ASSERT_TRUE (finished);
    EXPECT_EQ (p.getPreparedSampleRate(), rates[59 % 6]);

    // The window still works afterwards.
    waitFor ([] { return false; }, 250);
    juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
    juce::Graphics g (image);
    editor->paintEntireComponent (g, true);
    editor.reset();
    EXPECT_EQ (p.getActiveEditor(), nullptr);
}

TEST (ProcessorThreads, DestructionWithEverythingInFlightIsPromptAndSilent)
{
    // The instance is made below, as a host makes it, once every call it will start is held.
    editortest::SignedInWindow signedIn ({ true, editortest::WindowSetup::nothing });
    auto& service = signedIn.service;

    service.hold ("GET", "/api/desktop/me");
    service.hold ("POST", "/api/desktop/vocal");
    service.hold ("GET", "/api/desktop/file");
    service.hold ("POST", "/api/desktop/link");

    auto p = std::make_unique<TarnProcessor>();
    auto editor = std::unique_ptr<juce::AudioProcessorEditor> (p->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);

    // An upload: a recording of 1.2 seconds that stops, which the processor then sends.
    {
        FakeHost host (*p);
        ASSERT_TRUE (p->getRecorder().arm ({ "s1", "t1", 1, 0.0 }, vocalFile()));
        host.playHead.isPlaying = true;
        host.run (57600, true);
        host.playHead.isPlaying = false;
        host.run (512);
    }

    std::atomic<int> callbacks { 0 };
    p->getApi().prepare ({ "s1", "Held" }, { {}, "1", 1 }, { "Mix", {}, "k" }, true,
                         [&] (juce::File, juce::String) { ++callbacks; });
    p->getApi().connect (
        false, [&] (TarnApi::LinkCode) { ++callbacks; }, [&] (juce::String) { ++callbacks; });

    for (const auto* path : { "/api/desktop/me", "/api/desktop/vocal", "/api/desktop/file", "/api/desktop/link" })
        ASSERT_TRUE (waitFor ([&] { return service.countRequests (path) > 0; }, 30000)) << path;

    EXPECT_EQ (p->getRecorder().getState(), RecState::sending);

    // A host closes the window and deletes the instance in one go, without a message loop between.
    const auto started = juce::Time::getMillisecondCounterHiRes();
    editor.reset();
    p.reset();
    const auto took = juce::Time::getMillisecondCounterHiRes() - started;

    waitFor ([] { return false; }, 500);
    EXPECT_EQ (callbacks.load(), 0);
    EXPECT_LT (took, 5000.0); // against one-minute holds
}
