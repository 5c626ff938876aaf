/*
 * Keeps the service's account, songs, lyrics, sign-in tokens and file lengths as JSON-like trees
 * and answers requests about them. Copying a juce::var shares the object behind it, so a song or
 * take found in the catalogue is edited in place and then written out with save(). One mutex
 * guards everything: entry points take it directly or through withSong(), and helpers such as
 * findSong(), addTake() and save() rely on it being held. Answers carry clones, so they can be
 * read after the lock is released. Sign-in runs createLink(), approve(), then poll(), which issues
 * the token.
 */
#include "State.h"

#include "Demo.h"
#include "Lyrics.h"

#include <juce_cryptography/juce_cryptography.h>

#include <random>
#include <set>

juce::String randomHex (int bytes)
{
    // std::random_device reads the kernel's random source on Linux: tokens must not be guessable.
    std::random_device source;
    juce::String hex;

    // Each byte gives two digits, padded so that 0x0a becomes "0a" and not "a". The length is
    // therefore always twice the byte count: 16 bytes give 32 characters.
    for (int i = 0; i < bytes; ++i)
        hex << juce::String::toHexString ((int) (source() & 0xff)).paddedLeft ('0', 2);

    return hex;
}

static juce::String linkCode()
{
    // No 0/O or 1/I, so that a code read off the screen is typed without doubt.
    const juce::String alphabet ("ABCDEFGHJKLMNPQRSTUVWXYZ23456789");
    std::random_device source;
    juce::String code;

    for (int i = 0; i < 8; ++i)
    {
        if (i == 4)
            code << "-";

        // The alphabet has 32 characters, which divides the 32-bit random range evenly, so the
        // remainder favours no character. Changing its length to something that isn't a power of
        // two would lose that.
        code << alphabet[(int) (source() % (unsigned) alphabet.length())];
    }

    return code;
}

// Only a digest of each token is kept, so the state file gives nobody a usable token.
static juce::String tokenDigest (const juce::String& token)
{
    // The same digest is computed when a token is issued, checked and revoked. Changing the prefix
    // or the hash would make the tokens in an existing state file unrecognisable.
    return "t" + juce::SHA256 (token.toUTF8()).toHexString();
}

static juce::int64 now()
{
    return juce::Time::currentTimeMillis();
}

// Gives the live object behind a var, so writes show in every var that shares it. The var must
// hold an object: there is no check here, so callers test isObject() first or rely on load()
// having done so.
static juce::DynamicObject& props (const juce::var& v)
{
    return *v.getDynamicObject();
}

ServiceState::ServiceState (const juce::File& folder)
    : dataFolder (folder)
{
    // The demo data goes in first and load() then replaces it as a whole, so a missing or unusable
    // state file leaves a complete demo state.
    accountInfo = demoAccount();
    catalogue = demoCatalogue();
    lyricsBySong = object ({});
    tokens = object ({});
    durations = object ({});

    // Held in a named variable because the loop walks properties inside it; a temporary would be
    // destroyed before the first pass.
    auto demo = demoLyrics();

    for (auto& [songId, sections] : props (demo).getProperties())
        storeLyrics (songId.toString(), sections);

    if (dataFolder != juce::File())
    {
        dataFolder.createDirectory();
        uploads = dataFolder.getChildFile ("vocals");
        load();
    }
    else
    {
        // Without a data folder nothing outlives the process, so the recordings go to a temporary
        // folder that the destructor deletes. With one they must stay, because the stored state
        // refers to them by name.
        uploads = juce::File::createTempFile ("tarn-service-vocals");
        ownsUploads = true;
    }

    uploads.createDirectory();
}

ServiceState::~ServiceState()
{
    if (ownsUploads)
        uploads.deleteRecursively();
}

