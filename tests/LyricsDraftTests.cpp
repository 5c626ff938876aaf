#include "EditorTestKit.h"
#include "LyricsTestKit.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace
{
const char* const songId = "paper-planes";
const char* const childVariable = "TARN_TEST_TYPE_UNTIL_KILLED";

/** The draft of the song as it stands on disk. */
std::optional<juce::String> draftOnDisk()
{
    return DraftFiles (SessionModel::defaultDraftFolder()).read (songId);
}

/** This test program again, running only the typing child below, in this process's profile. */
pid_t startTypingChild()
{
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    std::string program = self.toStdString(), filter = "--gtest_filter=LyricsDraftChild.TypesUntilKilled";
    std::string marker = std::string (childVariable) + "=1";
    std::vector<char*> args { program.data(), filter.data(), nullptr };
    std::vector<char*> env;

    for (auto** e = environ; *e != nullptr; ++e)
        env.push_back (*e);

    env.push_back (marker.data());
    env.push_back (nullptr);

    pid_t pid = -1;
    return ::posix_spawn (&pid, program.c_str(), nullptr, nullptr, args.data(), env.data()) == 0 ? pid : -1;
}
} // namespace

// Run only by the test below, in its profile: types into the lyrics until it is killed.
TEST (LyricsDraftChild, TypesUntilKilled)
{
    if (std::getenv (childVariable) == nullptr)
        GTEST_SKIP() << "started by LyricsDrafts.ADraftIsBackAfterTheProcessIsKilledMidTyping";

    TarnProcessor processor;
    TarnEditor editor (processor);
    ASSERT_TRUE (editortest::openLyrics (editor, songId));

    for (int i = 0;; ++i)
        typeAtEnd (editor, i % 12 == 11 ? "\nla" : " la");
}

// A process that types into the lyrics is killed outright (SIGKILL: no window closes, nothing is
// saved). A fresh instance in the same profile opens the song with the typed text back, unsaved.
TEST (LyricsDrafts, ADraftIsBackAfterTheProcessIsKilledMidTyping)
{
    editortest::SignedInWindow w ({ true, editortest::WindowSetup::nothing });
    const auto pid = startTypingChild();
    ASSERT_GT (pid, 0);

    // Killed while it types on: some of its typing has reached the disk, some not yet.
    const auto typedSome =
        waitFor ([] { return draftOnDisk().value_or (juce::String()).contains ("la la la la"); }, 30000);
    juce::Thread::sleep (150);
    ::kill (pid, SIGKILL);
    int status = 0;
    ASSERT_EQ (::waitpid (pid, &status, 0), pid);
    ASSERT_TRUE (typedSome);
    ASSERT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == SIGKILL);

    const auto typed = draftOnDisk();
    ASSERT_TRUE (typed.has_value());
    EXPECT_EQ (w.service.countRequests (juce::String ("/api/desktop/songs/") + songId + "/lyrics"), 1)
        << "the child only loaded the lyrics: the text can only come back from the disk";

    auto& editor = w.open();
    ASSERT_TRUE (editortest::openLyrics (editor, songId));
    auto& lyrics = editor.getLyricsDocument();

    EXPECT_EQ (editor.getLyricsPane().lyricsEditor().getText(), *typed);
    EXPECT_TRUE (typed->startsWith (lyrics.savedText()));
    EXPECT_TRUE (lyrics.isDirty());
    EXPECT_EQ (lyrics.info(), "Your unsaved edits are back. Save to keep them.");
    EXPECT_EQ (editortest::windowButton (editor, "Lyrics").getButtonText(),
               juce::String (juce::CharPointer_UTF8 ("Lyrics \xe2\x80\xa2")));
}

// Closing the Standalone's window quits the app: the save that closing sent still reaches the
// service, within a bounded wait. In a host, going away never waits on the service; the draft
// on disk keeps what the cancelled save carried.
TEST (LyricsDrafts, AQuittingStandaloneWaitsForItsLastSave)
{
    struct Case
    {
        juce::AudioProcessor::WrapperType wrapper;
        bool waits;
    };

    for (const auto& c : { Case { juce::AudioProcessor::wrapperType_Standalone, true },
                           Case { juce::AudioProcessor::wrapperType_VST3, false } })
    {
        SCOPED_TRACE (c.waits ? "Standalone" : "host");
        editortest::SignedInWindow w ({ true, editortest::WindowSetup::nothing });
        juce::AudioProcessor::setTypeOfNextNewPlugin (c.wrapper);
        w.startProcessor();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

        ASSERT_TRUE (editortest::openLyrics (w.open(), songId));
        typeAtEnd (*w.editor, "\nlast words before quitting");
        const auto mine = w.editor->getLyricsPane().lyricsEditor().getText();
        const auto path = juce::String ("/api/desktop/songs/") + songId + "/lyrics";
        w.service.hold ("PUT", path, 1500);

        const auto started = juce::Time::getMillisecondCounter();
        w.close();
        w.processor.reset();
        const auto tookMs = juce::Time::getMillisecondCounter() - started;

        w.service.hold ("PUT", path, 0);

        if (c.waits)
        {
            EXPECT_GE (tookMs, 1400u);
            EXPECT_LT (tookMs, 6000u);
        }
        else
        {
            EXPECT_LT (tookMs, 1000u);
        }

        // The next start shows the text: saved when the save arrived, else as the draft.
        auto& editor = w.open();
        ASSERT_TRUE (editortest::openLyrics (editor, songId));
        EXPECT_EQ (editor.getLyricsPane().lyricsEditor().getText(), mine);

        if (c.waits)
        {
            EXPECT_EQ (editor.getLyricsDocument().savedText(), mine);
            EXPECT_FALSE (editor.getLyricsDocument().isDirty());
            EXPECT_FALSE (w.processor->getSession().hasDraft (songId)) << "the service holds the text now";
        }
    }
}

// With nothing to save, the Standalone quits at once, whatever other call is under way: here a
// sign-in that polls the service until it is approved.
TEST (LyricsDrafts, AStandaloneWithNothingToSaveQuitsAtOnce)
{
    editortest::SignedInWindow w ({ true, editortest::WindowSetup::nothing });
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    w.startProcessor();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

    ASSERT_TRUE (editortest::openLyrics (w.open(), songId));
    const auto signIn = w.processor->getApi().connect (
        false, [] (TarnApi::LinkCode) {}, [] (juce::String) {});
    ASSERT_TRUE (w.arrives ("/api/desktop/poll"));

    const auto started = juce::Time::getMillisecondCounter();
    w.close();
    w.processor.reset();
    EXPECT_LT (juce::Time::getMillisecondCounter() - started, 1000u);
}
