#include "plugin/DraftFiles.h"

#include "api/LocalFiles.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
const char* const olderFormat = "TARN lyrics draft 1";
const char* const format = "TARN lyrics draft 2";
const char* const baseLabel = "base ";
const char* const writerLabel = "by ";

bool isOneLine (const juce::String& text)
{
    return ! text.containsAnyOf ("\r\n");
}

juce::String hashOf (const juce::String& text, int length)
{
    return juce::SHA256 (text.toUTF8()).toHexString().substring (0, length);
}

/** The song's part of its draft files' names: hashed, no id can name a path. */
juce::String songPart (const juce::String& songId)
{
    return hashOf (songId, 32);
}

juce::String writerPart (const juce::String& writer)
{
    return hashOf (writer, 16);
}

/** The writer's part of a draft file's name; empty for a file of the older format. */
juce::String writerPartOf (const juce::File& draftFile)
{
    return draftFile.getFileNameWithoutExtension().fromFirstOccurrenceOf ("-", false, false);
}

/** When the file was last written, to the millisecond: juce::File gives whole seconds here, too
    coarse to tell apart two drafts written in one. */
juce::Time modifiedTime (const juce::File& file)
{
    struct stat info
    {
    };

    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return {};

    return juce::Time ((juce::int64) info.st_mtim.tv_sec * 1000 + info.st_mtim.tv_nsec / 1000000);
}

/** The line that starts text, and the rest after its line break; nothing without a line break. */
std::optional<std::pair<juce::String, juce::String>> splitLine (const juce::String& text)
{
    const auto end = text.indexOfChar ('\n');

    if (end < 0)
        return {};

    return std::pair { text.substring (0, end), text.substring (end + 1) };
}

std::optional<juce::int64> stampIn (const juce::String& line)
{
    if (! line.startsWith (baseLabel))
        return {};

    const auto digits = line.substring ((int) strlen (baseLabel));

    if (digits.isEmpty() || digits.length() > 18 || ! digits.containsOnly ("0123456789"))
        return {};

    return digits.getLargeIntValue();
}
} // namespace

DraftFiles::DraftFiles (const juce::File& draftFolder, const juce::String& writerName)
    : juce::Thread ("TARN drafts")
    , folder (draftFolder)
    , writer (writerName)
{
    startThread();
}

DraftFiles::~DraftFiles()
{
    signalThreadShouldExit();
    notify(); // ends the gathering wait at once
    wake.signal();
    stopThread (stopMs);

    // What is left on disk is left over now, for the next instance to take over.
    if (liveDescriptor >= 0)
    {
        liveFileOf (writerPart (writer)).deleteFile();
        ::close (liveDescriptor);
    }
}

juce::File DraftFiles::fileFor (const juce::String& songId) const
{
    return folder.getChildFile (songPart (songId) + "-" + writerPart (writer) + ".draft");
}

juce::File DraftFiles::liveFileOf (const juce::String& someWriterPart) const
{
    return folder.getChildFile (someWriterPart + ".live");
}

juce::String DraftFiles::contentsFor (const juce::String& songId, const Draft& draft)
{
    return juce::String (format) + "\n" + songId + "\n" + baseLabel + juce::String (draft.base) + "\n" + writerLabel
           + draft.writer + "\n" + draft.text;
}

std::optional<DraftFiles::Draft> DraftFiles::draftIn (const juce::String& contents, const juce::String& songId)
{
    if (songId.isEmpty() || ! isOneLine (songId))
        return {};

    const auto older = juce::String (olderFormat) + "\n" + songId + "\n";

    if (contents.startsWith (older))
        return Draft { contents.substring (older.length()) };

    const auto header = juce::String (format) + "\n" + songId + "\n";

    if (! contents.startsWith (header))
        return {};

    const auto stampLine = splitLine (contents.substring (header.length()));

    if (! stampLine.has_value())
        return {};

    const auto base = stampIn (stampLine->first);
    const auto writerLine = splitLine (stampLine->second);

    if (! base.has_value() || ! writerLine.has_value() || ! writerLine->first.startsWith (writerLabel))
        return {};

    return Draft { writerLine->second, *base, writerLine->first.substring ((int) strlen (writerLabel)) };
}

