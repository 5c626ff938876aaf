#include "EditorTestKit.h"
#include "FakeHost.h"
#include "LyricsTestKit.h"
#include "plugin/KeptCatalogue.h"
#include "plugin/WaitingVocals.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// The plug-in while the service goes away and comes back: a window on a local service that
// keeps its state across a stop and a restart on the same address.
namespace
{
using editortest::SignedInWindow;
using editortest::WindowSetup;
using Screen = TarnEditor::Screen;

const juce::String bannerText =
    juce::String::fromUTF8 ("Can't reach TARN. Showing what's on this computer. Trying again\xe2\x80\xa6");

/** A folder outside the test's profile, where the service keeps its state across restarts. */
struct ServiceFolder
{
    ServiceFolder() { folder.createDirectory(); }
    ~ServiceFolder() { folder.deleteRecursively(); }

    const juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                  .getNonexistentChildFile ("tarn-offline-service", {}, false);
};

struct Offline : ServiceFolder
{
    explicit Offline (WindowSetup::Start start = WindowSetup::window)
        : rig ({ true, start, LocalService::Options { false, folder } })
    {
    }

    juce::File keptFile() const { return rig.profile.appDir().getChildFile ("catalogue.kept"); }

    /** The main screen, once its catalogue is kept on disk. */
    bool readyAndKept()
    {
        return rig.reaches (Screen::ready) && waitFor ([this] { return keptFile().existsAsFile(); });
    }

    TarnEditor& editor() { return *rig.editor; }

    SignedInWindow rig;
};

juce::StringArray songTitles (TarnEditor& e)
{
    juce::StringArray titles;
    const auto& songs = *e.getSession().getSongs();

    for (int row = 0; row < songs.size(); ++row)
        titles.add (songs.song (row)->title);

    return titles;
}
} // namespace

// The service stops under an open window: the main screen stays with its songs and the banner,
// the flow tries again on its own, and once the service is back the banner goes.
TEST (Offline, TheMainScreenStaysWhileTheServiceIsAwayAndTheBannerGoesOnItsReturn)
{
    Offline o;
    ASSERT_TRUE (o.readyAndKept());
    auto& e = o.editor();
    const auto titles = songTitles (e);
    ASSERT_FALSE (titles.isEmpty());
    EXPECT_TRUE (e.getNoticeText().isEmpty());

    o.rig.service.stop();
    editortest::windowButton (e, "Refresh the songs").triggerClick();
    ASSERT_TRUE (waitFor ([&] { return e.getConnection().isOffline(); }));

    EXPECT_EQ (e.getScreen(), Screen::ready);
    EXPECT_EQ (e.getNoticeText(), bannerText);
    EXPECT_FALSE (e.getNoticeArea().isEmpty());
    EXPECT_GE (e.getNoticeArea().getY(), e.getHeaderArea().getBottom()) << "under the header";
    EXPECT_GE (e.getSongList().getY(), e.getNoticeArea().getBottom()) << "the list makes room for it";
    EXPECT_EQ (songTitles (e), titles);
    EXPECT_TRUE (editortest::windowButton (e, "Refresh the songs").isVisible());

    // Each try that fails waits longer, up to a minute.
    EXPECT_EQ (e.getConnection().getRetryDelayMs(), 2 * ConnectionFlow::firstRetryMs);
    ASSERT_TRUE (waitFor ([&] { return e.getConnection().getRetryDelayMs() == 4 * ConnectionFlow::firstRetryMs; },
                          ConnectionFlow::firstRetryMs + 3000))
        << "a try of its own after about two seconds";
    EXPECT_TRUE (e.getConnection().isOffline());

    ASSERT_TRUE (o.rig.service.restart());
    editortest::windowButton (e, "Refresh the songs").triggerClick();
    ASSERT_TRUE (waitFor ([&] { return ! e.getConnection().isOffline(); }));
    EXPECT_TRUE (e.getNoticeText().isEmpty());
    EXPECT_TRUE (e.getNoticeArea().isEmpty());
    EXPECT_EQ (songTitles (e), titles);
    EXPECT_TRUE (e.getConnection().getQuotaText().isNotEmpty()) << "the account was asked for again";
}

