#include "api/TarnApi.h"

#include "api/Platform.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if JUCE_USE_CURL
#include <curl/curl.h>
#endif

namespace
{
const char* const cantReach = "Can't reach TARN. Check your internet connection.";
const char* const cantReachShort = "Can't reach TARN.";
const char* const codeExpired = "The code expired. Try again.";
const char* const notOnTarn = "TARN sent a sign-in address that isn't on TARN.";
const char* const downloadFailed = "Download failed.";
const char* const cantSave = "Couldn't save the file in Music/TARN.";
const char* const uploadFailed = "Upload failed.";
const char* const forbiddenInNames = "\\/:*?\"<>|";

juce::String readTrimmed (const juce::File& f)
{
    return f.existsAsFile() ? f.loadFileAsString().trim() : juce::String();
}

juce::File tokenFile()
{
    return TarnApi::appDir().getChildFile ("plugin.token");
}

// The token is a secret: it is written owner-only into a sibling file, which then replaces the
// old one in a single rename, so no reader ever sees a partial or world-readable token.
void writeSecret (const juce::File& file, const juce::String& text)
{
    const juce::TemporaryFile temp (file);
    const auto path = temp.getFile().getFullPathName();
    const auto fd = ::open (path.toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);

    if (fd < 0)
        return;

    const auto* bytes = text.toRawUTF8();
    const auto size = (ssize_t) text.getNumBytesAsUTF8();
    const auto written = ::write (fd, bytes, (size_t) size);
    const auto synced = ::fsync (fd) == 0;
    ::close (fd);

    if (written == size && synced)
        temp.overwriteTargetFileWithTemporary();
}

juce::String errorFrom (const juce::var& json, const char* fallback)
{
    const auto text = json.getProperty ("error", {}).toString();
    return text.isNotEmpty() ? text : juce::String (fallback);
}
} // namespace

//==============================================================================
bool TarnApi::Cancellers::add (std::function<void()>* cancel)
{
    const juce::ScopedLock sl (lock);

    if (! closed)
        members.add (cancel);

    return ! closed;
}

void TarnApi::Cancellers::remove (std::function<void()>* cancel)
{
    const juce::ScopedLock sl (lock);
    members.removeFirstMatchingValue (cancel);
}

void TarnApi::Cancellers::close()
{
    const juce::ScopedLock sl (lock);
    closed = true;

    for (auto* cancel : members)
        (*cancel)();
}

bool TarnApi::Cancellers::isClosed() const
{
    const juce::ScopedLock sl (lock);
    return closed;
}

// Keeps a way to cancel one exchange while it runs, with the client and with the group it
// belongs to (if any). Once either is closed the exchange must not start.
class TarnApi::Registration
{
public:
    Registration (TarnApi& api, Cancellers* groupCalls, std::function<void()> cancelFn)
        : owner (api)
        , group (groupCalls)
        , cancel (std::move (cancelFn))
    {
        registered = owner.exchanges.add (&cancel) && (group == nullptr || group->add (&cancel));
    }

    ~Registration()
    {
        owner.exchanges.remove (&cancel);

        if (group != nullptr)
            group->remove (&cancel);
    }

    TarnApi& owner;
    Cancellers* group;
    std::function<void()> cancel;
    bool registered = false;

    JUCE_DECLARE_NON_COPYABLE (Registration)
};

// One HTTP exchange through a stream that shutdown, or closing its group, can cancel from
// another thread.
class TarnApi::Exchange
{
public:
    Exchange (TarnApi& api, Cancellers* group, const juce::URL& url, bool parametersInBody, const juce::String& method,
              const juce::String& headers, int timeoutMs)
        : stream (url, parametersInBody)
        , registration (api, group, [this] { stream.cancel(); })
    {
        stream.withExtraHeaders (headers).withCustomRequestCommand (method).withConnectionTimeout (timeoutMs);
    }

    /** Connects; true when the service answered (with any status). */
    bool open() { return registration.registered && stream.connect (nullptr) && ! stream.isError(); }

    // Asked for its status, JUCE's stream connects if it has not yet: an exchange that must not
    // start never asks.
    int status() { return registration.registered ? juce::jmax (0, stream.getStatusCode()) : 0; }

