// A long run of random user actions on the real window while the service misbehaves at random
// and a DAW plays, stops and records through the plug-in.
// It lasts 60 s by default; TARN_SOAK_SECONDS=300 runs it for five minutes. The default seed is
// fixed, so that a run of the suite means the same thing every time; TARN_SOAK_SEED=N plays
// another sequence, TARN_SOAK_SEED=now a fresh one (the seed used is printed at the start).

#include "EditorTestKit.h"
#include "FakeHost.h"
#include "LyricsTestKit.h"
#include "WavFile.h"
#include "api/DownloadRecord.h"
#include "plugin/LyricsFormat.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <thread>

namespace
{
int soakSeconds()
{
    const auto text = juce::SystemStats::getEnvironmentVariable ("TARN_SOAK_SECONDS", "60");
    return juce::jlimit (1, 24 * 3600, text.getIntValue());
}

juce::int64 soakSeed()
{
    const auto text = juce::SystemStats::getEnvironmentVariable ("TARN_SOAK_SEED", {});
    if (text == "now")
        return juce::Time::currentTimeMillis();

    return text.isNotEmpty() ? text.getLargeIntValue() : 20261230;
}

juce::var object (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    auto* o = new juce::DynamicObject();

    for (const auto& [name, value] : properties)
        o->setProperty (name, value);

    return juce::var (o);
}

juce::AlertWindow* openAlertBox()
{
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* box = dynamic_cast<juce::AlertWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
            return box;

    return nullptr;
}

juce::Array<juce::TextButton*> buttonsOf (juce::Component& parent)
{
    juce::Array<juce::TextButton*> found;

    for (auto* child : parent.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            found.add (button);

    return found;
}

/** Whether the user could reach the control: it and every pane it sits in are visible. */
bool isShownInWindow (const juce::Component& c)
{
    for (auto* part = &c; part->getParentComponent() != nullptr; part = part->getParentComponent())
        if (! part->isVisible())
            return false;

    return true;
}

void clickIfUsable (juce::Button& button)
{
    if (isShownInWindow (button) && button.isEnabled())
        button.triggerClick();
}

void clickTile (FileTile& row)
{
    const auto t = juce::Time::getCurrentTime();
    const juce::Point<float> at (20.0f, 20.0f);
    row.mouseUp (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, {}, 1.0f, 0.0f, 0.0f, 0.0f,
                                   0.0f, &row, &row, t, at, t, 1, false));
}

bool isAllowedScreen (TarnEditor::Screen s)
{
    return s == TarnEditor::Screen::signedOut || s == TarnEditor::Screen::ready || s == TarnEditor::Screen::unreachable
           || s == TarnEditor::Screen::linking || s == TarnEditor::Screen::checking;
}

/** The endpoints faults are aimed at (prefixes, so the songs path also covers each song's calls). */
const char* const faultPaths[] = {
    "/api/desktop/me",    "/api/desktop/songs",
    "/api/desktop/file",  "/api/desktop/songs/paper-planes/lyrics",
    "/api/desktop/poll",  "/api/desktop/songs/midnight-drive/lyrics",
    "/api/desktop/link",  "/api/desktop/songs/midnight-drive/score",
    "/api/desktop/vocal", "/api/desktop/songs/midnight-drive/rewrite",
    "/api/audio",         "/api/desktop/songs/paper-planes/rewrite",
    "/api/desktop/vocal", "/api/desktop/songs/paper-planes/stems",
    "/api/audio",         "/api/desktop/songs/midnight-drive/stems",
};

/** Answers whose 2xx status alone means it worked: the file's bytes, or the vocal placed on its take. */
bool okStatusIsTheAnswer (const juce::String& path)
{
    return path == "/api/desktop/file" || path == "/api/desktop/vocal";
}

/** A DAW that calls processBlock at the pace of the audio all along, playing or not, as hosts do. */
class RunningHost
{
public:
    explicit RunningHost (TarnProcessor& p)
        : host (p)
        , audio ([this] { run(); })
    {
    }

    ~RunningHost()
    {
        quit = true;
        audio.join();
    }

    bool isPlaying() const { return host.playHead.isPlaying; }

    void play (double fromSeconds)
    {
        host.playHead.timeInSeconds = fromSeconds;
        host.playHead.isPlaying = true;
    }

    void stop() { host.playHead.isPlaying = false; }

private:
    void run()
    {
        const std::chrono::duration<double> blockLength (host.maxBlock / host.sampleRate);
        auto due = std::chrono::steady_clock::now();

        while (! quit)
        {
            host.processOneBlock (host.maxBlock);
            due += std::chrono::duration_cast<std::chrono::steady_clock::duration> (blockLength);
            std::this_thread::sleep_until (due);
        }
    }

    FakeHost host;
    std::atomic<bool> quit { false };
    std::thread audio;
};

/** A vocal the DAW played into the plug-in, and what it should have become. */
struct Recording
{
    juce::String fileName, takeId;
    juce::int64 frames = 0;
    int offsetMs = 0;
};

const char* const editableSongs[] = { "midnight-drive", "paper-planes" };

/** Where the soak's service keeps its state, so that it can go away and come back. */
struct ServiceState
{
    ServiceState() { folder.createDirectory(); }
    ~ServiceState() { folder.deleteRecursively(); }

