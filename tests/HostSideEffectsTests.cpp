/*
 * Checks what the plug-in writes to disk and what its built LV2 bundle declares. Each test sets up
 * a TestProfile before the processor or API it exercises. The first compares a listing of the
 * profile's home from before a processor's life with one from after it, the second reads
 * permission bits once a token is stored, and the third matches labels parsed from the bundle with
 * the processor's program names.
 */
#include "FakeHost.h"
#include "support/TestProfile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
// The mask keeps only the permission bits. A failed stat gives -1, which no real mode equals, so a
// missing file fails the comparison.
int modeOf (const juce::File& f)
{
    struct stat st = {};
    return ::stat (f.getFullPathName().toRawUTF8(), &st) == 0 ? (int) (st.st_mode & 0777) : -1;
}

/** Every file and folder under the profile's home, as paths relative to it. */
juce::StringArray everythingIn (const juce::File& home)
{
    juce::StringArray paths;

    for (const auto& entry : juce::RangedDirectoryIterator (home, true, "*", juce::File::findFilesAndDirectories))
        paths.add (entry.getFile().getRelativePathFrom (home));

    // Directory iteration has no promised order, so sorting is what lets two listings be compared
    // with ==.
    paths.sort (false);
    return paths;
}

/** The application folder, found without creating it (TestProfile::appDir creates it). */
juce::File appFolderOf (const TestProfile& profile)
{
    return profile.home().getChildFile (".config").getChildFile ("Application Support").getChildFile ("TARN");
}

/** The labels of the presets that the LV2 bundle's manifests declare. */
juce::StringArray lv2PresetLabels()
{
    juce::StringArray labels;

    for (const auto& entry : juce::RangedDirectoryIterator (juce::File (TARN_LV2_BUNDLE), false, "*.ttl"))
    {
        // JUCE writes each subject as its own paragraph.
        juce::StringArray paragraphs;
        // addTokens splits at single characters, so each blank line first becomes one \x01 to
        // split on.
        paragraphs.addTokens (entry.getFile().loadFileAsString().replace ("\r\n", "\n").replace ("\n\n", "\x01"),
                              "\x01", {});

        // A preset without a label still adds an empty string, so the count stays right and the
        // test can report the missing name.
        for (const auto& paragraph : paragraphs)
            if (paragraph.contains ("a pset:Preset"))
                labels.add (paragraph.fromFirstOccurrenceOf ("rdfs:label \"", false, false)
                                .upToFirstOccurrenceOf ("\"", false, false));
    }

    return labels;
}
} // namespace

// A host's scan: load, query, run a little, save the state, destroy.
TEST (HostSideEffects, ScanningThePluginLeavesNothingOnDisk)
{
    TestProfile profile;
    // Taken before the processor exists, so whatever the profile itself set up is in both
    // listings.
    const auto before = everythingIn (profile.home());

    {
        // The inner scope destroys the host and processor before the checks, so anything written
        // during destruction is caught too.
        TarnProcessor processor;
        FakeHost host (processor);
        host.playHead.isPlaying = true;
        host.run (48000);
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        EXPECT_TRUE (processor.hasEditor());
        processor.releaseResources();
    }

    EXPECT_FALSE (appFolderOf (profile).exists());
    EXPECT_EQ (everythingIn (profile.home()), before);
}

TEST (HostSideEffects, TheFirstWriteMakesTheAppFolderOwnerOnly)
{
    struct Case
    {
        const char* what;
        bool folderThere;
        int folderMode;
    };

    // The second case needs an existing folder to be tightened from 0755 to 0700, not just created
    // with the right mode.
    const Case cases[] = {
        { "no folder yet, nor its parent", false, 0 },
        { "a folder anyone could read", true, 0755 },
    };

    for (const auto& c : cases)
    {
        // A new profile for each case keeps the token stored by the previous one out of the
        // signed-out checks.
        TestProfile profile;
        const auto folder = appFolderOf (profile);

        if (c.folderThere)
        {
            // The mode is set by a separate chmod because the umask affects the one a new folder
            // gets.
            ASSERT_TRUE (folder.createDirectory().wasOk());
            ::chmod (folder.getFullPathName().toRawUTF8(), (mode_t) c.folderMode);
        }

        TarnApi api;
        EXPECT_EQ (api.getBaseUrl(), TARN_DEFAULT_BASE_URL) << c.what;
        EXPECT_FALSE (api.isSignedIn()) << c.what;

        api.setToken ({});
        EXPECT_EQ (folder.exists(), c.folderThere) << "signing out writes nothing: " << c.what;

        api.setToken ("abc123");
        EXPECT_EQ (modeOf (folder), 0700) << c.what;
        EXPECT_EQ (modeOf (folder.getChildFile ("plugin.token")), 0600) << c.what;
        EXPECT_EQ (folder.getChildFile ("plugin.token").loadFileAsString(), "abc123") << c.what;
        // A second TarnApi has to find the token without having been given it.
        EXPECT_EQ (TarnApi().currentToken(), "abc123") << c.what;
    }
}

TEST (HostSideEffects, TheLv2PresetHasAName)
{
    TestProfile profile;
    TarnProcessor processor;
    const auto labels = lv2PresetLabels();

    // JUCE's LV2 wrapper exports one preset per program.
    ASSERT_EQ (labels.size(), processor.getNumPrograms()) << "built bundle: " << TARN_LV2_BUNDLE;

    // The sizes were asserted equal, so i is valid for both the labels and the programs.
    for (int i = 0; i < labels.size(); ++i)
    {
        EXPECT_TRUE (labels[i].isNotEmpty()) << "preset " << i + 1;
        EXPECT_EQ (labels[i], processor.getProgramName (i));
    }
}
