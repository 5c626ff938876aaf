#include "EditorTestKit.h"
#include "FakeHost.h"
#include "HeapCounter.h"
#include "SuiteLabels.h"
#include "WavFile.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
/** A signed-in Standalone on a local service, with its window open on the main screen and a
    sound card that plays it: an audio thread of its own that feeds the input FakeHost::signal
    and keeps what comes out. The Standalone has no play head: the FakeHost's one never plays. */
struct Standalone : editortest::SignedInWindow
{
    explicit Standalone (double rate = 44100.0, int blockSize = 441)
        : SignedInWindow ({ true, editortest::WindowSetup::nothing })
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
        startProcessor();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        device = std::make_unique<FakeHost> (*processor, 2, rate, blockSize);
    }

    /** The main screen with the take selected and its mix placed at takeStart. */
    bool openOn (const char* song, int takeIndex, double takeStart)
    {
        if (! openReady() || ! waitFor ([this] { return editor->getSession().getSongs()->size() > 0; }))
            return false;

        editor->getSession().selectSong (song);
        editor->getSession().selectTake (takeIndex);
        takeStartField().setText (juce::String (takeStart), juce::sendNotificationSync);
        return editor->getSession().getTake() != nullptr;
    }

    StandaloneTransport& transport() { return *processor->getTransport(); }
    TransportBar& bar() { return *editor->getTransportBar(); }
    RecordPanel& recordPanel() { return editor->getTakesPane().recordPanel(); }
    juce::Label& takeStartField() { return editortest::takeStartField (recordPanel(), true); }

    /** Clicks play and waits until the mix plays. */
    bool play()
    {
        bar().playButton().triggerClick();
        return waitFor ([this] { return transport().isRunning() && ! transport().isFetching(); });
    }

    /** Frames through the processor as the sound card's callback would; with realTime at the
        pace of the audio. Output channel c of frame k is the result's sample (c, k). */
    juce::AudioBuffer<float> run (int frames, bool realTime = false)
    {
        juce::AudioBuffer<float> out (device->channels, frames);
        firstFrame = device->framesSent;

        std::thread audio (
            [this, frames, realTime, &out]
            {
                const auto start = std::chrono::steady_clock::now();

                for (int done = 0; done < frames;)
                {
                    const auto n = juce::jmin (device->maxBlock, frames - done);
                    device->processOneBlock (n);

                    for (int ch = 0; ch < device->channels; ++ch)
                        out.copyFrom (ch, done, device->block, ch, 0, n);

                    done += n;

                    if (realTime)
                        std::this_thread::sleep_until (start
                                                       + std::chrono::duration<double> (done / device->sampleRate));
                }
            });
        audio.join();
        return out;
    }

    /** What the processor added to the input of the last run. */
    juce::AudioBuffer<float> addedTo (const juce::AudioBuffer<float>& out) const
    {
        juce::AudioBuffer<float> added (out);

        for (int ch = 0; ch < added.getNumChannels(); ++ch)
            for (int i = 0; i < added.getNumSamples(); ++i)
                added.addSample (ch, i, -FakeHost::signal (ch, firstFrame + i));

        return added;
    }

    /** The selected take's mix as it lies in Music/TARN. */
    WavContents mixOnDisk()
    {
        const auto& session = editor->getSession();
        const auto* mix = StandaloneTransport::mixOf (*session.getTake());
        return readWav (TarnApi::downloadedFile (*session.getSong(), *session.getTake(), *mix, true));
    }

    juce::String dawStatus() const
    {
        return TarnEditor::dawStatusText (processor->getDawTransport().bpm.load(),
                                          processor->getDawTransport().playing.load(),
                                          processor->getDawTransport().position.load(), true);
    }

    std::unique_ptr<FakeHost> device;
    juce::int64 firstFrame = 0;
};

