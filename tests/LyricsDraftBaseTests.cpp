#include "EditorTestKit.h"
#include "LyricsTestKit.h"
#include "plugin/KeptCatalogue.h"

#include <gtest/gtest.h>

// Drafts that keep the stamp they were typed over and the instance that wrote them: two
// instances on one song, a quit and a restart lose nothing, and the service going away and
// coming back under an edit still brings up the conflict box.
namespace
{
using editortest::SignedInWindow;
using editortest::WindowSetup;
using Screen = TarnEditor::Screen;

const char* const songId = "paper-planes";

juce::var json (const char* text)
{
    return juce::JSON::parse (juce::String (juce::CharPointer_UTF8 (text)));
}

/** Every section's text of the song as the service holds it now. */
juce::String serviceText (LocalService& service, const juce::String& token)
{
    const auto answer =
        service.send ("GET", juce::String ("/api/desktop/songs/") + songId + "/lyrics", {}, token).json();
    juce::StringArray texts;

    if (const auto* sections = answer["sections"].getArray())
        for (const auto& section : *sections)
            texts.add (section["text"].toString());

    return texts.joinIntoString ("\n");
}

void changeInTheBrowser (LocalService& service)
{
    service.control ("lyrics", json (R"({ "song": "paper-planes",
                                          "sections": [ { "id": "pp-web", "name": "Verse 1",
                                                          "text": "Written in the browser" } ] })"));
}

/** Lets typed text reach the drafts on disk. */
void letDraftsReachTheDisk()
{
    waitFor ([] { return false; }, LyricsDocument::draftDelayMs + DraftFiles::gatherMs + 300);
}

juce::String editorText (TarnEditor& e)
{
    return e.getLyricsPane().lyricsEditor().getText();
}

/** Two instances, as a host loads them on two tracks, in one profile against one service. */
struct TwoOnOneSong
{
    TwoOnOneSong()
        : rig ({ true, WindowSetup::nothing })
    {
    }

    void start()
    {
        for (auto& i : instances)
        {
            i.processor = std::make_unique<TarnProcessor>();
            i.editor = std::make_unique<TarnEditor> (*i.processor);
        }
    }

    /** Closes one window and lets its save end, then the other's, then ends both instances. */
    void quit()
    {
        for (auto& i : instances)
        {
            i.editor.reset();
            i.processor->getApi().waitForSaves (10000);
            waitFor ([] { return false; }, 200); // the save's answer
        }

        for (auto& i : instances)
            i.processor.reset();
    }

    TarnEditor& window (int i) { return *instances[(size_t) i].editor; }

    SignedInWindow rig;

    struct Instance
    {
        std::unique_ptr<TarnProcessor> processor;
        std::unique_ptr<TarnEditor> editor;
    };

    std::array<Instance, 2> instances;
};
} // namespace

