// A long run of random user actions on the real window while the service misbehaves at random.
// It lasts 60 s by default; TARN_SOAK_SECONDS=300 runs it for five minutes. The default seed is
// fixed, so that a run of the suite means the same thing every time; TARN_SOAK_SEED=N plays
// another sequence, TARN_SOAK_SEED=now a fresh one (the seed used is printed at the start).

#include "LyricsTestKit.h"
#include "api/Platform.h"
#include "editor/LyricsFormat.h"
#include "support/LocalService.h"
#include "support/TestProfile.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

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

void clickIfUsable (juce::Button& button)
{
    if (button.isVisible() && button.isEnabled())
        button.triggerClick();
}

void clickTile (FileRow& row)
{
    const auto t = juce::Time::getCurrentTime();
    const juce::Point<float> at (20.0f, 20.0f);
    row.mouseUp (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, {}, 1.0f, 0.0f, 0.0f, 0.0f,
                                   0.0f, &row, &row, t, at, t, 1, false));
}

bool isAllowedScreen (TarnEditor::Screen s)
{
    return s == TarnEditor::signedOut || s == TarnEditor::ready || s == TarnEditor::unreachable
           || s == TarnEditor::linking || s == TarnEditor::checking;
}

/** The endpoints faults are aimed at (prefixes, so the songs path also covers each song's calls). */
const char* const faultPaths[] = {
    "/api/desktop/me",   "/api/desktop/songs",
    "/api/desktop/file", "/api/desktop/songs/paper-planes/lyrics",
    "/api/desktop/poll", "/api/desktop/songs/midnight-drive/lyrics",
    "/api/desktop/link", "/api/desktop/songs/midnight-drive/score",
};

const char* const editableSongs[] = { "midnight-drive", "paper-planes" };

/** The signed-in window, the random user and the random service faults. */
struct Soak
{
    Soak()
        : service (LocalService::Options { true, {} })
        , random ((std::uint64_t) seed)
    {
        platform::setHookForTests ([] (const juce::String&, const juce::StringArray&) {});
        profile.pointAt (service);
        profile.storeToken (service.signIn());
        processor = std::make_unique<TarnProcessor>();
        openWindow();
    }

    ~Soak()
    {
        editor.reset();
        processor.reset();
        platform::setHookForTests (nullptr);
    }

    void openWindow() { editor = std::make_unique<TarnEditor> (*processor); }

    //==============================================================================
    void act()
    {
        answerAlertBox();
        auto& e = *editor;

        if (e.screen == TarnEditor::signedOut)
            return clickIfUsable (e.connectButton);

        if (e.screen == TarnEditor::unreachable)
            return clickIfUsable (e.refreshButton);

        // Someone with the lyrics open mostly types.
        if (e.pane == TarnEditor::lyrics && e.lyricsUsable() && pick (3) == 0)
            return typeAtEnd (e, "\nline " + juce::String (++edits));

        switch (pick (20))
        {
            case 0:
            case 1:
            case 2:
                if (e.getNumRows() > 0)
                    e.songList.selectRow (pick (e.getNumRows()));
                break;
            case 3:
                if (e.takeBox.getNumItems() > 0)
                    e.takeBox.setSelectedItemIndex (pick (e.takeBox.getNumItems()), juce::sendNotificationSync);
                break;
            case 4:
            case 5:
            case 6:
                if (! e.fileRows.isEmpty())
                    clickTile (*e.fileRows[pick (e.fileRows.size())]);
                break;
            case 7:
                clickIfUsable (e.takesTab);
                break;
            case 8:
            case 9:
                clickIfUsable (e.lyricsTab);
                break;
            case 10:
            case 11:
            case 12:
                if (e.lyricsUsable() && ! e.lyricsEditor.isReadOnly())
                    typeAtEnd (e, "\nline " + juce::String (++edits));
                break;
            case 13:
            case 14:
                clickIfUsable (e.saveButton);
                break;
            case 15:
                clickIfUsable (e.scoreButton);
                break;
            case 16:
                clickIfUsable (e.refreshButton);
                break;
            case 17:
                clickIfUsable (pick (2) == 0 ? e.wavButton : e.mp3Button);
                break;
            default:
                noteLyrics();
                editor.reset();
                pump (pick (300));
                openWindow();
                ++reopenings;
                break;
        }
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

        if (chosen->getButtonText() == "Load from TARN" && editor->lyricsSongId.isNotEmpty())
            discarded.insert (editor->lyricsSongId);

        chosen->triggerClick();
        ++boxesAnswered;
    }

    void injectFault()
    {
        const juce::String path = faultPaths[pick (juce::numElementsInArray (faultPaths))];
        const auto roll = pick (24); // signing in again is slow: revoking stays rare
        const auto kind = roll < 12 ? roll : roll % 6;
        ++faults;

        switch (kind)
        {
            case 0:
                service.control ("delay", object ({ { "path", path }, { "ms", 100 + pick (1500) } }));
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
                // A file answer of 200 is the file's bytes by contract, so broken text comes with an error there.
                const auto okStatusAllowed = path != "/api/desktop/file";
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
            default:
                service.control ("reset", object ({}));
                break;
        }
    }

    /** Someone edits a song's lyrics in the browser: unsaved text here must still win or be kept. */
    void changeLyricsElsewhere()
    {
        // Mostly the song open here, so that the next save meets the change.
        const auto openHere = editor != nullptr && editor->lyricsUsable() ? editor->lyricsSongId : juce::String();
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
        if (processor->lyricsDrafts.getAllKeys().contains (songId)
            && processor->lyricsDrafts[songId] == typed.at (songId))
            return true;

        return editor != nullptr && editor->lyricsSongId == songId && editor->lyricsDirty();
    }

