#pragma once

#include <JuceHeader.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

/** A new file written with plain system calls: juce::FileOutputStream syncs the whole file to
    disk when it closes, which costs more than the transfer itself on a fast connection.

    The file is always made afresh: opening fails when anything is at the path already, a
    symbolic link included, so nothing planted there can turn the write onto another file.
*/
struct PlainFile
{
    explicit PlainFile (const juce::File& f, mode_t permissions = 0644)
        : fd (
            ::open (f.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, permissions))
    {
    }

    ~PlainFile() { close(); }

    bool write (const char* data, size_t size)
    {
        while (fd >= 0 && size > 0)
        {
            const auto done = ::write (fd, data, size);

            if (done < 0 && errno == EINTR)
                continue;

            if (done <= 0)
                return false;

            data += done;
            size -= (size_t) done;
        }

        return fd >= 0;
    }

    bool sync() { return fd >= 0 && ::fsync (fd) == 0; }

    bool close()
    {
        const auto ok = fd >= 0 && ::close (fd) == 0;
        fd = -1;
        return ok;
    }

    int fd;

    JUCE_DECLARE_NON_COPYABLE (PlainFile)
};
