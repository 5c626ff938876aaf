#include "ApiRig.h"
#include "plugin/LyricsDocument.h"

#include <gtest/gtest.h>

namespace
{
juce::String utf8 (const char* text)
{
    return juce::String (juce::CharPointer_UTF8 (text));
}

void settle()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}

/** A document over a client of its own, against the local service, with no window. */
struct DocumentRig
{
    DocumentRig()
    {
        rig.signIn();
        document.addListener (&heard);
    }

    ~DocumentRig() { document.removeListener (&heard); }

    /** Stores sections in the service as a save from elsewhere would. */
    void store (const juce::String& songId, const lyrics::Sections& sections)
    {
        rig.await ([&] (auto done) { rig.api->saveLyrics (songId, sections, 0, done); });
    }

    bool load (const juce::String& songId)
    {
        document.load (songId);
        return waitFor ([this] { return ! document.isLoading(); });
    }

    /** What the document told its view. */
    struct Heard : public LyricsDocument::Listener
    {
        void lyricsChanged() override { ++changes; }
        void conflictFound (const juce::String&, const lyrics::Document& serviceDocument) override
        {
            conflict = serviceDocument;
        }

        int changes = 0;
        std::optional<lyrics::Document> conflict;
    };

    ApiRig rig;
    SessionModel session { rig.api->getCallPool(), juce::File() };
    TarnApi::CallGroup calls;
    LyricsDocument document { *rig.api, session, calls };
    Heard heard;
};
} // namespace

// A mark tells whether the text has changed since, character by character, and as the undo
// history moves back and forth.
TEST (LyricsText, AMarkTellsWhetherTheTextChangedSince)
{
    LyricsText text;
    text.setText (utf8 ("[Verse]\ncaf\xc3\xa9 noir"));
    const auto marked = text.mark();

    struct Case
    {
        const char* text;
        bool differs;
    };

    const Case cases[] = {
        { "[Verse]\ncaf\xc3\xa9 noir", false }, // the same text in a string of its own
        { "[Verse]\ncafe noir", true },         // as many characters, one of them another
        { "[Verse]\ncaf\xc3\xa9 noirs", true },
        { "", true },
    };

    for (const auto& c : cases)
    {
        text.setText (utf8 (c.text));
        EXPECT_EQ (text.differsFrom (marked), c.differs) << c.text;
    }

    text.setText (marked.getText());
    EXPECT_FALSE (text.differsFrom (marked));

    // Typed away and back, undone and redone.
    const auto end = text.getTotalNumChars();
    text.edit ({ end, end }, "!", end, end + 1);
    EXPECT_TRUE (text.differsFrom (marked));
    text.edit ({ end, end + 1 }, {}, end + 1, end);
    EXPECT_FALSE (text.differsFrom (marked)) << "the same characters again";
    text.getUndoManager().beginNewTransaction();
    text.edit ({ 1, 6 }, "Chorus", 6, 7);
    EXPECT_TRUE (text.differsFrom (marked));
    EXPECT_TRUE (text.undo());
    EXPECT_FALSE (text.differsFrom (marked));
    EXPECT_TRUE (text.redo());
    EXPECT_TRUE (text.differsFrom (marked));
    EXPECT_EQ (text.getText(), utf8 ("[Chorus]\ncaf\xc3\xa9 noir"));

    // A text with other line breaks is kept with "\n" ones, as typing makes them.
    text.setText ("a\r\nb\rc");
    EXPECT_EQ (text.getText(), "a\nb\nc");
    EXPECT_EQ (text.getTotalNumChars(), 5);
}

// Edits of a text of one- to four-byte characters, next to the last one and far from it, within
// a line and across lines, leave the text a plain string's edits would, read back whole, in
// ranges and character by character; undoing them all gives back the first text.
TEST (LyricsText, EditsLeaveTheTextAStringsEditsWould)
{
    const auto start = utf8 ("[Verse 1]\ncaf\xc3\xa9 noir \xe2\x80\x94 la nuit\n\n\xf0\x9f\x8e\xb5 hum\nend");
    const juce::String pieces[] = {
        "x", utf8 ("\xc3\xa9"), utf8 ("\xe2\x80\x94"), utf8 ("\xf0\x9f\x8e\xb5"), "\n", "a\r\nb", "\r", {}
    };
    LyricsText text;
    text.setText (start);
    auto expected = start;
    juce::Random random (7);
    int caret = 0;

    for (int step = 0; step < 400; ++step)
    {
        // Mostly at the caret, as typing goes; now and then anywhere.
        const auto length = expected.length();
        const auto at = random.nextInt (4) == 0 ? random.nextInt (length + 1) : juce::jmin (caret, length);
        const auto removed = juce::jmin (length - at, random.nextInt (3));
        const auto& inserted = pieces[random.nextInt ((int) std::size (pieces))];
        const auto lineFeeds = inserted.replace ("\r\n", "\n").replaceCharacter ('\r', '\n');

        text.edit ({ at, at + removed }, inserted, caret, at + lineFeeds.length());
        expected = expected.replaceSection (at, removed, lineFeeds);
        caret = at + lineFeeds.length();

        ASSERT_EQ (text.getText(), expected) << "step " << step;
        ASSERT_EQ (text.getTotalNumChars(), expected.length()) << "step " << step;

        for (int i = 0; i <= expected.length(); ++i)
            ASSERT_EQ (text.characterAt (i), expected[i]) << "step " << step << ", index " << i;

        const auto from = random.nextInt (expected.length() + 1);
        const auto to = from + random.nextInt (expected.length() - from + 1);
        ASSERT_EQ (text.getTextInRange ({ from, to }), expected.substring (from, to)) << "step " << step;
    }

    while (text.undo())
        ;

    EXPECT_EQ (text.getText(), start);
}