    juce::WebInputStream stream;
    Registration registration;

    JUCE_DECLARE_NON_COPYABLE (Exchange)
};

//==============================================================================
TarnApi::TarnApi()
{
    const auto server = appDir().getChildFile ("server.txt");
    baseUrl = server.existsAsFile() ? readTrimmed (server) : juce::String (TARN_DEFAULT_BASE_URL);

    while (baseUrl.endsWith ("/"))
        baseUrl = baseUrl.dropLastCharacters (1);

    token = readTrimmed (tokenFile());
}

TarnApi::~TarnApi()
{
    alive->store (false);
    connecting = false;
    cancelEverything();
    pool.removeAllJobs (true, 20000);
}

void TarnApi::cancelEverything()
{
    exchanges.close();
    wake.signal();
}

juce::File TarnApi::appDir()
{
    auto dir = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                   .getChildFile ("Application Support")
                   .getChildFile ("TARN");
    dir.createDirectory();
    ::chmod (dir.getFullPathName().toRawUTF8(), 0700);
    return dir;
}

void TarnApi::setToken (const juce::String& newToken)
{
    {
        const juce::ScopedLock sl (lock);
        token = newToken;
    }

    if (newToken.isNotEmpty())
        writeSecret (tokenFile(), newToken);
    else
        tokenFile().deleteFile();
}

bool TarnApi::isSignedIn() const
{
    return currentToken().isNotEmpty();
}

juce::String TarnApi::currentToken() const
{
    const juce::ScopedLock sl (lock);
    return token;
}

juce::String TarnApi::bearerHeader() const
{
    return "Authorization: Bearer " + currentToken() + "\r\n";
}

//==============================================================================
TarnApi::Result TarnApi::request (const juce::String& path, const juce::String& method, const juce::String& body,
                                  int timeoutMs, Cancellers* group)
{
    Result r;
    juce::URL url (baseUrl + path);
    juce::String headers = isSignedIn() ? bearerHeader() : juce::String();

    if (body.isNotEmpty())
    {
        headers << "Content-Type: application/json\r\n";
        url = url.withPOSTData (body);
    }

    Exchange exchange (*this, group, url, false, method, headers, timeoutMs);
    const auto answered = exchange.open();
    r.status = exchange.status();

    if (! answered)
    {
        r.error = cantReach;
        return r;
    }

    r.json = juce::JSON::parse (exchange.stream.readEntireStreamAsString());

    if (r.status == 401 && isSignedIn())
        setToken ({});

    if (r.status >= 400)
        r.error = r.json.getProperty ("error", "TARN answered " + juce::String (r.status)).toString();

    return r;
}

void TarnApi::post (std::function<void()> fn) const
{
    juce::MessageManager::callAsync (
        [flag = alive, fn = std::move (fn)]
        {
            if (flag->load())
                fn();
        });
}

void TarnApi::deliver (std::function<void (Result)> done, Result r) const
{
    post ([done = std::move (done), r = std::move (r)] { done (r); });
}

void TarnApi::async (const juce::String& path, const juce::String& method, const juce::String& body, int timeoutMs,
                     std::function<void (Result)> done, CallGroup* group)
{
    auto calls = group != nullptr ? group->calls : nullptr;

    // Cancelling happens on the message thread too, so a group that is closed when the result
    // arrives here has given up on it.
    auto deliverUnlessCancelled = [calls, done = std::move (done)] (Result r)
    {
        if (calls == nullptr || ! calls->isClosed())
            done (std::move (r));
    };

    pool.addJob ([this, path, method, body, timeoutMs, calls, deliverUnlessCancelled]
                 { deliver (deliverUnlessCancelled, request (path, method, body, timeoutMs, calls.get())); });
}

//==============================================================================
juce::String deviceName (const juce::String& computerName)
{
    return "TARN plug-in on " + computerName.upToFirstOccurrenceOf (".local", false, true);
}

juce::String machineId (const juce::String& hostName)
{
    auto name = hostName.toLowerCase();

    if (name.endsWith (".local"))
        name = name.dropLastCharacters (6);

    return juce::SHA256 (name.toUTF8()).toHexString().substring (0, 32);
}

