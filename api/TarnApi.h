#pragma once

#include <JuceHeader.h>

#include "api/Catalogue.h"
#include "api/HttpExchange.h"
#include "api/Lyrics.h"
#include "api/WorkerPool.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class MachineSignIn;
class DownloadRecord;

/** The plug-in's client of the TARN service: base address, sign-in token, requests on a
    pool of worker threads, and the calls of every feature. Results always come back on the
    message thread, and never after the client is gone.
*/
class TarnApi
{
public:
    struct Result
    {
        int status = 0;
        juce::var json;
        juce::String error;

        bool ok() const { return status >= 200 && status <= 299 && error.isEmpty(); }
    };

    /** Cancel functions of exchanges in flight. Closing cancels every member, and from then on
        it takes no new one, so an exchange that comes later does not start. */
    class Cancellers
    {
    public:
        /** False once closed: the exchange must not start. */
        bool add (std::function<void()>* cancel);
        void remove (std::function<void()>* cancel);
        void close();
        bool isClosed() const;

    private:
        juce::CriticalSection lock;
        juce::Array<std::function<void()>*> members;
        bool closed = false;
    };

    /** The calls of an owner that may go before the client, such as the plug-in window.
        Destroying the group cancels its calls, queued or running, so their workers are free at
        once and their callbacks never run. Calls outside the group are left alone. */
    class CallGroup
    {
    public:
        CallGroup() = default;
        ~CallGroup() { calls->close(); }

        // Shared with the jobs and deliveries, which may outlive the group.
        const std::shared_ptr<Cancellers> calls = std::make_shared<Cancellers>();

        JUCE_DECLARE_NON_COPYABLE (CallGroup)
    };

    TarnApi();
    ~TarnApi();

    static juce::File appDir();

    /** Keeps and stores the token for every client of this machine; empty signs out. */
    void setToken (const juce::String& newToken);
    bool isSignedIn() const;
    juce::String currentToken() const;

    /** How long an exchange may go without a byte moving before it fails, and how slowly a
        download may trickle: one that brings less than slowDownloadBytesPerSecond on average over
        the last slowDownloadWindowMs fails too. A transfer never fails on its total time, since
        files and recordings may be large. */
    struct Stalls
    {
        int downloadMs = 30000;
        int uploadMs = 120000;
        int slowDownloadWindowMs = 60000;
        int slowDownloadBytesPerSecond = 1024;
    };

    /** What a call asks for, which bounds how large its answer may be and says where it waits:
        calls the service works on for minutes have workers of their own. */
    enum class CallKind
    {
        quick,     // small answers: account, sign-in, scores
        catalogue, // the songs answer, the largest there is
        lyrics,    // lyrics documents and rewrite options
        lengthy    // channel splits and new takes, which the service answers once they are done
    };

    /** Reads the body of a complete 2xx answer into a value of its own, in place of Result::json;
        false when the body cannot be believed. */
    using BodyReader = std::function<bool (std::string body)>;

    /** Blocking; call from pool threads only. The time-out bounds the whole exchange and the kind
        the size of its answer. Closing group cancels it. A 2xx body goes to readBody when there is
        one, else into the result's json. */
    Result request (CallKind kind, const juce::String& path, const juce::String& method, const juce::String& body,
                    int timeoutMs, Cancellers* group = nullptr, const BodyReader& readBody = {});

    // Device sign-in
    /** One device sign-in under way. Cancelling it ends this one only; it also ends when another
        sign-in of the client succeeds, or when the client goes. */
    class SignIn
    {
    public:
        void cancel(); // any thread
        bool isCancelled() const;

    private:
        friend class TarnApi;
        std::atomic<bool> cancelled { false };
        juce::WaitableEvent wake { true };
    };

    /** The code to compare in the browser and the address of the page that approves it, or the
        error that ended the sign-in before there was a code. */
    struct LinkCode
    {
        juce::String code, approvalAddress, error;
    };

    /** Starts a device sign-in: onCode once the service gave a code (or failed to), then onError
        when the sign-in ends: empty once signed in, else why not. A cancelled sign-in ends silently. */
    std::shared_ptr<SignIn> connect (bool newAccount, std::function<void (LinkCode)> onCode,
                                     std::function<void (juce::String)> onError);
    /** True while a sign-in of this client polls the service. */
    bool isConnecting() const;

