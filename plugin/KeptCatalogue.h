#pragma once

#include "api/Lyrics.h"
#include "api/TarnApi.h"

#include <optional>
#include <string>

/** The last catalogue the service sent, kept on this computer so that the songs, takes and
    downloaded files can still be shown while the service can't be reached.

    One owner-only file in the app folder holds the account's name and the songs in the form the
    service sends them, and is replaced in one rename. The copy is tied to the sign-in it came
    with by a one-way digest of the token: a copy kept for another sign-in is never read, and
    nothing kept can give the token back. Beside it, in a folder of its own, the last lyrics
    loaded of each song are kept the same way, one file per song, up to mostLyricsKept songs.
    Any thread; writing and reading block on the disk.
*/
class KeptCatalogue
{
public:
    struct Copy
    {
        juce::String accountName;
        TarnApi::Songs songs;
    };

    KeptCatalogue()
        : KeptCatalogue (defaultFile())
    {
    }

    explicit KeptCatalogue (juce::File where);

    static juce::File defaultFile() { return TarnApi::appDir().getChildFile ("catalogue.kept"); }

    /** Replaces the copy with this one, kept for token, unless forget() was called since the copy
        was handed over (a write may be queued before a Disconnect and run after it). False when
        nothing was written. */
    bool keep (const juce::String& token, const Copy&, juce::uint32 stamp) const;
    /** The stamp to give keep() now. */
    static juce::uint32 currentStamp();

    /** The copy kept for this token, or nothing when there is none, or it is damaged, too large,
        someone else's file, or kept for another sign-in. */
    std::optional<Copy> read (const juce::String& token) const;

    /** Replaces the song's kept lyrics with document, as keep() does the catalogue; the songs
        whose lyrics were kept longest ago go once there are more than mostLyricsKept. */
    bool keepLyrics (const juce::String& token, const juce::String& songId, const lyrics::Document&,
                     juce::uint32 stamp) const;
    /** The song's lyrics kept for this token, or nothing, as read() does the catalogue. */
    std::optional<lyrics::Document> readLyrics (const juce::String& token, const juce::String& songId) const;

    /** Deletes the copy and the kept lyrics, and makes every keep stamped before now write nothing. */
    void forget() const;

    /** The file's contents for this copy; on its own so that a damaged file can be made. */
    static std::string contentsFor (const juce::String& token, const Copy&);
    /** The copy in such contents, when they were made for this token. */
    static std::optional<Copy> copyIn (std::string contents, const juce::String& token);

    /** A song's kept lyrics, on their own so that a damaged file can be made. */
    static std::string lyricsContentsFor (const juce::String& token, const juce::String& songId,
                                          const lyrics::Document&);
    static std::optional<lyrics::Document> lyricsIn (std::string contents, const juce::String& token,
                                                     const juce::String& songId);

    const juce::File& getFile() const { return file; }
    juce::File getLyricsFolder() const { return file.getSiblingFile (file.getFileName() + ".lyrics"); }
    juce::File lyricsFileFor (const juce::String& songId) const;

    static constexpr int mostLyricsKept = 500;

private:
    juce::File file;
};