bool isServicePath (const juce::String& path)
{
    if (! path.startsWithChar ('/') || path.startsWith ("//") || path.containsChar ('\\'))
        return false;

    for (auto c : path)
        if (c < 0x20 || c == 0x7f)
            return false;

    return true;
}

namespace
{
juce::String hostName()
{
    char buffer[256] = {};

    if (gethostname (buffer, 255) != 0)
        return {};

    return juce::String::fromUTF8 (buffer);
}

juce::String linkBody()
{
    auto* body = new juce::DynamicObject();
    body->setProperty ("name", deviceName (juce::SystemStats::getComputerName()));
    body->setProperty ("machine", machineId (hostName()));
    body->setProperty ("kind", "plugin");
    return juce::JSON::toString (juce::var (body));
}

juce::String pollBody (const juce::String& handle)
{
    auto* body = new juce::DynamicObject();
    body->setProperty ("poll", handle);
    return juce::JSON::toString (juce::var (body));
}
} // namespace

void TarnApi::connect (bool newAccount, std::function<void (juce::String, juce::String)> onCode,
                       std::function<void (juce::String)> onError)
{
    connecting = true;
    pool.addJob ([this, newAccount, onCode = std::move (onCode), onError = std::move (onError)]
                 { signIn (newAccount, onCode, onError); });
}

void TarnApi::signIn (bool newAccount, std::function<void (juce::String, juce::String)> onCode,
                      std::function<void (juce::String)> onError)
{
    const auto link = request ("/api/desktop/link", "POST", linkBody(), 20000);

    if (! link.ok())
    {
        // An answer outside 2xx that carries no error text (a redirect) still has to read as a failure.
        const auto error = link.error.isNotEmpty() ? link.error : "TARN answered " + juce::String (link.status);
        post ([onCode, error] { onCode ({}, error); });
        return;
    }

    const auto code = link.json["code"].toString();
    const auto handle = link.json["poll"].toString();
    const auto path = link.json["path"].toString();
    const auto start = juce::Time::getMillisecondCounterHiRes();
    const auto expiresIn = (int) link.json["expiresIn"];

    if (! isServicePath (path))
    {
        post ([onCode] { onCode ({}, notOnTarn); });
        return;
    }

    const auto approval = newAccount ? "/register?next=" + juce::URL::addEscapeChars (path, true) : path;

    post (
        [onCode, code, address = baseUrl + approval]
        {
            onCode (code, {});
            platform::openUrl (address);
        });

    const auto finish = [this, onError] (const juce::String& message)
    {
        connecting = false;
        post ([onError, message] { onError (message); });
    };

    if (! connecting)
        return;

    const auto body = pollBody (handle);
    const auto deadline = start + expiresIn * 1000.0;

    while (alive->load() && juce::Time::getMillisecondCounterHiRes() < deadline)
    {
        // Shutdown signals the event, so a closing client never waits out the pause.
        if (wake.wait (2500) || ! connecting || ! alive->load())
            return;

        const auto poll = request ("/api/desktop/poll", "POST", body, 20000);
        const auto newToken = poll.json["token"].toString();

        if (poll.status == 200 && newToken.isNotEmpty())
        {
            setToken (newToken);
            finish ({});
            return;
        }

        if (poll.status != 202)
        {
            finish (poll.error.isNotEmpty() ? poll.error : juce::String (codeExpired));
            return;
        }

        if (! connecting)
            return;
    }

    if (connecting && alive->load())
        finish (codeExpired);
}

//==============================================================================
void TarnApi::me (std::function<void (Result)> done, CallGroup* group)
{
    async ("/api/desktop/me", "GET", {}, 20000, std::move (done), group);
}

void TarnApi::songs (std::function<void (Result)> done, CallGroup* group)
{
    async ("/api/desktop/songs", "GET", {}, 20000, std::move (done), group);
}

//==============================================================================
juce::String cleanName (const juce::String& text)
{
    auto name = text.removeCharacters (forbiddenInNames).replaceCharacters ("\r\n\t", "   ").trim();

    while (name.contains ("  "))
        name = name.replace ("  ", " ");

    name = name.substring (0, 80);

    // "." and ".." would name the folder itself or its parent.
    return name.isEmpty() || name.containsOnly (".") ? juce::String ("Untitled") : name;
}

