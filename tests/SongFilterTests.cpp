#include "EditorTestKit.h"
#include "editor/SongFilter.h"

using namespace editortest;

namespace
{
juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

/** A songs answer of count songs "Song 1" to "Song <count>" with ids "s1" and on, a take each. */
juce::String numberedSongs (int count)
{
    juce::Array<juce::var> songs;

    for (int i = 1; i <= count; ++i)
    {
        auto* song = new juce::DynamicObject();
        song->setProperty ("id", "s" + juce::String (i));
        song->setProperty ("title", "Song " + juce::String (i));
        song->setProperty ("genre", i % 2 == 0 ? "Soul" : "Pop");
        song->setProperty ("access", "owner");
        auto* take = new juce::DynamicObject();
        take->setProperty ("id", "t" + juce::String (i));
        take->setProperty ("number", 1);
        song->setProperty ("takes", juce::Array<juce::var> { juce::var (take) });
        songs.add (juce::var (song));
    }

    return juce::JSON::toString (songs);
}

// Titles and genres with accents and letter case on either side of a search.
const char* const accentedSongs = R"([
  { "id": "drive", "title": "Night Drive", "genre": "Synthwave", "access": "owner" },
  { "id": "cafe", "title": "Café Olé", "genre": "Bossa Nova", "access": "owner" },
  { "id": "creme", "title": "CRÈME BRÛLÉE", "genre": "Jazz", "access": "owner" },
  { "id": "time", "title": "Drive Time", "genre": "Pop", "access": "owner" },
  { "id": "sunday", "title": "Sunday", "genre": "Électro", "access": "owner" },
  { "id": "lodz", "title": "Łódź Straße", "genre": "Æther", "access": "owner" }
])";

void pump()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}

/** Types the text into the window's filter field, as the user does, and lets the field report it. */
void typeFilter (TarnEditor& e, const juce::String& text)
{
    songFilterField (e.getSongList()).setText (text);
    pump();
}

juce::StringArray titlesShown (SongListPane& list)
{
    juce::StringArray titles;

    for (int row = 0; row < list.getNumRows(); ++row)
        titles.add (list.songInRow (row)->title);

    return titles;
}

juce::Rectangle<int> inWindow (TarnEditor& e, juce::Component& c)
{
    return e.getLocalArea (&c, c.getLocalBounds());
}
} // namespace

