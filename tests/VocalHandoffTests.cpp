/*
 * Records vocals on a fake host and follows each one from arming onto a take to the upload a local
 * service receives, checking status texts, requests and the files left on disk. The tests share
 * one order: arm, run audio with the transport playing, stop it, then wait for a recorder state
 * before looking at results, because delivery goes on after the last block. Studio holds the
 * processor and the host that feeds it, and two helpers pick parts out of the logged requests. The
 * first test arms through the editor's controls; the others call the recorder directly.
 */
#include "EditorTestKit.h"
#include "FakeHost.h"
#include "WavFile.h"

#include <gtest/gtest.h>

namespace
{
// FailedUploadKeepsTheRecording spells this path out again inside its JSON fault rule, so the two
// must change together.
const char* const vocalPath = "/api/desktop/vocal";

/** A signed-in plug-in instance on a local service, with a host that can play it. */
struct Studio : editortest::SignedInWindow
{
    Studio()
        : SignedInWindow ({ true, editortest::WindowSetup::processor })
    {
        // The base class constructor has already set up the processor by the time this body runs.
        host = std::make_unique<FakeHost> (*processor);
    }

    /** Arms onto the given take as the record button does, without a window. */
    void arm (const char* song, const char* take, int number, double takeStart)
    {
        // A failed ASSERT returns from this helper only; the calling test carries on with its next
        // line.
        ASSERT_TRUE (processor->getRecorder().arm ({ song, take, number, takeStart },
                                                   tempFolder().getChildFile ("TARN vocal handoff.wav")));
    }

    /** Plays `frames` frames from host time `startTime` in real-time-sized blocks, then stops. */
    void playAndStop (double startTime, juce::int64 frames)
    {
        // Time and playing flag are both set before the first block, so that block already carries
        // the start position the offset is worked out from.
        host->playHead.timeInSeconds = startTime;
        host->playHead.isPlaying = true;
        host->run (frames, true);
        host->playHead.isPlaying = false;
        // These frames run with the transport stopped, so the processor gets audio calls in which
        // it can see the stop.
        host->run (512);
    }

    // A short-lived state can pass unseen, so the tests that wait for `sending` first make the
    // service hold its reply.
    bool waitForState (RecState s) const
    {
        return waitFor ([this, s] { return processor->getRecorder().getState() == s; });
    }

    juce::Array<juce::var> uploads() { return service.requestsTo (vocalPath); }

    static juce::File tempFolder() { return juce::File::getSpecialLocation (juce::File::tempDirectory); }

    // Matches any WAV directly in the folder, whatever its name, and does not look in subfolders.
    juce::Array<juce::File> filesIn (const juce::File& folder) const
    {
        return folder.findChildFiles (juce::File::findFiles, false, "*.wav");
    }

    juce::File unsentFolder() const { return profile.musicDir().getChildFile ("TARN").getChildFile ("Unsent vocals"); }

    // Declared here, it is destroyed before the base class's processor, which it was built on.
    std::unique_ptr<FakeHost> host;
};

// Without a part named "file" this gives a void var, whose "size" reads as 0, so the size check
// fails instead of crashing.
juce::var filePart (const juce::var& upload)
{
    for (const auto& part : *upload["parts"].getArray())
        if (part["name"].toString() == "file")
            return part;

    return {};
}

// A missing field and an empty one both give an empty string.
juce::String fieldOf (const juce::var& upload, const char* name)
{
    for (const auto& part : *upload["parts"].getArray())
        if (part["name"].toString() == name)
            return part["value"].toString();

    return {};
}
} // namespace