    //==============================================================================
    // This machine's sign-in: every client of the process that keeps its token in the same file
    // shares the token, one device link and the account and catalogue calls under way. Other
    // processes share the token through its file. Message thread, apart from the token.

    /** What changed the token. */
    enum class TokenChange
    {
        signedIn,     // a device link of this process was approved
        disconnected, // Disconnect, here or in another window of this process
        refused,      // the service refused it
        elsewhere     // another process wrote or removed the token file
    };

    /** The device link of the machine: one at a time, shown by every window on the connect screen. */
    struct MachineLink
    {
        enum class State
        {
            none,
            asking,      // waiting for the service's code
            showingCode, // the code is to be compared in the browser
            ended        // approved, cancelled, or failed with error
        };

        State state = State::none;
        bool newAccount = false;
        juce::String code, error;
        std::shared_ptr<SignIn> signIn; // the last one, kept after it ended
        juce::String address;           // the approval page, to open by hand
        bool browserOpened = false;     // whether a browser could be started on it
    };

    class SignInListener
    {
    public:
        virtual ~SignInListener() = default;
        /** The token came, went or changed. */
        virtual void tokenChanged (TokenChange) {}
        /** The machine's device link started, has its code or ended. */
        virtual void linkChanged() {}
    };

    void addSignInListener (SignInListener*);
    void removeSignInListener (SignInListener*);

    /** Takes up the token file as another process left it, when it changed. Cheap enough for a
        timer: it looks at the file a few times a second at most. */
    void checkTokenFile();

    /** Signs this machine out: the device link under way ends and the token file goes. */
    void disconnect();

    /** Starts the machine's device link, unless one is under way already: the listeners hear
        how it goes. openPage is given the approval address once the code is there. */
    void linkMachine (bool newAccount, std::function<bool (const juce::String& address)> openPage);
    /** Ends the machine's device link under way, for every window. */
    void cancelMachineLink();
    const MachineLink& getMachineLink() const;

    // Account and catalogue: the answer is read on the worker, and arrives with its Result
    // (empty when the call failed). The Result's json is left void.
    using Songs = std::shared_ptr<const catalogue::Catalogue>;
    void me (std::function<void (Result, catalogue::Account)> done, CallGroup* group = nullptr);
    void songs (std::function<void (Result, Songs)> done, CallGroup* group = nullptr);

    // Downloads
    /** The name a file is first saved under in its song folder. Touches nothing on disk. */
    static juce::File targetFor (const catalogue::Song& song, const catalogue::Take& take,
                                 const catalogue::TrackFile& file, bool wav);

    /** Where the file of this song and take is on disk in that format, or an empty File when it
        isn't there. It reads the disk only, a little, and may run on any thread. A file counts
        when it was saved for this very song, take and file, or when nothing says what it was
        saved for; a file of another song with the same name sends this one to the next name. */
    static juce::File downloadedFile (const catalogue::Song& song, const catalogue::Take& take,
                                      const catalogue::TrackFile& file, bool wav);

    /** downloadedFile for every file of the take, in the take's order, reading the song folder's
        record once. */
    static std::vector<juce::File> downloadedFiles (const catalogue::Song& song, const catalogue::Take& take, bool wav);

    /** downloadedFile for the files of one take, each found only when it is asked for. The song
        folder's record is read again only once it has been saved since, by a download of this
        client or of another; the song folder is looked up again once the user's Music folder
        may have moved. The song and take must outlive it. */
    class TakeOnDisk
    {
    public:
        TakeOnDisk (const catalogue::Song& song, const catalogue::Take& take, bool wav);
        ~TakeOnDisk();

        juce::File find (const catalogue::TrackFile& file) const;

        /** Another value once the user's Music folder may have moved: a file found before is to
            be looked for again then. A single stat while it hasn't. */
        std::string musicFolderVersion() const;

    private:
        void followMusicFolder() const;

        const catalogue::Song& song;
        const catalogue::Take& take;
        const bool wav;
        mutable juce::File folder;
        mutable std::string foldersVersion; // the user's folders file's version when folder was looked up
        mutable std::unique_ptr<const DownloadRecord> record;
        mutable std::string recordVersion; // the record file's inode, size and time when it was read

        JUCE_DECLARE_NON_COPYABLE (TakeOnDisk)
    };

