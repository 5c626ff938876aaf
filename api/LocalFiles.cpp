#include "api/LocalFiles.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
bool isSmallRegularFile (const struct stat& st)
{
    return S_ISREG (st.st_mode) && st.st_size >= 0 && (size_t) st.st_size <= maxLocalFileBytes;
}

class ScopedDescriptor
{
public:
    explicit ScopedDescriptor (int descriptor)
        : fd (descriptor)
    {
    }

    ~ScopedDescriptor()
    {
        if (fd >= 0)
            ::close (fd);
    }

    const int fd;

    JUCE_DECLARE_NON_COPYABLE (ScopedDescriptor)
};
} // namespace

std::optional<juce::String> readSmallTextFile (const juce::File& file)
{
    const auto path = file.getFullPathName();
    struct stat st = {};

    // Looked at before opening, so that no device is ever opened (opening some has effects of
    // its own), and again once open, so that a file swapped in meanwhile is caught as well.
    if (::stat (path.toRawUTF8(), &st) != 0 || ! isSmallRegularFile (st))
        return {};

    const ScopedDescriptor in (::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));

    if (in.fd < 0 || ::fstat (in.fd, &st) != 0 || ! isSmallRegularFile (st))
        return {};

    // One byte more than allowed, to notice a file that grew after fstat.
    std::array<char, maxLocalFileBytes + 1> buffer {};
    size_t size = 0;

    while (size < buffer.size())
    {
        const auto got = ::read (in.fd, buffer.data() + size, buffer.size() - size);

        if (got < 0)
        {
            if (errno == EINTR)
                continue;

            return {};
        }

        if (got == 0)
            break;

        size += (size_t) got;
    }

    // juce::String would stop at a NUL byte and quietly keep only what comes before it.
    if (size > maxLocalFileBytes || std::memchr (buffer.data(), 0, size) != nullptr)
        return {};

    return juce::String::fromUTF8 (buffer.data(), (int) size);
}

juce::String baseUrlFrom (const juce::File& serverFile)
{
    auto address = readSmallTextFile (serverFile).value_or (TARN_DEFAULT_BASE_URL).trim();

    while (address.endsWith ("/"))
        address = address.dropLastCharacters (1);

    return address;
}

juce::String storedTokenIn (const juce::File& tokenFile)
{
    const auto token = readSmallTextFile (tokenFile).value_or (juce::String()).trim();
    return isAcceptableToken (token) ? token : juce::String();
}

bool isAcceptableToken (const juce::String& token)
{
    int length = 0;

    for (auto c = token.getCharPointer(); ! c.isEmpty(); ++length)
    {
        const auto character = c.getAndAdvance();

        if (length >= maxTokenLength || character < 0x21 || character > 0x7e)
            return false;
    }

    return length > 0;
}