// One song's lyrics are typed in two windows at once; each window's draft is its own file, and
// neither overwrites the other. At the quit the first save wins and the second meets the first's
// stamp, so its text stays in its draft. After a restart the window that opens the song first
// takes the draft over, with the stamp it was typed over: saving it there brings up the conflict
// box before the service's text is overwritten, and saving in the other window sends nothing.
TEST (LyricsDraftBase, TwoWindowsAQuitAndARestartLoseNothing)
{
    struct Case
    {
        const char* name;
        int opensFirst, saves;
        bool conflictBox;
    };

    const Case cases[] = {
        { "the first window takes the draft and saves it", 0, 0, true },
        { "the second window takes the draft and saves it", 1, 1, true },
        { "the window without the draft saves", 0, 1, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TwoOnOneSong two;
        two.start();
        ASSERT_TRUE (editortest::openLyrics (two.window (0), songId)
                     && editortest::openLyrics (two.window (1), songId));

        typeAtEnd (two.window (0), "\nONE");
        typeAtEnd (two.window (1), "\nTWO");
        letDraftsReachTheDisk();

        const auto drafts = SessionModel::defaultDraftFolder().findChildFiles (juce::File::findFiles, false, "*.draft");
        EXPECT_EQ (drafts.size(), 2) << "one draft per window";
        EXPECT_EQ (two.window (0).getLyricsDocument().baseStamp(), two.window (1).getLyricsDocument().baseStamp());

        two.quit();
        EXPECT_TRUE (serviceText (two.rig.service, two.rig.token).contains ("ONE"));
        EXPECT_FALSE (serviceText (two.rig.service, two.rig.token).contains ("TWO")) << "refused: its base was old";

        two.start();
        auto& first = two.window (c.opensFirst);
        auto& other = two.window (1 - c.opensFirst);
        ASSERT_TRUE (editortest::openLyrics (first, songId));
        ASSERT_TRUE (editortest::openLyrics (other, songId));

        EXPECT_TRUE (editorText (first).contains ("TWO"));
        EXPECT_TRUE (first.getLyricsDocument().isDirty());
        EXPECT_EQ (first.getLyricsDocument().info(), "Your unsaved edits are back. Save to keep them.");
        EXPECT_TRUE (editorText (other).contains ("ONE"));
        EXPECT_FALSE (other.getLyricsDocument().isDirty()) << "the draft went to one window only";

        const auto puts = two.rig.service.countRequests (juce::String ("/api/desktop/songs/") + songId + "/lyrics");
        two.window (c.saves).getLyricsDocument().save (false, {});

        if (c.conflictBox)
        {
            ASSERT_TRUE (waitFor ([] { return editortest::openAlert() != nullptr; }));
            EXPECT_EQ (editortest::openAlert()->getName(), "These lyrics changed in TARN");
            EXPECT_TRUE (serviceText (two.rig.service, two.rig.token).contains ("ONE"));
            EXPECT_TRUE (editorText (first).contains ("TWO"));
            ASSERT_TRUE (editortest::answerAlert (juce::KeyPress (juce::KeyPress::escapeKey)));
        }
        else
        {
            waitFor ([] { return false; }, 500);
            EXPECT_EQ (editortest::openAlert(), nullptr);
            EXPECT_EQ (two.rig.service.countRequests (juce::String ("/api/desktop/songs/") + songId + "/lyrics"), puts)
                << "nothing to save there";
        }

        // Still both texts: ONE in the service, TWO in the window and its draft.
        EXPECT_TRUE (serviceText (two.rig.service, two.rig.token).contains ("ONE"));
        EXPECT_TRUE (editorText (first).contains ("TWO"));
        EXPECT_TRUE (first.getLyricsDocument().isDirty());
        two.quit();
    }
}

// Two drafts of the song left over, both refused by the service (it changed in the browser
// meanwhile): the window that opens the song asks which one to go on with, in its own box;
// the other window then gets the other draft. Escape takes neither, and leaves both on disk.
TEST (LyricsDraftBase, TwoLeftOverDraftsAreTheUsersChoice)
{
    for (const auto choice : { 1, 0 })
    {
        SCOPED_TRACE (choice == 1 ? "the newer" : "not now");
        TwoOnOneSong two;
        two.start();
        ASSERT_TRUE (editortest::openLyrics (two.window (0), songId)
                     && editortest::openLyrics (two.window (1), songId));

        typeAtEnd (two.window (0), "\nONE");
        letDraftsReachTheDisk();
        typeAtEnd (two.window (1), "\nTWO");
        letDraftsReachTheDisk();
        changeInTheBrowser (two.rig.service);
        two.quit();
        ASSERT_EQ (serviceText (two.rig.service, two.rig.token), "Written in the browser");

        // The box shows the beginning of each, newest first.
        const auto message =
            LyricsPane::draftsMessage (DraftFiles (SessionModel::defaultDraftFolder()).readAll (songId));
        EXPECT_GT (message.indexOf ("ONE"), message.indexOf ("TWO"));
        EXPECT_GT (message.indexOf ("TWO"), 0);

        two.start();
        auto& e = two.window (0);
        ASSERT_TRUE (waitFor ([&e] { return e.getScreen() == Screen::ready; }));
        e.showPane (TarnEditor::Pane::lyrics);
        e.getSession().selectSong (songId);
        ASSERT_TRUE (waitFor ([] { return editortest::openAlert() != nullptr; }));
        EXPECT_EQ (editortest::openAlert()->getName(), "Two unsaved versions of these lyrics");

        if (choice == 1)
            editortest::clickButtonReading (*editortest::openAlert(), "Go on with the newer");
        else
            ASSERT_TRUE (editortest::answerAlert (juce::KeyPress (juce::KeyPress::escapeKey)));

        ASSERT_TRUE (waitFor ([] { return editortest::openAlert() == nullptr; }));

        if (choice == 1)
        {
            EXPECT_TRUE (editorText (e).contains ("TWO")) << "the newer one";
            ASSERT_TRUE (editortest::openLyrics (two.window (1), songId));
            EXPECT_TRUE (editorText (two.window (1)).contains ("ONE")) << "the other window gets the other";

            // Each is saved with the stamp it was typed over: the browser's text is not overwritten unasked.
            e.getLyricsDocument().save (false, {});
            ASSERT_TRUE (waitFor ([] { return editortest::openAlert() != nullptr; }));
            EXPECT_EQ (editortest::openAlert()->getName(), "These lyrics changed in TARN");
            ASSERT_TRUE (editortest::answerAlert (juce::KeyPress (juce::KeyPress::escapeKey)));
        }
        else
        {
            EXPECT_FALSE (e.getLyricsDocument().isDirty());
            EXPECT_EQ (DraftFiles (SessionModel::defaultDraftFolder()).readAll (songId).size(), 2u);
        }

        EXPECT_EQ (serviceText (two.rig.service, two.rig.token), "Written in the browser");
        two.quit();
    }
}
