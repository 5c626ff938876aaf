#include "api/TarnApi.h"

#include "api/Platform.h"
#include "api/ServiceJson.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
const char* const cantReach = "Can't reach TARN. Check your internet connection.";
const char* const cantReachShort = "Can't reach TARN.";
const char* const codeExpired = "The code expired. Try again.";
const char* const notOnTarn = "TARN sent a sign-in address that isn't on TARN.";
const char* const downloadFailed = "Download failed.";
const char* const cantSave = "Couldn't save the file in Music/TARN.";
const char* const uploadFailed = "Upload failed.";
const char* const unreadable = "TARN sent an answer the plug-in can't read. Try again later.";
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

// The largest answer of each kind that is read at all. A catalogue of a hundred thousand songs
// fits; anything larger is not a catalogue.
constexpr size_t catalogueCap = 256u << 20;
constexpr size_t lyricsCap = 16u << 20;
constexpr size_t answerCap = 1u << 20;
constexpr size_t errorPageCap = 64u << 10;

size_t answerCapFor (const juce::String& path)
{
    if (path == "/api/desktop/songs")
        return catalogueCap;

    if (path.endsWith ("/lyrics") || path.endsWith ("/rewrite"))
        return lyricsCap;

    return answerCap;
}

/** An answer's body as JSON: void when empty or not acceptable JSON; nothing when a body came
    that cannot be believed. */
std::optional<juce::var> jsonOf (AnswerBuffer& answer, size_t cap)
{
    if (answer.data.empty())
        return juce::var();

    return servicejson::parse (std::move (answer.data), cap);
}

juce::String errorFrom (const juce::var& json, const juce::String& fallback)
{
    const auto text = json.getProperty ("error", {}).toString();
    return text.isNotEmpty() ? text : fallback;
}

// What an exchange means for a call: an answer that did not arrive whole, or cannot be
// believed, is a failure like no answer at all; outside 2xx the service's own error text, or
// the fallback, is the error.
TarnApi::Result resultOf (const HttpExchange::Outcome& outcome, AnswerBuffer& answer, size_t cap,
                          const char* whenUnreachable, const juce::String& fallback)
{
    TarnApi::Result r;
    r.status = outcome.status;

    switch (outcome.ending)
    {
        case HttpExchange::Ending::complete:
            break;
        case HttpExchange::Ending::receiverRefused:
            r.error = unreadable;
            return r;
        case HttpExchange::Ending::redirectRefused:
            r.error = fallback;
            return r;
        case HttpExchange::Ending::unreachable:
        case HttpExchange::Ending::cut:
        case HttpExchange::Ending::timedOut:
        case HttpExchange::Ending::cancelled:
            r.error = whenUnreachable;
            return r;
    }

    const auto json = jsonOf (answer, cap);
    r.json = json.value_or (juce::var());

    if (r.status < 200 || r.status > 299)
        r.error = errorFrom (r.json, fallback);
    else if (! json.has_value())
        r.error = unreadable;

    return r;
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
    transfers.removeAllJobs (true, 20000);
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
    return "Authorization: Bearer " + currentToken();
}

//==============================================================================
HttpExchange::Outcome TarnApi::perform (HttpExchange::Request request, HttpExchange::Receiver& receiver,
                                        Cancellers* group)
{
    HttpExchange exchange (std::move (request));
    const Registration registration (*this, group, [&exchange] { exchange.cancel(); });

    if (! registration.registered)
        return { HttpExchange::Ending::cancelled, 0 };

    return exchange.perform (receiver);
}