void ServiceState::fillCatalogue (int songCount)
{
    const std::lock_guard<std::mutex> hold (mutex);
    auto& songs = *catalogue.getArray();
    const auto before = songs.size();
    std::set<juce::String> ids;

    for (auto& s : songs)
        ids.insert (s["id"].toString());

    // Only adds songs, never removes any. Numbers whose id is already present, perhaps loaded from
    // an earlier run, are skipped: with 4 songs including "filler-1" and a songCount of 6, n = 1
    // is passed over and 2 and 3 are added.
    for (auto n = 1; songs.size() < songCount; ++n)
        if (ids.count ("filler-" + juce::String (n)) == 0)
            songs.add (fillerSong (n));

    if (songs.size() != before)
        save();
}

//==============================================================================
void ServiceState::load()
{
    // Called from the constructor, before other threads can reach the object, so it takes no lock.
    // A missing file parses to a void value and ends at the next check.
    auto stored = juce::JSON::parse (dataFolder.getChildFile ("state.json"));

    if (! stored.isObject())
        return;

    // Every part is checked before one is assigned, so the state is never half demo and half
    // stored. Later code dereferences these arrays and objects without testing them again.
    auto usable = stored["songs"].isArray();

    for (auto* name : { "account", "lyrics", "tokens", "durations" })
        usable = usable && stored[name].isObject();

    if (! usable)
        return; // not ours, or damaged: start from the demo

    accountInfo = stored["account"];
    catalogue = stored["songs"];
    lyricsBySong = stored["lyrics"];
    tokens = stored["tokens"];
    durations = stored["durations"];
    // Carrying the last stamp over keeps stamps rising across restarts, even if the clock has been
    // set back meanwhile.
    lastStamp = (juce::int64) stored["lastStamp"];
}

// Writes the whole state after a change; the caller holds the lock. Pending links, the chosen
// token and the link settings are not included, so a restart forgets them.
void ServiceState::save() const
{
    if (dataFolder == juce::File())
        return;

    auto state = object ({ { "account", accountInfo },
                           { "songs", catalogue },
                           { "lyrics", lyricsBySong },
                           { "tokens", tokens },
                           { "durations", durations },
                           { "lastStamp", lastStamp } });
    dataFolder.getChildFile ("state.json").replaceWithText (juce::JSON::toString (state));
}

// If lastStamp is 5000 and the clock says 4990 or 5000, the answer is 5001; if it says 6000, the
// answer is 6000. saveLyrics() depends on this order to detect a newer version.
juce::int64 ServiceState::nextStamp()
{
    // Strictly increasing, so two saves within one millisecond still differ.
    lastStamp = std::max (now(), lastStamp + 1);
    return lastStamp;
}

//==============================================================================
Answer ServiceState::createLink()
{
    std::lock_guard<std::mutex> hold (mutex);
    // The expiry and the approval setting are copied into the link here, so later calls to
    // setLinkExpiry() or setAutoApprove() affect new links only. The multiplication is done in 64
    // bits because a long expiry in milliseconds would overflow an int.
    Link link { linkCode(), now() + linkExpirySeconds * (juce::int64) 1000, autoApprove };
    auto handle = randomHex (16);
    // The link is filed under the poll handle, not the code: knowing the short code lets someone
    // approve the link, but only the handle collects the token.
    links[handle] = link;

    return success (object ({ { "code", link.code },
                              { "poll", handle },
                              { "path", "/link/" + link.code },
                              { "expiresIn", linkExpirySeconds } }));
}

Answer ServiceState::poll (const juce::var& request)
{
    std::lock_guard<std::mutex> hold (mutex);
    auto found = links.find (request["poll"].toString());

    if (! request["poll"].isString() || found == links.end())
        return failure (404, "This sign-in code is unknown. Start connecting again.");

    // Expiry is tested before approval, so a link that was approved but not collected in time
    // still answers 410. A further poll gets 404, as the link is gone.
    if (found->second.expiresAt <= now())
    {
        links.erase (found);
        return failure (410, "The code expired. Try again.");
    }

    if (! found->second.approved)
        return { 202, object ({ { "status", "waiting" } }) };

    // Erasing the link first makes it good for one token only. A chosen token is likewise used
    // once, and later sign-ins go back to 64 random hex digits. The plain token appears only in
    // this answer, since just its digest is stored.
    links.erase (found);
    auto token = chosenToken ? *chosenToken : randomHex (32);
    chosenToken.reset();
    props (tokens).setProperty (tokenDigest (token), object ({ { "issued", now() } }));
    save();
    return success (object ({ { "token", token } }));
}

