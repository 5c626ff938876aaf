/*
 * Keeps the last catalogue and some songs' lyrics on disk and gives them back only to the sign-in
 * that stored them. A kept file is one line of JSON naming its format, a digest of the token and
 * the account or song, followed by a second JSON text with the content. Writing builds both texts
 * in memory, then goes through a temporary file and a rename; reading checks the file's owner and
 * size, then the header, and only then parses the content. Callers take a stamp before the work
 * whose result they keep, because a forget in between changes the counter and makes the write
 * fail.
 */
#include "plugin/KeptCatalogue.h"

#include "api/LocalFiles.h"
#include "api/PlainFile.h"
#include "api/ServiceJson.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <atomic>
#include <mutex>
#include <sys/stat.h>

namespace
{
// The first line of the file says what it is and whose; the songs follow as the service sends them.
constexpr const char* formatName = "TARN kept catalogue 1";
constexpr const char* lyricsFormatName = "TARN kept lyrics 1";
// Added to the content's own limit when a file's size is checked, so a full-sized content still
// fits together with its header.
constexpr size_t longestHeader = 64u << 10;

// One kept copy per profile, written by any instance of the process: the writes take turns,
// and a Disconnect outdates every write already queued.
std::mutex writing;
// Shared by every KeptCatalogue in the process and compared for equality only: a write stamped 3
// is dropped once a forget has made this 4.
std::atomic<juce::uint32> forgotten { 0 };

// The file holds this digest instead of the token, and a reader proves it has the same token by
// computing the digest again. Changing the prefix makes every file already kept unreadable.
juce::String signInDigest (const juce::String& token)
{
    return juce::SHA256 (("TARN kept catalogue for " + token).toUTF8()).toHexString();
}

using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

void writeText (JsonWriter& out, const juce::String& text)
{
    // The length is counted in bytes, not characters: "é" is one character but two bytes, and a
    // character count would cut the text short.
    out.String (text.toRawUTF8(), (rapidjson::SizeType) text.getNumBytesAsUTF8());
}

void writeField (JsonWriter& out, const char* name, const juce::String& text)
{
    out.Key (name);
    writeText (out, text);
}

const char* accessName (catalogue::Access access)
{
    // Edit leaves the switch and shares the return below it, so the function returns a name on
    // every path.
    switch (access)
    {
        case catalogue::Access::owner:
            return "owner";
        case catalogue::Access::view:
            return "view";
        case catalogue::Access::edit:
            break;
    }

    return "edit";
}

void writeTake (JsonWriter& out, const catalogue::Take& take)
{
    out.StartObject();
    writeField (out, "id", take.id);
    writeField (out, "number", take.number);
    out.Key ("bpm");
    out.Double (take.bpm);
    writeField (out, "key", take.key);
    out.Key ("files");
    out.StartArray();

    for (const auto& file : take.files)
    {
        out.StartObject();
        writeField (out, "name", file.name);
        writeField (out, "kind", file.kind);
        writeField (out, "file", file.file);
        out.EndObject();
    }

    out.EndArray();
    out.EndObject();
}

void writeSongs (JsonWriter& out, const catalogue::Catalogue& songs)
{
    out.StartArray();

    for (int row = 0; row < songs.size(); ++row)
    {
        const auto& song = *songs.song (row);
        out.StartObject();
        writeField (out, "id", song.id);
        writeField (out, "title", song.title);
        writeField (out, "genre", song.genre);
        out.Key ("access");
        out.String (accessName (song.access));
        out.Key ("takes");
        out.StartArray();

        for (const auto& take : song.takes)
            writeTake (out, take);

        out.EndArray();
        out.EndObject();
    }

    out.EndArray();
}

/** The header's fields, read by the same checked reader as the service's answers. */
struct HeaderReader : servicejson::Reader
{
    // Only the outermost object is accepted: its start brings depth to 1, while a nested one would
    // bring it to 2 and get false. Arrays get false at any depth.
    bool startObject() override { return ++depth == 1; }
    bool endObject() override { return --depth == 0; }
    bool startArray() override { return false; }
    bool endArray() override { return false; }
    // Numbers, booleans and the like are passed over, so a known field with such a value stays
    // empty and fails the comparison made with it later.
    bool scalar (const juce::var&) override { return true; }

    bool key (std::string_view name) override
    {
        // Copied because a view doesn't own its characters, and the name is needed until the value
        // arrives in text().
        field = std::string (name);
        return true;
    }

    bool text (std::string_view utf8) override
    {
        const auto value = juce::String::fromUTF8 (utf8.data(), (int) utf8.size());

        // Unknown fields are ignored, and if a name is repeated its last text counts.
        if (field == "format")
            format = value;
        else if (field == "signIn")
            signIn = value;
        else if (field == "account")
            account = value;
        else if (field == "song")
            song = value;

        return true;
    }