TarnApi::Result TarnApi::request (const juce::String& path, const juce::String& method, const juce::String& body,
                                  int timeoutMs, Cancellers* group)
{
    HttpExchange::Request call;
    call.url = baseUrl + path;
    call.method = method;
    call.body = body;
    call.followRedirects = method == "GET"; // a redirected POST or PUT would arrive as a GET
    call.connectTimeoutMs = timeoutMs;
    call.deadlineMs = timeoutMs;

    if (isSignedIn())
        call.headers.add (bearerHeader());

    if (body.isNotEmpty())
        call.headers.add ("Content-Type: application/json");

    const auto cap = answerCapFor (path);
    AnswerBuffer answer (cap);
    const auto outcome = perform (std::move (call), answer, group);
    auto r = resultOf (outcome, answer, cap, cantReach, "TARN answered " + juce::String (outcome.status));

    if (r.status == 401 && isSignedIn())
        setToken ({});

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

    poolFor (path).addJob ([this, path, method, body, timeoutMs, calls, deliverUnlessCancelled]
                           { deliver (deliverUnlessCancelled, request (path, method, body, timeoutMs, calls.get())); });
}

juce::ThreadPool& TarnApi::poolFor (const juce::String& path)
{
    return path == "/api/audio" || path.endsWith ("/stems") ? transfers : pool;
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

    transfers.addJob (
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

// One file arriving into its part file.
struct TarnApi::Transfer : public HttpExchange::Receiver
{
    juce::File part;
    std::function<void (juce::int64, juce::int64)> report; // throttled; on the pool thread
    long status = 0;
    bool isDocument = false; // a 200 that carries a page or a message, not audio
    juce::int64 written = 0, total = -1;
    std::unique_ptr<PlainFile> out;
    AnswerBuffer answer { errorPageCap }; // the body of an answer that is not the file
    bool writeFailed = false;
    juce::uint32 lastReport = juce::Time::getMillisecondCounter() - 100; // the first piece is reported at once

    bool head (int answerStatus, const juce::String& contentType, juce::int64 announcedLength) override
    {
        status = answerStatus;
        total = announcedLength;
        setContentType (contentType);
        return true;
    }

    bool body (const char* data, size_t size) override
    {
        if (! carriesTheFile())
            return answer.body (data, size);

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

juce::String TarnApi::download (const juce::File& target, const juce::String& songId, const juce::String& fileKey,
                                bool wav, std::function<void (juce::int64, juce::int64)> progress)
{
    target.getParentDirectory().createDirectory();

    const auto address = juce::URL (baseUrl + "/api/desktop/file")
                             .withParameter ("song", songId)
                             .withParameter ("file", fileKey)
                             .withParameter ("format", wav ? "wav" : "mp3")
                             .toString (true);

    HttpExchange::Request fetch;
    fetch.url = address;
    fetch.headers.add (bearerHeader());
    fetch.followRedirects = true;
    fetch.connectTimeoutMs = 60000;
    fetch.stallMs = stalls.downloadMs;

    Transfer transfer;
    transfer.part = target.withFileExtension (target.getFileExtension().substring (1) + ".part");

    if (progress != nullptr)
        transfer.report = [this, progress] (juce::int64 done, juce::int64 total)
        { post ([progress, done, total] { progress (done, total); }); };

    const auto completed = perform (std::move (fetch), transfer, nullptr).ending == HttpExchange::Ending::complete;

    const auto error = [&]
    {
        if (transfer.status == 0)
            return juce::String (cantReachShort);

        if (! transfer.carriesTheFile())
            return errorFrom (jsonOf (transfer.answer, errorPageCap).value_or (juce::var()), downloadFailed);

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
    HttpExchange::Request send;
    send.url = baseUrl + "/api/desktop/vocal";
    send.method = "POST";
    send.headers.add (bearerHeader());
    send.form = {
        { "song", songId }, { "track", takeId }, { "rights", "yes" }, { "offsetMs", juce::String (offsetMs) }
    };
    send.formFile = file;
    send.formFileField = "file";
    send.formFileType = "audio/wav";
    send.connectTimeoutMs = 120000;
    send.stallMs = stalls.uploadMs;

    // A redirect is never followed: it would turn the POST into a GET that answers success
    // though the vocal went nowhere.
    AnswerBuffer answer (answerCap);
    return resultOf (perform (std::move (send), answer, nullptr), answer, answerCap, cantReachShort, uploadFailed);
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