juce::String songPath (const juce::String& songId, const char* suffix)
{
    return "/api/desktop/songs/" + juce::URL::addEscapeChars (songId, false) + "/" + suffix;
}

juce::File TarnApi::targetFor (const juce::var& song, const juce::var& take, const juce::var& file, bool wav)
{
    const auto title = cleanName (song["title"].toString());

    // The take number is shown as the service sent it, but never as a path.
    juce::StringArray parts { title, "Take " + take["number"].toString().removeCharacters (forbiddenInNames),
                              cleanName (file["name"].toString()) };

    if ((double) take["bpm"] > 0)
        parts.add (juce::String (juce::roundToInt ((double) take["bpm"])) + " BPM");

    if (take["key"].toString().isNotEmpty())
        parts.add (cleanName (take["key"].toString()));

    return juce::File::getSpecialLocation (juce::File::userMusicDirectory)
        .getChildFile ("TARN")
        .getChildFile (title)
        .getChildFile (parts.joinIntoString (" - ") + (wav ? ".wav" : ".mp3"));
}

void TarnApi::prepare (const juce::var& song, const juce::var& take, const juce::var& file, bool wav,
                       std::function<void (juce::File, juce::String)> done)
{
    prepare (song, take, file, wav, std::move (done), nullptr);
}

void TarnApi::prepare (const juce::var& song, const juce::var& take, const juce::var& file, bool wav,
                       std::function<void (juce::File, juce::String)> done,
                       std::function<void (juce::int64, juce::int64)> progress)
{
    const auto target = targetFor (song, take, file, wav);

    if (target.existsAsFile())
    {
        done (target, {});
        return;
    }

    pool.addJob (
        [this, target, wav, songId = song["id"].toString(), fileKey = file["file"].toString(), done = std::move (done),
         progress = std::move (progress)]
        {
            const auto error = download (target, songId, fileKey, wav, progress);
            post ([done, error, file = error.isEmpty() ? target : juce::File()] { done (file, error); });
        });
}

namespace
{
// A file written with plain system calls: juce::FileOutputStream syncs the whole file to disk
// when it closes, which costs more than the transfer itself on a fast connection.
struct PlainFile
{
    explicit PlainFile (const juce::File& f)
        : fd (::open (f.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644))
    {
    }

    ~PlainFile() { close(); }

    bool write (const char* data, size_t size)
    {
        while (fd >= 0 && size > 0)
        {
            const auto done = ::write (fd, data, size);

            if (done < 0 && errno == EINTR)
                continue;

            if (done <= 0)
                return false;

            data += done;
            size -= (size_t) done;
        }

        return fd >= 0;
    }

    bool close()
    {
        const auto ok = fd >= 0 && ::close (fd) == 0;
        fd = -1;
        return ok;
    }

    int fd;
};

} // namespace

// One file arriving into its part file, whatever fetches it.
struct TarnApi::Transfer
{
    juce::File part;
    std::function<void (juce::int64, juce::int64)> report; // throttled; on the pool thread
    long status = 0;
    bool isDocument = false; // a 200 that carries a page or a message, not audio
    juce::int64 written = 0, total = -1;
    std::unique_ptr<PlainFile> out;
    juce::MemoryOutputStream answer; // the body of an answer that is not the file
    bool writeFailed = false;
    juce::uint32 lastReport = juce::Time::getMillisecondCounter() - 100; // the first piece is reported at once

    /** Takes the next bytes of the answer (status, type and total known); false stops the transfer. */
    bool take (const char* data, size_t size)
    {
        if (! carriesTheFile())
            return answer.getDataSize() < 65536 && answer.write (data, size);

        if (out == nullptr)
        {
            part.deleteFile();
            out = std::make_unique<PlainFile> (part);
        }

        if (! out->write (data, size))
        {
            writeFailed = true;
            return false;
        }

        written += (juce::int64) size;

        if (report != nullptr && juce::Time::getMillisecondCounter() - lastReport >= 100)
        {
            lastReport = juce::Time::getMillisecondCounter();
            report (written, total);
        }

        return true;
    }

