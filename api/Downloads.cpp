#include "api/TarnApi.h"

#include "api/DownloadRecord.h"
#include "api/PlainFile.h"
#include "api/ServiceAnswers.h"
#include "api/ServiceJson.h"

#include <optional>
#include <sys/stat.h>

namespace
{
const char* const downloadFailed = "Download failed.";
const char* const tooSlow = "The download was slower than 1 KB/s for a minute. Try again.";
const char* const cantSave = "Couldn't save the file in Music/TARN.";
const char* const forbiddenInNames = "\\/:*?\"<>|";
const char* const partSuffix = ".part";

using serviceanswers::cantReachShort;
using serviceanswers::errorFrom;
using serviceanswers::jsonOf;
using serviceanswers::unreadable;
using servicejson::errorPageCap;

// The longest name of a file or folder that file systems take, in bytes of UTF-8.
constexpr size_t maxNameBytes = 255;
// A download's name leaves room for the ".part" it is written under first.
constexpr size_t maxFileNameBytes = maxNameBytes - 5;
// What a file's name keeps of the title at least when its other parts are long.
constexpr size_t minTitleBytes = 60;

size_t bytesOf (const juce::String& text)
{
    return text.getNumBytesAsUTF8();
}

/** The longest start of text that fits in maxBytes of UTF-8, cut between characters. */
juce::String withinBytes (const juce::String& text, size_t maxBytes)
{
    const auto* utf8 = text.toRawUTF8();
    const auto size = bytesOf (text);
    auto cut = std::min (maxBytes, size);

    // A byte 10xxxxxx continues the character before it.
    while (cut > 0 && cut < size && (utf8[cut] & 0xc0) == 0x80)
        --cut;

    return juce::String::fromUTF8 (utf8, (int) cut);
}

/** The file of that name in folder. juce::File::getChildFile takes a name that starts with "~"
    for a home folder, and a title may well start with one. */
juce::File childOf (const juce::File& folder, const juce::String& name)
{
    return juce::File (folder.getFullPathName() + juce::File::getSeparatorString() + name);
}

/** Everything a download's names come from, taken from the catalogue once, so that a worker never
    reads the catalogue's objects. */
struct Naming
{
    juce::File folder;
    juce::String title, details, extension;

    /** The download's name: copies after the first carry " (2)", " (3)"… before the extension.
        When the whole wouldn't fit, the title gives way first (the folder shows it anyway), so
        that the take, file, tempo and key stay readable. */
    juce::String nameFor (int copy) const
    {
        const auto ending = (copy > 1 ? " (" + juce::String (copy) + ")" : juce::String()) + extension;
        const auto room = maxFileNameBytes - bytesOf (ending);
        const auto titleRoom = std::max (minTitleBytes, room - std::min (room, bytesOf (details)));
        return withinBytes (withinBytes (title, titleRoom) + details, room) + ending;
    }