TEST (VocalHandoff, RecordsInTheWindowAndLandsOnTheTakeInTime)
{
    struct Case
    {
        double takeStart, hostStart;
        const char* offset;
        const char* message;
    };

    // The offset is host start minus take start, in milliseconds: 95.0 - 11.5 = 83.5 s gives
    // 83500. It is negative when the vocal starts before the take does: 1.75 - 3.0 gives -1250. In
    // the last case -1250.6 becomes -1251.
    const Case cases[] = {
        { 11.5, 95.0, "83500", "Your vocal is on take 3 in TARN, starting at 83.50 s. Open the studio to mix it." },
        { 3.0, 1.75, "-1250", "Your vocal is on take 3 in TARN, starting at -1.25 s. Open the studio to mix it." },
        // Offsets between whole milliseconds are rounded to the nearest, not cut towards zero.
        { 0.0, 2.0007, "2001", "Your vocal is on take 3 in TARN, starting at 2.00 s. Open the studio to mix it." },
        { 3.0, 1.7494, "-1251", "Your vocal is on take 3 in TARN, starting at -1.25 s. Open the studio to mix it." },
    };

    Studio studio;
    TarnEditor editor (*studio.processor);
    ASSERT_TRUE (waitFor (
        [&] { return editor.getScreen() == TarnEditor::Screen::ready && editor.getSession().getSongs()->size() > 0; }));
    editor.getSession().selectSong ("midnight-drive");
    // The index counts from zero, so 2 is the take the messages call take 3.
    editor.getSession().selectTake (2);
    ASSERT_NE (editor.getSession().getTake(), nullptr);
    ASSERT_EQ (editor.getSession().getTake()->id, "md-3");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.offset);
        // Without this, the second case would also find the first case's upload and the count of
        // one would fail.
        studio.service.clearRequests();
        editortest::takeStartField (editor.getTakesPane().recordPanel())
            .setText (juce::String (c.takeStart), juce::sendNotificationSync);
        // triggerClick only posts the click to the message loop, hence the wait for `armed` before
        // any audio runs.
        editortest::recordButton (editor.getTakesPane().recordPanel()).triggerClick();
        ASSERT_TRUE (studio.waitForState (RecState::armed));

        studio.playAndStop (c.hostStart, 72000); // 1.5 s
        ASSERT_TRUE (studio.waitForState (RecState::idle));
        EXPECT_EQ (studio.processor->getRecorder().getStatus(), c.message);
        EXPECT_EQ (editor.getTakesPane().recordPanel().text(), c.message);
        // The processor's timer tells the panel through the session.
        const auto& button = editortest::recordButton (editor.getTakesPane().recordPanel());
        EXPECT_TRUE (waitFor ([&button] { return button.getButtonText() == "Record my vocal onto this take"; }));

        const auto uploads = studio.uploads();
        ASSERT_EQ (uploads.size(), 1);
        EXPECT_EQ (fieldOf (uploads[0], "song"), "midnight-drive");
        EXPECT_EQ (fieldOf (uploads[0], "track"), "md-3");
        EXPECT_EQ (fieldOf (uploads[0], "offsetMs"), c.offset);
        // wavSize writes a real file of the same shape, so the header is counted along with the
        // 72000 x 6 bytes of audio.
        EXPECT_EQ ((juce::int64) filePart (uploads[0])["size"], wavSize (2, 72000)); // 24-bit stereo, every frame
        EXPECT_TRUE (studio.filesIn (Studio::tempFolder()).isEmpty()) << "nothing left behind";
    }
}

TEST (VocalHandoff, SendsFromOneSecondOn)
{
    Studio studio;
    studio.service.hold ("POST", vocalPath, 1500);

    studio.arm ("paper-planes", "pp-1", 2, 0.0);
    // One frame short of a second at 48 kHz; the 48000 below is the smallest length that is sent.
    studio.playAndStop (0.0, 47999);
    ASSERT_TRUE (studio.waitForState (RecState::idle));
    EXPECT_EQ (studio.processor->getRecorder().getStatus(), "That was shorter than a second, so nothing was sent.");
    EXPECT_TRUE (studio.filesIn (Studio::tempFolder()).isEmpty());

    studio.arm ("paper-planes", "pp-1", 2, 0.0);
    studio.playAndStop (0.0, 48000);
    ASSERT_TRUE (studio.waitForState (RecState::sending));
    EXPECT_EQ (studio.processor->getRecorder().getStatus(),
               juce::String::fromUTF8 ("Sending 1.0 s of vocal to take 2\xe2\x80\xa6"));
    ASSERT_TRUE (studio.waitForState (RecState::idle));
    // Requests were not cleared in between, so a count of one also proves that the short recording
    // sent nothing.
    EXPECT_EQ (studio.uploads().size(), 1);
}

