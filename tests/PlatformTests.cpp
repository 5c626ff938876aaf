/*
 * Checks that an address or folder reaches the desktop's opener as one unchanged argument, that a
 * hook can observe opens and drags, and that openUrl returns false when no opener can be found.
 * FakeDesktop stands in for the real program in the first two tests, and the last one points PATH
 * at an empty folder.
 */
#include "ApiRig.h"
#include "editor/Platform.h"

TEST (Platform, OpensAddressesWithoutAShell)
{
    FakeDesktop desktop;
    const auto marker = desktop.dir.getChildFile ("ran");
    const auto m = marker.getFullPathName();
    // A shell reading this would run touch through $(...), the backticks or the text after the
    // closing quote, and so create the marker.
    const juce::String hostile =
        "http://127.0.0.1:1/link/$(touch " + m + ")/`touch " + m + "`/\"; touch " + m + " \"/x\\y";

    ASSERT_TRUE (platform::openUrl (hostile));
    EXPECT_EQ (desktop.waitForArguments(), juce::StringArray (hostile));
    EXPECT_FALSE (marker.exists());
}

TEST (Platform, OpensFoldersWithoutAShell)
{
    FakeDesktop desktop;
    const auto folder = desktop.dir.getChildFile ("AC$(id) `x` \"y\"");
    folder.createDirectory();

    ASSERT_TRUE (platform::openFolder (folder));
    EXPECT_EQ (desktop.waitForArguments(), juce::StringArray (folder.getFullPathName()));
}

TEST (Platform, HookSeesWhatWouldBeOpenedOrDragged)
{
    juce::StringArray seen;
    platform::setHookForTests ([&] (const juce::String& kind, const juce::StringArray& args)
                               { seen.add (kind + "=" + args.joinIntoString ("|")); });

    EXPECT_TRUE (platform::openUrl (juce::URL ("https://tarn.test/song/1")));
    EXPECT_TRUE (platform::openFolder (juce::File ("/tmp/TARN")));
    EXPECT_TRUE (platform::dragFilesToHost ({ "/a.wav", "/b.wav" }, nullptr));
    // The hook holds a reference to seen, so it is removed before that array goes out of scope.
    platform::setHookForTests (nullptr);

    EXPECT_EQ (seen, juce::StringArray ({ "url=https://tarn.test/song/1", "folder=/tmp/TARN", "drag=/a.wav|/b.wav" }));
}

TEST (Platform, ReportsFailureWhenNoBrowserProgramExists)
{
    const auto oldPath = juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin:/bin");
    const auto empty = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getChildFile ("tarn-empty-" + juce::Uuid().toString());
    empty.createDirectory();
    setenv ("PATH", empty.getFullPathName().toRawUTF8(), 1);

    // An EXPECT, so that even on failure the lines below put PATH back; it belongs to the whole
    // process, later tests included.
    EXPECT_FALSE (platform::openUrl ("https://tarn.test/"));

    setenv ("PATH", oldPath.toRawUTF8(), 1);
    empty.deleteRecursively();
}