    const juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                  .getNonexistentChildFile ("tarn-soak-service", {}, false);
};

/** The signed-in window, the random user and the random service faults. */
struct Soak
    : ServiceState
    , editortest::SignedInWindow
{
    Soak()
        : SignedInWindow ({ true, editortest::WindowSetup::nothing, LocalService::Options { true, folder } })
        , random ((std::uint64_t) seed)
    {
        firstCatalogue = service.send ("GET", "/api/desktop/songs", {}, token).json();
        host = std::make_unique<RunningHost> (startProcessor());
        open();
    }

    ~Soak()
    {
        close();
        host.reset();
    }

    //==============================================================================
    void act()
    {
        answerAlertBox();
        answerMenu();
        auto& e = *editor;

        if (e.getScreen() == TarnEditor::Screen::signedOut)
            return clickIfUsable (editortest::cardButton (e.getSignInCard(), "Connect to TARN"));

        if (e.getScreen() == TarnEditor::Screen::unreachable)
            return clickIfUsable (editortest::cardButton (e.getSignInCard(), "Try TARN again"));

        // Someone with the lyrics open mostly types, and now and then asks for a new take on a section.
        if (e.getPane() == TarnEditor::Pane::lyrics && e.getLyricsDocument().isUsable())
        {
            const auto roll = pick (6);

            if (roll < 2)
                return typeAtEnd (e, "\nline " + juce::String (++edits));

            if (roll == 2)
                return askForRewrite (e);
        }

        switch (pick (39))
        {
            case 0:
            case 1:
            case 2:
                if (e.getSongList().getNumRows() > 0)
                    editortest::songRows (e.getSongList()).selectRow (pick (e.getSongList().getNumRows()));
                break;
            case 3:
            case 4:
                if (editortest::takeBox (e.getTakesPane()).getNumItems() > 0)
                    editortest::takeBox (e.getTakesPane())
                        .setSelectedItemIndex (pick (editortest::takeBox (e.getTakesPane()).getNumItems()),
                                               juce::sendNotificationSync);
                break;
            case 5:
            case 6:
            case 7:
                if (auto& grid = e.getTakesPane().fileGrid(); ! grid.files().isEmpty())
                    if (auto* tile = grid.scrollToFile (pick (grid.files().size())))
                        clickTile (*tile);
                break;
            case 8:
            case 9:
                clickIfUsable (editortest::windowButton (e, "Takes"));
                break;
            case 10:
            case 11:
                clickIfUsable (editortest::windowButton (e, "Lyrics"));
                break;
            case 12:
            case 13:
                if (e.getLyricsDocument().isUsable() && ! e.getLyricsPane().lyricsEditor().isReadOnly())
                    typeAtEnd (e, "\nline " + juce::String (++edits));
                break;
            case 14:
            case 15:
                clickIfUsable (editortest::lyricsButton (e.getLyricsPane(), "Save the lyrics"));
                break;
            case 16:
                clickIfUsable (editortest::lyricsButton (e.getLyricsPane(), "Score the lyrics"));
                break;
            case 17:
                clickIfUsable (editortest::windowButton (e, "Refresh the songs"));
                break;
            case 18:
                clickIfUsable (pick (2) == 0 ? editortest::takesButton (e.getTakesPane(), "Get files as WAV")
                                             : editortest::takesButton (e.getTakesPane(), "Get files as MP3"));
                break;
            case 19:
            case 20:
            case 21:
            case 22:
                askToRecord (e);
                break;
            case 23:
                if (isShownInWindow (editortest::takeStartField (e.getTakesPane().recordPanel())))
                    editortest::takeStartField (e.getTakesPane().recordPanel())
                        .setText (juce::String (pick (1200) / 10.0), juce::sendNotificationSync);
                break;
            case 24:
            case 25:
                clickIfUsable (editortest::takesButton (e.getTakesPane(), "Split into channels"));
                break;
            case 26:
            case 27:
                askForNewTake (e);
                break;
            case 28:
            case 29:
            case 30:
                askForRewrite (e);
                break;
            case 31:
                if (pick (4) == 0 && isShownInWindow (editortest::windowButton (e, "Disconnect from TARN")))
                {
                    // The box asks first, and the user answers it either way.
                    clickIfUsable (editortest::windowButton (e, "Disconnect from TARN"));
                    editortest::answerAlert (
                        juce::KeyPress (pick (2) == 0 ? juce::KeyPress::returnKey : juce::KeyPress::escapeKey));
                }
                break;
            case 32:
            case 33:
                askToRecord (e);
                break;
            case 34:
                // The vocals recorded while the service was away are mostly sent, now and then put off.
                clickIfUsable (pick (4) == 0 ? editortest::windowButton (e, "Send the vocals recorded offline later")
                                             : editortest::windowButton (e, "Send the vocals recorded offline now"));
                break;
            default:
                noteLyrics();
                editor.reset();
                pump (pick (300));
                open();
                ++reopenings;
                break;
        }
    }

    /** Someone about to sing goes to the takes and arms (or, when armed, cancels). */
    void askToRecord (TarnEditor& e)
    {
        if (e.getPane() != TarnEditor::Pane::takes)
            return clickIfUsable (editortest::windowButton (e, "Takes"));

        clickIfUsable (editortest::recordButton (e.getTakesPane().recordPanel()));
    }

    /** Someone after a new take on a section goes to the lyrics and puts the caret in it. */
    void askForRewrite (TarnEditor& e)
    {
        if (e.getPane() != TarnEditor::Pane::lyrics)
            return clickIfUsable (editortest::windowButton (e, "Lyrics"));

        if (e.getLyricsDocument().isUsable())
        {
            e.getLyricsPane().lyricsEditor().setCaretPosition (
                pick (e.getLyricsPane().lyricsEditor().getTotalNumChars() + 1));
            clickIfUsable (editortest::lyricsButton (e.getLyricsPane(), "Rewrite the section"));
        }
    }

    void askForNewTake (TarnEditor& e)
    {
        if (! isShownInWindow (editortest::newTakeButton (e.getTakesPane().newTakeBar())))
            return;

        for (auto* box : { &editortest::newTakeBox (e.getTakesPane().newTakeBar(), "Energy of the new take"),
                           &editortest::newTakeBox (e.getTakesPane().newTakeBar(), "Tempo of the new take"),
                           &editortest::newTakeBox (e.getTakesPane().newTakeBar(), "Voice of the new take") })
            box->setSelectedItemIndex (pick (box->getNumItems()), juce::sendNotificationSync);

        editortest::notesField (e.getTakesPane().newTakeBar())
            .setText (pick (2) == 0 ? juce::String() : "  soak take " + juce::String (actions) + " ");
        clickIfUsable (editortest::newTakeButton (e.getTakesPane().newTakeBar()));
    }

    /** The DAW's transport: mostly pressed after arming, as a singer does. */
    void moveTransport()
    {
        if (host->isPlaying())
        {
            if (pick (18) == 0)
                stopTransport();

            return;
        }

        if (pick (processor->getRecorder().getState() == RecState::armed ? 3 : 12) == 0)
            host->play (pick (1200) / 10.0);
    }

    /** Stops the DAW; a recording that ran ends at the next block and is noted with what it holds. */
    void stopTransport()
    {
        const auto wasRecording = processor->getRecorder().getState() == RecState::recording;
        host->stop();

        if (! wasRecording)
            return;

        EXPECT_TRUE (waitFor ([this] { return processor->getRecorder().getState() != RecState::recording; }))
            << "a stopped DAW did not end the recording";
        const auto& p = *processor;
        recordings.push_back (
            { p.getRecorder().getFile().getFileName(), p.getRecorder().getTake().takeId,
              p.getRecorder().getSamplesRecorded(),
              juce::roundToInt ((p.getRecorder().getRecordStart() - p.getRecorder().getTake().start) * 1000.0) });
    }

    /** The DAW stops and whatever was recorded has been sent or kept. */
    bool settleRecordings()
    {
        stopTransport();
        return waitFor (
            [this]
            {
                const auto s = processor->getRecorder().getState();
                return s != RecState::stopped && s != RecState::sending;
            },
            60000);
    }

    /** An open menu (the rewrite's new takes) gets one of its lines chosen, or is dismissed. */
    void answerMenu()
    {
        auto* menu = juce::Component::getCurrentlyModalComponent();

        if (menu == nullptr || dynamic_cast<juce::AlertWindow*> (menu) != nullptr)
            return;

        if (pick (4) == 0)
        {
            menu->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
            return;
        }

        for (auto steps = 1 + pick (6); steps > 0; --steps)
            menu->keyPressed (juce::KeyPress (juce::KeyPress::downKey));

        menu->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        ++rewritesChosen;
    }

    /** A conflict box (or any other box) gets one of its answers; "Load from TARN" drops the text here. */
    void answerAlertBox()
    {
        auto* box = openAlertBox();

        if (box == nullptr)
            return;

        const auto buttons = buttonsOf (*box);

        if (buttons.isEmpty())
            return;

        auto* chosen = buttons[pick (buttons.size())];

        if (chosen->getButtonText() == "Load from TARN" && editor->getLyricsDocument().songId().isNotEmpty())
            discarded.insert (editor->getLyricsDocument().songId());

        chosen->triggerClick();
        ++boxesAnswered;
    }

    void injectFault()
    {
        const juce::String path = faultPaths[pick (juce::numElementsInArray (faultPaths))];
        const auto roll = pick (28); // signing in again is slow: revoking stays rare
        const auto kind = roll < 12 ? roll : roll < 24 ? roll % 6 : 12;
        ++faults;

        switch (kind)
        {
            case 0:
                service.hold ({}, path, 100 + pick (1500));
                break;
            case 1:
            {
                const int statuses[] = { 400, 404, 429, 500, 502, 503 };
                service.control ("fault", object ({ { "path", path },
                                                    { "status", statuses[pick (6)] },
                                                    { "json", object ({ { "error", "The soak says no." } }) } }));
                break;
            }
            case 2:
                service.control ("fault", object ({ { "path", path }, { "status", 500 } }));
                break;
            case 3:
            {
                // Where a 2xx is the answer by contract, broken text comes with an error status.
                const auto okStatusAllowed = ! okStatusIsTheAnswer (path);
                service.control ("fault", object ({ { "path", path },
                                                    { "status", okStatusAllowed && pick (2) == 0 ? 200 : 502 },
                                                    { "body", "{\"songs\": [ {\"id\": " } }));
                break;
            }
            case 4:
                service.control ("fault", object ({ { "path", path }, { "mode", "drop" } }));
                break;
            case 5:
                service.control ("fault", object ({ { "path", "/api/desktop/file" }, { "mode", "truncate" } }));
                break;
            case 6:
                service.control ("revoke", object ({}));
                break;
            case 7:
                changeLyricsElsewhere();
                break;
            case 12:
                injectHostileAnswer (path);
                break;
            default:
                service.control ("reset", object ({}));
                break;
        }
    }

    /** Answers the window must refuse whole, the service left as it was: nesting that would
        overflow a recursive parser, bodies too big to hold, bodies cut short or dripped,
        redirects anywhere, empty answers, and tokens no request can carry. */
    void injectHostileAnswer (const juce::String& path)
    {
        // Where a 2xx is the answer by contract, a body that isn't the answer comes with an error status.
        const auto status = okStatusIsTheAnswer (path) ? 502 : 200;
        const auto error = object ({ { "error", "The soak answers badly." } });

        switch (pick (9))
        {
            case 0:
                service.fault (object ({ { "path", path },
                                         { "mode", "deep" },
                                         { "status", status },
                                         { "depth", 100000 + pick (900000) } }));
                break;
            case 1:
                service.fault (object ({ { "path", path },
                                         { "mode", "huge" },
                                         { "status", status },
                                         { "bytes", (8 + pick (57)) << 20 } }));
                break;
            case 2:
            case 3:
            {
                // A path's own answer is cut only for reads, where a lost answer leaves nothing done.
                auto cut = pick (2) == 0
                               ? object ({ { "method", "GET" }, { "path", path }, { "mode", "cut" } })
                               : object ({ { "path", path }, { "mode", "cut" }, { "status", 200 }, { "json", error } });

                if (pick (2) == 0)
                    cut.getDynamicObject()->setProperty ("bytes", pick (20)); // fewer than any answer has

                service.fault (cut);
                break;
            }
            case 4:
                // A read's own answer of a few kilobytes at a few kilobytes a second (a file's would take minutes).
                if (path != "/api/desktop/file")
                {
                    service.fault (object ({ { "method", "GET" },
                                             { "path", path },
                                             { "mode", "drip" },
                                             { "bytesPerSecond", 2000 + pick (18000) } }));
                    break;
                }
                [[fallthrough]];
            case 5:
                service.fault (object ({ { "path", path },
                                         { "mode", "drip" },
                                         { "bytesPerSecond", 20 + pick (180) },
                                         { "status", 503 },
                                         { "json", error } }));
                break;
            case 6:
                injectRedirect (path);
                break;
            case 7:
                service.fault (object ({ { "path", path }, { "mode", "empty" } }));
                break;
            default:
                issueOddToken();
                break;
        }
    }

    /** Redirects of every kind, for reads and posts alike: a client that follows none of them sends
        no token or upload anywhere it wasn't meant to go. */
    void injectRedirect (const juce::String& path)
    {
        const int statuses[] = { 301, 302, 303, 307, 308 };
        const auto port = service.url().fromLastOccurrenceOf (":", false, false);
        const juce::String locations[] = {
            service.url() + path,               // the same address again
            path,                               // relative
            "https://127.0.0.1:" + port + path, // the same host on another scheme
            "http://localhost:" + port + path,  // another origin, as a move from https to http would be
            "//127.0.0.1:9" + path,             // scheme-relative, to a port nobody listens on
            "ftp://127.0.0.1/x",
            "file:///etc/passwd",
        };

        service.fault (object ({ { "path", path },
                                 { "mode", "redirect" },
                                 { "status", statuses[pick (juce::numElementsInArray (statuses))] },
                                 { "location", locations[pick (juce::numElementsInArray (locations))] } }));
    }

    /** The next sign-in hands out a token no request can carry, or none; now and then the window is
        made to sign in again soon. */
    void issueOddToken()
    {
        const juce::String tokens[] = {
            "",
            "line\r\nbreak",
            "control" + juce::String::charToString ((juce::juce_wchar) 1) + "character",
            " two words ",
            juce::String::repeatedString ("t", 300 * 1024),
        };

        service.control ("issue-token", object ({ { "token", tokens[pick (juce::numElementsInArray (tokens))] } }));

        if (pick (3) == 0)
            service.control ("revoke", object ({}));
    }

    /** Someone edits a song's lyrics in the browser: unsaved text here must still win or be kept. */
    void changeLyricsElsewhere()
    {
        // Mostly the song open here, so that the next save meets the change.
        const auto openHere = editor != nullptr && editor->getLyricsDocument().isUsable()
                                  ? editor->getLyricsDocument().songId()
                                  : juce::String();
        const juce::String songId = openHere.isNotEmpty() && pick (3) != 0 ? openHere : editableSongs[pick (2)];
        const auto sections = juce::Array<juce::var> { object (
            { { "name", "Verse 1" }, { "text", "Written elsewhere " + juce::String (faults) } }) };
        service.control ("lyrics", object ({ { "song", songId }, { "sections", sections } }));

        // What this window had already saved is now legitimately replaced.
        if (typed.count (songId) > 0 && ! isUnsavedHere (songId))
            typed.erase (songId);
    }

    bool isUnsavedHere (const juce::String& songId) const
    {
        if (processor->getSession().hasDraft (songId) && processor->getSession().draftOf (songId) == typed.at (songId))
            return true;

        return editor != nullptr && editor->getLyricsDocument().songId() == songId
               && editor->getLyricsDocument().isDirty();
    }

    /** Remembers the text the user last saw for the song the lyrics pane holds. */
    void noteLyrics()
    {
        if (editor == nullptr || ! editor->getLyricsDocument().isUsable()
            || editor->getLyricsPane().lyricsEditor().isReadOnly())
            return;

        const auto songId = editor->getLyricsDocument().songId();

        if (discarded.count (songId) > 0)
        {
            discarded.erase (songId);
            typed.erase (songId);
        }

        if (editor->getLyricsDocument().isDirty() || typed.count (songId) > 0)
            typed[songId] = editor->getLyricsPane().lyricsEditor().getText();
    }

    void checkTiles()
    {
        for (auto* file : editor->getTakesPane().fileGrid().files())
        {
            if (file->isReady())
            {
                EXPECT_FALSE (file->localFile().getFileName().endsWith (".part"))
                    << file->localFile().getFullPathName();
            }
        }
    }

    int pick (int count) { return std::uniform_int_distribution<int> (0, count - 1) (random); }

    int countRequests (const juce::String& pathEnd)
    {
        int count = 0;
        const auto log = service.requests();

        for (const auto& r : *log.getArray())
            count += r["path"].toString().endsWith (pathEnd) ? 1 : 0;

        return count;
    }

    void pump (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (juce::jmax (1, ms)); }

    void run (int seconds)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) seconds * 1000;