bool ServiceState::approve (const juce::String& code)
{
    std::lock_guard<std::mutex> hold (mutex);

    // The code must match exactly, dash and capitals included. The expiry test is the reverse of
    // the one in poll(), so both agree on the millisecond at which a link ends. Approving a link
    // twice is harmless and answers true again.
    for (auto& [handle, link] : links)
        if (link.code == code && link.expiresAt > now())
            return link.approved = true;

    return false;
}

ServiceState::LinkState ServiceState::linkState (const juce::String& code) const
{
    std::lock_guard<std::mutex> hold (mutex);

    for (auto& [handle, link] : links)
        if (link.code == code && link.expiresAt > now())
            return link.approved ? LinkState::approved : LinkState::waiting;

    // Covers a code that never existed, one that expired and one whose token has already been
    // collected.
    return LinkState::gone;
}

bool ServiceState::isValidToken (const juce::String& token) const
{
    std::lock_guard<std::mutex> hold (mutex);
    // Being listed is all that counts: the issue time isn't consulted, so a token stays valid
    // until revoke() removes it.
    return token.isNotEmpty() && props (tokens).hasProperty (tokenDigest (token));
}

// An empty token means all of them. Answers how many were removed, 0 for an unknown one.
int ServiceState::revoke (const juce::String& token)
{
    std::lock_guard<std::mutex> hold (mutex);
    int count = 0;

    if (token.isEmpty())
    {
        // Counted before clearing, because the property set is the live one and would be empty
        // afterwards.
        count = props (tokens).getProperties().size();
        props (tokens).clear();
    }
    else if (props (tokens).hasProperty (tokenDigest (token)))
    {
        props (tokens).removeProperty (tokenDigest (token));
        count = 1;
    }

    save();
    return count;
}

void ServiceState::setAutoApprove (bool on)
{
    std::lock_guard<std::mutex> hold (mutex);
    autoApprove = on;
}

void ServiceState::setLinkExpiry (int seconds)
{
    std::lock_guard<std::mutex> hold (mutex);
    linkExpirySeconds = seconds;
}

// The token waits for the next poll() that succeeds, not for the next link created. Passing
// nothing drops a waiting choice.
void ServiceState::chooseNextToken (std::optional<juce::String> token)
{
    std::lock_guard<std::mutex> hold (mutex);
    chosenToken = std::move (token);
}

//==============================================================================
Answer ServiceState::account() const
{
    std::lock_guard<std::mutex> hold (mutex);
    // Cloned while the lock is held. A plain copy would share the live object, which another
    // request could change while this answer is being written out.
    return success (accountInfo.clone());
}

Answer ServiceState::songs() const
{
    std::lock_guard<std::mutex> hold (mutex);
    return success (catalogue.clone());
}

// Answers the catalogue's own song, not a copy, so changes to it are changes to the catalogue.
// Call it with the lock held. An unknown id gives a void value, whose properties read as void too.
juce::var ServiceState::findSong (const juce::String& songId) const
{
    for (auto& s : *catalogue.getArray())
        if (s["id"].toString() == songId)
            return s;

    return {};
}

static juce::var findTake (const juce::var& song, const juce::String& takeId)
{
    if (auto* takes = song["takes"].getArray())
        for (auto& t : *takes)
            if (t["id"].toString() == takeId)
                return t;

    return {};
}

