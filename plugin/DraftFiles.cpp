#include "plugin/DraftFiles.h"

#include "api/LocalFiles.h"

namespace
{
const char* const firstLine = "TARN lyrics draft 1";

bool isOneLine (const juce::String& text)
{
    return ! text.containsAnyOf ("\r\n");
}
} // namespace

DraftFiles::DraftFiles (const juce::File& draftFolder)
    : juce::Thread ("TARN drafts")
    , folder (draftFolder)
{
    startThread();
}

DraftFiles::~DraftFiles()
{
    signalThreadShouldExit();
    notify(); // ends the gathering wait at once
    wake.signal();
    stopThread (stopMs);
}

juce::File DraftFiles::fileFor (const juce::String& songId) const
{
    // Song ids come from the service: hashed, no id can name a path.
    const auto hash = juce::SHA256 (songId.toUTF8()).toHexString().substring (0, 32);
    return folder.getChildFile (hash + ".draft");
}

juce::String DraftFiles::contentsFor (const juce::String& songId, const juce::String& text)
{
    return juce::String (firstLine) + "\n" + songId + "\n" + text;
}

std::optional<juce::String> DraftFiles::textIn (const juce::String& contents, const juce::String& songId)
{
    const auto header = contentsFor (songId, {});

    if (songId.isEmpty() || ! isOneLine (songId) || ! contents.startsWith (header))
        return {};

    return contents.substring (header.length());
}

std::optional<juce::String> DraftFiles::read (const juce::String& songId) const
{
    const auto contents = readSmallTextFile (fileFor (songId), maxBytes);

    if (! contents.has_value())
        return {};

    return textIn (*contents, songId);
}

void DraftFiles::store (const juce::String& songId, const juce::String& text)
{
    if (songId.isEmpty() || ! isOneLine (songId))
        return;

    {
        const juce::ScopedLock sl (lock);
        gathered[songId] = text;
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
    std::map<juce::String, juce::String> taken;

    {
        const juce::ScopedLock sl (lock);
        taken.swap (gathered);
    }

    for (const auto& [songId, text] : taken)
        write (songId, text);
}

void DraftFiles::write (const juce::String& songId, const juce::String& text) const
{
    const auto file = fileFor (songId);

    if (text.isEmpty())
    {
        file.deleteFile();
        return;
    }

    const auto contents = contentsFor (songId, text);

    // Too large to keep whole: an older, shorter draft must not stand in for it either.
    if (contents.getNumBytesAsUTF8() > maxBytes)
    {
        file.deleteFile();
        return;
    }

    // The folder's parent is the app folder, which the first file written into it makes.
    if (makeOwnerOnlyFolder (folder.getParentDirectory()) && makeOwnerOnlyFolder (folder))
        replaceOwnerOnly (file, contents);
}
