/*
 * Builds the made-up account, catalogue and lyrics as JUCE var trees, ready to be written out as
 * JSON. Each function makes its values from constants and its arguments and keeps nothing between
 * calls, so they can be called in any order. The pieces are tied together by ids alone: a file key
 * begins with the id of its take, and the lyrics are filed under the song ids the catalogue uses.
 * An id changed in one place has to change in the others too.
 */
#include "Demo.h"

#include "Answer.h"

juce::var fileObject (const juce::String& name, const juce::String& kind, const juce::String& key)
{
    // The key goes out as "file", the same name the download route uses for its parameter. On a
    // take, "key" means the musical key instead.
    return object ({ { "name", name }, { "kind", kind }, { "file", key } });
}

juce::var channelFiles (const juce::String& takeId)
{
    juce::Array<juce::var> files;

    // The order here is the order in the answer. The channel in lower case ends the key, so take
    // "md-3" and "Vocals" give "md-3-vocals".
    for (auto* channel : { "Vocals", "Drums", "Bass", "Guitar", "Piano", "Other" })
        files.add (fileObject (channel, "stem", takeId + "-" + juce::String (channel).toLowerCase()));

    return files;
}

// Tempo and musical key are optional: a bpm of 0 or an empty key leaves the property out
// altogether, as for "md-2", so readers must cope with a take that has neither.
static juce::var take (const juce::String& id, int number, double bpm, const juce::String& key,
                       juce::Array<juce::var> files)
{
    auto t = object ({ { "id", id }, { "number", number }, { "files", files } });

    if (bpm > 0)
        t.getDynamicObject()->setProperty ("bpm", bpm);

    if (key.isNotEmpty())
        t.getDynamicObject()->setProperty ("key", key);

    return t;
}

static juce::var song (const juce::String& id, const juce::String& title, const juce::String& genre,
                       const juce::String& access, juce::Array<juce::var> takes)
{
    return object ({ { "id", id }, { "title", title }, { "genre", genre }, { "access", access }, { "takes", takes } });
}

juce::var demoAccount()
{
    return object ({ { "name", "Demo Artist" }, { "tracksLeft", 12 }, { "tracksPerMonth", 20 } });
}

juce::var demoCatalogue()
{
    // Take 3 gets the mix in front of the six channels, seven files in all. The array is built
    // first because the insertion can't be written inside the initialiser below.
    auto fullSet = channelFiles ("md-3");
    fullSet.insert (0, fileObject ("Mix", "mix", "md-3-mix"));

    juce::Array<juce::var> songs {
        song ("midnight-drive", "Midnight Drive", "Synthwave", "owner",
              { take ("md-1", 1, 118, "A minor",
                      { fileObject ("Mix", "mix", "md-1-mix"), fileObject ("Lead vocal", "vocal", "md-1-vocal"),
                        fileObject ("Vocals (2 stems)", "stem", "md-1-vocals2"),
                        fileObject ("Instrumental (2 stems)", "stem", "md-1-instrumental2") }),
                take ("md-2", 2, 0, {}, { fileObject ("Mix", "mix", "md-2-mix") }),
                take ("md-3", 3, 121.5, "C major", *fullSet.getArray()) }),
        song ("paper-planes", "Paper Planes", "Indie pop", "edit",
              { take ("pp-1", 1, 96, "D major",
                      { fileObject ("Mix", "mix", "pp-1-mix"), fileObject ("Lead vocal", "vocal", "pp-1-vocal") }) }),
        song ("salt-and-sky", "Salt and Sky", "Folk", "view",
              { take ("ss-1", 1, 84, "G major", { fileObject ("Mix", "mix", "ss-1-mix") }) }),
    };

    return songs;
}

juce::var fillerSong (int n)
{
    static const char* const firsts[] = { "Golden", "Quiet",    "Electric", "Broken",
                                          "Velvet", "Northern", "Hollow",   "Wild" };
    static const char* const seconds[] = { "Harbour", "Engines", "Letters", "Rivers", "Static", "Lanterns", "Summer" };
    static const char* const genres[] = { "Synthwave", "Indie pop", "Folk", "Soul", "Techno" };

    // n counts from 1 and must not be lower, or the index turns negative and misses the tables.
    // For n = 10 the index is 9, which gives "Quiet Engines 10" in "Techno" at 99 BPM.
    const auto index = n - 1;
    const auto id = "filler-" + juce::String (n);
    // The second word moves on once the eight first words are used up, so word pairs repeat only
    // after 56 songs. The number at the end keeps titles distinct even then.
    const auto title = juce::String (firsts[index % 8]) + " " + seconds[(index / 8) % 7] + " " + juce::String (n);
    const auto takeId = id + "-1";

    return song (id, title, genres[index % 5], "owner",
                 { take (takeId, 1, 90 + index % 60, "E minor", { fileObject ("Mix", "mix", takeId + "-mix") }) });
}

static juce::var section (const juce::String& id, const juce::String& name, const juce::String& text)
{
    return object ({ { "id", id }, { "name", name }, { "text", text } });
}

juce::var demoLyrics()
{
    auto lyrics = object ({});
    // A plain pointer into the object that lyrics holds, good only while lyrics lives. What is set
    // through it shows up in the returned var.
    auto* byId = lyrics.getDynamicObject();

    byId->setProperty ("midnight-drive", juce::Array<juce::var> {
                                             section ("md-verse-1", "Verse 1",
                                                      "Neon on the windshield, city fading out\n"
                                                      "Your hand upon the radio, turning up the doubt"),
                                             section ("md-chorus", "Chorus",
                                                      "We drive until the midnight\nWe drive until it's gone\n"
                                                      "We drive until the midnight\nAnd the night is where we belong"),
                                             section ("md-verse-2", "Verse 2",
                                                      "Empty roads are talking, every mile a vow\n"
                                                      "Nothing in the mirror, only here and now") });
    byId->setProperty ("paper-planes",
                       juce::Array<juce::var> {
                           section ("pp-verse-1", "Verse 1",
                                    "Folding up the letters that I never sent\n"
                                    "Throwing them like paper planes to where you went"),
                           section ("pp-chorus", "Chorus", "Paper planes, paper planes\nCarry what I couldn't say") });
    byId->setProperty ("salt-and-sky",
                       juce::Array<juce::var> { section ("ss-verse-1", "Verse 1",
                                                         "Salt upon my fingers, sky upon my skin\n"
                                                         "The tide keeps on returning where the story starts again") });
    return lyrics;
}