std::optional<juce::var> ServiceState::song (const juce::String& songId) const
{
    std::lock_guard<std::mutex> hold (mutex);
    auto s = findSong (songId);
    return s.isObject() ? std::optional<juce::var> (s.clone()) : std::nullopt;
}

// Runs work on the live song with the lock held throughout, so a check and the change that follows
// can't be split by another request. The mutex isn't recursive: work must call only helpers that
// don't lock, never song(), file() or another entry point. Pass toChange as true to refuse songs
// with "view" access.
Answer ServiceState::withSong (const juce::String& songId, bool toChange,
                               const std::function<Answer (const juce::var&)>& work)
{
    std::lock_guard<std::mutex> hold (mutex);
    auto song = findSong (songId);

    if (! song.isObject())
        return failure (404, "That song isn't in your catalogue.");

    if (toChange && song["access"].toString() == "view")
        return failure (403, "This song is shared with you to listen only.");

    return work (song);
}

//==============================================================================
std::optional<ServiceState::FileInfo> ServiceState::file (const juce::String& songId, const juce::String& fileKey) const
{
    std::lock_guard<std::mutex> hold (mutex);

    // The pointer stays valid after the temporary song var is gone, because the catalogue still
    // owns the same array and the lock keeps it from changing.
    if (auto* takes = findSong (songId)["takes"].getArray())
        for (auto& t : *takes)
            if (auto* files = t["files"].getArray())
                for (auto& f : *files)
                    if (f["file"].toString() == fileKey)
                    {
                        // The length is 4 seconds unless setFileDuration() has given another, and
                        // upload stays an empty File unless the entry names a recording.
                        FileInfo info { fileKey, f["kind"].toString(), {}, 4.0 };

                        if (f["upload"].toString().isNotEmpty())
                            info.upload = uploads.getChildFile (f["upload"].toString());

                        // A missing entry would convert to 0, so the type is tested to keep the
                        // default.
                        if (durations[fileKey.toRawUTF8()].isDouble() || durations[fileKey.toRawUTF8()].isInt())
                            info.seconds = (double) durations[fileKey.toRawUTF8()];

                        return info;
                    }

    return std::nullopt;
}

bool ServiceState::setFileDuration (const juce::String& fileKey, double seconds)
{
    std::lock_guard<std::mutex> hold (mutex);

    if (fileKey.isEmpty())
        return false;

    // Lengths are kept apart from the songs, by file key alone. The key isn't looked up in the
    // catalogue, so an unknown one is accepted as well.
    props (durations).setProperty (fileKey, seconds);
    save();
    return true;
}

//==============================================================================
Answer ServiceState::addVocal (const juce::String& songId, const juce::String& takeId, int offsetMs,
                               const juce::File& stored)
{
    return withSong (songId, true,
                     [&] (const juce::var& song) { return placeVocal (findTake (song, takeId), offsetMs, stored); });
}

Answer ServiceState::placeVocal (const juce::var& t, int offsetMs, const juce::File& stored)
{
    if (! t.isObject())
        return failure (404, "That take isn't part of the song any more.");

    auto key = t["id"].toString() + "-vocal-" + randomHex (4);
    auto seconds = juce::String (offsetMs / 1000.0, 1);
    auto f = fileObject ("My vocal at " + seconds + " s", "vocal", key);
    // Only the file's name is kept, and file() looks for it directly in the uploads folder, so the
    // recording must already be there. The label rounds to a tenth: an offset of 12340 ms reads
    // "12.3 s", while offsetMs keeps the exact value.
    props (f).setProperty ("upload", stored.getFileName());
    props (f).setProperty ("offsetMs", offsetMs);

    if (! t["files"].isArray())
        props (t).setProperty ("files", juce::Array<juce::var>());

    t["files"].getArray()->add (f);
    save();
    return success (object ({ { "ok", true }, { "file", f.clone() } }));
}