        while (juce::Time::getMillisecondCounter() < end)
        {
            // Faults are armed on a service that is there.
            if (service.isRunning() && pick (4) == 0)
                injectFault();

            takeServiceAwayOrBack();

            moveTransport();
            act();
            ++actions;
            ++onScreen[(int) editor->getScreen()];
            pump (20 + pick (200));
            noteLyrics();
            checkTiles();
            EXPECT_TRUE (isAllowedScreen (editor->getScreen())) << (int) editor->getScreen();
        }
    }

    /** Now and then the service goes away for a few seconds, as a connection on a train does,
        and comes back on the same address with all it had. */
    void takeServiceAwayOrBack()
    {
        if (service.isRunning())
        {
            // At random, and at the latest every 150 actions, so that every run has its outages.
            if (pick (100) == 0 || actions - lastOutageAt > 150)
            {
                lastOutageAt = actions;
                service.stop();
                backAt = juce::Time::getMillisecondCounter() + 1000 + (juce::uint32) pick (6000);
                ++outages;
            }

            return;
        }

        if (juce::Time::getMillisecondCounter() >= backAt)
            bringServiceBack();
    }

    void bringServiceBack()
    {
        if (! service.isRunning())
        {
            ASSERT_TRUE (service.restart()) << "the service did not come back on its address";
        }
    }

    /** Faults off, then the window signs in again if it has to and reaches the song list as the
        service has it. */
    bool recover()
    {
        bringServiceBack();
        service.control ("reset", object ({}));

        for (int attempt = 0; attempt < 5; ++attempt)
        {
            while (openAlertBox() != nullptr || juce::Component::getCurrentlyModalComponent() != nullptr)
            {
                answerAlertBox();
                answerMenu();
                pump (200);
            }

            noteLyrics();
            editor.reset();
            open();

            if (waitFor ([this] { return editor->getScreen() != TarnEditor::Screen::checking; }, 30000)
                && editor->getScreen() == TarnEditor::Screen::signedOut)
            {
                editortest::cardButton (editor->getSignInCard(), "Connect to TARN").triggerClick();
            }

            // Sign-ins share one cancel flag, so one that an earlier window started can end this
            // window's silently and leave it showing its code; the next window opens signed in.
            if (waitFor (
                    [this] {
                        return editor->getScreen() == TarnEditor::Screen::ready
                               && ! editor->getConnection().isOffline();
                    },
                    15000))
                return true;
        }

        return false;
    }

    //==============================================================================
    const juce::int64 seed = soakSeed();
    std::mt19937_64 random;
    std::unique_ptr<RunningHost> host;
    juce::var firstCatalogue;

    std::map<juce::String, juce::String> typed; // song id -> the text the user last had for it
    std::set<juce::String> discarded;           // songs whose text the user chose to drop for the service's
    std::vector<Recording> recordings;          // every recording the DAW ended
    juce::uint32 backAt = 0;                    // while the service is away: when it comes back
    int outages = 0, lastOutageAt = 0;
    int onScreen[5] {};
    int actions = 0, faults = 0, edits = 0, reopenings = 0, boxesAnswered = 0, rewritesChosen = 0;
};

