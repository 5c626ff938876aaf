#include "plugin/DraftFiles.h"
#include "plugin/SessionModel.h"
#include "support/TestProfile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
juce::String utf8 (const char* text)
{
    return juce::String (juce::CharPointer_UTF8 (text));
}

int modeOf (const juce::File& f)
{
    struct stat st = {};
    return ::stat (f.getFullPathName().toRawUTF8(), &st) == 0 ? (int) (st.st_mode & 0777) : -1;
}

bool writeBytes (const juce::File& f, const void* data, size_t size)
{
    f.deleteRecursively();
    return f.replaceWithData (data, size);
}

juce::File draftFolder (const TestProfile& profile)
{
    return profile.appDir().getChildFile ("drafts");
}
} // namespace

// Typing reaches the disk within a moment, owner-only, and the file gives the text back for its
// own song only; a draft that is done with leaves no file.
TEST (DraftFiles, KeepTheNewestTextOfEachSongOwnerOnly)
{
    TestProfile profile;
    DraftFiles drafts (draftFolder (profile));
    const auto text = utf8 ("[Verse 1]\nna\xc3\xafve line\n\n[Chorus]\n\xe2\x80\xa6");

    drafts.store ("s1", "[Verse 1]\nolder");
    drafts.store ("s1", text);
    drafts.store ("s2", "[Verse 1]\nother song");
    ASSERT_TRUE (waitFor ([&] { return drafts.read ("s1") == text && drafts.read ("s2").has_value(); }));

    EXPECT_EQ (modeOf (draftFolder (profile)), 0700);
    EXPECT_EQ (modeOf (draftFolder (profile).getParentDirectory()), 0700);
    EXPECT_EQ (modeOf (drafts.fileFor ("s1")), 0600);
    EXPECT_EQ (draftFolder (profile).findChildFiles (juce::File::findFiles, false, "*.draft").size(), 2)
        << "no temporary files are left";
    EXPECT_FALSE (drafts.read ("S1").has_value()) << "song ids are compared exactly";

    // Another song's file under this song's name is not this song's draft.
    ASSERT_TRUE (drafts.fileFor ("s2").copyFileTo (drafts.fileFor ("s3")));
    EXPECT_FALSE (drafts.read ("s3").has_value());

    drafts.store ("s1", {});
    EXPECT_TRUE (waitFor ([&] { return ! drafts.fileFor ("s1").exists(); }));
    EXPECT_EQ (drafts.read ("s2"), "[Verse 1]\nother song");
}

