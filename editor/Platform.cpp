#include "editor/Platform.h"

#if JUCE_LINUX || JUCE_BSD
#include <algorithm>
#include <cerrno>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

namespace
{
juce::CriticalSection hookLock;
platform::Hook hookForTests;

bool callHook (const juce::String& kind, const juce::StringArray& args)
{
    platform::Hook hook;

    {
        const juce::ScopedLock sl (hookLock);
        hook = hookForTests;
    }

    if (hook == nullptr)
        return false;

    hook (kind, args);
    return true;
}

#if JUCE_LINUX || JUCE_BSD
juce::String findOnPath (const juce::String& program)
{
    const auto path = juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/local/bin:/usr/bin:/bin");

    for (const auto& dir : juce::StringArray::fromTokens (path, ":", ""))
    {
        const auto candidate = dir.trimCharactersAtEnd ("/") + "/" + program;

        if (dir.startsWith ("/") && access (candidate.toRawUTF8(), X_OK) == 0)
            return candidate;
    }

    return {};
}

// One past the highest descriptor the process can hold, bounded so that closing them one by one
// stays quick.
int descriptorLimit()
{
    struct rlimit limit = {};
    const rlim_t bound = 1 << 20;
    return (int) (getrlimit (RLIMIT_NOFILE, &limit) == 0 ? std::min (limit.rlim_cur, bound) : bound);
}

// Closes every descriptor above standard error, so that the program started (the browser, say)
// holds none of the host's files or sockets open. Only async-signal-safe calls: it runs between
// fork and execve.
void closeInheritedDescriptors (int limit)
{
#if defined(SYS_close_range)
    if (syscall (SYS_close_range, 3u, ~0u, 0u) == 0)
        return;
#endif

    for (int fd = 3; fd < limit; ++fd)
        close (fd);
}

// Starts the program with one argument, straight from an argument vector: no shell ever sees
// the argument. The intermediate child exits at once, so the program is adopted by init and
// never lingers as a zombie of the host.
bool startDetached (const juce::String& program, const juce::String& argument)
{
    const auto executable = findOnPath (program);

    if (executable.isEmpty())
        return false;

    // Everything is prepared before forking: the children make only async-signal-safe calls.
    juce::HeapBlock<char> exe (executable.getNumBytesAsUTF8() + 1, true);
    juce::HeapBlock<char> arg (argument.getNumBytesAsUTF8() + 1, true);
    executable.copyToUTF8 (exe.get(), executable.getNumBytesAsUTF8() + 1);
    argument.copyToUTF8 (arg.get(), argument.getNumBytesAsUTF8() + 1);
    char* argv[] = { exe.get(), arg.get(), nullptr };
    const auto limit = descriptorLimit();

    const auto child = fork();

    if (child < 0)
        return false;

    if (child == 0)
    {
        setsid();

        if (fork() == 0)
        {
            closeInheritedDescriptors (limit);
            execve (argv[0], argv, environ);
            _exit (127);
        }

        _exit (0);
    }

    int status = 0;

    while (waitpid (child, &status, 0) < 0 && errno == EINTR)
    {
    }

    return true;
}

bool staysPlainInFileUri (unsigned char byte)
{
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') || byte == '-'
           || byte == '.' || byte == '_' || byte == '~' || byte == '/';
}

// JUCE hands X11 drop targets "file://" + path with nothing escaped, so a "%", "#" or "?" in a
// name makes an address that GLib-based hosts refuse, and a line break would split the list.
// An address it passes through as it is: each path goes as a file URI in which every byte but
// the unreserved characters and "/" is percent-encoded, which decodes to the very same path.
juce::String fileUri (const juce::String& path)
{
    static const char* const hexDigits = "0123456789ABCDEF";
    std::string uri ("file://");

    for (const auto* p = path.toRawUTF8(); *p != 0; ++p)
    {
        const auto byte = (unsigned char) *p;

        if (staysPlainInFileUri (byte))
        {
            uri += (char) byte;
        }
        else
        {
            uri += '%';
            uri += hexDigits[byte >> 4];
            uri += hexDigits[byte & 15];
        }
    }

    return juce::String (uri);
}
#endif
} // namespace

namespace platform
{
bool openUrl (const juce::String& address)
{
    if (callHook ("url", juce::StringArray (address)))
        return true;

#if JUCE_LINUX || JUCE_BSD
    return startDetached ("xdg-open", address);
#else
    return juce::URL (address).launchInDefaultBrowser();
#endif
}

bool openUrl (const juce::URL& address)
{
    return openUrl (address.toString (true));
}

bool openFolder (const juce::File& folder)
{
    if (callHook ("folder", juce::StringArray (folder.getFullPathName())))
        return true;

#if JUCE_LINUX || JUCE_BSD
    return startDetached ("xdg-open", folder.getFullPathName());
#else
    return juce::Process::openDocument (folder.getFullPathName(), {});
#endif
}

bool dragFilesToHost (const juce::StringArray& files, juce::Component* source)
{
    if (callHook ("drag", files))
        return true;

#if JUCE_LINUX || JUCE_BSD
    juce::StringArray uris;

    for (const auto& path : files)
        uris.add (fileUri (path));

    return juce::DragAndDropContainer::performExternalDragDropOfFiles (uris, false, source);
#else
    return juce::DragAndDropContainer::performExternalDragDropOfFiles (files, false, source);
#endif
}

void setHookForTests (Hook hook)
{
    const juce::ScopedLock sl (hookLock);
    hookForTests = std::move (hook);
}
} // namespace platform