// With no Refresh at all, the flow's own tries find the service once it is back.
TEST (Offline, ItsOwnTriesFindTheServiceAgain)
{
    Offline o;
    ASSERT_TRUE (o.readyAndKept());
    auto& e = o.editor();

    o.rig.service.stop();
    editortest::windowButton (e, "Refresh the songs").triggerClick();
    ASSERT_TRUE (waitFor ([&] { return e.getConnection().isOffline(); }));

    ASSERT_TRUE (o.rig.service.restart());
    ASSERT_TRUE (waitFor ([&] { return ! e.getConnection().isOffline(); }, ConnectionFlow::firstRetryMs * 3 + 3000));
    EXPECT_EQ (e.getScreen(), Screen::ready);
    EXPECT_EQ (e.getConnection().getRetryDelayMs(), ConnectionFlow::firstRetryMs) << "the next outage starts over";
}

// A new instance started while the service is away shows the kept copy of its own sign-in
// only; any other copy, or none, leaves the unreachable card as it was.
TEST (Offline, AStartWithoutTheServiceShowsTheKeptCopyOfThisSignInOnly)
{
    struct Case
    {
        const char* what;
        std::function<void (Offline&)> change; // done while the service is away
        bool showsCopy;
    };

    const auto writeKept = [] (Offline& o, const std::string& contents)
    {
        o.keptFile().deleteFile();
        o.keptFile().replaceWithData (contents.data(), contents.size());
        ::chmod (o.keptFile().getFullPathName().toRawUTF8(), 0600);
    };

    const Case cases[] = {
        { "the copy as kept", [] (Offline&) {}, true },
        { "no copy", [] (Offline& o) { o.keptFile().deleteFile(); }, false },
        { "a copy kept for another sign-in",
          [writeKept] (Offline& o)
          {
              const auto copy = KeptCatalogue (o.keptFile()).read (o.rig.token);
              ASSERT_TRUE (copy.has_value());
              writeKept (o, KeptCatalogue::contentsFor ("another-token", *copy));
          },
          false },
        { "a damaged copy",
          [writeKept] (Offline& o)
          {
              auto contents = o.keptFile().loadFileAsString().toStdString();
              writeKept (o, contents.substr (0, contents.size() / 2));
          },
          false },
        { "a copy others may change", [] (Offline& o) { ::chmod (o.keptFile().getFullPathName().toRawUTF8(), 0666); },
          false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Offline o;
        ASSERT_TRUE (o.readyAndKept());
        const auto titles = songTitles (o.editor());
        const auto account = o.editor().getConnection().getAccountName();
        o.rig.close();
        o.rig.service.stop();

        c.change (o);
        o.rig.startProcessor();
        auto& e = o.rig.open();

        if (! c.showsCopy)
        {
            ASSERT_TRUE (o.rig.reaches (Screen::unreachable));
            EXPECT_FALSE (e.getConnection().isOffline());
            continue;
        }

        ASSERT_TRUE (o.rig.reaches (Screen::ready));
        EXPECT_TRUE (e.getConnection().isOffline());
        EXPECT_EQ (e.getNoticeText(), bannerText);
        EXPECT_EQ (songTitles (e), titles);
        EXPECT_EQ (e.getConnection().getAccountName(), account);

        ASSERT_TRUE (o.rig.service.restart());
        editortest::windowButton (e, "Refresh the songs").triggerClick();
        ASSERT_TRUE (waitFor ([&] { return ! e.getConnection().isOffline(); }));
        EXPECT_TRUE (e.getConnection().getQuotaText().isNotEmpty());
    }
}

// The kept file is owner-only, tied to the sign-in without holding its token, and gone with a
// Disconnect, even when a write was still on its way.
TEST (Offline, TheKeptCopyHoldsNoTokenAndDisconnectDeletesIt)
{
    Offline o;
    ASSERT_TRUE (o.readyAndKept());

    struct stat info
    {
    };
    ASSERT_EQ (::stat (o.keptFile().getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0600u);
    EXPECT_FALSE (o.keptFile().loadFileAsString().contains (o.rig.token));

    // A reload's write is queued, then the Disconnect comes.
    editortest::windowButton (o.editor(), "Refresh the songs").triggerClick();
    ASSERT_TRUE (o.rig.arrives ("/api/desktop/songs", 2));
    editortest::windowButton (o.editor(), "Disconnect from TARN").triggerClick();
    ASSERT_TRUE (editortest::answerAlert (juce::KeyPress (juce::KeyPress::returnKey))) << "the box asks first";
    ASSERT_TRUE (o.rig.reaches (Screen::signedOut));
    EXPECT_FALSE (o.keptFile().exists());

    juce::MessageManager::getInstance()->runDispatchLoopUntil (500);
    EXPECT_FALSE (o.keptFile().exists()) << "no write after the Disconnect";
}

// What keeps working offline, and what is refused at once with a sentence instead of waiting
// on the service.
TEST (Offline, CallsThatNeedTheServiceAreRefusedAtOnceWhileOffline)
{
    Offline o;
    ASSERT_TRUE (o.readyAndKept());
    auto& e = o.editor();
    auto& api = o.rig.processor->getApi();
    const auto* song = e.getSession().getSong();
    const auto* take = e.getSession().getTake();
    ASSERT_TRUE (song != nullptr && take != nullptr && ! take->files.empty());

    // The first file reaches the disk through its tile while the service is there.
    auto& takeFiles = e.getTakesPane().fileGrid().files();
    ASSERT_FALSE (takeFiles.isEmpty());
    takeFiles.getFirst()->get();
    ASSERT_TRUE (waitFor ([&] { return takeFiles.getFirst()->isReady(); }));
    const auto mix = takeFiles.getFirst()->localFile();

    o.rig.service.stop();
    editortest::windowButton (e, "Refresh the songs").triggerClick();
    ASSERT_TRUE (waitFor ([&] { return e.getConnection().isOffline(); }));
    ASSERT_TRUE (api.isOffline());

    const juce::String refusal (TarnApi::offlineRefusal);
    struct Call
    {
        const char* what;
        std::function<void (std::function<void (juce::String)>)> run; // hands on the call's error
    };

    const auto& songId = song->id;
    const auto& takeId = take->id;
    const Call calls[] = {
        { "a file not on disk",
          [&] (auto answered)
          {
              api.prepare (*song, *take, take->files.front(), false,
                           [answered] (juce::File, juce::String m) { answered (m); });
          } },
        { "a channel split", [&] (auto answered)
          { api.splitChannels (songId, takeId, [answered] (TarnApi::Result r, auto) { answered (r.error); }); } },
        { "a new take", [&] (auto answered)
          { api.newTake (songId, "pop", {}, [answered] (TarnApi::Result r, auto) { answered (r.error); }); } },
        { "the score", [&] (auto answered)
          { api.scoreLyrics (songId, [answered] (TarnApi::Result r, auto) { answered (r.error); }); } },
        { "a rewrite", [&] (auto answered)
          { api.rewriteSection (songId, "x", [answered] (TarnApi::Result r, auto) { answered (r.error); }); } },
    };

    for (const auto& c : calls)
    {
        SCOPED_TRACE (c.what);
        juce::String error;
        bool answered = false;
        const auto started = juce::Time::getMillisecondCounter();
        c.run (
            [&] (juce::String m)
            {
                error = m;
                answered = true;
            });
        ASSERT_TRUE (waitFor ([&] { return answered; }, 2000));
        EXPECT_EQ (error, refusal);
        EXPECT_LT (juce::Time::getMillisecondCounter() - started, 1000u) << "at once";
    }

    // The file already on disk is still there for the taking, and its tile is ready to drag.
    juce::File again;
    juce::String againError = "unanswered";
    api.prepare (*song, *take, take->files.front(), true,
                 [&] (juce::File f, juce::String m)
                 {
                     again = f;
                     againError = m;
                 });
    EXPECT_EQ (again, mix);
    EXPECT_TRUE (againError.isEmpty());

    ASSERT_FALSE (takeFiles.isEmpty());
    EXPECT_TRUE (takeFiles.getFirst()->isReady());
    EXPECT_TRUE (takeFiles.getFirst()->error().isEmpty());

    // Back online, the same calls go to the service again.
    ASSERT_TRUE (o.rig.service.restart());
    editortest::windowButton (e, "Refresh the songs").triggerClick();
    ASSERT_TRUE (waitFor ([&] { return ! e.getConnection().isOffline(); }));
    EXPECT_FALSE (api.isOffline());
}

// The kept copy reads back as the catalogue it was made of.
TEST (Offline, AKeptCopyReadsBackAsItsCatalogue)
{
    TestProfile profile;
    const KeptCatalogue kept;
    const auto songs = editortest::songsFrom (editortest::threeSongs);

    ASSERT_TRUE (kept.keep ("token-1", { juce::String::fromUTF8 ("Ana \xc2\xb7 \"M\"\n"), songs },
                            KeptCatalogue::currentStamp()));
    const auto copy = kept.read ("token-1");
    ASSERT_TRUE (copy.has_value());
    EXPECT_EQ (copy->accountName, juce::String::fromUTF8 ("Ana \xc2\xb7 \"M\"\n"));
    ASSERT_EQ (copy->songs->size(), songs->size());

    for (int row = 0; row < songs->size(); ++row)
    {
        const auto& a = *songs->song (row);
        const auto& b = *copy->songs->song (row);
        EXPECT_EQ (a.id, b.id);
        EXPECT_EQ (a.title, b.title);
        EXPECT_EQ (a.genre, b.genre);
        EXPECT_EQ (a.access, b.access);
        ASSERT_EQ (a.takes.size(), b.takes.size());

        for (size_t t = 0; t < a.takes.size(); ++t)
        {
            EXPECT_EQ (a.takes[t].id, b.takes[t].id);
            EXPECT_EQ (a.takes[t].number, b.takes[t].number);
            EXPECT_EQ (a.takes[t].numberValue, b.takes[t].numberValue);
            EXPECT_EQ (a.takes[t].bpm, b.takes[t].bpm);
            EXPECT_EQ (a.takes[t].key, b.takes[t].key);
        }
    }

    EXPECT_FALSE (kept.read ("token-2").has_value());
    const auto stamp = KeptCatalogue::currentStamp();
    kept.forget();
    EXPECT_FALSE (kept.getFile().exists());
    EXPECT_FALSE (kept.keep ("token-1", { "Ana", songs }, stamp)) << "a write from before the forgetting";
    EXPECT_FALSE (kept.getFile().exists());
}

namespace
{
const char* const vocalPath = "/api/desktop/vocal";

juce::String fieldOf (const juce::var& upload, const char* name)
{
    for (const auto& part : *upload["parts"].getArray())
        if (part["name"].toString() == name)
            return part["value"].toString();

    return {};
}

/** A second of silence as a 24-bit mono WAV file, as the recorder writes one. */
bool writeVocal (const juce::File& file)
{
    auto stream = std::make_unique<juce::FileOutputStream> (file);

    if (! stream->openedOk())
        return false;

    std::unique_ptr<juce::AudioFormatWriter> writer (
        juce::WavAudioFormat().createWriterFor (stream.get(), 48000.0, 1, 24, {}, 0));

    if (writer == nullptr)
        return false;

    stream.release();
    juce::AudioBuffer<float> silence (1, 48000);
    silence.clear();
    return writer->writeFromAudioSampleBuffer (silence, 0, silence.getNumSamples());
}

juce::Array<juce::File> unsentIn (const TestProfile& profile)
{
    return profile.musicDir().getChildFile ("TARN/Unsent vocals").findChildFiles (juce::File::findFiles, false);
}

/** Makes the window offline: the service stops, and Refresh finds it gone. */
bool takeAway (Offline& o)
{
    o.rig.service.stop();
    editortest::windowButton (o.editor(), "Refresh the songs").triggerClick();
    return waitFor ([&] { return o.editor().getConnection().isOffline(); });
}

bool bringBack (Offline& o)
{
    if (! o.rig.service.restart())
        return false;

    editortest::windowButton (o.editor(), "Refresh the songs").triggerClick();
    return waitFor ([&] { return ! o.editor().getConnection().isOffline(); });
}
} // namespace

// A vocal recorded while the service is away waits in Unsent vocals with what it was recorded
// for, is offered once the service is back, and goes once, only when the user says so.
TEST (Offline, AVocalRecordedOfflineIsOfferedOnReturnAndSentOnce)
{
    Offline o;
    ASSERT_TRUE (o.readyAndKept());
    auto& e = o.editor();
    FakeHost host (*o.rig.processor);
    ASSERT_TRUE (takeAway (o));

    ASSERT_TRUE (o.rig.processor->getRecorder().arm (
        { "midnight-drive", "md-3", 3, 1.0 },
        juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("TARN vocal offline.wav")));
    host.playHead.timeInSeconds = 3.5;
    host.playHead.isPlaying = true;
    host.run (72000, true);
    host.playHead.isPlaying = false;
    host.run (512);
    ASSERT_TRUE (waitFor ([&] { return o.rig.processor->getRecorder().getState() == RecState::failed; }));
    EXPECT_EQ (o.rig.processor->getRecorder().getStatus(),
               juce::String (TarnApi::offlineRefusal) + " Your recording is kept in Music/TARN/Unsent vocals.");

    const auto waiting = WaitingVocals::list();
    ASSERT_EQ (waiting.size(), 1u);
    EXPECT_EQ (waiting[0].song, "midnight-drive");
    EXPECT_EQ (waiting[0].takeId, "md-3");
    EXPECT_EQ (waiting[0].offsetMs, 2500);
    EXPECT_TRUE (e.getConnection().getVocalsOffer().isEmpty()) << "nothing to offer while offline";
    EXPECT_FALSE (editortest::windowButton (e, "Send the vocals recorded offline now").isVisible());

    ASSERT_TRUE (bringBack (o));
    EXPECT_EQ (e.getNoticeText(), "1 vocal recorded offline:");
    EXPECT_TRUE (editortest::windowButton (e, "Send the vocals recorded offline now").isVisible());
    EXPECT_EQ (editortest::windowButton (e, "Send the vocals recorded offline now").getButtonText(), "Send now");
    EXPECT_EQ (editortest::windowButton (e, "Send the vocals recorded offline later").getButtonText(), "Later");
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    EXPECT_TRUE (o.rig.service.requestsTo (vocalPath).isEmpty()) << "never sent without being asked";

    editortest::windowButton (e, "Send the vocals recorded offline now").triggerClick();
    editortest::windowButton (e, "Send the vocals recorded offline now").triggerClick();
    ASSERT_TRUE (waitFor ([&] { return unsentIn (o.rig.profile).isEmpty(); }));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);

    const auto uploads = o.rig.service.requestsTo (vocalPath);
    ASSERT_EQ (uploads.size(), 1);
    EXPECT_EQ (fieldOf (uploads[0], "song"), "midnight-drive");
    EXPECT_EQ (fieldOf (uploads[0], "track"), "md-3");
    EXPECT_EQ (fieldOf (uploads[0], "offsetMs"), "2500");
    EXPECT_TRUE (e.getNoticeText().isEmpty());
    EXPECT_FALSE (editortest::windowButton (e, "Send the vocals recorded offline now").isVisible());
}

// Two windows of two instances offer the same vocals; sent from both at once, each goes once.
// Later puts the offer off in its own window only.
TEST (Offline, VocalsRecordedOfflineGoOnceWithTwoWindowsOpen)
{
    Offline o;
    ASSERT_TRUE (o.readyAndKept());
    TarnProcessor second;
    TarnEditor other (second);
    ASSERT_TRUE (waitFor ([&] { return other.getScreen() == Screen::ready; }));

    const auto folder = WaitingVocals::folder();
    ASSERT_TRUE (folder.createDirectory());

    for (const auto& [name, offset] : { std::pair { "one.wav", 100 }, std::pair { "two.wav", 200 } })
    {
        const auto vocal = folder.getChildFile (name);
        ASSERT_TRUE (writeVocal (vocal));
        ASSERT_TRUE (WaitingVocals::noteBeside ({ vocal, "midnight-drive", "md-3", 3, offset }));
    }

    // What waits is found when the songs are answered.
    editortest::windowButton (o.editor(), "Refresh the songs").triggerClick();
    editortest::windowButton (other, "Refresh the songs").triggerClick();
    ASSERT_TRUE (waitFor (
        [&]
        {
            return o.editor().getNoticeText() == "2 vocals recorded offline:"
                   && other.getNoticeText() == "2 vocals recorded offline:";
        }));

    editortest::windowButton (o.editor(), "Send the vocals recorded offline now").triggerClick();
    editortest::windowButton (other, "Send the vocals recorded offline now").triggerClick();
    ASSERT_TRUE (waitFor ([&] { return unsentIn (o.rig.profile).isEmpty(); }));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (500);

    const auto uploads = o.rig.service.requestsTo (vocalPath);
    ASSERT_EQ (uploads.size(), 2);
    EXPECT_NE (fieldOf (uploads[0], "offsetMs"), fieldOf (uploads[1], "offsetMs"));
    EXPECT_TRUE (o.editor().getNoticeText().isEmpty());
    EXPECT_TRUE (other.getNoticeText().isEmpty());

    // A new one, put off in one window, is still offered in the other.
    const auto three = folder.getChildFile ("three.wav");
    ASSERT_TRUE (writeVocal (three));
    ASSERT_TRUE (WaitingVocals::noteBeside ({ three, "midnight-drive", "md-3", 3, 300 }));
    editortest::windowButton (o.editor(), "Refresh the songs").triggerClick();
    editortest::windowButton (other, "Refresh the songs").triggerClick();
    ASSERT_TRUE (waitFor ([&] { return other.getNoticeText() == "1 vocal recorded offline:"; }));
    ASSERT_TRUE (waitFor ([&] { return o.editor().getNoticeText() == "1 vocal recorded offline:"; }));
    editortest::windowButton (other, "Send the vocals recorded offline later").triggerClick();
    ASSERT_TRUE (waitFor ([&] { return other.getNoticeText().isEmpty(); }));
    EXPECT_EQ (o.editor().getNoticeText(), "1 vocal recorded offline:");
}

// A vocal whose sender went without an answer waits again, to be offered and sent: its client
// went while the service held the answer, or the process that claimed it ended. A claim of a
// process still running is left to it.
TEST (Offline, AVocalWhoseSenderWentWithoutAnAnswerWaitsAgain)
{
    Offline o;
    ASSERT_TRUE (o.readyAndKept());
    const auto folder = WaitingVocals::folder();
    ASSERT_TRUE (folder.createDirectory());
    const auto held = folder.getChildFile ("held.wav");
    ASSERT_TRUE (writeVocal (held));
    ASSERT_TRUE (WaitingVocals::noteBeside ({ held, "midnight-drive", "md-3", 3, 100 }));

    o.rig.service.hold ("POST", vocalPath, 3000);
    {
        TarnProcessor leaving;
        WaitingVocals sender;
        sender.sendAll (leaving.getApi(), [] (int, juce::String) { FAIL() << "a client gone answers nothing"; });
        EXPECT_TRUE (WaitingVocals::list().empty()) << "claimed while it is sent";
        ASSERT_TRUE (waitFor ([&] { return o.rig.service.countRequests (vocalPath) == 1; }));
    }

    ASSERT_TRUE (waitFor ([] { return WaitingVocals::list().size() == 1; }));
    std::optional<int> sent;
    WaitingVocals sender;
    sender.sendAll (o.rig.processor->getApi(), [&sent] (int count, juce::String) { sent = count; });
    ASSERT_TRUE (waitFor ([&sent] { return sent.has_value(); }, 20000));
    EXPECT_EQ (*sent, 1);
    EXPECT_FALSE (held.exists());
    EXPECT_TRUE (WaitingVocals::list().empty());

    const auto ended = fork();

    if (ended == 0)
        _exit (0);

    ASSERT_GT (ended, 0);
    ASSERT_EQ (waitpid (ended, nullptr, 0), ended);

    for (const auto& [process, waits] : { std::pair { (int) ended, true }, std::pair { (int) getppid(), false } })
    {
        const auto vocal = folder.getChildFile ("claimed by " + juce::String (process) + ".wav");
        ASSERT_TRUE (writeVocal (vocal));
        ASSERT_TRUE (WaitingVocals::noteBeside ({ vocal, "midnight-drive", "md-3", 3, 200 }));
        ASSERT_TRUE (
            vocal.getSiblingFile (vocal.getFileName() + ".send")
                .moveFileTo (vocal.getSiblingFile (vocal.getFileName() + ".sending-" + juce::String (process))));

        const auto waiting = WaitingVocals::list();
        const auto listed = std::any_of (waiting.begin(), waiting.end(),
                                         [&vocal] (const WaitingVocals::Vocal& v) { return v.file == vocal; });
        EXPECT_EQ (listed, waits) << process;
    }
}

// Offline, a token the service refuses once it is back still signs out, and takes the kept
// copy with it; what was said on the main screen meanwhile is not wiped by the tries.
TEST (Offline, ATokenRefusedOnReturnSignsOutAndForgetsTheKeptCopy)
{
    Offline o;
    ASSERT_TRUE (o.readyAndKept());
    auto& e = o.editor();
    ASSERT_TRUE (takeAway (o));

    e.getSession().selectSong ("paper-planes");
    e.getTakesPane().splitChannels();
    const auto refusal = juce::String (TarnApi::offlineRefusal);
    ASSERT_TRUE (waitFor ([&] { return e.getTakesPane().message().getText() == refusal; }, 2000));
    EXPECT_FALSE (e.getTakesPane().isSplitting());
    editortest::windowButton (e, "Refresh the songs").triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    EXPECT_EQ (e.getTakesPane().message().getText(), refusal) << "a try changes nothing said";

    ASSERT_TRUE (o.rig.service.restart());
    o.rig.service.control ("revoke", juce::var (new juce::DynamicObject()));
    editortest::windowButton (e, "Refresh the songs").triggerClick();
    ASSERT_TRUE (o.rig.reaches (Screen::signedOut));
    EXPECT_EQ (e.getSignInCard().getMessage(), "You were disconnected. Connect again to continue.");
    EXPECT_FALSE (o.keptFile().exists());
    EXPECT_FALSE (e.getConnection().isOffline());
    EXPECT_FALSE (o.rig.processor->getApi().isOffline());
}

namespace
{
const char* const lyricsSong = "paper-planes";
const char* const savedHere = "Saved on this computer; sent when TARN is back";

juce::File keptLyricsOf (Offline& o)
{
    return KeptCatalogue (o.keptFile()).lyricsFileFor (lyricsSong);
}

/** Every section's text of the song as the service holds it now. */
juce::String storedLyrics (Offline& o)
{
    const auto answer =
        o.rig.service.send ("GET", juce::String ("/api/desktop/songs/") + lyricsSong + "/lyrics", {}, o.rig.token)
            .json();
    juce::StringArray texts;

    if (const auto* sections = answer["sections"].getArray())
        for (const auto& section : *sections)
            texts.add (section["text"].toString());

    return texts.joinIntoString ("\n");
}

/** A window of a new instance while the service is away, the lyrics loaded before kept on disk. */
TarnEditor& reopenWithoutTheService (Offline& o)
{
    EXPECT_TRUE (editortest::openLyrics (o.editor(), lyricsSong));
    EXPECT_TRUE (waitFor ([&o] { return keptLyricsOf (o).existsAsFile(); }));
    o.rig.close();
    o.rig.service.stop();
    o.rig.startProcessor();
    return o.rig.open();
}
} // namespace

// Lyrics loaded once are kept with the catalogue; with the service away a new window shows
// them, editable, and says the edits wait on this computer. The score and a rewrite are
// refused at once. Once the service answers again the edit is saved with the stamp it was typed
// over: as it is when the lyrics stayed as they were, with the conflict box when they changed
// meanwhile, and then both texts are still there.
TEST (Offline, LyricsEditedOfflineAreSavedOnReturnWithTheirStamp)
{
    for (const auto changedMeanwhile : { false, true })
    {
        SCOPED_TRACE (changedMeanwhile ? "changed in the browser meanwhile" : "unchanged meanwhile");
        Offline o;
        ASSERT_TRUE (o.readyAndKept());
        auto& e = reopenWithoutTheService (o);
        ASSERT_TRUE (editortest::openLyrics (e, lyricsSong));
        ASSERT_TRUE (e.getConnection().isOffline());
        auto& lyrics = e.getLyricsDocument();

        EXPECT_TRUE (lyrics.savedText().isNotEmpty()) << "the kept copy";
        EXPECT_FALSE (e.getLyricsPane().lyricsEditor().isReadOnly());
        typeAtEnd (e, "\nwritten on the train");
        const auto mine = e.getLyricsPane().lyricsEditor().getText();
        juce::Colour colour;
        EXPECT_EQ (e.getLyricsPane().infoLine (colour), savedHere);

        lyrics.save (false, {});
        EXPECT_FALSE (lyrics.isSaving()) << "nothing is sent while TARN can't be reached";
        EXPECT_EQ (e.getLyricsPane().infoLine (colour), savedHere);

        for (auto* button : { &editortest::lyricsButton (e.getLyricsPane(), "Score the lyrics"),
                              &editortest::lyricsButton (e.getLyricsPane(), "Rewrite the section") })
        {
            lyrics.setInfo ({}, false);
            button->triggerClick();
            EXPECT_TRUE (waitFor ([&] { return lyrics.info() == TarnApi::offlineRefusal; }, 1000));
        }

        EXPECT_TRUE (lyrics.isDirty());

        ASSERT_TRUE (o.rig.service.restart());
        const auto puts = o.rig.service.countRequests (juce::String ("/api/desktop/songs/") + lyricsSong + "/lyrics");

        if (changedMeanwhile)
            o.rig.service.control ("lyrics", juce::JSON::parse (R"({ "song": "paper-planes",
                "sections": [ { "id": "pp-web", "name": "Verse 1", "text": "Written in the browser" } ] })"));

        editortest::windowButton (e, "Refresh the songs").triggerClick();
        ASSERT_TRUE (waitFor ([&] { return ! e.getConnection().isOffline(); }));

        if (changedMeanwhile)
        {
            ASSERT_TRUE (waitFor ([] { return editortest::openAlert() != nullptr; }));
            EXPECT_EQ (editortest::openAlert()->getName(), "These lyrics changed in TARN");
            EXPECT_EQ (storedLyrics (o), "Written in the browser");
            EXPECT_EQ (e.getLyricsPane().lyricsEditor().getText(), mine);
            ASSERT_TRUE (editortest::answerAlert (juce::KeyPress (juce::KeyPress::escapeKey)));
            EXPECT_TRUE (lyrics.isDirty());
            EXPECT_EQ (e.getLyricsPane().lyricsEditor().getText(), mine);
        }
        else
        {
            ASSERT_TRUE (waitFor ([&] { return storedLyrics (o).contains ("written on the train"); }));
            EXPECT_TRUE (waitFor ([&] { return ! lyrics.isDirty() && lyrics.info() == "Saved in TARN."; }));
        }

        EXPECT_GT (o.rig.service.countRequests (juce::String ("/api/desktop/songs/") + lyricsSong + "/lyrics"), puts);
    }
}

// Kept lyrics are shown for their own sign-in only, and Disconnect deletes them with the catalogue.
TEST (Offline, KeptLyricsOfAnotherSignInAreNotShownAndDisconnectDeletesThem)
{
    {
        Offline o;
        ASSERT_TRUE (o.readyAndKept());
        ASSERT_TRUE (editortest::openLyrics (o.editor(), lyricsSong));
        ASSERT_TRUE (waitFor ([&o] { return keptLyricsOf (o).existsAsFile(); }));

        const KeptCatalogue kept (o.keptFile());
        const auto document = kept.readLyrics (o.rig.token, lyricsSong);
        ASSERT_TRUE (document.has_value());
        EXPECT_FALSE (kept.readLyrics ("another-token", lyricsSong).has_value());
        EXPECT_FALSE (kept.readLyrics (o.rig.token, "midnight-drive").has_value());
        EXPECT_FALSE (keptLyricsOf (o).loadFileAsString().contains (o.rig.token));

        struct stat info
        {
        };
        ASSERT_EQ (::stat (keptLyricsOf (o).getFullPathName().toRawUTF8(), &info), 0);
        EXPECT_EQ (info.st_mode & 0777, 0600u);

        // Kept for another sign-in: offline, the pane says it can't load instead of showing them.
        const auto foreign = KeptCatalogue::lyricsContentsFor ("another-token", lyricsSong, *document);
        o.rig.close();
        o.rig.service.stop();
        keptLyricsOf (o).deleteFile();
        ASSERT_TRUE (keptLyricsOf (o).replaceWithData (foreign.data(), foreign.size()));
        ::chmod (keptLyricsOf (o).getFullPathName().toRawUTF8(), 0600);
        o.rig.startProcessor();
        auto& e = o.rig.open();
        ASSERT_TRUE (waitFor ([&e] { return e.getScreen() == Screen::ready; }));
        e.showPane (TarnEditor::Pane::lyrics);
        e.getSession().selectSong (lyricsSong);
        ASSERT_TRUE (waitFor ([&e] { return e.getLyricsDocument().infoIsError(); }));
        EXPECT_TRUE (e.getLyricsDocument().savedText().isEmpty());
        EXPECT_FALSE (e.getLyricsDocument().isAwaitingService());
    }

    Offline o;
    ASSERT_TRUE (o.readyAndKept());
    ASSERT_TRUE (editortest::openLyrics (o.editor(), lyricsSong));
    ASSERT_TRUE (waitFor ([&o] { return keptLyricsOf (o).existsAsFile(); }));
    editortest::windowButton (o.editor(), "Disconnect from TARN").triggerClick();
    ASSERT_TRUE (editortest::answerAlert (juce::KeyPress (juce::KeyPress::returnKey)));
    ASSERT_TRUE (o.rig.reaches (Screen::signedOut));
    EXPECT_FALSE (KeptCatalogue (o.keptFile()).getLyricsFolder().exists());
}