juce::Array<juce::File> filesUnder (const juce::File& folder)
{
    return folder.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no);
}

juce::String fileAddress (const juce::var& song, const juce::var& file, bool wav)
{
    return juce::URL ("/api/desktop/file")
        .withParameter ("song", song["id"].toString())
        .withParameter ("file", file["file"].toString())
        .withParameter ("format", wav ? "wav" : "mp3")
        .toString (true);
}

/** Every file the catalogue offers, by the path a download of it lands at. */
std::map<juce::String, juce::String> downloadAddresses (const juce::var& catalogue)
{
    std::map<juce::String, juce::String> addresses;

    for (const auto& song : *catalogue.getArray())
        for (const auto& take : *song["takes"].getArray())
            for (const auto& file : *take["files"].getArray())
                for (const bool wav : { true, false })
                    addresses[TarnApi::downloadedFile (::catalogue::songFrom (song), ::catalogue::takeFrom (take),
                                                       ::catalogue::fileFrom (file), wav)
                                  .getFullPathName()] = fileAddress (song, file, wav);

    return addresses;
}

/** Each take of each song with the keys of its files, a line per take. */
juce::String takesAndFiles (const ::catalogue::Catalogue& songs)
{
    juce::String listing;

    for (int row = 0; row < songs.size(); ++row)
        for (const auto& take : songs.song (row)->takes)
        {
            listing << songs.song (row)->id << " / " << take.id << ":";

            for (const auto& file : take.files)
                listing << " " << file.file;

            listing << "\n";
        }

    return listing;
}

