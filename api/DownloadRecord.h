#pragma once

#include <JuceHeader.h>

#include <utility>
#include <vector>

/** What each download in one song folder was saved for, kept in a hidden file of that folder.

    Songs whose titles clean to the same text share a folder and their files' names; the record
    tells their files apart. It is only ever asked about names the client made itself, so nothing
    written in it can lead a download to another path. A missing or unreadable record is an empty
    one: the files it doesn't know keep counting as ready, as they did before records were kept.
*/
class DownloadRecord
{
public:
    /** What a download was saved for: the song's and take's ids and the file's key. */
    struct Owner
    {
        juce::String song, take, file;

        bool operator== (const Owner& other) const
        {
            return song == other.song && take == other.take && file == other.file;
        }
    };

    /** Reads the record of a song folder. Never blocks, and never follows a link to it. */
    explicit DownloadRecord (const juce::File& songFolder);

    /** Who the file of that name was saved for, or nullptr when the record doesn't say. */
    const Owner* ownerOf (const juce::String& name) const;

    void set (const juce::String& name, const Owner& owner);
    void remove (const juce::String& name);

    /** Writes the record in place of the old one in a single rename, so that a reader sees either
        one whole. False when it couldn't be written. */
    bool save() const;

    /** The record's file; hidden, so a DAW's file browser doesn't show it. */
    static constexpr const char* fileName = ".tarn-downloads.json";

    /** Holds a folder's record for one thread and one process at a time, from reading it to
        saving it, so that two downloads never both take the same free name. */
    class Lock
    {
    public:
        explicit Lock (const juce::File& songFolder);
        ~Lock();

    private:
        int fd;

        JUCE_DECLARE_NON_COPYABLE (Lock)
    };

private:
    juce::File folder;
    std::vector<std::pair<juce::String, Owner>> entries;
};