TEST (SongFilter, FoldsCaseAndAccents)
{
    const struct
    {
        const char* text;
        const char* folded;
    } cases[] = {
        { "Night DRIVE", "night drive" },
        { "Café Olé", "cafe ole" },
        { "CRÈME BRÛLÉE", "creme brulee" },
        { "Cafe\xcc\x81", "cafe" }, // written decomposed: e and a combining acute accent
        { "Łódź Straße", "lodz strasse" },
        { "Æther Œuvre", "aether oeuvre" },
        { "Ștefan Țara", "stefan tara" },
        { "Ñandú Ÿ", "nandu y" },
        { "tab\there", "tab here" },
        { "3 × 4", "3 \xc3\x97 4" }, // a sign that is no letter stays itself
        { "", "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (songfilter::fold (utf8 (c.text)), std::string (c.folded)) << c.text;
}

TEST (SongFilter, MatchesTitleOrGenreWhateverTheCaseAndAccents)
{
    const songfilter::Index index (*songsFrom (utf8 (accentedSongs)));
    const struct
    {
        const char* query;
        std::vector<int> rows;
    } cases[] = {
        { "", { 0, 1, 2, 3, 4, 5 } },
        { "   ", { 0, 1, 2, 3, 4, 5 } },
        { "drive", { 0, 3 } },
        { "DRIVE", { 0, 3 } },
        { "cafe", { 1 } },            // plain letters find the accented title
        { "CAFÉ", { 1 } },            // and so do accented capitals
        { "creme brulee", { 2 } },    // every word must be found
        { "jazz", { 2 } },            // the genre alone
        { "ELECTRO", { 4 } },         // an accented genre
        { "e\xcc\x81lectro", { 4 } }, // a decomposed query
        { "drive pop", { 3 } },       // one word in the title, one in the genre
        { "strasse", { 5 } },         // the sharp s spelt out
        { "lodz aether", { 5 } },     // Polish letters and a ligature
        { "ive", { 0, 3 } },          // within words
        { "drive jazz", {} },         // words on different songs
        { "zzz", {} },                // no match
        { "night  drive ", { 0 } },   // blanks between and after words count for nothing
    };

    for (const auto& c : cases)
        EXPECT_EQ (index.matching (utf8 (c.query)), c.rows) << c.query;
}

// The field shows only once the whole catalogue is taller than the list, and takes its room from
// the list; a catalogue that fits keeps the list's full column.
TEST (SongFilter, FieldAppearsOnlyWhenTheSongsNoLongerFit)
{
    const struct
    {
        int songs, width, height;
        bool field;
        juce::Rectangle<int> list;
    } cases[] = {
        { 3, 920, 620, false, { 24, 78, 252, 504 } },
        { 9, 920, 620, false, { 24, 78, 252, 504 } },  // 468 px of rows in 504
        { 10, 920, 620, true, { 24, 116, 252, 466 } }, // 520 px of rows
        { 10, 920, 636, false, { 24, 78, 252, 520 } }, // exactly fits
        { 11, 920, 636, true, { 24, 116, 252, 482 } },
        { 8, 720, 560, false, { 24, 78, 252, 444 } },
        { 9, 720, 560, true, { 24, 116, 252, 406 } },
    };

    for (const auto& c : cases)
    {
        OpenEditor o;
        o.editor->setSize (c.width, c.height);
        o.showSongs (numberedSongs (c.songs));
        auto& e = *o.editor;
        auto& list = e.getSongList();
        const auto where = juce::String (c.songs) + " songs at " + juce::String (c.height);

        EXPECT_EQ (songFilterField (list).isVisible(), c.field) << where;
        EXPECT_EQ (inWindow (e, songRows (list)), c.list) << where;

        if (c.field)
        {
            EXPECT_EQ (inWindow (e, songFilterField (list)), juce::Rectangle<int> (24, 78, 252, 30)) << where;
        }
    }
}

TEST (SongFilter, FieldFollowsTheCatalogueButNeverHidesATypedFilter)
{
    OpenEditor o;
    o.showSongs (numberedSongs (12));
    auto& e = *o.editor;
    auto& field = songFilterField (e.getSongList());
    ASSERT_TRUE (field.isVisible());

    o.showSongs (numberedSongs (3));
    EXPECT_FALSE (field.isVisible()) << "a shorter catalogue gives the list its column back";

    o.showSongs (numberedSongs (12));
    typeFilter (e, "Song 1");
    o.showSongs (numberedSongs (3));
    EXPECT_TRUE (field.isVisible()) << "a filter that narrows the list stays where it can be cleared";
    EXPECT_EQ (titlesShown (e.getSongList()), juce::StringArray ("Song 1")) << "a new catalogue is filtered too";
}

TEST (SongFilter, TypingNarrowsTheListAndRowsSelectTheirOwnSongs)
{
    OpenEditor o;
    o.showSongs (utf8 (accentedSongs));
    auto& e = *o.editor;
    auto& list = e.getSongList();

    typeFilter (e, utf8 ("DRÍVE"));
    EXPECT_EQ (list.getFilter(), utf8 ("DRÍVE"));
    EXPECT_EQ (titlesShown (list), juce::StringArray ("Night Drive", "Drive Time"));

    songRows (list).selectRow (1);
    ASSERT_NE (e.getSession().getSong(), nullptr);
    EXPECT_EQ (e.getSession().getSong()->id, "time") << "the second row shown is the catalogue's fourth song";
    EXPECT_EQ (e.getSession().getSongRow(), 3);

    typeFilter (e, "");
    EXPECT_EQ (list.getNumRows(), 6);
    EXPECT_EQ (songRows (list).getSelectedRow(), 3) << "the selected song is selected in the whole list again";
    EXPECT_EQ (e.getSession().getSong()->id, "time");
}

// A filter that leaves the selected song out changes only what the list shows: the song, its
// take and its panes stay, and it is selected again once a filter shows it.
TEST (SongFilter, SelectedSongFilteredOutStaysSelectedInTheSession)
{
    OpenEditor o;
    o.showSongs (threeSongs);
    auto& e = *o.editor;
    auto& list = e.getSongList();
    songRows (list).selectRow (1);
    ASSERT_EQ (e.getSession().getSong()->id, "s2");

    typeFilter (e, "night");
    EXPECT_EQ (list.getNumRows(), 1);
    EXPECT_EQ (songRows (list).getSelectedRow(), -1) << "no row stands for the selected song";
    EXPECT_EQ (e.getSession().getSong()->id, "s2");
    EXPECT_EQ (e.getSession().getTake()->id, "t3");
    EXPECT_EQ (takeBox (e.getTakesPane()).getNumItems(), 1);

    typeFilter (e, "zzz");
    EXPECT_EQ (list.getNumRows(), 0);
    EXPECT_EQ (e.getSession().getSong()->id, "s2");

    typeFilter (e, "soul");
    EXPECT_EQ (songRows (list).getSelectedRow(), 0);
    EXPECT_EQ (e.getSession().getSong()->id, "s2");

    o.showSongs (threeSongs);
    EXPECT_EQ (songRows (list).getSelectedRow(), 0) << "a new catalogue keeps the filter and the selection";
    EXPECT_EQ (e.getSession().getSong()->id, "s2");
}

TEST (SongFilter, UpAndDownMoveThroughTheRowsShown)
{
    OpenEditor o;
    o.showSongs (numberedSongs (12));
    auto& e = *o.editor;
    auto& list = e.getSongList();
    const juce::KeyPress down (juce::KeyPress::downKey), up (juce::KeyPress::upKey);

    EXPECT_TRUE (songRows (list).keyPressed (down));
    EXPECT_EQ (e.getSession().getSong()->id, "s2");
    EXPECT_TRUE (songRows (list).keyPressed (up));
    EXPECT_TRUE (songRows (list).keyPressed (up));
    EXPECT_EQ (e.getSession().getSong()->id, "s1") << "the first row stays selected";

    typeFilter (e, "soul");
    auto& field = songFilterField (list);
    EXPECT_TRUE (field.keyPressed (down)) << "the field moves through the list without losing the text";
    EXPECT_EQ (e.getSession().getSong()->id, "s2");
    EXPECT_TRUE (field.keyPressed (down));
    EXPECT_EQ (e.getSession().getSong()->id, "s4") << "songs the filter hides are skipped";
    EXPECT_EQ (songRows (list).getSelectedRow(), 1);
    EXPECT_TRUE (field.keyPressed (up));
    EXPECT_EQ (e.getSession().getSong()->id, "s2");
    EXPECT_EQ (field.getText(), "soul");
}

TEST (SongFilter, EscapeInTheFieldClearsTheFilter)
{
    OpenEditor o;
    o.showSongs (numberedSongs (12));
    auto& e = *o.editor;
    typeFilter (e, "soul");
    ASSERT_EQ (e.getSongList().getNumRows(), 6);

    songFilterField (e.getSongList()).keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    pump();
    pump();
    EXPECT_EQ (songFilterField (e.getSongList()).getText(), "");
    EXPECT_EQ (e.getSongList().getNumRows(), 12);
}

TEST (SongFilter, RowsNameTheirSongForScreenReaders)
{
    OpenEditor o;
    o.showSongs (threeSongs);
    auto& list = o.editor->getSongList();
    EXPECT_EQ (list.getNameForRow (0), utf8 ("Night Drive, Pop \xc2\xb7 2 takes"));

    typeFilter (*o.editor, "borrowed");
    EXPECT_EQ (list.getNameForRow (0), utf8 ("Borrowed, Soul \xc2\xb7 1 take \xc2\xb7 shared"));
    EXPECT_EQ (list.getNameForRow (1), "");
}

TEST (SongFilter, AFilterWithoutMatchesSaysSo)
{
    OpenEditor o;
    o.showSongs (threeSongs);
    auto& list = o.editor->getSongList();
    const auto noticeShown = [&list]
    {
        juce::Image image (juce::Image::ARGB, songRows (list).getWidth(), songRows (list).getHeight(), true);
        juce::Graphics g (image);
        songRows (list).paintOverChildren (g);
        return hasColour (image, { 0, 0, songRows (list).getWidth(), 52 }, tarn::dust, 30);
    };

    EXPECT_FALSE (noticeShown());
    EXPECT_EQ (list.notice(), "");
    typeFilter (*o.editor, "zzz");
    EXPECT_TRUE (noticeShown());
    EXPECT_EQ (list.notice(), "No song matches this search.");
    typeFilter (*o.editor, "night");
    EXPECT_FALSE (noticeShown());
    EXPECT_EQ (list.notice(), "");
}

// What the user types sits in the middle of the field's height, where its hint sits.
TEST (SongFilter, TypedTextIsCentredInTheField)
{
    OpenEditor o;
    o.showSongs (numberedSongs (12));
    auto& field = songFilterField (o.editor->getSongList());
    ASSERT_TRUE (field.isVisible());

    // The rows that hold text drawn in the given colour, as the field paints itself.
    const auto inkRows = [&field] (juce::Colour colour)
    {
        const auto image = field.createComponentSnapshot (field.getLocalBounds());
        juce::Range<int> rows;

        for (int y = 2; y < image.getHeight() - 2; ++y)
            for (int x = 4; x < image.getWidth() - 4; ++x)
                if (near (image.getPixelAt (x, y), colour, 40))
                {
                    rows = rows.isEmpty() ? juce::Range<int> (y, y + 1) : rows.getUnionWith (y);
                    break;
                }

        return rows;
    };

    const auto hint = inkRows (tarn::dust);
    field.setText ("Song 1");
    const auto typed = inkRows (tarn::paper);
    ASSERT_FALSE (hint.isEmpty());
    ASSERT_FALSE (typed.isEmpty());

    const auto middle = field.getHeight() / 2.0;
    EXPECT_NEAR ((typed.getStart() + typed.getEnd()) / 2.0, middle, 2.0) << typed.getStart() << "-" << typed.getEnd();
    EXPECT_NEAR ((hint.getStart() + hint.getEnd()) / 2.0, middle, 2.0) << hint.getStart() << "-" << hint.getEnd();
}

// While the user types on, each query searches only the songs the one before it matched; a query
// that is no longer a continuation searches them all again.
TEST (SongFilter, AGrowingQueryFindsWhatAFreshSearchFinds)
{
    OpenEditor o;
    o.showSongs (utf8 (accentedSongs));
    auto& e = *o.editor;
    auto& list = e.getSongList();
    const songfilter::Index fresh (*e.getSession().getSongs());

    for (const auto* query : { "d", "dr", "dri", "drive", "drive ", "drive t", "drive", "dri", "", "c", "caf", "CAFÉ",
                               "cafe o", "cafe x", "cafe", "e", "e\xcc\x81", "el" })
    {
        typeFilter (e, utf8 (query));
        juce::StringArray expected;
        for (const auto row : fresh.matching (utf8 (query)))
            expected.add (e.getSession().getSongs()->song (row)->title);
        EXPECT_EQ (titlesShown (list), expected) << query;
    }
}

// A catalogue too large to fold at once shows whole at once, and its index is built on a
// thread: a filter typed meanwhile narrows the list once the index arrives, and a window
// closed or given another catalogue meanwhile is not reached by it.
TEST (SongFilter, ALargeCatalogueIsIndexedWithoutHoldingTheWindow)
{
    OpenEditor o;
    typeFilter (*o.editor, "Song 2999");
    o.showSongs (numberedSongs (3000));
    auto& list = o.editor->getSongList();
    EXPECT_EQ (list.getNumRows(), 3000) << "every song shows while the index is built";
    EXPECT_EQ (o.editor->getSession().getSong()->id, "s1");

    ASSERT_TRUE (waitFor ([&list] { return list.getNumRows() == 1; }));
    EXPECT_EQ (list.songInRow (0)->title, "Song 2999");

    // Another catalogue before the first index arrives: only the last one's applies.
    o.showSongs (numberedSongs (2000));
    o.showSongs (numberedSongs (3000));
    EXPECT_EQ (list.getNumRows(), 3000);
    ASSERT_TRUE (waitFor ([&list] { return list.getNumRows() == 1; }));
    typeFilter (*o.editor, "Song 29");
    EXPECT_EQ (list.getNumRows(), 159) << "every song whose number holds 29";

    o.showSongs (numberedSongs (3000));
    o.editor.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
}