// Lyrics stored with "\r" line breaks load as saved: the text holds them as "\n", and so does
// the save point. A real edit is unsaved, and undoing it is saved again.
TEST (LyricsDocument, CarriageReturnsInLoadedLyricsAreNotUnsavedEdits)
{
    DocumentRig d;
    d.store ("paper-planes", { { "v1", "Verse 1", "one\r\ntwo\rthree" }, { "c1", "Chorus", "four" } });

    ASSERT_TRUE (d.load ("paper-planes"));
    ASSERT_TRUE (d.document.isUsable()) << d.document.info();
    EXPECT_EQ (d.document.text().getText(), "[Verse 1]\none\ntwo\nthree\n\n[Chorus]\nfour");
    EXPECT_EQ (d.document.savedText(), d.document.text().getText());
    EXPECT_FALSE (d.document.isDirty());

    // Nothing unsaved: a save sends nothing and goes straight on.
    bool wentOn = false;
    d.document.save (false, [&wentOn] { wentOn = true; });
    EXPECT_TRUE (wentOn);
    EXPECT_FALSE (d.document.isSaving());

    auto& text = d.document.text();
    const auto end = text.getTotalNumChars();
    text.edit ({ end, end }, "\nfive", end, end + 5);
    EXPECT_TRUE (d.document.isDirty());
    EXPECT_TRUE (text.undo());
    EXPECT_FALSE (d.document.isDirty());
}

// Typing is told to the view from the message loop, and reaches the drafts; a save stores it in
// the service, and the text is saved then.
TEST (LyricsDocument, EditsGoToTheDraftsAndASaveStoresThem)
{
    DocumentRig d;
    ASSERT_TRUE (d.load ("paper-planes"));
    auto& text = d.document.text();
    const auto end = text.getTotalNumChars();
    const auto changesBefore = d.heard.changes;

    text.edit ({ end, end }, "\nnew line", end, end + 9);
    EXPECT_EQ (d.heard.changes, changesBefore) << "told later, not inside the keystroke";
    settle();
    EXPECT_EQ (d.heard.changes, changesBefore + 1);
    EXPECT_TRUE (d.document.isDirty());

    ASSERT_TRUE (waitFor ([&] { return d.session.hasDraft ("paper-planes"); }));
    EXPECT_EQ (d.session.draftOf ("paper-planes"), text.getText());

    d.document.save (false, {});
    EXPECT_TRUE (d.document.isSaving());
    ASSERT_TRUE (waitFor ([&] { return ! d.document.isSaving(); }));
    EXPECT_EQ (d.document.info(), "Saved in TARN.");
    EXPECT_FALSE (d.document.isDirty());
    EXPECT_FALSE (d.session.hasDraft ("paper-planes"));
    EXPECT_GT (d.document.updatedAt(), 0);
}

// A save that meets edits made elsewhere asks the view; loading the service's version replaces
// the text and forgets the draft, keeping mine overwrites the service's.
TEST (LyricsDocument, AConflictIsResolvedEitherWay)
{
    for (const auto result : { LyricsDocument::loadFromTarn, LyricsDocument::keepMine })
    {
        SCOPED_TRACE (result == LyricsDocument::keepMine ? "keep mine" : "load from TARN");
        DocumentRig d;
        ASSERT_TRUE (d.load ("paper-planes"));
        d.store ("paper-planes", { { "v1", "Verse 1", "written in the browser" } });

        auto& text = d.document.text();
        text.setText ("[Verse 1]\nwritten here", true);
        const auto mine = text.getText();
        d.document.save (false, {});
        ASSERT_TRUE (waitFor ([&] { return d.heard.conflict.has_value(); }));
        EXPECT_EQ (d.document.info(), "Changed in TARN since you opened it.");
        EXPECT_TRUE (d.document.infoIsError());
        EXPECT_TRUE (d.document.isDirty());

        d.document.resolveConflict ("paper-planes", *d.heard.conflict, result);

        if (result == LyricsDocument::loadFromTarn)
        {
            EXPECT_EQ (text.getText(), "[Verse 1]\nwritten in the browser");
            EXPECT_FALSE (d.document.isDirty());
            EXPECT_FALSE (d.session.hasDraft ("paper-planes"));
            continue;
        }

        ASSERT_TRUE (waitFor ([&] { return ! d.document.isSaving(); }));
        EXPECT_EQ (d.document.info(), "Saved in TARN.");
        EXPECT_EQ (text.getText(), mine);
        EXPECT_FALSE (d.document.isDirty());
    }
}