    juce::File fileFor (int copy) const { return childOf (folder, nameFor (copy)); }
};

/** The folder of a song's downloads, named after its title as cleaned. */
juce::File songFolderOf (const juce::String& cleanTitle)
{
    const auto root = juce::File::getSpecialLocation (juce::File::userMusicDirectory).getChildFile ("TARN");
    return childOf (root, cleanTitle);
}

/** Text without the characters that file systems forbid or that control a terminal: CR, LF and
    tab become blanks, the other C0 and C1 controls and DEL go; trimmed, with no two blanks in a row. */
juce::String cleanText (const juce::String& text)
{
    const auto isControl = [] (juce::juce_wchar c) { return c < 0x20 || (c >= 0x7f && c <= 0x9f); };
    juce::String kept;
    kept.preallocateBytes (text.getNumBytesAsUTF8());

    for (auto c : text.removeCharacters (forbiddenInNames).replaceCharacters ("\r\n\t", "   "))
        if (! isControl (c))
            kept << c;

    kept = kept.trim();

    while (kept.contains ("  "))
        kept = kept.replace ("  ", " ");

    return kept;
}

Naming namingOf (const catalogue::Song& song, const catalogue::Take& take, const catalogue::TrackFile& file, bool wav)
{
    const auto title = cleanName (song.title);

    // The take number is shown as the service sent it, but never as a path nor with a control in it.
    juce::StringArray parts { "Take " + cleanText (take.number), cleanName (file.name) };

    if (take.bpm > 0)
        parts.add (juce::String (juce::roundToInt (take.bpm)) + " BPM");

    if (take.key.isNotEmpty())
        parts.add (cleanName (take.key));

    return { songFolderOf (title), title, " - " + parts.joinIntoString (" - "), wav ? ".wav" : ".mp3" };
}

DownloadRecord::Owner ownerOf (const catalogue::Song& song, const catalogue::Take& take,
                               const catalogue::TrackFile& file)
{
    return { song.id, take.id, file.file };
}

/** Where a download stands in its song folder. */
struct Place
{
    juce::File file;
    bool present = false;  // the download is on disk there
    bool recorded = false; // the record gives the name to this download
};

/** The name a download has or would get: the first one the record gives to it; else its first
    name when a file is there that the record doesn't know (saved before records were kept); else
    the first name that holds no file and isn't recorded for another download. */
Place placeOf (const Naming& naming, const DownloadRecord::Owner& owner, const DownloadRecord& record)
{
    for (int copy = 1;; ++copy)
    {
        const auto candidate = naming.fileFor (copy);
        const auto* savedFor = record.ownerOf (candidate.getFileName());

        if (savedFor != nullptr && *savedFor == owner)
            return { candidate, candidate.existsAsFile(), true };

        if (savedFor == nullptr && copy == 1 && candidate.existsAsFile())
            return { candidate, true, false };

        if (savedFor == nullptr && ! candidate.exists())
            return { candidate, false, false };
    }
}

/** The download's file when it is on disk, as its song folder's record tells; else an empty File. */
juce::File downloadedWith (const DownloadRecord& record, const catalogue::Song& song, const catalogue::Take& take,
                           const catalogue::TrackFile& file, bool wav)
{
    const auto place = placeOf (namingOf (song, take, file, wav), ownerOf (song, take, file), record);
    return place.present ? place.file : juce::File();
}

/** Makes a folder and the folders it is in. Unlike juce::File::createDirectory, it stands other
    downloads making the same folders at the same moment. */
bool makeFolder (const juce::File& folder)
{
    if (folder.isDirectory())
        return true;

    const auto parent = folder.getParentDirectory();

    if (parent != folder && ! makeFolder (parent))
        return false;

    return ::mkdir (folder.getFullPathName().toRawUTF8(), 0777) == 0 || (errno == EEXIST && folder.isDirectory());
}

/** Chooses where a download goes and records it there before a byte arrives, under the folder's
    lock, so that two downloads never take the same name. Nothing when it can't be recorded: a
    file saved without its record could pass for another song's. */
std::optional<Place> claimPlace (const Naming& naming, const DownloadRecord::Owner& owner)
{
    if (! makeFolder (naming.folder))
        return std::nullopt;

    const DownloadRecord::Lock lock (naming.folder);
    DownloadRecord record (naming.folder);
    auto place = placeOf (naming, owner, record);

    if (place.present || place.recorded)
        return place;

    record.set (place.file.getFileName(), owner);

    if (! record.save())
        return std::nullopt;

    place.recorded = true;
    return place;
}

/** Gives the name of a failed download back, so that the record keeps to files that are there. */
void releasePlace (const Naming& naming, const DownloadRecord::Owner& owner, const juce::File& file)
{
    const DownloadRecord::Lock lock (naming.folder);
    DownloadRecord record (naming.folder);
    const auto* savedFor = record.ownerOf (file.getFileName());

    if (savedFor != nullptr && *savedFor == owner && ! file.exists())
    {
        record.remove (file.getFileName());

        // Should this fail, the name stays taken: another song's copy then gets the next name,
        // and this download comes back to it.
        record.save();
    }
}

// A file's pieces as read from the connection, each written to disk as it comes: in curl's own
// 16 KB the system calls for reading and writing cost more than moving the bytes. Ten downloads
// at once hold 2.5 MB.
constexpr int downloadBufferBytes = 256 * 1024;

// How many first bytes of a body show what it is: a WAV file opens with "RIFF", a size and "WAVE".
constexpr size_t openingBytes = 12;

/** True when a body opens as its kind of audio does: a WAV file with "RIFF", four bytes and
    "WAVE"; an MP3 with an ID3 tag or an MPEG frame sync (eleven bits set). */
bool opensAsAudio (const std::string& opening, bool wav)
{
    if (wav)
        return opening.size() >= 12 && opening.compare (0, 4, "RIFF") == 0 && opening.compare (8, 4, "WAVE") == 0;

    const auto byte = [&opening] (size_t i) { return (unsigned char) opening[i]; };
    const auto frameSync = opening.size() >= 2 && byte (0) == 0xff && (byte (1) & 0xe0) == 0xe0;
    return frameSync || opening.compare (0, 3, "ID3") == 0;
}
} // namespace