TEST (DraftFiles, DamagedOrForeignFilesAreNoDraft)
{
    TestProfile profile;
    DraftFiles drafts (draftFolder (profile));
    const auto good = DraftFiles::contentsFor ("s1", { "[Verse 1]\nmine", 1712345678901, "writer" });
    const auto read = DraftFiles::draftIn (good, "s1");
    ASSERT_TRUE (read.has_value());
    EXPECT_EQ (read->text, "[Verse 1]\nmine");
    EXPECT_EQ (read->base, 1712345678901);
    EXPECT_EQ (read->writer, "writer");

    struct Case
    {
        const char* name;
        std::string bytes;
    };

    const std::string header = std::string ("TARN lyrics draft 1\n") + "s1\n";
    const Case cases[] = {
        { "empty", "" },
        { "another format", "TARN lyrics draft 2\ns1\ntext" },
        { "no header", "[Verse 1]\nmine" },
        { "cut inside the header", "TARN lyrics draft 1\ns" },
        { "another song", "TARN lyrics draft 1\ns11\ntext" },
        { "the song's id as a prefix", "TARN lyrics draft 1\ns1x\ntext" },
        { "not UTF-8", header + "caf\xe9" },
        { "a NUL byte", header + std::string ("a\0b", 3) },
        { "larger than a draft may be", header + std::string (DraftFiles::maxBytes, 'x') },
        { "no stamp line", "TARN lyrics draft 2\ns1\nby w\ntext" },
        { "a stamp that is no number", "TARN lyrics draft 2\ns1\nbase 12a\nby w\ntext" },
        { "a negative stamp", "TARN lyrics draft 2\ns1\nbase -5\nby w\ntext" },
        { "no writer line", "TARN lyrics draft 2\ns1\nbase 5\ntext" },
        { "cut after the stamp", "TARN lyrics draft 2\ns1\nbase 5" },
    };

    draftFolder (profile).createDirectory();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (writeBytes (drafts.fileFor ("s1"), c.bytes.data(), c.bytes.size()));
        EXPECT_FALSE (drafts.read ("s1").has_value());
    }

    // A folder, or a FIFO, where the file should be.
    drafts.fileFor ("s1").deleteFile();
    ASSERT_TRUE (drafts.fileFor ("s1").createDirectory());
    EXPECT_FALSE (drafts.read ("s1").has_value());
    drafts.fileFor ("s1").deleteRecursively();
    ASSERT_EQ (::mkfifo (drafts.fileFor ("s1").getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_FALSE (drafts.read ("s1").has_value());
    drafts.fileFor ("s1").deleteFile();

    // An id that could not be told from the text after it is never kept.
    drafts.store ("s1\nfake", "text");
    EXPECT_FALSE (DraftFiles::draftIn (DraftFiles::contentsFor ("s1\nfake", { "text" }), "s1\nfake").has_value());
}

TEST (DraftFiles, TooLargeTextLeavesNoOlderDraftBehind)
{
    TestProfile profile;
    DraftFiles drafts (draftFolder (profile));

    drafts.store ("s1", "[Verse 1]\nsmall");
    ASSERT_TRUE (waitFor ([&] { return drafts.read ("s1").has_value(); }));

    drafts.store ("s1", juce::String::repeatedString ("x", (int) DraftFiles::maxBytes));
    EXPECT_TRUE (waitFor ([&] { return ! drafts.fileFor ("s1").exists(); }));
}

// What is still gathered when the instance goes is written before it has gone.
TEST (DraftFiles, GoingAwayWritesWhatIsGathered)
{
    TestProfile profile;
    const auto folder = draftFolder (profile);
    const auto started = juce::Time::getMillisecondCounter();

    {
        DraftFiles drafts (folder);
        drafts.store ("s1", "[Verse 1]\nlast words");
    }

    EXPECT_LT (juce::Time::getMillisecondCounter() - started, (juce::uint32) DraftFiles::stopMs);
    EXPECT_EQ (DraftFiles (folder).read ("s1"), "[Verse 1]\nlast words");
}

// A write cut off by a kill leaves its temporary file; the next instance removes it once it is
// clearly abandoned, and leaves drafts and a write that may still be another instance's alone.
TEST (DraftFiles, AbandonedTemporariesAreRemoved)
{
    TestProfile profile;
    const auto folder = draftFolder (profile);
    ASSERT_TRUE (folder.createDirectory());

    const auto abandoned = folder.getChildFile ("0123abcd_temp5f3a.draft");
    const auto recent = folder.getChildFile ("4567cdef_temp9b1c.draft");
    const auto draft = folder.getChildFile ("89abcdef.draft");

    for (const auto& f : { abandoned, recent, draft })
        ASSERT_TRUE (f.replaceWithText ("partial"));

    const auto old = juce::Time::getCurrentTime() - juce::RelativeTime::hours (1);
    ASSERT_TRUE (abandoned.setLastModificationTime (old) && draft.setLastModificationTime (old));

    DraftFiles drafts (folder);

    EXPECT_TRUE (waitFor ([&] { return ! abandoned.exists(); }));
    EXPECT_TRUE (recent.exists());
    EXPECT_TRUE (draft.exists());
}

// A new instance finds the drafts an earlier one left, the first time it is asked for the song,
// and never reads over a draft it has kept or dropped itself since.
TEST (DraftFiles, TheSessionReadsTheStoredDraftOnce)
{
    TestProfile profile;
    WorkerPool pool ("test worker", 1);

    {
        SessionModel earlier (pool);
        earlier.keepDraft ("s1", "[Verse 1]\nfrom before");
        earlier.keepDraft ("s2", "[Verse 1]\ndropped later");
        earlier.dropDraft ("s2");
    }

    SessionModel session (pool);
    EXPECT_TRUE (session.hasDraft ("s1"));
    EXPECT_EQ (session.draftOf ("s1"), "[Verse 1]\nfrom before");
    EXPECT_FALSE (session.hasDraft ("s2"));

    session.dropDraft ("s1");
    EXPECT_FALSE (session.hasDraft ("s1")) << "the file, not yet removed, is not read again";

    {
        SessionModel inMemory (pool, {});
        inMemory.keepDraft ("s3", "[Verse 1]\nnowhere");
        EXPECT_EQ (inMemory.draftOf ("s3"), "[Verse 1]\nnowhere");
    }

    EXPECT_EQ (SessionModel::defaultDraftFolder(), draftFolder (profile));
    EXPECT_FALSE (DraftFiles (draftFolder (profile)).read ("s3").has_value());
}

// Two instances typing into one song each keep their own file, with the stamp the text was typed
// over and the writer: neither is another's left over while both live. Once one has gone, its
// draft is left over, for one instance only to take over. A draft of the older format (one file
// per song, no stamp) reads as left over, with no stamp, as it always read.
TEST (DraftFiles, EachWriterKeepsItsOwnAndTheDraftsOfOneGoneAreTakenOverOnce)
{
    TestProfile profile;
    const auto folder = draftFolder (profile);
    DraftFiles one (folder, "one");
    auto two = std::make_unique<DraftFiles> (folder, "two");

    one.store ("s1", "[Verse 1]\nONE", 100);
    two->store ("s1", "[Verse 1]\nTWO", 100);
    ASSERT_TRUE (waitFor ([&] { return one.readAll ("s1").size() == 2; }));
    EXPECT_NE (one.fileFor ("s1"), two->fileFor ("s1"));
    EXPECT_TRUE (one.leftOver ("s1").empty()) << "the other writer is alive";
    EXPECT_EQ (modeOf (two->fileFor ("s1")), 0600);

    two.reset();
    const auto leftOver = one.leftOver ("s1");
    ASSERT_EQ (leftOver.size(), 1u);
    EXPECT_EQ (leftOver[0].text, "[Verse 1]\nTWO");
    EXPECT_EQ (leftOver[0].base, 100);
    EXPECT_EQ (leftOver[0].writer, "two");

    DraftFiles three (folder, "three");
    ASSERT_TRUE (three.takeOver ("s1", leftOver[0]));
    EXPECT_FALSE (one.takeOver ("s1", leftOver[0])) << "taken once only";
    EXPECT_TRUE (one.leftOver ("s1").empty()) << "the one who took it over is alive";
    EXPECT_EQ (DraftFiles::draftIn (three.fileFor ("s1").loadFileAsString(), "s1")->text, "[Verse 1]\nTWO");

    const juce::File older =
        folder.getChildFile (one.fileFor ("s3").getFileName().upToFirstOccurrenceOf ("-", false, false) + ".draft");
    const std::string olderContents = "TARN lyrics draft 1\ns3\n[Verse 1]\nfrom an older version";
    ASSERT_TRUE (older.replaceWithData (olderContents.data(), olderContents.size()));
    const auto olderDrafts = one.leftOver ("s3");
    ASSERT_EQ (olderDrafts.size(), 1u);
    EXPECT_EQ (olderDrafts[0].text, "[Verse 1]\nfrom an older version");
    EXPECT_EQ (olderDrafts[0].base, 0);
}