std::set<juce::String> takesOf (const juce::var& songs, bool withChannelsOnly)
{
    std::set<juce::String> found;

    for (const auto& song : *songs.getArray())
        for (const auto& take : *song["takes"].getArray())
        {
            auto hasChannels = false;

            if (const auto* files = take["files"].getArray())
                for (const auto& file : *files)
                    hasChannels = hasChannels || file["kind"].toString() == "stem";

            if (hasChannels || ! withChannelsOnly)
                found.insert (take["id"].toString());
        }

    return found;
}

int countNew (const std::set<juce::String>& before, const std::set<juce::String>& after)
{
    int added = 0;

    for (const auto& id : after)
        added += before.count (id) == 0 ? 1 : 0;

    return added;
}

/** The host's signal repeats every 1024 frames, and channel 0 tells where in that cycle a frame
    lies: it is (7 frame mod 1024 - 512) / 1024, and 7 x 439 is 1 modulo 1024. */
juce::int64 cyclePositionOf (float firstChannelSample)
{
    const auto sevenTimesFrame = (juce::int64) juce::roundToInt (firstChannelSample * 1024.0f) + 512;
    return sevenTimesFrame * 439 % 1024;
}

/** Whether the audio is the host's signal frame after frame from wherever it began, a stretch
    the recorder had to fill with silence aside. */