TEST (VocalHandoff, SaysHowMuchOfTheVocalIsSilentAfterADiskStall)
{
    Studio studio;
    WriterStall stall (studio.processor->getRecorder().getWriterThread());
    studio.arm ("paper-planes", "pp-1", 2, 0.0);

    // The FIFO takes 63 blocks (32256 frames) of the two seconds; 63744 frames are lost.
    stall.hold();
    studio.host->playHead.isPlaying = true;
    studio.host->run (96000);
    // Released before the stop, so the writer can empty the FIFO and finish the file.
    stall.release();
    studio.host->playHead.isPlaying = false;
    studio.host->run (512);

    ASSERT_TRUE (studio.waitForState (RecState::idle));
    // 63744 lost frames / 48000 = 1.328 s, shown as 1.3 s.
    EXPECT_EQ (studio.processor->getRecorder().getStatus(),
               "Your vocal is on take 2 in TARN, starting at 0.00 s. Open the studio to mix it. 1.3 s of it could "
               "not be written in time (the computer was too busy) and is silent.");
}

TEST (VocalHandoff, FailedUploadKeepsTheRecording)
{
    struct Case
    {
        const char* name;
        std::function<void (LocalService&)> breakService;
        const char* error;
    };

    const Case cases[] = {
        { "error status",
          [] (LocalService& s)
          {
              s.control ("fault", juce::JSON::parse (R"({"method":"POST","path":"/api/desktop/vocal","status":503,
                                                          "json":{"error":"The vocal store is full."}})"));
          },
          "The vocal store is full." },
        { "service down", [] (LocalService& s) { s.stop(); }, "Can't reach TARN." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case needs its own studio: one stops the service for good, and both expect exactly
        // one kept file.
        Studio studio;
        c.breakService (studio.service);
        studio.arm ("paper-planes", "pp-1", 1, 0.0);
        studio.playAndStop (2.0, 48000);
        ASSERT_TRUE (studio.waitForState (RecState::failed));

        EXPECT_EQ (studio.processor->getRecorder().getStatus(),
                   juce::String (c.error) + " Your recording is kept in Music/TARN/Unsent vocals.");
        EXPECT_TRUE (studio.filesIn (Studio::tempFolder()).isEmpty());
        const auto kept = studio.filesIn (studio.unsentFolder());
        ASSERT_EQ (kept.size(), 1);
        EXPECT_EQ (kept[0].getFileName(), "TARN vocal handoff.wav");
        // 48000 frames x 2 channels x 3 bytes is the audio alone; the header makes a complete file
        // larger.
        EXPECT_GT (kept[0].getSize(), 48000 * 6);
    }
}

TEST (VocalHandoff, SaysWhereTheRecordingIsWhenItCannotBeMoved)
{
    Studio studio;
    ASSERT_TRUE (studio.profile.musicDir().createDirectory());
    // A plain file named TARN stops the folder for unsent vocals from being created, so the move
    // fails.
    ASSERT_TRUE (studio.profile.musicDir().getChildFile ("TARN").replaceWithText ("a file in the way"));
    studio.service.stop();

    studio.arm ("paper-planes", "pp-1", 1, 0.0);
    const auto file = studio.processor->getRecorder().getFile();
    studio.playAndStop (0.0, 48000);
    ASSERT_TRUE (studio.waitForState (RecState::failed));

    EXPECT_EQ (studio.processor->getRecorder().getStatus(),
               "Can't reach TARN. Your recording is kept at " + file.getFullPathName() + ".");
    EXPECT_TRUE (file.existsAsFile());
}

TEST (VocalHandoff, ClosingThePluginDuringAnUploadKeepsTheFile)
{
    Studio studio;
    // Held far longer than the five seconds allowed below, so closing has to abandon the upload,
    // not wait for it.
    studio.service.hold ("POST", vocalPath, 30000);
    studio.arm ("paper-planes", "pp-1", 1, 0.0);
    const auto file = studio.processor->getRecorder().getFile();
    studio.playAndStop (0.0, 48000);
    ASSERT_TRUE (studio.waitForState (RecState::sending));

    const auto started = juce::Time::getMillisecondCounterHiRes();
    // The host goes first because it was built on the processor.
    studio.host.reset();
    studio.processor.reset();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 5000.0) << "the host must not freeze";

    juce::MessageManager::getInstance()->runDispatchLoopUntil (200); // a late callback would crash here
    EXPECT_TRUE (file.existsAsFile());
}