/** The largest difference between added and the mix laid at mixFrame (of added's frames). */
float largestMismatch (const juce::AudioBuffer<float>& added, const juce::AudioBuffer<float>& mix, int mixFrame)
{
    float largest = 0.0f;

    for (int ch = 0; ch < added.getNumChannels(); ++ch)
        for (int i = 0; i < added.getNumSamples(); ++i)
        {
            const auto at = i - mixFrame;
            const auto expected = at >= 0 && at < mix.getNumSamples() ? mix.getSample (ch, at) : 0.0f;
            largest = juce::jmax (largest, std::abs (added.getSample (ch, i) - expected));
        }

    return largest;
}
/** The root mean square of the difference from expected, relative to that of expected. */
double relativeError (const juce::AudioBuffer<float>& added, const juce::AudioBuffer<float>& expected)
{
    double error = 0.0, signal = 0.0;

    for (int ch = 0; ch < expected.getNumChannels(); ++ch)
        for (int i = 0; i < expected.getNumSamples(); ++i)
        {
            const auto e = expected.getSample (ch, i);
            error += juce::square (added.getSample (ch, i) - e);
            signal += juce::square (e);
        }

    return std::sqrt (error / signal);
}

/** frames of the mix at rate from frame first on, interpolated between its own samples. */
juce::AudioBuffer<float> resampled (const WavContents& mix, double rate, juce::int64 first, int frames)
{
    juce::AudioBuffer<float> out (2, frames);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < frames; ++i)
        {
            const auto at = (double) (first + i) * mix.rate / rate;
            const auto j = (int) at;
            const auto next = juce::jmin (j + 1, (int) mix.frames - 1);
            out.setSample (ch, i,
                           juce::jmap ((float) (at - j), mix.audio.getSample (ch, j), mix.audio.getSample (ch, next)));
        }

    return out;
}

int lastSoundingFrame (const juce::AudioBuffer<float>& added)
{
    for (int i = added.getNumSamples(); --i >= 0;)
        for (int ch = 0; ch < added.getNumChannels(); ++ch)
            if (std::abs (added.getSample (ch, i)) > 1.0e-4f)
                return i;

    return -1;
}
} // namespace

TARN_THREADED_SUITE (StandaloneTransport);