juce::String signalProblem (const juce::AudioBuffer<float>& audio)
{
    juce::int64 start = -1; // where in the host's signal the first frame lies

    for (int i = 0; i < audio.getNumSamples(); ++i)
    {
        if (audio.getSample (0, i) == 0.0f && audio.getSample (1, i) == 0.0f)
            continue;

        if (start < 0)
            start = (cyclePositionOf (audio.getSample (0, i)) - i % 1024 + 1024) % 1024;

        for (int ch = 0; ch < 2; ++ch)
            if (audio.getSample (ch, i) != FakeHost::signal (ch, start + i))
                return "frame " + juce::String (i) + " is not what the DAW played";
    }

    return {};
}

/** What is wrong with the WAV of a recording, if anything: it must be whole, 24-bit stereo,
    as long as the DAW played, and hold what the DAW played. */
juce::String recordingProblem (const juce::File& f, juce::int64 frames)
{
    const auto wav = readWav (f);

    if (wav.channels != 2 || wav.bits != 24 || wav.rate != 48000.0)
        return "not a 24-bit stereo WAV at 48 kHz";

    if (wav.frames != frames)
        return juce::String (wav.frames) + " frames instead of " + juce::String (frames);

    if (f.getSize() != wavSize (2, (int) frames))
        return juce::String (f.getSize()) + " bytes for " + juce::String (frames) + " frames";

    return signalProblem (wav.audio);
}