juce::String cleanName (const juce::String& text)
{
    auto name = withinBytes (cleanText (text).substring (0, 80), maxNameBytes);

    // "." and ".." would name the folder itself or its parent.
    return name.isEmpty() || name.containsOnly (".") ? juce::String ("Untitled") : name;
}

juce::File TarnApi::targetFor (const catalogue::Song& song, const catalogue::Take& take,
                               const catalogue::TrackFile& file, bool wav)
{
    return namingOf (song, take, file, wav).fileFor (1);
}

juce::File TarnApi::downloadedFile (const catalogue::Song& song, const catalogue::Take& take,
                                    const catalogue::TrackFile& file, bool wav)
{
    return downloadedWith (DownloadRecord (songFolderOf (cleanName (song.title))), song, take, file, wav);
}

std::vector<juce::File> TarnApi::downloadedFiles (const catalogue::Song& song, const catalogue::Take& take, bool wav)
{
    const TakeOnDisk onDisk (song, take, wav);
    std::vector<juce::File> files;
    files.reserve (take.files.size());

    for (const auto& file : take.files)
        files.push_back (onDisk.find (file));

    return files;
}

namespace
{
/** Tells one saved version of a file from the next: the record and the user's folders file
    are both saved by renaming a new file over the old one. Empty while there is none. */
std::string versionOf (const juce::File& file)
{
    struct stat info
    {
    };

    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return {};

    return std::to_string (info.st_ino) + ":" + std::to_string (info.st_size) + ":"
           + std::to_string (info.st_mtim.tv_sec) + "." + std::to_string (info.st_mtim.tv_nsec);
}

/** Where JUCE reads the user's Music folder from. */
juce::File userFoldersFile()
{
    return juce::File ("~/.config/user-dirs.dirs");
}
} // namespace

// Every file of a song shares its folder, and so the record that tells them apart.
TarnApi::TakeOnDisk::TakeOnDisk (const catalogue::Song& songToUse, const catalogue::Take& takeToUse, bool useWav)
    : song (songToUse)
    , take (takeToUse)
    , wav (useWav)
    , folder (songFolderOf (cleanName (song.title)))
    , foldersVersion (versionOf (userFoldersFile()))
{
}

TarnApi::TakeOnDisk::~TakeOnDisk() = default;

std::string TarnApi::TakeOnDisk::musicFolderVersion() const
{
    followMusicFolder();
    return foldersVersion;
}

