#pragma once

#include "Answer.h"

#include <map>
#include <mutex>
#include <optional>

// Everything the service knows: the account, the catalogue (songs, takes, files), the lyrics,
// the issued tokens and the pending device links. One mutex guards it all; values handed out
// are deep copies, so no var tree is ever shared between threads.
// With a data folder the state is written to <folder>/state.json after every change and read
// back at start; without one it lives in memory only.
class ServiceState
{
public:
    explicit ServiceState (const juce::File& dataFolder);
    ~ServiceState();

    // Device link and tokens
    Answer createLink();
    Answer poll (const juce::var& request);
    bool approve (const juce::String& code);
    enum class LinkState
    {
        waiting,
        approved,
        gone // unknown, expired or already used
    };
    LinkState linkState (const juce::String& code) const;
    bool isValidToken (const juce::String& token) const;
    int revoke (const juce::String& token); // empty: every token; answers how many went
    void setAutoApprove (bool);
    void setLinkExpiry (int seconds);
    // The next approved link hands out this token instead of a random one (for tests of odd
    // tokens); std::nullopt goes back to random ones.
    void chooseNextToken (std::optional<juce::String>);

    // Account and catalogue
    Answer account() const;
    Answer songs() const;
    // Adds made-up songs until the catalogue holds at least this many, so that a kept state
    // filled once is not filled again.
    void fillCatalogue (int songCount);
    std::optional<juce::var> song (const juce::String& songId) const;

    // What a file key of a song refers to, for rendering
    struct FileInfo
    {
        juce::String key, kind;
        juce::File upload; // an uploaded vocal; every other file is rendered
        double seconds = 0;
    };
    std::optional<FileInfo> file (const juce::String& songId, const juce::String& fileKey) const;
    bool setFileDuration (const juce::String& fileKey, double seconds);
    juce::File uploadFolder() const { return uploads; }

    // Work on takes
    Answer addVocal (const juce::String& songId, const juce::String& takeId, int offsetMs, const juce::File& stored);
    Answer newTake (const juce::var& request);
    Answer splitTake (const juce::String& songId, const juce::var& request);

    // Lyrics
    Answer lyrics (const juce::String& songId);
    Answer saveLyrics (const juce::String& songId, const juce::var& request);
    Answer replaceLyricsBehind (const juce::var& request);
    Answer score (const juce::String& songId);
    Answer rewrite (const juce::String& songId, const juce::var& request);

private:
    struct Link
    {
        juce::String code;
        juce::int64 expiresAt = 0;
        bool approved = false;
    };

    juce::var findSong (const juce::String& songId) const;
    // Runs work on a song, holding the lock, when the song exists and the user may read it (or,
    // with toChange, change it); otherwise answers why not.
    Answer withSong (const juce::String& songId, bool toChange, const std::function<Answer (const juce::var&)>& work);
    Answer placeVocal (const juce::var& take, int offsetMs, const juce::File& stored);
    Answer addTake (const juce::var& song, const juce::String& style);
    Answer addChannels (const juce::var& take);
    Answer scoreStored (const juce::String& songId);
    juce::var lyricsDocument (const juce::String& songId, const juce::var& song) const;
    void storeLyrics (const juce::String& songId, const juce::var& sections);
    juce::int64 nextStamp();
    void load();
    void save() const;

    mutable std::mutex mutex;
    juce::File dataFolder, uploads;
    bool ownsUploads = false;
    juce::var accountInfo, catalogue, lyricsBySong, tokens, durations;
    std::map<juce::String, Link> links; // by poll handle
    bool autoApprove = false;
    int linkExpirySeconds = 600;
    std::optional<juce::String> chosenToken;
    juce::int64 lastStamp = 0;
};

juce::String randomHex (int bytes);