// A musician without a DAW: plays the take's mix, arms while it plays, sings, stops. The
// vocal goes to the take at its place in the mix, holds what was sung and nothing of the mix,
// and the output carries both all along.
TEST (StandaloneTransport, RecordsAVocalOverTheTakesMixAndSendsItInTime)
{
    Standalone studio;
    ASSERT_TRUE (studio.openOn ("midnight-drive", 2, 1.5));
    auto& mixTile = *studio.editor->getTakesPane().fileGrid().files()[0];
    ASSERT_EQ (&mixTile.info(), StandaloneTransport::mixOf (*studio.editor->getSession().getTake()));
    EXPECT_FALSE (mixTile.isReady());
    bool isWarning = true;
    EXPECT_EQ (studio.editor->getTakesPane().shownHint (*studio.editor->getSession().getTake(), isWarning),
               "Click a file to get it, then drag it onto a track. Files are saved in Music/TARN.")
        << "no DAW tempo to set";
    EXPECT_FALSE (isWarning);
    EXPECT_EQ (studio.recordPanel().text(), "Arm, press play and sing along to the take's mix; when you press stop, "
                                            "the vocal goes to this take in time. Uploading costs no tracks.");
    ASSERT_TRUE (studio.play());

    EXPECT_TRUE (mixTile.isReady()) << "the mix fetched to play is the mix tile's file";
    const auto before = studio.addedTo (studio.run (88200)); // 2 s, the mix beginning at 1.5 s
    EXPECT_EQ (studio.dawStatus(), juce::String::fromUTF8 ("Tempo 121.5 BPM  \xc2\xb7  playing  \xc2\xb7  2.0 s"));

    editortest::recordButton (studio.recordPanel()).triggerClick();
    ASSERT_TRUE (waitFor ([&] { return studio.processor->getRecorder().getState() == RecState::armed; }));
    // The controls speak of this play and stop, not of a DAW's.
    EXPECT_EQ (studio.processor->getRecorder().getStatus(), "Armed. Press play and sing; press stop to finish.");
    const auto buttonReads = [&] (const juce::String& text)
    { return waitFor ([&] { return editortest::recordButton (studio.recordPanel()).getButtonText() == text; }, 1000); };
    EXPECT_TRUE (buttonReads ("Armed: press play (click to cancel)"));
    const auto sungFrom = studio.device->framesSent;
    const auto during = studio.addedTo (studio.run (66150, true)); // 1.5 s of singing
    EXPECT_EQ (studio.processor->getRecorder().getState(), RecState::recording);
    EXPECT_TRUE (buttonReads (juce::String::fromUTF8 ("Recording\xe2\x80\xa6 press stop to finish")));

    studio.bar().playButton().triggerClick();
    ASSERT_TRUE (waitFor ([&] { return ! studio.transport().isRunning(); }));
    studio.run (441);
    ASSERT_TRUE (waitFor ([&] { return studio.processor->getRecorder().getState() == RecState::idle; }));
    EXPECT_EQ (studio.processor->getRecorder().getStatus(),
               "Your vocal is on take 3 in TARN, starting at 0.50 s. Open the studio to mix it.");

    const auto mix = studio.mixOnDisk();
    ASSERT_EQ (mix.rate, 44100.0);
    EXPECT_LT (largestMismatch (before, mix.audio, 66150), 1.0e-6f);
    EXPECT_LT (largestMismatch (during, mix.audio, 66150 - 88200), 1.0e-6f);

    const auto vocal = studio.storedVocal ("midnight-drive", "md-3");
    ASSERT_EQ (vocal.frames, 66150);
    auto sungExactly = true;

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 66150; ++i)
            sungExactly = sungExactly && vocal.audio.getSample (ch, i) == FakeHost::signal (ch, sungFrom + i);

    EXPECT_TRUE (sungExactly) << "the vocal is what came in, and nothing of the mix";
}

// A sound card at another rate than the mix's plays it at its own pace: as long, and as it sounds.
TEST (StandaloneTransport, PlaysAMixOfAnotherRateAtTheDevicesRate)
{
    Standalone studio (48000.0, 480);
    ASSERT_TRUE (studio.openOn ("paper-planes", 0, 0.0));
    ASSERT_TRUE (studio.play());

    const auto added = studio.addedTo (studio.run (216000)); // 4.5 s
    const auto mix = studio.mixOnDisk();
    ASSERT_EQ (mix.rate, 44100.0);

    const auto expected = resampled (mix, 48000.0, 0, (int) (mix.frames * 48000 / 44100));

    // Sharp attacks come out softened by the resampler's filter; off by a frame, it would be 5 %.
    EXPECT_LT (relativeError (added, expected), 0.01);
    EXPECT_EQ (lastSoundingFrame (added), 191999) << "4 s of mix at 48 kHz";
}

