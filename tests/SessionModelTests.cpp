/*
 * Drives a SessionModel directly, with no editor window, and checks both what ends up selected and
 * which listener calls are made on the way. Changes turns each callback into a word, and Model
 * ties one such listener to a session, so a test can act and then compare the words gathered since
 * it last looked. The catalogues are JSON literals, turned into songs by songsFrom. Listeners are
 * registered by address and have to be removed before they go away.
 */
#include "plugin/SessionModel.h"
#include "support/TestProfile.h"

#include <gtest/gtest.h>

namespace
{
TarnApi::Songs songsFrom (const char* json)
{
    return catalogue::catalogueFrom (juce::JSON::parse (json));
}

// Song a has two takes and song b one, with a file: just enough to change take within a song, to
// change song and to see files go away.
const char* const twoSongs = R"([
  { "id": "a", "title": "A", "takes": [ { "id": "a1", "files": [] }, { "id": "a2", "files": [] } ] },
  { "id": "b", "title": "B", "takes": [ { "id": "b1", "files": [ { "name": "Mix", "kind": "mix", "file": "m" } ] } ] }
])";

/** Writes down which changes it was told of, in order. */
struct Changes : SessionModel::Listener
{
    juce::StringArray told;

    void catalogueChanged() override { told.add ("catalogue"); }
    void songSelected() override { told.add ("song"); }
    void takeSelected() override { told.add ("take"); }
    void takeStartChanged() override { told.add ("takeStart"); }
    void formatChanged() override { told.add ("format"); }
    void recorderChanged() override { told.add ("recorder"); }
};

// The pool is declared before the session built from it, so it is also destroyed after it.
struct Model
{
    WorkerPool pool { "test worker", 1 };
    SessionModel session { pool };
    Changes changes;

    Model() { session.addListener (&changes); }
    // The destructor body runs before the members are destroyed, so the session lets go of changes
    // while both still exist.
    ~Model() { session.removeListener (&changes); }

    // Empties the list after joining it, so each check covers just the steps since the one before.
    // No calls at all give an empty string.
    juce::String toldAndForget()
    {
        const auto text = changes.told.joinIntoString (" ");
        changes.told.clear();
        return text;
    }
};
} // namespace

TEST (SessionModel, TellsItsListenersOfEachChange)
{
    Model m;
    auto& s = m.session;

    // The first catalogue selects its first song and that song's first take. The one word song
    // covers both; no take is told on top.
    s.showSongs (songsFrom (twoSongs));
    EXPECT_EQ (m.toldAndForget(), "catalogue song");
    EXPECT_EQ (s.getSongId(), "a");
    EXPECT_EQ (s.getTakeId(), "a1");

    s.selectTake (1);
    EXPECT_EQ (m.toldAndForget(), "take");
    EXPECT_EQ (s.getTakeId(), "a2");

    // Song b is not the selected one, so the take is found by its ids. Its files go from one to
    // none, which counts as a change of the catalogue and not of the take.
    s.setTakeFiles ("b", "b1", {});
    EXPECT_EQ (m.toldAndForget(), "catalogue");
    EXPECT_TRUE (s.getSongs()->song (1)->takes[0].files.empty());
    EXPECT_EQ (s.getTake()->id, "a2") << "new files leave the selection alone";

    s.setTakeStart (12.5);
    s.setWav (false);
    EXPECT_EQ (m.toldAndForget(), "takeStart format");

    // Three reports give two words: the second repeats both state and text, while the third keeps
    // the state and changes the text alone.
    s.recorderReported (RecState::armed, "Armed");
    s.recorderReported (RecState::armed, "Armed");
    s.recorderReported (RecState::armed, "Recording");
    EXPECT_EQ (m.toldAndForget(), "recorder recorder") << "only a change is told";

    // The start moves from 12.5 to 3.0 in silence, so code that restores cannot count on a
    // callback to update what is shown.
    s.restore ("b", "b1", 3.0, true);
    EXPECT_EQ (m.toldAndForget(), "") << "a restore tells no one";
    EXPECT_EQ (s.getTakeStart(), 3.0);
}

