#include "ApiRig.h"
#include "editor/Platform.h"

#include <fcntl.h>
#include <unistd.h>

namespace
{
juce::String targetOf (const juce::String& link)
{
    char buffer[4096] = {};
    const auto length = ::readlink (link.toRawUTF8(), buffer, sizeof (buffer) - 1);
    return length > 0 ? juce::String::fromUTF8 (buffer, (int) length) : juce::String();
}
} // namespace

// The browser and the file browser live on long after the click: they must not hold the host's
// files and sockets open. A fake xdg-open lists what its shell holds open: besides the standard
// three, only the script the shell reads may be there.
TEST (Platform, StartedProgramsInheritOnlyTheStandardDescriptors)
{
    const auto dir = juce::File::getSpecialLocation (juce::File::tempDirectory)
                         .getChildFile ("tarn-descriptors-" + juce::Uuid().toString());
    dir.createDirectory();
    const auto script = dir.getChildFile ("xdg-open");
    const auto listing = dir.getChildFile ("descriptors.txt");
    const auto partial = dir.getChildFile ("descriptors.tmp");
    // ls runs as the shell's child while the shell waits, so the shell's own descriptors are
    // only those it was given and its script.
    script.replaceWithText ("#!/bin/sh\nls -l /proc/$$/fd/ > \"" + partial.getFullPathName() + "\"\nmv \""
                                + partial.getFullPathName() + "\" \"" + listing.getFullPathName() + "\"\n",
                            false, false, "\n");
    script.setExecutePermission (true);
    const auto oldPath = juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin:/bin");
    setenv ("PATH", (dir.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);

    // A descriptor any child would inherit, as the host's own files may be.
    const auto hostFile = dir.getChildFile ("host file");
    const auto inheritable = ::open (hostFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE (inheritable, 3);

    juce::StringArray allowed { script.getFullPathName() };

    for (auto fd : { 0, 1, 2 })
        allowed.add (targetOf ("/proc/self/fd/" + juce::String (fd)));

    struct Case
    {
        const char* name;
        std::function<bool()> open;
    };

    const Case cases[] = {
        { "an address", [] { return platform::openUrl ("https://tarn.test/link"); } },
        { "a folder", [&dir] { return platform::openFolder (dir); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        listing.deleteFile();
        ASSERT_TRUE (c.open());
        ASSERT_TRUE (waitFor ([&] { return listing.existsAsFile(); }));

        juce::StringArray lines;
        lines.addLines (listing.loadFileAsString());
        int listed = 0;

        for (const auto& line : lines)
        {
            if (! line.contains (" -> "))
                continue;

            const auto fd = line.upToFirstOccurrenceOf (" -> ", false, false).fromLastOccurrenceOf (" ", false, false);
            const auto target = line.fromFirstOccurrenceOf (" -> ", false, false);
            ++listed;

            if (fd.getIntValue() >= 3)
            {
                EXPECT_TRUE (allowed.contains (target)) << "descriptor " << fd << " leaked: " << target;
            }
        }

        EXPECT_GE (listed, 3) << "the listing saw no descriptors at all";
    }

    ::close (inheritable);
    setenv ("PATH", oldPath.toRawUTF8(), 1);
    dir.deleteRecursively();
}