TEST (StandaloneTransport, SaysWhyItDoesNotPlay)
{
    struct Case
    {
        const char* name;
        std::function<void (Standalone&)> prepare;
        juce::String message;
    };

    const Case cases[] = {
        { "no take",
          [] (Standalone& s)
          {
              s.editor->getConnection().showSongs (editortest::songsFrom (editortest::threeSongs));
              s.editor->getSession().selectSong ("s3");
          },
          "Choose a song and a take first: Play plays its mix for you to sing along to." },
        { "no mix",
          [] (Standalone& s)
          {
              s.editor->getConnection().showSongs (editortest::songsFrom (editortest::threeSongs));
              s.editor->getSession().selectSong ("s1");
          },
          "Take 1 has no mix to play along to. Choose another take." },
        { "fetch fails",
          [] (Standalone& s)
          {
              s.service.fault (juce::JSON::parse (R"({"method":"GET","path":"/api/desktop/file","status":503,
                                                      "json":{"error":"The file store is resting."}})"));
          },
          "The mix couldn't be fetched: The file store is resting. Press play to try again." },
        { "unreadable mix",
          [] (Standalone& s)
          {
              const auto& session = s.editor->getSession();
              const auto target = TarnApi::targetFor (*session.getSong(), *session.getTake(),
                                                      *StandaloneTransport::mixOf (*session.getTake()), true);
              target.getParentDirectory().createDirectory();
              target.replaceWithText ("not audio");
          },
          "The mix in Music/TARN can't be read. Delete Paper Planes - Take 1 - Mix - 96 BPM - D major.wav there and "
          "press play to get it again." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Standalone studio;
        ASSERT_TRUE (studio.openOn ("paper-planes", 0, 0.0));
        c.prepare (studio);

        studio.bar().playButton().triggerClick();
        ASSERT_TRUE (waitFor ([&] { return studio.editor->getNoticeText() == c.message; }));
        EXPECT_FALSE (studio.transport().isRunning());
        EXPECT_NE (studio.editor->getTakesPane().hintLineText(), c.message) << "said once, under the transport";
        EXPECT_NE (studio.recordPanel().text(), c.message);

        // The band under the header, beside the transport, is read from the lyrics pane as well.
        studio.editor->showPane (TarnEditor::Pane::lyrics);
        EXPECT_EQ (studio.editor->getNoticeText(), c.message);
        EXPECT_EQ (studio.editor->getNoticeArea().getY(), studio.editor->getHeaderArea().getBottom() + 1);
        EXPECT_GT (studio.editor->getNoticeArea().getHeight(), 0);
        EXPECT_GE (studio.editor->getLyricsPane().getY(), studio.editor->getNoticeArea().getBottom());
        studio.editor->showPane (TarnEditor::Pane::takes);

        const auto out = studio.run (441);
        EXPECT_FALSE (studio.processor->getDawTransport().playing.load());
        EXPECT_EQ (largestMismatch (studio.addedTo (out), {}, 0), 0.0f);
    }
}

// As in a DAW: stop keeps the place and play goes on from it; return to start goes to 0. The
// transport plays the selected take: choosing another one stops it.
TEST (StandaloneTransport, StopKeepsThePlaceAndReturnGoesToTheStart)
{
    Standalone studio;
    ASSERT_TRUE (studio.openOn ("midnight-drive", 0, 0.0));
    ASSERT_TRUE (studio.play());
    studio.run (44100);

    studio.bar().playButton().triggerClick();
    ASSERT_TRUE (waitFor ([&] { return ! studio.transport().isRunning(); }));
    const auto stopped = studio.run (441);
    EXPECT_EQ (studio.dawStatus(), juce::String::fromUTF8 ("Tempo 118 BPM  \xc2\xb7  stopped  \xc2\xb7  1.0 s"));
    EXPECT_EQ (largestMismatch (studio.addedTo (stopped), {}, 0), 0.0f) << "silent while stopped";

    ASSERT_TRUE (studio.play());
    studio.run (22050);
    EXPECT_DOUBLE_EQ (studio.processor->getDawTransport().position.load(), (44100 + 22050 - 441) / 44100.0);

    editortest::startButton (studio.bar()).triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50); // the click arrives
    studio.run (441);
    EXPECT_EQ (studio.processor->getDawTransport().position.load(), 0.0);
    EXPECT_TRUE (studio.processor->getDawTransport().playing.load());

    studio.editor->getSession().selectTake (1);
    EXPECT_FALSE (studio.transport().isRunning());
    EXPECT_EQ (studio.bar().playButton().getTitle(), "Play the take's mix");

    // Nor does it play on behind a screen that has no controls to stop it.
    ASSERT_TRUE (studio.play());
    studio.editor->resized();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_TRUE (studio.transport().isRunning()) << "a layout of the same screen keeps it playing";
    studio.editor->disconnect();
    EXPECT_TRUE (waitFor ([&] { return ! studio.transport().isRunning(); }));
}