    /** One download asked for, to cancel it. Cancelling (any thread) stops it queued or under way
        within moments, removes its part file and drops its callbacks; letting go of the handle
        cancels nothing. A download that needed no fetch has nothing to cancel. */
    class Download
    {
    public:
        void cancel();

    private:
        friend class TarnApi;
        std::shared_ptr<Cancellers> calls = std::make_shared<Cancellers>();
    };

    Download prepare (const catalogue::Song& song, const catalogue::Take& take, const catalogue::TrackFile& file,
                      bool wav, std::function<void (juce::File, juce::String)> done);

    /** As above, and reports (bytes written, announced size or -1) on the message thread while the
        file arrives, at most every 100 ms. */
    Download prepare (const catalogue::Song& song, const catalogue::Take& take, const catalogue::TrackFile& file,
                      bool wav, std::function<void (juce::File, juce::String)> done,
                      std::function<void (juce::int64, juce::int64)> progress);

    // Lyrics, hit score and section rewrite: the answer is read on the worker and arrives with its
    // Result, whose json is left void. An answer that cannot be believed fails with its own text.
    /** The song's lyrics document; nothing when the call failed. */
    void loadLyrics (const juce::String& songId, std::function<void (Result, std::optional<lyrics::Document>)> done,
                     CallGroup* group = nullptr);
    /** A PUT of the sections; baseUpdatedAt 0 sends no stamp and overwrites. The document is the
        one stored on success, and the service's current one when it refused a stale save (409). */
    void saveLyrics (const juce::String& songId, const lyrics::Sections& sections, juce::int64 baseUpdatedAt,
                     std::function<void (Result, std::optional<lyrics::Document>)> done);
    /** Waits at most timeoutMs until no save of lyrics is on its way to the service, answered or
        not; true when none is. Blocks: for a process about to end, never on a worker. */
    bool waitForSaves (int timeoutMs) const;
    /** The service's score of the lyrics it holds for the song. */
    void scoreLyrics (const juce::String& songId, std::function<void (Result, std::optional<lyrics::Score>)> done,
                      CallGroup* group = nullptr);
    /** New versions of one stored section; none when the call failed or offered none. */
    void rewriteSection (const juce::String& songId, const juce::String& sectionId,
                         std::function<void (Result, lyrics::RewriteOptions)> done, CallGroup* group = nullptr);

    // Vocal upload, channel split and new take
    void uploadVocal (const juce::String& songId, const juce::String& takeId, const juce::File& file, int offsetMs,
                      std::function<void (Result)> done);
    /** The take's new files once the service has split it into channels; nothing when the call
        failed. An answer without files fails: it would leave the take without its mix. */
    void splitChannels (const juce::String& songId, const juce::String& takeId,
                        std::function<void (Result, std::optional<std::vector<catalogue::TrackFile>>)> done);
    /** The new take's id, read as the catalogue reads ids; empty when the call failed, and when a
        successful answer gave no usable id: the take exists then too, as the catalogue's newest. */
    void newTake (const juce::String& songId, const juce::String& style, const juce::StringArray& voiceStyles,
                  std::function<void (Result, juce::String)> done);

    /** While offline, the calls that only the service can answer (downloads of files not on disk,
        uploads, channel splits, new takes, scores and rewrites) fail at once with
        offlineRefusal instead of waiting on a service that can't be reached. The account, the
        catalogue and the lyrics still go out: they are how the service is found again. */
    void setOffline (bool nowOffline) { offline = nowOffline; }
    bool isOffline() const { return offline.load(); }
    static const char* const offlineRefusal;

    /** The service's address, read once from the profile: "https://host", no trailing slash. */
    const juce::String& getBaseUrl() const { return baseUrl; }

    /** Set before the first call: exchanges already under way keep the limits they started with. */
    void setStalls (Stalls newStalls) { stalls = newStalls; }

    /** Trusts only the certificates in this file, for a service with a certificate of its own;
        an empty file trusts the system's again. Set before the calls it is meant for. */
    void trustCertificates (const juce::File& authorities) { certificateAuthorities = authorities; }

    /** The workers of the quick, catalogue and lyrics calls. Short jobs of the client's owners
        may queue here too, such as freeing a replaced catalogue off the message thread. */
    WorkerPool& getCallPool() { return pool; }

private:
    juce::String baseUrl;
    // The token and what else this client shares with the others of its machine.
    const std::shared_ptr<MachineSignIn> machine;

