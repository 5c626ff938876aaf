#include "plugin/RecordingFile.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace
{
/** A buffered output stream over a file descriptor that this stream owns. */
class DescriptorOutputStream : public juce::OutputStream
{
public:
    DescriptorOutputStream (int descriptor, size_t bufferSize)
        : fd (descriptor)
        , buffer (bufferSize)
        , capacity (bufferSize)
    {
    }

    ~DescriptorOutputStream() override
    {
        flushBuffer();
        ::close (fd);
    }

    void flush() override { flushBuffer(); }

    juce::int64 getPosition() override { return position + (juce::int64) used; }

    bool setPosition (juce::int64 newPosition) override
    {
        if (newPosition == getPosition())
            return true;

        if (! flushBuffer() || ::lseek (fd, (off_t) newPosition, SEEK_SET) < 0)
            return false;

        position = newPosition;
        return true;
    }

    bool write (const void* data, size_t numBytes) override
    {
        if (used + numBytes <= capacity)
        {
            memcpy (buffer.get() + used, data, numBytes);
            used += numBytes;
            return true;
        }

        return flushBuffer() && writeFully (data, numBytes);
    }

private:
    bool flushBuffer()
    {
        const auto pending = used;
        used = 0;
        return pending == 0 || writeFully (buffer.get(), pending);
    }

    bool writeFully (const void* data, size_t numBytes)
    {
        auto* bytes = static_cast<const char*> (data);

        while (numBytes > 0)
        {
            const auto written = ::write (fd, bytes, numBytes);

            if (written < 0)
            {
                if (errno == EINTR)
                    continue;

                return false;
            }

            bytes += written;
            numBytes -= (size_t) written;
            position += written;
        }

        return true;
    }

    int fd;
    juce::HeapBlock<char> buffer;
    size_t capacity;
    size_t used = 0;
    juce::int64 position = 0;

    JUCE_DECLARE_NON_COPYABLE (DescriptorOutputStream)
};

juce::File numberedSibling (const juce::File& wanted, int number)
{
    if (number < 2)
        return wanted;

    return wanted.getSiblingFile (wanted.getFileNameWithoutExtension() + " (" + juce::String (number) + ")"
                                  + wanted.getFileExtension());
}
} // namespace

RecordingFile createRecordingFile (const juce::File& wanted, size_t bufferSize)
{
    constexpr int maxAttempts = 1000;

    for (int number = 1; number <= maxAttempts; ++number)
    {
        const auto candidate = numberedSibling (wanted, number);
        const auto fd = ::open (candidate.getFullPathName().toRawUTF8(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);

        if (fd >= 0)
            return { candidate, std::make_unique<DescriptorOutputStream> (fd, bufferSize) };

        if (errno != EEXIST)
            break;
    }

    return {};
}