void TarnApi::TakeOnDisk::followMusicFolder() const
{
    // The user may point their Music folder elsewhere while the window is open.
    if (auto version = versionOf (userFoldersFile()); version != foldersVersion)
    {
        foldersVersion = std::move (version);

        if (auto moved = songFolderOf (cleanName (song.title)); moved != folder)
        {
            folder = std::move (moved);
            record.reset();
        }
    }
}

juce::File TarnApi::TakeOnDisk::find (const catalogue::TrackFile& file) const
{
    followMusicFolder();

    // A file looked for later than the record was read may have been downloaded meanwhile, and
    // a record that doesn't know it would take it for a file saved before records were kept.
    if (auto version = versionOf (folder.getChildFile (DownloadRecord::fileName));
        record == nullptr || version != recordVersion)
    {
        record = std::make_unique<const DownloadRecord> (folder);
        recordVersion = std::move (version);
    }

    return downloadedWith (*record, song, take, file, wav);
}

void TarnApi::Download::cancel()
{
    calls->close();
}

TarnApi::Download TarnApi::prepare (const catalogue::Song& song, const catalogue::Take& take,
                                    const catalogue::TrackFile& file, bool wav,
                                    std::function<void (juce::File, juce::String)> done)
{
    return prepare (song, take, file, wav, std::move (done), nullptr);
}

TarnApi::Download TarnApi::prepare (const catalogue::Song& song, const catalogue::Take& take,
                                    const catalogue::TrackFile& file, bool wav,
                                    std::function<void (juce::File, juce::String)> done,
                                    std::function<void (juce::int64, juce::int64)> progress)
{
    Download handle;

    if (const auto saved = downloadedFile (song, take, file, wav); saved != juce::File())
    {
        done (saved, {});
        return handle;
    }

    if (isOffline())
    {
        post (
            [done, calls = handle.calls]
            {
                if (! calls->isClosed())
                    done ({}, offlineRefusal);
            });
        return handle;
    }

    transfers.addJob (
        [this, naming = namingOf (song, take, file, wav), owner = ownerOf (song, take, file), wav,
         done = std::move (done), progress = std::move (progress), calls = handle.calls]
        {
            if (calls->isClosed())
                return;

            const auto place = claimPlace (naming, owner);
            auto error = juce::String (cantSave);

            if (place.has_value())
            {
                error = place->present ? juce::String()
                                       : download (place->file, owner.song, owner.file, wav, progress, calls);

                if (error.isNotEmpty())
                    releasePlace (naming, owner, place->file);
            }

            post (
                [done, error, calls, file = error.isEmpty() ? place->file : juce::File()]
                {
                    if (! calls->isClosed())
                        done (file, error);
                });
        });

    return handle;
}

// One file arriving into its part file.
struct TarnApi::Transfer : public HttpExchange::Receiver
{
    juce::File part;
    bool wav = true;
    std::function<void (juce::int64, juce::int64)> report; // throttled; on the pool thread
    long status = 0;
    bool isDocument = false; // a 200 that carries a page or a message, not audio
    bool notAudio = false;   // a 200 whose first bytes are not those of the kind of audio asked for
    juce::int64 written = 0, total = -1;
    std::string opening; // the body's first bytes, held until they show that it is audio
    std::unique_ptr<PlainFile> out;
    AnswerBuffer answer { errorPageCap }; // the body of an answer that is not the file
    bool writeFailed = false;
    juce::uint32 lastReport = juce::Time::getMillisecondCounter() - 100; // the first piece is reported at once

    bool head (int answerStatus, const juce::String& contentType, juce::int64 announcedLength) override
    {
        status = answerStatus;
        total = announcedLength;
        setContentType (contentType);
        return true;
    }

    bool body (const char* data, size_t size) override
    {
        if (! carriesTheFile())
            return answer.body (data, size);

        if (out == nullptr)
        {
            const auto held = std::min (size, openingBytes - opening.size());
            opening.append (data, held);

            if (opening.size() < openingBytes)
                return true;

            if (! startFile())
                return false;

            data += held;
            size -= held;
        }

        return write (data, size);
    }