// The service goes away under the window: a mix already on disk still plays, and one that is
// not says at once that it needs the service.
TEST (StandaloneTransport, PlaysTheMixOnDiskWhileTheServiceIsAway)
{
    Standalone studio;
    ASSERT_TRUE (studio.openOn ("midnight-drive", 0, 0.0));
    ASSERT_TRUE (studio.play());
    studio.bar().playButton().triggerClick();
    ASSERT_TRUE (waitFor ([&] { return ! studio.transport().isRunning(); }));

    studio.service.stop();
    editortest::windowButton (*studio.editor, "Refresh the songs").triggerClick();
    ASSERT_TRUE (waitFor ([&] { return studio.editor->getConnection().isOffline(); }));
    EXPECT_TRUE (studio.bar().isVisible());

    ASSERT_TRUE (studio.play());
    const auto out = studio.run (4410);
    EXPECT_TRUE (studio.processor->getDawTransport().playing.load());
    EXPECT_GT (studio.addedTo (out).getMagnitude (0, 4410), 0.0f) << "the mix plays";
    studio.bar().playButton().triggerClick();
    ASSERT_TRUE (waitFor ([&] { return ! studio.transport().isRunning(); }));

    studio.editor->getSession().selectTake (1);
    studio.bar().playButton().triggerClick();
    ASSERT_TRUE (waitFor (
        [&]
        {
            return studio.editor->getNoticeText()
                   == "The mix couldn't be fetched: " + juce::String (TarnApi::offlineRefusal)
                          + " Press play to try again.";
        }));
    EXPECT_FALSE (studio.transport().isRunning());
}

// Space plays and stops the Standalone's transport as it does a DAW's, wherever the keyboard is
// but in a text field, which takes it as typing.
TEST (StandaloneTransport, SpacePlaysAndStops)
{
    Standalone studio;
    ASSERT_TRUE (studio.openOn ("midnight-drive", 0, 0.0));
    auto& e = *studio.editor;
    e.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    e.setVisible (true);
    auto space = [&e] { return e.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::spaceKey, {}, ' ')); };

    editortest::takeBox (e.getTakesPane()).grabKeyboardFocus();
    ASSERT_TRUE (waitFor ([&] { return editortest::takeBox (e.getTakesPane()).hasKeyboardFocus (false); }));
    EXPECT_TRUE (space());
    ASSERT_TRUE (waitFor ([&] { return studio.transport().isRunning() && ! studio.transport().isFetching(); }));
    EXPECT_EQ (e.getSession().getTake(), &e.getSession().getSong()->takes[0]) << "the box kept its take";

    EXPECT_TRUE (space());
    EXPECT_TRUE (waitFor ([&] { return ! studio.transport().isRunning(); }));

    auto& notes = editortest::notesField (e.getTakesPane().newTakeBar());
    notes.grabKeyboardFocus();
    ASSERT_TRUE (waitFor ([&] { return notes.hasKeyboardFocus (false); }));
    EXPECT_TRUE (space());
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_EQ (notes.getText(), " ");
    EXPECT_FALSE (studio.transport().isRunning());
}