    Stalls stalls;
    juce::File certificateAuthorities; // none: the system's

    // Every exchange in flight, so that shutdown can cancel them; declared before the pools so
    // that they outlive their threads.
    class Registration;
    struct Transfer; // one file arriving on disk
    Cancellers exchanges;
    std::atomic<int> signInsUnderWay { 0 };
    std::atomic<int> savesUnderWay { 0 }; // from saveLyrics until its exchange has ended
    std::atomic<bool> offline { false };

    // Calls that take minutes (downloads, channel splits, new takes) have workers of their own,
    // so they never hold up the quick ones the window waits on.
    WorkerPool pool { "TARN client", 4 };
    // As many as downloads, splits and new takes may run at once: a worker that waits costs
    // nothing, and a transfer waiting for a worker would be slower than the connection allows.
    WorkerPool transfers { "TARN transfer", 16 };
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>> (true);

    void cancelEverything();
    HttpExchange::Outcome perform (HttpExchange::Request, HttpExchange::Receiver&, Cancellers* group);
    WorkerPool& poolOf (CallKind);
    void post (std::function<void()> fn) const;
    void deliver (std::function<void (Result)> done, Result r) const;
    /** While offline, hands done the refusal, on the message thread as every answer, and is true. */
    template <typename... Answer>
    bool refusedOffline (std::function<void (Result, Answer...)>& done) const
    {
        if (! offline.load())
            return false;

        post ([done = std::move (done)] { done (Result { 0, {}, offlineRefusal }, Answer {}...); });
        return true;
    }
    /** Runs request on the kind's pool and reads its answer there with reader, which may turn the
        result into a failure; defined in api/ReadAnswer.h. */
    template <typename Answer>
    void readAnswer (CallKind kind, const juce::String& path, const juce::String& method, const juce::String& body,
                     int timeoutMs, std::function<Answer (Result&)> reader, std::function<void (Result, Answer)> done,
                     CallGroup* group, BodyReader readBody = {});
    /** A GET whose answer every client of the machine that asks meanwhile takes: a caller joins
        the call under way to the same address with the same token instead of asking again.
        Defined in api/ReadAnswer.h. */
    template <typename Answer>
    struct SharedGet
    {
        struct Readers
        {
            std::function<Answer (Result&)> answer;
            BodyReader body;
        };

        CallKind kind;
        juce::String path;
        int timeoutMs;
        std::function<Readers()> makeReaders; // fresh ones for each exchange
    };

    template <typename Answer>
    void getShared (std::shared_ptr<const SharedGet<Answer>>, std::function<void (Result, Answer)> done,
                    std::shared_ptr<Cancellers> group);
    void signIn (SignIn&, bool newAccount, const std::function<void (LinkCode)>& onCode,
                 const std::function<void (juce::String)>& onError);
    juce::String download (const juce::File& target, const juce::String& songId, const juce::String& fileKey, bool wav,
                           std::function<void (juce::int64, juce::int64)> progress,
                           const std::shared_ptr<Cancellers>& calls);
    Result upload (const juce::String& songId, const juce::String& takeId, const juce::File& file, int offsetMs);
    juce::String bearerHeader() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TarnApi)
};

/** A file-system-safe name: never empty, never a path, at most 80 characters and 255 bytes of UTF-8. */
juce::String cleanName (const juce::String& text);

/** "/api/desktop/songs/" + the id as one path segment + "/" + suffix. */
juce::String songPath (const juce::String& songId, const char* suffix);

/** "/song/" + the id as one path segment: the song's page in the browser. */
juce::String songPagePath (const juce::String& songId);

/** Text as one segment of a path or one value of a query: every byte but letters, digits, "-",
    "_" and "~" percent-encoded, dots included, so that no id can climb out of its segment. */
juce::String escapedSegment (const juce::String& text);

/** "TARN plug-in on " + the computer name without a trailing ".local". */
juce::String deviceName (const juce::String& computerName);

/** The first 32 hex digits of the SHA-256 of the lower-cased host name without ".local". */
juce::String machineId (const juce::String& hostName);

/** True when a path the service sent leads to a page of the service itself. */
bool isServicePath (const juce::String& path);