static double tempoFromStyle (const juce::String& style)
{
    // "exactly 128 BPM" anywhere in the style sets the take's tempo.
    auto lower = style.toLowerCase();
    auto at = lower.indexOf ("exactly ");

    // Tries each "exactly " in turn, 8 being its length. In "exactly two voices, exactly 92.5 BPM"
    // the first is followed by no digits, so the search goes on and the second gives 92.5. With no
    // match the result is 0, which addTake() takes as no tempo.
    while (at >= 0)
    {
        auto rest = lower.substring (at + 8);
        auto digits = rest.initialSectionContainingOnly ("0123456789.");

        if (digits.isNotEmpty() && rest.substring (digits.length()).trimStart().startsWith ("bpm"))
            return digits.getDoubleValue();

        at = lower.indexOf (at + 1, "exactly ");
    }

    return 0;
}

Answer ServiceState::newTake (const juce::var& request)
{
    if (! request["songId"].isString() || ! request["style"].isString())
        return failure (400, "A new take needs \"songId\" and \"style\" as text.");

    if (! request["voiceStyle"].isVoid() && ! request["voiceStyle"].isArray())
        return failure (400, "\"voiceStyle\" must be a list of voice styles.");

    return withSong (request["songId"].toString(), true,
                     [&] (const juce::var& s) { return addTake (s, request["style"].toString()); });
}

Answer ServiceState::addTake (const juce::var& s, const juce::String& style)
{
    // Checked before anything is touched, so a refused request leaves the song and the count as
    // they were.
    if ((int) accountInfo["tracksLeft"] <= 0)
        return failure (402, "You have no tracks left this month. They renew on the 1st.");

    if (! s["takes"].isArray())
        props (s).setProperty ("takes", juce::Array<juce::var>());

    int number = 0;

    // Counts on from the highest number, not from how many takes there are: after 1, 2 and 5 comes
    // 6. The first take gets 1.
    for (auto& t : *s["takes"].getArray())
        number = std::max (number, (int) t["number"]);

    auto id = s["id"].toString() + "-take-" + randomHex (4);
    auto t = object ({ { "id", id },
                       { "number", number + 1 },
                       { "style", style },
                       { "files", juce::Array<juce::var> { fileObject ("Mix", "mix", id + "-mix") } } });

    if (auto bpm = tempoFromStyle (style); bpm > 0)
        props (t).setProperty ("bpm", bpm);

    s["takes"].getArray()->add (t);
    props (accountInfo).setProperty ("tracksLeft", (int) accountInfo["tracksLeft"] - 1);
    save();
    return success (t.clone());
}

Answer ServiceState::splitTake (const juce::String& songId, const juce::var& request)
{
    if (! request["trackId"].isString())
        return failure (400, "Say which take to split (\"trackId\").");

    return withSong (songId, true,
                     [&] (const juce::var& s) { return addChannels (findTake (s, request["trackId"].toString())); });
}

Answer ServiceState::addChannels (const juce::var& t)
{
    if (! t.isObject())
        return failure (404, "That take isn't part of the song.");

    // Builds a fresh list without the files of kind "stem", so splitting a take again replaces its
    // earlier stems instead of piling up more. The mix and added vocals keep their places in
    // front.
    juce::Array<juce::var> files;

    if (auto* existing = t["files"].getArray())
        for (auto& f : *existing)
            if (f["kind"].toString() != "stem")
                files.add (f);

    files.addArray (*channelFiles (t["id"].toString()).getArray());
    props (t).setProperty ("files", files);
    save();
    return success (object ({ { "files", t["files"].clone() } }));
}

//==============================================================================
juce::var ServiceState::lyricsDocument (const juce::String& songId, const juce::var& song) const
{
    auto stored = lyricsBySong[songId.toRawUTF8()];
    // A song with no stored lyrics gets an empty list and the stamp 0, so callers needn't treat it
    // as a special case.
    auto doc = object ({ { "sections", stored.isObject() ? stored["sections"] : juce::var (juce::Array<juce::var>()) },
                         { "updatedAt", stored.isObject() ? stored["updatedAt"] : juce::var (0) },
                         { "access", song["access"] } });

    if (stored["score"].isObject())
        props (doc).setProperty ("score", stored["score"]);

    return doc.clone();
}