// A sound card set to another rate, as its settings allow at any time: the place keeps its time,
// and the mix plays on from there at the new rate.
TEST (StandaloneTransport, KeepsItsPlaceWhenPreparedAgainAtAnotherRate)
{
    Standalone studio;
    ASSERT_TRUE (studio.openOn ("paper-planes", 0, 0.0));
    ASSERT_TRUE (studio.play());
    studio.run (44100);
    studio.bar().playButton().triggerClick();
    ASSERT_TRUE (waitFor ([&] { return ! studio.transport().isRunning(); }));
    studio.run (441);
    ASSERT_DOUBLE_EQ (studio.processor->getDawTransport().position.load(), 1.0);

    studio.device = std::make_unique<FakeHost> (*studio.processor, 2, 48000.0, 480);
    studio.run (480);
    EXPECT_DOUBLE_EQ (studio.processor->getDawTransport().position.load(), 1.0);
    EXPECT_EQ (studio.dawStatus(), juce::String::fromUTF8 ("Tempo 96 BPM  \xc2\xb7  stopped  \xc2\xb7  1.0 s"));

    ASSERT_TRUE (studio.play());
    const auto added = studio.addedTo (studio.run (48000));
    EXPECT_DOUBLE_EQ (studio.processor->getDawTransport().position.load(), (48000 + 48000 - 480) / 48000.0);
    EXPECT_LT (relativeError (added, resampled (studio.mixOnDisk(), 48000.0, 48000, 48000)), 0.01);
}

TEST (StandaloneTransport, PlayingAndRecordingAllocateNothingOnTheAudioThread)
{
    if (! ScopedHeapCount::available())
        GTEST_SKIP() << "sanitizer build";

    Standalone studio;
    ASSERT_TRUE (studio.openOn ("paper-planes", 0, 0.0));
    ASSERT_TRUE (studio.play());
    editortest::recordButton (studio.recordPanel()).triggerClick();
    ASSERT_TRUE (waitFor ([&] { return studio.processor->getRecorder().getState() == RecState::armed; }));
    studio.device->processOneBlock (441); // the first recorded block

    std::int64_t allocations = -1;
    std::thread audio (
        [&]
        {
            const ScopedHeapCount count;

            for (int i = 0; i < 50; ++i)
                studio.device->processOneBlock (441);

            allocations = count.allocations();
        });
    audio.join();

    EXPECT_EQ (studio.processor->getRecorder().getState(), RecState::recording);
    EXPECT_EQ (allocations, 0);
}

// In a host the DAW's transport is the only one: audio passes unchanged, and the window shows
// no transport of its own, with the DAW status where it always is.
TEST (StandaloneTransport, AHostHasNoneOfIt)
{
    editortest::SignedInWindow host;
    ASSERT_TRUE (host.reaches (TarnEditor::Screen::ready));
    EXPECT_EQ (host.processor->getTransport(), nullptr);
    EXPECT_EQ (host.editor->getTransportBar(), nullptr);
    EXPECT_EQ (host.editor->getDawArea(), juce::Rectangle<int> (130, 0, 280, 54));

    FakeHost daw (*host.processor);
    daw.playHead.isPlaying = true;
    daw.processOneBlock (512);
    auto unchanged = true;

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            unchanged = unchanged && daw.block.getSample (ch, i) == FakeHost::signal (ch, i);

    EXPECT_TRUE (unchanged);
    EXPECT_TRUE (host.processor->getDawTransport().playing.load());

    Standalone standalone;
    ASSERT_TRUE (standalone.openOn ("paper-planes", 0, 0.0));
    EXPECT_EQ (standalone.bar().getBounds(), juce::Rectangle<int> (130, 11, 64, 32));
    EXPECT_EQ (standalone.editor->getDawArea(), juce::Rectangle<int> (204, 0, 206, 54));

    // Tab meets the bar where it is seen: first in the header, before the folder button.
    const auto tab = standalone.editor->createKeyboardFocusTraverser();
    EXPECT_EQ (tab->getDefaultComponent (standalone.editor.get()), &standalone.bar().playButton());
    EXPECT_EQ (tab->getNextComponent (&standalone.bar().playButton()), &editortest::startButton (standalone.bar()));
    EXPECT_EQ (tab->getNextComponent (&editortest::startButton (standalone.bar())),
               &editortest::windowButton (*standalone.editor, "Open the TARN folder of downloads"));
}