    /** Remembers the text the user last saw for the song the lyrics pane holds. */
    void noteLyrics()
    {
        if (editor == nullptr || ! editor->lyricsUsable() || editor->lyricsEditor.isReadOnly())
            return;

        const auto songId = editor->lyricsSongId;

        if (discarded.count (songId) > 0)
        {
            discarded.erase (songId);
            typed.erase (songId);
        }

        if (editor->lyricsDirty() || typed.count (songId) > 0)
            typed[songId] = editor->lyricsEditor.getText();
    }

    void checkTiles()
    {
        for (auto* row : editor->fileRows)
        {
            if (row->isReady())
            {
                EXPECT_FALSE (row->localFile.getFileName().endsWith (".part")) << row->localFile.getFullPathName();
            }
        }
    }

    int pick (int count) { return std::uniform_int_distribution<int> (0, count - 1) (random); }

    void pump (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (juce::jmax (1, ms)); }

    void run (int seconds)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) seconds * 1000;

        while (juce::Time::getMillisecondCounter() < end)
        {
            if (pick (4) == 0)
                injectFault();

            act();
            ++actions;
            ++onScreen[(int) editor->screen];
            pump (20 + pick (200));
            noteLyrics();
            checkTiles();
            EXPECT_TRUE (isAllowedScreen (editor->screen)) << (int) editor->screen;
        }
    }

    /** Faults off, then the window signs in again if it has to and reaches the song list. */
    bool recover()
    {
        service.control ("reset", object ({}));

        for (int attempt = 0; attempt < 5; ++attempt)
        {
            while (openAlertBox() != nullptr)
            {
                answerAlertBox();
                pump (200);
            }

            noteLyrics();
            editor.reset();
            openWindow();

            if (waitFor ([this] { return editor->screen != TarnEditor::checking; }, 30000)
                && editor->screen == TarnEditor::signedOut)
            {
                editor->connectButton.triggerClick();
            }

            if (waitFor ([this] { return editor->screen == TarnEditor::ready; }, 30000))
                return true;
        }

        return false;
    }

    //==============================================================================
    const juce::int64 seed = soakSeed();
    TestProfile profile;
    LocalService service;
    std::mt19937_64 random;
    std::unique_ptr<TarnProcessor> processor;
    std::unique_ptr<TarnEditor> editor;

    std::map<juce::String, juce::String> typed; // song id -> the text the user last had for it
    std::set<juce::String> discarded;           // songs whose text the user chose to drop for the service's
    int onScreen[5] {};
    int actions = 0, faults = 0, edits = 0, reopenings = 0, boxesAnswered = 0;
};

juce::Array<juce::File> filesUnder (const juce::File& folder)
{
    return folder.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no);
}

/** Every file the catalogue offers, by the path a download of it lands at. */
std::map<juce::String, juce::String> downloadAddresses (const juce::var& catalogue)
{
    std::map<juce::String, juce::String> addresses;

    for (const auto& song : *catalogue.getArray())
        for (const auto& take : *song["takes"].getArray())
            for (const auto& file : *take["files"].getArray())
                for (const bool wav : { true, false })
                    addresses[TarnApi::targetFor (song, take, file, wav).getFullPathName()] =
                        juce::URL ("/api/desktop/file")
                            .withParameter ("song", song["id"].toString())
                            .withParameter ("file", file["file"].toString())
                            .withParameter ("format", wav ? "wav" : "mp3")
                            .toString (true);

    return addresses;
}
} // namespace

// Whatever the service does meanwhile, the window ends on a screen it may show, every file in
// Music/TARN is whole, and no typed lyrics are lost: each is in TARN or still kept as a draft.
TEST (Soak, RandomUseAgainstAFaultyService)
{
    Soak soak;
    std::cout << "soak seed " << soak.seed << ", " << soakSeconds() << " s" << std::endl;
    ASSERT_TRUE (waitFor ([&soak] { return soak.editor->screen == TarnEditor::ready; }, 30000));

    soak.run (soakSeconds());
    EXPECT_TRUE (isAllowedScreen (soak.editor->screen));

    const auto requestsMade = soak.service.requests().size();
    ASSERT_TRUE (soak.recover()) << "the window did not get back to the song list";

    // Closing the window saves what it can in the background; downloads still running finish.
    soak.noteLyrics();
    soak.editor.reset();
    const auto musicFolder = soak.profile.musicDir().getChildFile ("TARN");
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
        if (f.getFileName().endsWith (".part"))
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
        return sectionsToText (document["sections"]);
    };

    const auto everyTextKept = [&]
    {
        for (const auto& [songId, text] : soak.typed)
            if (lyricsInService (songId) != text && soak.processor->lyricsDrafts[songId] != text)
                return false;

        return true;
    };

    EXPECT_TRUE (waitFor (everyTextKept, 30000));

    for (const auto& [songId, text] : soak.typed)
    {
        if (lyricsInService (songId) != text)
        {
            EXPECT_EQ (soak.processor->lyricsDrafts[songId], text) << songId << " is neither saved nor kept";
        }
    }

    std::cout << "soak: " << soak.actions << " actions, " << requestsMade << " requests, " << soak.faults
              << " faults injected, " << soak.reopenings << " window reopenings, " << soak.boxesAnswered
              << " boxes answered, " << filesChecked << " files checked, " << soak.typed.size()
              << " lyrics texts checked, " << soak.edits << " edits" << std::endl;
    std::cout << "soak actions by screen (checking, signed out, linking, ready, unreachable):";
    for (auto n : soak.onScreen)
        std::cout << " " << n;
    std::cout << std::endl;
    ::testing::Test::RecordProperty ("requests", (int) requestsMade);
    ::testing::Test::RecordProperty ("faults", soak.faults);
    ::testing::Test::RecordProperty ("filesChecked", filesChecked);
}