void ServiceState::storeLyrics (const juce::String& songId, const juce::var& sections)
{
    // Replaces the whole entry, which also drops any score, since that belonged to the old words.
    // The caller saves.
    props (lyricsBySong).setProperty (songId, object ({ { "sections", sections }, { "updatedAt", nextStamp() } }));
}

Answer ServiceState::lyrics (const juce::String& songId)
{
    return withSong (songId, false, [&] (const juce::var& s) { return success (lyricsDocument (songId, s)); });
}

Answer ServiceState::saveLyrics (const juce::String& songId, const juce::var& request)
{
    juce::var sections;

    if (auto problem = checkSections (request["sections"], sections); problem.isNotEmpty())
        return failure (400, problem);

    auto base = request["baseUpdatedAt"];

    if (! base.isVoid() && ! (base.isInt() || base.isInt64() || base.isDouble()))
        return failure (400, "\"baseUpdatedAt\" must be a number.");

    return withSong (songId, true,
                     [&] (const juce::var& s) -> Answer
                     {
                         auto current = lyricsDocument (songId, s);

                         // With stored lyrics stamped 1700, a base of 1650 is refused and the
                         // answer carries the current document, while a base of 1700 goes through.
                         // A request without a base overwrites whatever is there.
                         if (! base.isVoid() && (juce::int64) current["updatedAt"] > (juce::int64) base)
                             return { 409, current };

                         storeLyrics (songId, sections);
                         save();
                         return success (lyricsDocument (songId, s));
                     });
}

Answer ServiceState::replaceLyricsBehind (const juce::var& request)
{
    juce::var sections;

    if (auto problem = checkSections (request["sections"], sections); problem.isNotEmpty())
        return failure (400, problem);

    // Passes false for toChange, so listen-only songs can be altered too, and compares no base
    // stamp. The new stamp makes a later saveLyrics() with an older base answer 409.
    return withSong (request["song"].toString(), false,
                     [&] (const juce::var& s)
                     {
                         storeLyrics (s["id"].toString(), sections);
                         save();
                         return success (lyricsDocument (s["id"].toString(), s));
                     });
}

Answer ServiceState::score (const juce::String& songId)
{
    return withSong (songId, true, [&] (const juce::var&) { return scoreStored (songId); });
}

Answer ServiceState::scoreStored (const juce::String& songId)
{
    auto stored = lyricsBySong[songId.toRawUTF8()];
    auto sections = stored["sections"];

    // Getting past this also proves that stored is an object, which props() needs below.
    if (! sections.isArray() || sections.size() == 0)
        return failure (400, "There are no lyrics to score yet. Write and save some first.");

    auto result = scoreSections (sections);
    // Stored shares its object with lyricsBySong, so this writes the score into the state. The
    // updatedAt stamp is left alone, so scoring doesn't cause a conflict for someone still
    // editing.
    props (stored).setProperty ("score", result);
    save();
    return success (result.clone());
}

Answer ServiceState::rewrite (const juce::String& songId, const juce::var& request)
{
    // An id that is missing or not text becomes empty and matches no section, not even one without
    // an id, so it ends in the 404.
    auto sectionId = request["sectionId"].isString() ? request["sectionId"].toString() : juce::String();

    return withSong (songId, true,
                     [&] (const juce::var&)
                     {
                         if (auto* sections = lyricsBySong[songId.toRawUTF8()]["sections"].getArray())
                             for (auto& section : *sections)
                                 if (sectionId.isNotEmpty() && section["id"].toString() == sectionId)
                                     return success (rewriteSection (section));

                         return failure (404, "That section isn't in the stored lyrics. Save them and try again.");
                     });
}
