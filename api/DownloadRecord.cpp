#include "api/DownloadRecord.h"

#include "api/PlainFile.h"
#include "api/ServiceJson.h"

#include <cstdio>
#include <sys/file.h>
#include <sys/stat.h>

namespace
{
// Far larger than the record of any real song folder; a larger file is no record.
constexpr size_t recordCap = 1u << 20;

std::optional<std::string> readRecord (const juce::File& file)
{
    // Non-blocking, so that a FIFO in the record's place can't hold up the caller.
    const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);

    if (fd < 0)
        return std::nullopt;

    std::optional<std::string> text;
    struct stat info = {};

    if (::fstat (fd, &info) == 0 && S_ISREG (info.st_mode) && (size_t) info.st_size <= recordCap)
    {
        std::string bytes ((size_t) info.st_size, '\0');
        size_t got = 0;

        while (got < bytes.size())
        {
            const auto n = ::read (fd, bytes.data() + got, bytes.size() - got);

            if (n < 0 && errno == EINTR)
                continue;

            if (n <= 0)
                break;

            got += (size_t) n;
        }

        if (got == bytes.size())
            text = std::move (bytes);
    }

    ::close (fd);
    return text;
}

bool isEntry (const juce::var& entry)
{
    return entry["name"].isString() && entry["song"].isString() && entry["take"].isString() && entry["file"].isString();
}

// Names are compared as a file system without case would: on one, "Song" and "song" are the same
// file; on one with case, the worst that follows is a " (2)" that wasn't needed.
bool isSameName (const juce::String& a, const juce::String& b)
{
    return a.equalsIgnoreCase (b);
}
} // namespace

DownloadRecord::DownloadRecord (const juce::File& songFolder)
    : folder (songFolder)
{
    auto text = readRecord (folder.getChildFile (fileName));

    if (! text.has_value())
        return;

    const auto json = servicejson::parse (std::move (*text), recordCap);

    if (! json.has_value())
        return;

    if (const auto* files = (*json)["files"].getArray())
        for (const auto& entry : *files)
            if (isEntry (entry))
                entries.push_back (
                    { entry["name"].toString(),
                      { entry["song"].toString(), entry["take"].toString(), entry["file"].toString() } });
}

const DownloadRecord::Owner* DownloadRecord::ownerOf (const juce::String& name) const
{
    for (const auto& [entryName, owner] : entries)
        if (isSameName (entryName, name))
            return &owner;

    return nullptr;
}

void DownloadRecord::set (const juce::String& name, const Owner& owner)
{
    remove (name);
    entries.push_back ({ name, owner });
}

void DownloadRecord::remove (const juce::String& name)
{
    entries.erase (std::remove_if (entries.begin(), entries.end(),
                                   [&name] (const auto& entry) { return isSameName (entry.first, name); }),
                   entries.end());
}

bool DownloadRecord::save() const
{
    juce::Array<juce::var> files;

    for (const auto& [name, owner] : entries)
    {
        auto* entry = new juce::DynamicObject();
        entry->setProperty ("name", name);
        entry->setProperty ("song", owner.song);
        entry->setProperty ("take", owner.take);
        entry->setProperty ("file", owner.file);
        files.add (juce::var (entry));
    }

    auto* record = new juce::DynamicObject();
    record->setProperty ("files", files);
    const auto text = juce::JSON::toString (juce::var (record), true);

    const auto target = folder.getChildFile (fileName);
    const auto temp = folder.getChildFile (juce::String (fileName) + "." + juce::Uuid().toString() + ".tmp");
    PlainFile out (temp);

    if (out.fd < 0)
        return false;

    const auto written = out.write (text.toRawUTF8(), text.getNumBytesAsUTF8()) && out.sync();

    if (out.close() && written
        && std::rename (temp.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0)
        return true;

    temp.deleteFile();
    return false;
}

DownloadRecord::Lock::Lock (const juce::File& songFolder)
    : fd (::open (songFolder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
{
    // A folder that can't be opened can't be written either: the download then fails on its own.
    while (fd >= 0 && ::flock (fd, LOCK_EX) != 0 && errno == EINTR)
    {
    }
}

DownloadRecord::Lock::~Lock()
{
    if (fd >= 0)
        ::close (fd);
}