    /** Once the whole body came: one shorter than the opening is judged on what there is. */
    bool finish() { return (out != nullptr || startFile()) && out->close(); }

    bool carriesTheFile() const { return status == 200 && ! isDocument; }

    /** A proxy or captive portal can answer 200 with a page: saved as the file, it would count
        as downloaded for good. Audio never comes as text or JSON. */
    void setContentType (const juce::String& type)
    {
        isDocument = type.startsWithIgnoreCase ("text/") || type.containsIgnoreCase ("json");
    }

private:
    /** Once the opening shows audio: a new part file, with the opening written into it. Whatever
        was at the part's name goes first, a link planted there included, so the part is always a
        file of its own. */
    bool startFile()
    {
        if (! opensAsAudio (opening, wav))
        {
            notAudio = true;
            return false;
        }

        part.deleteFile();
        out = std::make_unique<PlainFile> (part);
        return write (opening.data(), opening.size());
    }

    bool write (const char* data, size_t size)
    {
        if (! out->write (data, size))
        {
            writeFailed = true;
            return false;
        }

        written += (juce::int64) size;

        if (report != nullptr && juce::Time::getMillisecondCounter() - lastReport >= 100)
        {
            lastReport = juce::Time::getMillisecondCounter();
            report (written, total);
        }

        return true;
    }
};

juce::String TarnApi::download (const juce::File& target, const juce::String& songId, const juce::String& fileKey,
                                bool wav, std::function<void (juce::int64, juce::int64)> progress,
                                const std::shared_ptr<Cancellers>& calls)
{
    HttpExchange::Request fetch;
    fetch.url = baseUrl + "/api/desktop/file?song=" + escapedSegment (songId) + "&file=" + escapedSegment (fileKey)
                + "&format=" + (wav ? "wav" : "mp3");
    fetch.headers.add (bearerHeader());
    fetch.followRedirects = true;
    fetch.connectTimeoutMs = 60000;
    fetch.stallMs = stalls.downloadMs;
    fetch.slowWindowMs = stalls.slowDownloadWindowMs;
    fetch.slowBytesPerSecond = stalls.slowDownloadBytesPerSecond;
    fetch.receiveBufferBytes = downloadBufferBytes;

    Transfer transfer;
    transfer.part = childOf (target.getParentDirectory(), target.getFileName() + partSuffix);
    transfer.wav = wav;

    if (progress != nullptr)
        transfer.report = [this, progress, calls] (juce::int64 done, juce::int64 total)
        {
            post (
                [progress, done, total, calls]
                {
                    if (! calls->isClosed())
                        progress (done, total);
                });
        };

    const auto ending = perform (std::move (fetch), transfer, calls.get()).ending;
    const auto completed = ending == HttpExchange::Ending::complete;

    const auto error = [&]
    {
        if (ending == HttpExchange::Ending::tooSlow)
            return juce::String (tooSlow);

        if (ending == HttpExchange::Ending::garbled)
            return juce::String (unreadable);

        if (transfer.status == 0)
            return juce::String (cantReachShort);

        if (! transfer.carriesTheFile())
            return errorFrom (jsonOf (transfer.answer, errorPageCap).value_or (juce::var()), downloadFailed);

        if (transfer.writeFailed)
            return juce::String (cantSave);

        // A body that isn't audio, or that stops early, is a broken file, not a short one.
        if (transfer.notAudio || ! completed)
            return juce::String (downloadFailed);

        if (! transfer.finish())
            return juce::String (transfer.notAudio ? downloadFailed : cantSave);

        if (transfer.total >= 0 && transfer.written != transfer.total)
            return juce::String (downloadFailed);

        return juce::String();
    }();

    transfer.out.reset();

    if (error.isNotEmpty())
    {
        transfer.part.deleteFile();
        return error;
    }

    return transfer.part.moveFileTo (target) ? juce::String() : juce::String (cantSave);
}
