#include "api/LocalFiles.h"
#include "api/PlainFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
bool isSmallRegularFile (const struct stat& st, size_t maxBytes)
{
    return S_ISREG (st.st_mode) && st.st_size >= 0 && (size_t) st.st_size <= maxBytes;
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

std::optional<juce::String> readSmallTextFile (const juce::File& file, size_t maxBytes)
{
    const auto path = file.getFullPathName();
    struct stat st = {};

    // Looked at before opening, so that no device is ever opened (opening some has effects of
    // its own), and again once open, so that a file swapped in meanwhile is caught as well.
    if (::stat (path.toRawUTF8(), &st) != 0 || ! isSmallRegularFile (st, maxBytes))
        return {};

    const ScopedDescriptor in (::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));

    if (in.fd < 0 || ::fstat (in.fd, &st) != 0 || ! isSmallRegularFile (st, maxBytes))
        return {};

    // One byte more than allowed, to notice a file that grew after fstat.
    std::vector<char> buffer (maxBytes + 1);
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

    // juce::String would stop at a NUL byte and quietly keep only what comes before it, and
    // would make other text of bytes that are not UTF-8.
    if (size > maxBytes || std::memchr (buffer.data(), 0, size) != nullptr
        || ! juce::CharPointer_UTF8::isValidString (buffer.data(), (int) size))
        return {};

    return juce::String::fromUTF8 (buffer.data(), (int) size);
}

bool makeOwnerOnlyFolder (const juce::File& folder)
{
    const auto* path = folder.getFullPathName().toRawUTF8();

    if (folder.getParentDirectory().createDirectory().failed())
        return false;

    if (::mkdir (path, 0700) != 0 && errno != EEXIST)
        return false;

    return folder.isDirectory() && ::chmod (path, 0700) == 0;
}

bool replaceOwnerOnly (const juce::File& file, const juce::String& text)
{
    const juce::TemporaryFile temp (file);
    PlainFile out (temp.getFile(), 0600);

    return out.write (text.toRawUTF8(), text.getNumBytesAsUTF8()) && out.sync() && out.close()
           && temp.overwriteTargetFileWithTemporary();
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