/** A vocal the service placed on a take, fetched into a local file. */
struct StoredVocal
{
    juce::String takeId;
    int offsetMs = 0;
    juce::File copy;
};

std::vector<StoredVocal> fetchStoredVocals (LocalService& service, const juce::var& catalogue,
                                            const juce::String& token, const juce::File& folder)
{
    std::vector<StoredVocal> vocals;

    for (const auto& song : *catalogue.getArray())
        for (const auto& take : *song["takes"].getArray())
            for (const auto& file : *take["files"].getArray())
                if (file.hasProperty ("upload"))
                {
                    const auto copy = folder.getChildFile (file["file"].toString() + ".wav");
                    const auto served = service.send ("GET", fileAddress (song, file, true), juce::String(), token);
                    EXPECT_EQ (served.status, 200) << file["file"].toString();
                    copy.replaceWithData (served.data.getData(), served.data.getSize());
                    vocals.push_back ({ take["id"].toString(), (int) file["offsetMs"], copy });
                }

    return vocals;
}

struct RecordingsFound
{
    int sent = 0, kept = 0, tooShort = 0;
};

/** Every recording of a second or more is placed on its take in TARN, or kept whole in
    Unsent vocals; and nothing else is in either place. */
RecordingsFound findRecordings (const std::vector<Recording>& recordings, std::vector<StoredVocal> stored,
                                juce::Array<juce::File> kept)
{
    RecordingsFound found;

    for (const auto& r : recordings)
    {
        if (r.frames < 48000)
        {
            ++found.tooShort;
            continue;
        }

        const auto onItsTake = std::find_if (stored.begin(), stored.end(),
                                             [&r] (const StoredVocal& v) {
                                                 return v.takeId == r.takeId && v.offsetMs == r.offsetMs
                                                        && recordingProblem (v.copy, r.frames).isEmpty();
                                             });

        if (onItsTake != stored.end())
        {
            stored.erase (onItsTake);
            ++found.sent;
            continue;
        }

        const auto stem = juce::File (r.fileName).getFileNameWithoutExtension();
        const auto keptWhole =
            std::find_if (kept.begin(), kept.end(),
                          [&] (const juce::File& f)
                          { return f.getFileName().startsWith (stem) && recordingProblem (f, r.frames).isEmpty(); });

        if (keptWhole != kept.end())
        {
            kept.remove (keptWhole);
            ++found.kept;
            continue;
        }

        ADD_FAILURE() << "lost: " << r.fileName << " (" << r.frames << " frames for take " << r.takeId << " at "
                      << r.offsetMs << " ms)";
    }

    for (const auto& v : stored)
        ADD_FAILURE() << "a vocal in TARN that no recording made: " << v.copy.getFileName() << " on " << v.takeId;

    for (const auto& f : kept)
        ADD_FAILURE() << "an unsent vocal that no recording made, or not whole: " << f.getFileName() << " ("
                      << f.getSize() << " bytes)";

    return found;
}
} // namespace