std::vector<DraftFiles::Draft> DraftFiles::readAll (const juce::String& songId) const
{
    std::vector<Draft> found;

    if (songId.isEmpty() || ! isOneLine (songId) || ! folder.isDirectory())
        return found;

    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, songPart (songId) + "*.draft"))
    {
        // A write under way, or one cut off.
        if (f.getFileName().contains ("_temp"))
            continue;

        const auto contents = readSmallTextFile (f, maxBytes);

        if (! contents.has_value())
            continue;

        if (auto draft = draftIn (*contents, songId); draft.has_value() && draft->text.isNotEmpty())
        {
            draft->written = modifiedTime (f);
            draft->file = f;
            found.push_back (std::move (*draft));
        }
    }

    std::sort (found.begin(), found.end(), [] (const Draft& a, const Draft& b) { return a.written > b.written; });
    return found;
}

std::optional<juce::String> DraftFiles::read (const juce::String& songId) const
{
    const auto all = readAll (songId);

    if (all.empty())
        return {};

    return all.front().text;
}

std::vector<DraftFiles::Draft> DraftFiles::leftOver (const juce::String& songId) const
{
    auto all = readAll (songId);
    const auto own = fileFor (songId);

    all.erase (std::remove_if (all.begin(), all.end(),
                               [&] (const Draft& d)
                               {
                                   const auto part = writerPartOf (d.file);
                                   return d.file == own || (part.isNotEmpty() && isAlive (part));
                               }),
               all.end());
    return all;
}

bool DraftFiles::isAlive (const juce::String& otherWriterPart) const
{
    const auto path = liveFileOf (otherWriterPart).getFullPathName();
    const auto fd = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);

    if (fd < 0)
        return false;

    // The writer holds the lock for as long as it lives; the system lets go of it when the
    // process ends, however it ends.
    const auto alive = ::flock (fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close (fd);
    return alive;
}

bool DraftFiles::takeOver (const juce::String& songId, const Draft& draft)
{
    // Alive before the draft is this writer's, so that no other instance takes it in between.
    if (draft.file == juce::File() || draft.file.getParentDirectory() != folder || ! holdLiveLock())
        return false;

    return ::rename (draft.file.getFullPathName().toRawUTF8(), fileFor (songId).getFullPathName().toRawUTF8()) == 0;
}

void DraftFiles::remove (const Draft& draft)
{
    draft.file.deleteFile();
}

void DraftFiles::store (const juce::String& songId, const juce::String& text, juce::int64 base)
{
    if (songId.isEmpty() || ! isOneLine (songId))
        return;

    {
        const juce::ScopedLock sl (lock);
        gathered[songId] = Gathered { text, base };
    }

    wake.signal();
}

void DraftFiles::removeStaleTemporaries() const
{
    const auto cutOff = juce::Time::getCurrentTime() - juce::RelativeTime::milliseconds (staleTemporaryMs);

    // juce::TemporaryFile names a draft's temporary "<name>_temp<number>.draft".
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, "*_temp*.draft"))
        if (f.getLastModificationTime() < cutOff)
            f.deleteFile();
}

void DraftFiles::run()
{
    removeStaleTemporaries();

    while (! threadShouldExit())
    {
        wake.wait (-1);

        // Keystrokes that follow within a moment go into the same write.
        wait (gatherMs);
        writeGathered();
    }

    writeGathered();
}

void DraftFiles::writeGathered()
{
    std::map<juce::String, Gathered> taken;

    {
        const juce::ScopedLock sl (lock);
        taken.swap (gathered);
    }

    for (const auto& [songId, draft] : taken)
        write (songId, draft);
}

bool DraftFiles::holdLiveLock()
{
    const juce::ScopedLock sl (liveLock);

    if (liveDescriptor >= 0)
        return true;

    const auto path = liveFileOf (writerPart (writer)).getFullPathName();
    const auto fd = ::open (path.toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);

    if (fd < 0)
        return false;

    if (::flock (fd, LOCK_EX | LOCK_NB) != 0)
    {
        ::close (fd);
        return false;
    }

    liveDescriptor = fd;
    return true;
}

void DraftFiles::write (const juce::String& songId, const Gathered& draft)
{
    const auto file = fileFor (songId);

    if (draft.text.isEmpty())
    {
        file.deleteFile();
        return;
    }

    const auto contents = contentsFor (songId, Draft { draft.text, draft.base, writer });

    // Too large to keep whole: an older, shorter draft must not stand in for it either.
    if (contents.getNumBytesAsUTF8() > maxBytes)
    {
        file.deleteFile();
        return;
    }

    // The folder's parent is the app folder, which the first file written into it makes. A draft
    // is written only while its writer is seen to be alive, so no other instance takes it over.
    if (makeOwnerOnlyFolder (folder.getParentDirectory()) && makeOwnerOnlyFolder (folder) && holdLiveLock())
        replaceOwnerOnly (file, contents);
}