TEST (SessionModel, AnEmptyCatalogueSelectsNothingAndForgetsNothing)
{
    Model m;
    auto& s = m.session;
    s.showSongs (songsFrom (twoSongs));
    s.selectSong ("b");
    m.toldAndForget();

    // With no songs, getSong and getTake give null, yet the ids b and b1 are kept. A non-empty id
    // is therefore no proof that its song is loaded.
    s.showSongs (songsFrom ("[]"));
    EXPECT_EQ (m.toldAndForget(), "catalogue song") << "the panes clear what they showed";
    EXPECT_EQ (s.getSong(), nullptr);
    EXPECT_EQ (s.getTake(), nullptr);
    EXPECT_EQ (s.getSongId(), "b");
    EXPECT_EQ (s.getTakeId(), "b1");

    // The kept ids find b1 again; starting over at the first song would give a1.
    s.showSongs (songsFrom (twoSongs));
    ASSERT_NE (s.getTake(), nullptr);
    EXPECT_EQ (s.getTake()->id, "b1");

    s.showSongs (nullptr);
    EXPECT_EQ (s.getSongs()->size(), 0) << "never null";
}

// A new take the service made without saying its id is the one with the highest number, the last
// of those when two share it; it is chosen once, by the next catalogue, unless the user chose first.
TEST (SessionModel, ANewTakeWithoutAnIdSelectsTheNewestTakeOfTheNextCatalogue)
{
    // In song b the numbers run 2, 5, 5, 1, so the newest take is neither first nor last in the
    // list, and the tie on 5 tells the last of equals from the first.
    const auto withNewTake = songsFrom (R"([
      { "id": "a", "takes": [ { "id": "a1", "number": 1 }, { "id": "a2", "number": 2 } ] },
      { "id": "b", "takes": [ { "id": "b2", "number": 2 }, { "id": "b5", "number": 5 }, { "id": "b5 again", "number": 5 },
                              { "id": "b1", "number": 1 } ] }
    ])");

    Model m;
    auto& s = m.session;
    s.showSongs (songsFrom (twoSongs));

    // Song a is selected at this point, so the request also has to carry the selection over to
    // another song.
    s.rememberNewestTake ("b");
    s.showSongs (withNewTake);
    EXPECT_EQ (s.getSongId(), "b");
    ASSERT_NE (s.getTake(), nullptr);
    EXPECT_EQ (s.getTake()->id, "b5 again");

    // Once only: the take chosen then stays chosen in the catalogues after it.
    s.selectTake (0);
    s.showSongs (withNewTake);
    EXPECT_EQ (s.getTake()->id, "b2");

    // A take or a song chosen before the catalogue arrives wins over the newest.
    s.rememberNewestTake ("b");
    // Row 3 is b1, with the lowest number, so neither the newest take nor the first row could pass
    // for it.
    s.selectTake (3);
    s.showSongs (withNewTake);
    EXPECT_EQ (s.getTake()->id, "b1");

    s.rememberNewestTake ("b");
    s.selectSong ("a");
    s.showSongs (withNewTake);
    EXPECT_EQ (s.getSongId(), "a");
    EXPECT_EQ (s.getTakeId(), "a1");
}

TEST (SessionModel, AListenerMayLeaveWhileItIsTold)
{
    WorkerPool pool ("test worker", 1);
    SessionModel session (pool);

    struct Leaver : SessionModel::Listener
    {
        SessionModel* session = nullptr;
        Changes* other = nullptr;
        // Removes the other listener, not itself, while the session is still working through its
        // list. The test relies on leaver being called before later.
        void formatChanged() override { session->removeListener (other); }
    } leaver;

    Changes later;
    leaver.session = &session;
    leaver.other = &later;
    session.addListener (&leaver);
    session.addListener (&later);

    session.setWav (false);
    EXPECT_TRUE (later.told.isEmpty()) << "a listener removed during the call is not told";
    session.removeListener (&leaver);
}

TEST (SessionModel, DraftsAreKeptBySongIdExactly)
{
    TestProfile profile; // the drafts go to disk as well
    WorkerPool pool ("test worker", 1);
    SessionModel session (pool);

    session.keepDraft ("s1", "[Verse]\nmine");
    EXPECT_TRUE (session.hasDraft ("s1"));
    EXPECT_FALSE (session.hasDraft ("S1"));
    EXPECT_EQ (session.draftOf ("s1"), "[Verse]\nmine");

    session.dropDraft ("s1");
    EXPECT_FALSE (session.hasDraft ("s1"));
}