    bool carriesTheFile() const { return status == 200 && ! isDocument; }

    /** A proxy or captive portal can answer 200 with a page: saved as the file, it would count
        as downloaded for good. Audio never comes as text or JSON. */
    void setContentType (const juce::String& type)
    {
        isDocument = type.startsWithIgnoreCase ("text/") || type.containsIgnoreCase ("json");
    }
};

namespace
{
#if JUCE_USE_CURL
// libcurl hands over large pieces straight from the socket, where JUCE's stream steps through
// small ones and reaches only half of curl's throughput on a fast connection.
struct CurlFetch
{
    TarnApi::Transfer& transfer;
    CURL* curl;
    std::atomic<bool> cancelled { false };

    static size_t onData (char* data, size_t size, size_t count, void* self)
    {
        auto& fetch = *static_cast<CurlFetch*> (self);

        if (fetch.transfer.status == 0)
        {
            curl_off_t length = -1;
            const char* type = nullptr;
            curl_easy_getinfo (fetch.curl, CURLINFO_RESPONSE_CODE, &fetch.transfer.status);
            curl_easy_getinfo (fetch.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
            curl_easy_getinfo (fetch.curl, CURLINFO_CONTENT_TYPE, &type);
            fetch.transfer.total = (juce::int64) length;
            fetch.transfer.setContentType (type != nullptr ? juce::String (type) : juce::String());
        }

        return fetch.transfer.take (data, size * count) ? size * count : 0;
    }

    // libcurl asks this at least once a second, also while it waits for the server.
    static int onTick (void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        return static_cast<CurlFetch*> (self)->cancelled.load() ? 1 : 0;
    }
};

struct CurlHeaders
{
    ~CurlHeaders() { curl_slist_free_all (list); }
    curl_slist* list = nullptr;
};
#endif
} // namespace

#if JUCE_USE_CURL
bool TarnApi::fetchInto (Transfer& transfer, const juce::String& address)
{
    std::unique_ptr<CURL, decltype (&curl_easy_cleanup)> curl (curl_easy_init(), curl_easy_cleanup);
    CurlFetch fetch { transfer, curl.get() };
    const Registration registration (*this, nullptr, [&fetch] { fetch.cancelled = true; });

    if (! registration.registered || curl == nullptr)
        return false;

    CurlHeaders headers;
    headers.list = curl_slist_append (nullptr, bearerHeader().trimEnd().toRawUTF8());

    curl_easy_setopt (curl.get(), CURLOPT_URL, address.toRawUTF8());
    curl_easy_setopt (curl.get(), CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt (curl.get(), CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt (curl.get(), CURLOPT_HTTPHEADER, headers.list);
    curl_easy_setopt (curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt (curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt (curl.get(), CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt (curl.get(), CURLOPT_CONNECTTIMEOUT_MS, 60000L);
    curl_easy_setopt (curl.get(), CURLOPT_LOW_SPEED_LIMIT, 100L);
    curl_easy_setopt (curl.get(), CURLOPT_LOW_SPEED_TIME, 60L);
    curl_easy_setopt (curl.get(), CURLOPT_WRITEFUNCTION, CurlFetch::onData);
    curl_easy_setopt (curl.get(), CURLOPT_WRITEDATA, &fetch);
    curl_easy_setopt (curl.get(), CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt (curl.get(), CURLOPT_XFERINFOFUNCTION, CurlFetch::onTick);
    curl_easy_setopt (curl.get(), CURLOPT_XFERINFODATA, &fetch);

    const auto outcome = curl_easy_perform (curl.get());
    curl_easy_getinfo (curl.get(), CURLINFO_RESPONSE_CODE, &transfer.status);
    return outcome == CURLE_OK;
}
#else
bool TarnApi::fetchInto (Transfer& transfer, const juce::String& address)
{
    Exchange exchange (*this, nullptr, juce::URL (address), false, "GET", bearerHeader(), 60000);
    const auto answered = exchange.open();
    transfer.status = exchange.status();

    if (! answered && transfer.status == 0)
        return false;

    transfer.total = exchange.stream.getTotalLength();
    transfer.setContentType (exchange.stream.getResponseHeaders()["Content-Type"]);

    // Asked for enough, the stream hands over what it holds in one piece.
    constexpr int blockSize = 1 << 20;
    juce::HeapBlock<char> buffer (blockSize);

    for (;;)
    {
        const auto got = exchange.stream.read (buffer, blockSize);

        if (got <= 0)
            return ! exchange.stream.isError();

        if (! transfer.take (buffer, (size_t) got))
            return false;
    }
}
#endif

juce::String TarnApi::download (const juce::File& target, const juce::String& songId, const juce::String& fileKey,
                                bool wav, std::function<void (juce::int64, juce::int64)> progress)
{
    target.getParentDirectory().createDirectory();

    const auto address = juce::URL (baseUrl + "/api/desktop/file")
                             .withParameter ("song", songId)
                             .withParameter ("file", fileKey)
                             .withParameter ("format", wav ? "wav" : "mp3")
                             .toString (true);

    Transfer transfer;
    transfer.part = target.withFileExtension (target.getFileExtension().substring (1) + ".part");

    if (progress != nullptr)
        transfer.report = [this, progress] (juce::int64 done, juce::int64 total)
        { post ([progress, done, total] { progress (done, total); }); };

    const auto completed = fetchInto (transfer, address);

    const auto error = [&]
    {
        if (transfer.status == 0)
            return juce::String (cantReachShort);

        if (! transfer.carriesTheFile())
            return errorFrom (juce::JSON::parse (transfer.answer.toString()), downloadFailed);

        if (transfer.writeFailed)
            return juce::String (cantSave);

        // A transfer that stops early is a broken file, not a short one.
        if (! completed || (transfer.total >= 0 && transfer.written != transfer.total))
            return juce::String (downloadFailed);

        if (transfer.out == nullptr)
            transfer.out = std::make_unique<PlainFile> (transfer.part); // an empty file

        return transfer.out->close() ? juce::String() : juce::String (cantSave);
    }();

    transfer.out.reset();

    if (error.isNotEmpty())
    {
        transfer.part.deleteFile();
        return error;
    }

    return transfer.part.moveFileTo (target) ? juce::String() : juce::String (cantSave);
}

//==============================================================================
void TarnApi::uploadVocal (const juce::String& songId, const juce::String& takeId, const juce::File& file, int offsetMs,
                           std::function<void (Result)> done)
{
    pool.addJob ([this, songId, takeId, file, offsetMs, done = std::move (done)]
                 { deliver (done, upload (songId, takeId, file, offsetMs)); });
}

TarnApi::Result TarnApi::upload (const juce::String& songId, const juce::String& takeId, const juce::File& file,
                                 int offsetMs)
{
    const auto url = juce::URL (baseUrl + "/api/desktop/vocal")
                         .withParameter ("song", songId)
                         .withParameter ("track", takeId)
                         .withParameter ("rights", "yes")
                         .withParameter ("offsetMs", juce::String (offsetMs))
                         .withFileToUpload ("file", file, "audio/wav");

    Result r;
    Exchange exchange (*this, nullptr, url, true, "POST", bearerHeader(), 120000);
    const auto answered = exchange.open();
    r.status = exchange.status();

    if (! answered)
    {
        r.error = cantReachShort;
        return r;
    }

    r.json = juce::JSON::parse (exchange.stream.readEntireStreamAsString());

    if (r.status >= 400)
        r.error = errorFrom (r.json, uploadFailed);

    return r;
}

void TarnApi::newTake (const juce::String& songId, const juce::String& style, const juce::StringArray& voiceStyles,
                       std::function<void (Result)> done)
{
    juce::Array<juce::var> voices;

    for (const auto& v : voiceStyles)
        voices.add (v);

    auto* body = new juce::DynamicObject();
    body->setProperty ("songId", songId);
    body->setProperty ("style", style.substring (0, 400));
    body->setProperty ("voiceStyle", voices);

    async ("/api/audio", "POST", juce::JSON::toString (juce::var (body)), 300000, std::move (done));
}