// Whatever the service does meanwhile, the window ends on a screen it may show, every file in
// Music/TARN is whole, no typed lyrics are lost (each is in TARN or still kept as a draft), no
// recording is lost (each is on its take in TARN or kept in Unsent vocals), and the catalogue
// the window shows after a reload is the service's, new takes and channels included.
TEST (Soak, RandomUseAgainstAFaultyService)
{
    Soak soak;
    std::cout << "soak seed " << soak.seed << ", " << soakSeconds() << " s" << std::endl;
    ASSERT_TRUE (waitFor ([&soak] { return soak.editor->getScreen() == TarnEditor::Screen::ready; }, 30000));

    soak.run (soakSeconds());
    EXPECT_TRUE (isAllowedScreen (soak.editor->getScreen()));

    const auto requestsMade = soak.service.requests().size();
    ASSERT_TRUE (soak.recover()) << "the window did not get back to the song list";
    EXPECT_TRUE (soak.settleRecordings()) << "the last recording was neither sent nor kept";

    // Closing the window saves what it can in the background; downloads still running finish.
    soak.noteLyrics();
    soak.editor.reset();
    const auto musicFolder = soak.profile.musicDir().getChildFile ("TARN");
    const auto unsentFolder = musicFolder.getChildFile ("Unsent vocals");
    const auto noPartFiles = [&musicFolder]
    {
        for (const auto& f : filesUnder (musicFolder))
            if (f.getFileName().endsWith (".part"))
                return false;

        return true;
    };
    EXPECT_TRUE (waitFor (noPartFiles, 60000)) << "a broken download left its .part file";

    const auto token = soak.service.signIn();
    const auto catalogue = soak.service.send ("GET", "/api/desktop/songs", {}, token).json();
    ASSERT_TRUE (catalogue.isArray());
    const auto addresses = downloadAddresses (catalogue);

    int filesChecked = 0;

    for (const auto& f : filesUnder (musicFolder))
    {
        // The record of what each file was saved for and the waveform caches are the client's
        // own, not downloads.
        if (f.getFileName().endsWith (".part") || f.getFileName() == DownloadRecord::fileName
            || f.getFileName().endsWith (".peaks") || f.isAChildOf (unsentFolder))
            continue;

        const auto found = addresses.find (f.getFullPathName());

        if (found == addresses.end())
        {
            ADD_FAILURE() << "a file no download makes: " << f.getFullPathName();
            continue;
        }

        juce::MemoryBlock onDisk;
        f.loadFileAsData (onDisk);
        const auto served = soak.service.send ("GET", found->second, juce::String(), token);
        ASSERT_EQ (served.status, 200);
        EXPECT_TRUE (onDisk == served.data) << "incomplete or wrong: " << f.getFullPathName() << " ("
                                            << onDisk.getSize() << " of " << served.data.getSize() << " bytes)";
        ++filesChecked;
    }

    const auto lyricsInService = [&soak, &token] (const juce::String& songId)
    {
        const auto document = soak.service.send ("GET", songPath (songId, "lyrics"), {}, token).json();
        return sectionsToText (lyrics::sectionsFrom (document["sections"]));
    };

    const auto everyTextKept = [&]
    {
        for (const auto& [songId, text] : soak.typed)
            if (lyricsInService (songId) != text && soak.processor->getSession().draftOf (songId) != text)
                return false;

        return true;
    };

    EXPECT_TRUE (waitFor (everyTextKept, 30000));

    for (const auto& [songId, text] : soak.typed)
    {
        if (lyricsInService (songId) != text)
        {
            EXPECT_EQ (soak.processor->getSession().draftOf (songId), text) << songId << " is neither saved nor kept";
        }
    }

    // Only an armed recording may still have its file in the temporary folder.
    const auto& p = *soak.processor;
    for (const auto& f : juce::File::getSpecialLocation (juce::File::tempDirectory)
                             .findChildFiles (juce::File::findFiles, false, "TARN vocal*"))
        if (p.getRecorder().getState() != RecState::armed || f != p.getRecorder().getFile())
            ADD_FAILURE() << "a recording file left behind: " << f.getFullPathName();

    const auto servedFolder = soak.profile.home().getChildFile ("served vocals");
    ASSERT_TRUE (servedFolder.createDirectory());
    const auto recordings =
        findRecordings (soak.recordings, fetchStoredVocals (soak.service, catalogue, token, servedFolder),
                        unsentFolder.findChildFiles (juce::File::findFiles, false, "*.wav"));

    // Beside the vocals kept there are only the notes of those waiting to be sent.
    for (const auto& f : unsentFolder.findChildFiles (juce::File::findFiles, false, "*"))
        if (! f.hasFileExtension ("wav")
            && ! (f.hasFileExtension ("send") && f.getSiblingFile (f.getFileNameWithoutExtension()).existsAsFile()))
            ADD_FAILURE() << "in Unsent vocals, neither a vocal nor a waiting vocal's note: " << f.getFileName();

    // A fresh window shows the takes and files the service now has.
    ASSERT_TRUE (soak.recover()) << "the window did not get back to the song list";
    const auto latest = soak.service.send ("GET", "/api/desktop/songs", {}, soak.service.signIn()).json();
    EXPECT_EQ (takesAndFiles (*soak.editor->getSession().getSongs()),
               takesAndFiles (::catalogue::Catalogue::fromJson (latest)));
    const auto newTakes = countNew (takesOf (soak.firstCatalogue, false), takesOf (latest, false));
    const auto splits = countNew (takesOf (soak.firstCatalogue, true), takesOf (latest, true));
    const auto rewritesAsked = soak.countRequests ("/rewrite");

    std::cout << "soak: " << soak.actions << " actions, " << requestsMade << " requests, " << soak.faults
              << " faults injected, " << soak.reopenings << " window reopenings, " << soak.boxesAnswered
              << " boxes answered, " << soak.outages << " outages, " << filesChecked << " files checked, "
              << soak.typed.size() << " lyrics texts checked, " << soak.edits << " edits" << std::endl;
    std::cout << "soak: " << rewritesAsked << " rewrites asked, " << soak.rewritesChosen << " chosen, " << splits
              << " takes split, " << newTakes << " new takes, " << soak.recordings.size()
              << " recordings: " << recordings.sent << " sent, " << recordings.kept << " kept, " << recordings.tooShort
              << " too short" << std::endl;
    std::cout << "soak actions by screen (checking, signed out, linking, ready, unreachable):";
    for (auto n : soak.onScreen)
        std::cout << " " << n;
    std::cout << std::endl;
    ::testing::Test::RecordProperty ("requests", (int) requestsMade);
    ::testing::Test::RecordProperty ("faults", soak.faults);
    ::testing::Test::RecordProperty ("filesChecked", filesChecked);
    ::testing::Test::RecordProperty ("rewritesAsked", rewritesAsked);
    ::testing::Test::RecordProperty ("takesSplit", splits);
    ::testing::Test::RecordProperty ("newTakes", newTakes);
    ::testing::Test::RecordProperty ("recordingsSent", recordings.sent);
    ::testing::Test::RecordProperty ("recordingsKept", recordings.kept);
}