    int depth = 0;
    std::string field;
    juce::String format, signIn, account, song;
};

/** Only a regular file of this user's that nobody else may change is believed. */
bool isOwnPrivateFile (const juce::File& file)
{
    struct stat info
    {
    };

    // lstat looks at a symbolic link itself instead of its target, so a link fails the
    // regular-file test below.
    if (::lstat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return false;

    // The mask covers every group and other permission, reading included: 0600 leaves 0 and
    // passes, 0644 leaves 044 and is refused.
    return S_ISREG (info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 0077) == 0;
}

std::optional<std::string> contentsOf (const juce::File& file, size_t cap)
{
    // The size is checked before any memory is reserved for the contents.
    if (! isOwnPrivateFile (file) || (size_t) file.getSize() > cap + longestHeader)
        return std::nullopt;

    juce::FileInputStream in (file);

    if (! in.openedOk())
        return std::nullopt;

    std::string contents ((size_t) in.getTotalLength(), '\0');

    // A short read counts as a failure, so half a file never reaches the parser.
    if (in.read (contents.data(), (int) contents.size()) != (int) contents.size())
        return std::nullopt;

    return contents;
}

/** The header line, as one JSON text, and what follows it; nothing when there is no header line. */
std::optional<std::pair<HeaderReader, std::string>> splitHeader (std::string contents)
{
    const auto lineEnd = contents.find ('\n');

    if (lineEnd == std::string::npos || lineEnd > longestHeader)
        return std::nullopt;

    HeaderReader header;

    if (! servicejson::read (contents.substr (0, lineEnd), longestHeader, header))
        return std::nullopt;

    contents.erase (0, lineEnd + 1);
    return std::pair { std::move (header), std::move (contents) };
}

/** Writes contents into a sibling of file, owner-only and synced, and renames it over file
    unless a Disconnect came after stamp. */
bool replaceKept (const juce::File& file, const std::string& contents, juce::uint32 stamp)
{
    // This early look only spares a pointless write; the check under the lock below is the one
    // that decides.
    if (stamp != forgotten.load() || ! makeOwnerOnlyFolder (file.getParentDirectory()))
        return false;

    const juce::TemporaryFile temp (file);
    // The mode stays with the file through the rename, and isOwnPrivateFile would refuse a wider
    // one when reading it back.
    PlainFile out (temp.getFile(), 0600);

    // The bytes must be synced and closed before the rename, or a crash could leave the final name
    // on an incomplete file. On failure the old copy stays and temp deletes its file when it goes
    // out of scope.
    if (! (out.write (contents.data(), contents.size()) && out.sync() && out.close()))
        return false;

    // forget() raises the counter and deletes under this same lock. Either the rename comes first
    // and forget() deletes its result, or the counter has moved and nothing is renamed. The slow
    // writing above is done without the lock.
    const std::scoped_lock turn (writing);
    return stamp == forgotten.load() && temp.overwriteTargetFileWithTemporary();
}

/** Keeps the newest mostKept files of the folder. */
void removeOldest (const juce::File& folder, int mostKept)
{
    auto files = folder.findChildFiles (juce::File::findFiles, false, "*.kept");

    if (files.size() <= mostKept)
        return;

    // Newest first, so with five files and mostKept 3, indexes 3 and 4 are deleted. Age is counted
    // from the last write; reading lyrics doesn't renew them.
    std::sort (files.begin(), files.end(),
               [] (const juce::File& a, const juce::File& b)
               { return a.getLastModificationTime() > b.getLastModificationTime(); });

    for (int i = mostKept; i < files.size(); ++i)
        files.getReference (i).deleteFile();
}
} // namespace

KeptCatalogue::KeptCatalogue (juce::File where)
    : file (std::move (where))
{
}

// To be taken before the catalogue or lyrics are requested: a stamp taken after a Disconnect would
// let an answer from before it be kept.
juce::uint32 KeptCatalogue::currentStamp()
{
    return forgotten.load();
}

std::string KeptCatalogue::contentsFor (const juce::String& token, const Copy& copy)
{
    rapidjson::StringBuffer buffer;
    JsonWriter out (buffer);

    out.StartObject();
    writeField (out, "format", formatName);
    writeField (out, "signIn", signInDigest (token));
    writeField (out, "account", copy.accountName);
    out.EndObject();

    // A new writer: one writer writes one JSON text.
    std::string contents (buffer.GetString(), buffer.GetSize());
    // The writer puts no line breaks between tokens and escapes those inside strings, so the first
    // line break in the file is this one, where splitHeader cuts.
    contents += '\n';
    // The header is already copied into contents; left in the buffer, it would be appended again
    // with the songs.
    buffer.Clear();
    JsonWriter songs (buffer);
    // A copy without songs is written as an empty array.
    writeSongs (songs, copy.songs != nullptr ? *copy.songs : catalogue::Catalogue());
    contents.append (buffer.GetString(), buffer.GetSize());
    return contents;
}

std::optional<KeptCatalogue::Copy> KeptCatalogue::copyIn (std::string contents, const juce::String& token)
{
    auto parts = splitHeader (std::move (contents));

    // Checked before the songs are parsed, so another sign-in's file or another format costs only
    // its header.
    if (! parts.has_value() || parts->first.format != formatName || parts->first.signIn != signInDigest (token))
        return std::nullopt;

    auto songs = catalogue::readCatalogue (std::move (parts->second));

    if (songs == nullptr)
        return std::nullopt;

    return Copy { parts->first.account, std::move (songs) };
}

bool KeptCatalogue::keep (const juce::String& token, const Copy& copy, juce::uint32 stamp) const
{
    return token.isNotEmpty() && replaceKept (file, contentsFor (token, copy), stamp);
}

std::optional<KeptCatalogue::Copy> KeptCatalogue::read (const juce::String& token) const
{
    if (token.isEmpty())
        return std::nullopt;

    auto contents = contentsOf (file, servicejson::catalogueCap);
    return contents.has_value() ? copyIn (std::move (*contents), token) : std::nullopt;
}

void KeptCatalogue::forget() const
{
    const std::scoped_lock turn (writing);
    // Raised even if there is no file to delete, since a write may still be on its way.
    ++forgotten;
    file.deleteFile();
    getLyricsFolder().deleteRecursively();
}

//==============================================================================
juce::File KeptCatalogue::lyricsFileFor (const juce::String& songId) const
{
    // Song ids come from the service: hashed, no id can name a path.
    return getLyricsFolder().getChildFile (juce::SHA256 (songId.toUTF8()).toHexString().substring (0, 32) + ".kept");
}

std::string KeptCatalogue::lyricsContentsFor (const juce::String& token, const juce::String& songId,
                                              const lyrics::Document& document)
{
    rapidjson::StringBuffer buffer;
    JsonWriter out (buffer);

    out.StartObject();
    writeField (out, "format", lyricsFormatName);
    writeField (out, "signIn", signInDigest (token));
    // The file's name holds only a shortened hash, so the full id is stored here for lyricsIn to
    // compare.
    writeField (out, "song", songId);
    out.EndObject();

    std::string contents (buffer.GetString(), buffer.GetSize());
    contents += '\n';

    // The document as the service sends it, without the score: offline there is none to give.
    auto* body = new juce::DynamicObject();
    body->setProperty ("sections", lyrics::toVar (document.sections));
    body->setProperty ("updatedAt", document.updatedAt);
    body->setProperty ("access", accessName (document.access));
    // The var takes over the reference-counted object and frees it at the end of this statement,
    // so body must not be used afterwards.
    contents += juce::JSON::toString (juce::var (body), true).toStdString();
    return contents;
}

std::optional<lyrics::Document> KeptCatalogue::lyricsIn (std::string contents, const juce::String& token,
                                                         const juce::String& songId)
{
    auto parts = splitHeader (std::move (contents));

    if (! parts.has_value() || parts->first.format != lyricsFormatName || parts->first.signIn != signInDigest (token)
        || parts->first.song != songId)
        return std::nullopt;

    // The limit is applied again to the content alone, because the file's size check also left
    // room for the header.
    const auto json = servicejson::parse (std::move (parts->second), servicejson::lyricsCap);
    return json.has_value() ? lyrics::documentFrom (*json) : std::nullopt;
}

bool KeptCatalogue::keepLyrics (const juce::String& token, const juce::String& songId, const lyrics::Document& document,
                                juce::uint32 stamp) const
{
    if (token.isEmpty() || songId.isEmpty()
        || ! replaceKept (lyricsFileFor (songId), lyricsContentsFor (token, songId, document), stamp))
        return false;

    // Reached only after a successful write, so a failed one pushes out no older lyrics.
    removeOldest (getLyricsFolder(), mostLyricsKept);
    return true;
}

std::optional<lyrics::Document> KeptCatalogue::readLyrics (const juce::String& token, const juce::String& songId) const
{
    if (token.isEmpty() || songId.isEmpty())
        return std::nullopt;

    auto contents = contentsOf (lyricsFileFor (songId), servicejson::lyricsCap);
    return contents.has_value() ? lyricsIn (std::move (*contents), token, songId) : std::nullopt;
}
