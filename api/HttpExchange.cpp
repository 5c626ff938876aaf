#include "api/HttpExchange.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>

namespace
{
void initialiseCurlOnce()
{
    static std::once_flag once;
    std::call_once (once, [] { curl_global_init (CURL_GLOBAL_DEFAULT); });
}

// curl's multi interface waits on the sockets themselves and wakes up at once when cancelled;
// this bounds only how long a stall can go unnoticed.
constexpr int pollIntervalMs = 250;

// Far more than the headers of any answer the service sends, far less than what curl would hold.
constexpr size_t maxHeaderBytes = 64 * 1024;

// How often the average rate of a trickling answer is sampled.
constexpr juce::uint32 rateSampleMs = 1000;

/** The values of a Content-Length line, which may list the same value more than once; nothing
    when one of them is not a length at all. */
std::optional<juce::Array<juce::int64>> contentLengthsIn (const juce::String& line)
{
    juce::Array<juce::int64> lengths;

    for (auto value : juce::StringArray::fromTokens (line.fromFirstOccurrenceOf (":", false, false), ",", {}))
    {
        value = value.trim();

        if (value.isEmpty() || value.length() > 18 || ! value.containsOnly ("0123456789"))
            return std::nullopt;

        lengths.add (value.getLargeIntValue());
    }

    return lengths;
}
} // namespace

struct HttpExchange::Curl
{
    Curl()
    {
        initialiseCurlOnce();
        easy = curl_easy_init();
        multi = curl_multi_init();
    }

    ~Curl()
    {
        if (multi != nullptr && easy != nullptr)
            curl_multi_remove_handle (multi, easy);

        curl_mime_free (mime);
        curl_slist_free_all (headers);

        if (easy != nullptr)
            curl_easy_cleanup (easy);

        if (multi != nullptr)
            curl_multi_cleanup (multi);
    }

    CURL* easy = nullptr;
    CURLM* multi = nullptr;
    curl_slist* headers = nullptr;
    curl_mime* mime = nullptr;

    Receiver* receiver = nullptr;
    bool headGiven = false;
    bool receiverRefused = false;
    bool garbled = false;
    bool tooSlow = false;
    juce::int64 lastMoved = -1;
    juce::uint32 lastMovedAt = 0;

    curl_off_t sentWhenAnswered = -1; // of the request's body, when the last final answer began

    // The answer's headers so far, since its status line.
    size_t headerBytes = 0;
    juce::int64 contentLength = -1;

    // (time, bytes received) about once a second, back to the newest one a slow window old.
    std::deque<std::pair<juce::uint32, juce::int64>> rateSamples;

    char errorText[CURL_ERROR_SIZE] = {};

    JUCE_DECLARE_NON_COPYABLE (Curl)
};

bool HttpExchange::giveHead()
{
    auto& c = *curl;

    if (c.headGiven)
        return true;

    c.headGiven = true;
    long status = 0;
    curl_off_t length = -1;
    const char* type = nullptr;
    curl_easy_getinfo (c.easy, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo (c.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    curl_easy_getinfo (c.easy, CURLINFO_CONTENT_TYPE, &type);

    if (! c.receiver->head ((int) status, type != nullptr ? juce::String (type) : juce::String(), (juce::int64) length))
        c.receiverRefused = true;

    return ! c.receiverRefused;
}

size_t HttpExchange::onData (char* data, size_t size, size_t count, void* state)
{
    auto& self = *static_cast<HttpExchange*> (state);
    const auto bytes = size * count;

    if (! self.giveHead())
        return 0;

    if (! self.curl->receiver->body (data, bytes))
    {
        self.curl->receiverRefused = true;
        return 0;
    }

    return bytes;
}

size_t HttpExchange::onHeader (char* data, size_t size, size_t count, void* state)
{
    auto& self = *static_cast<HttpExchange*> (state);
    const auto bytes = size * count;

    if (self.acceptHeader (juce::String::fromUTF8 (data, (int) bytes)))
        return bytes;

    self.curl->garbled = true;
    return 0;
}

int HttpExchange::onTick (void* state, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded)
{
    return static_cast<HttpExchange*> (state)->keepGoing ((juce::int64) downloaded, (juce::int64) uploaded) ? 0 : 1;
}

/** HTTP gives an answer whose lengths disagree no meaning at all, and curl would simply believe the
    last one; headers larger than any real answer's are no answer either. */
bool HttpExchange::acceptHeader (const juce::String& line)
{
    auto& c = *curl;

    // Every answer of the exchange (a redirect's, a "100 Continue") opens with its status line.
    if (line.startsWith ("HTTP/"))
    {
        c.headerBytes = 0;
        c.contentLength = -1;

        // Bytes handed to the system count as sent though the peer may never read them, so
        // what counts is how much had gone when the answer began, not how much went in all.
        if (! line.fromFirstOccurrenceOf (" ", false, false).startsWithChar ('1'))
            curl_easy_getinfo (c.easy, CURLINFO_SIZE_UPLOAD_T, &c.sentWhenAnswered);
    }

    c.headerBytes += (size_t) line.getNumBytesAsUTF8();

    if (c.headerBytes > maxHeaderBytes)
        return false;

    if (! line.startsWithIgnoreCase ("content-length:"))
        return true;

    const auto lengths = contentLengthsIn (line);

    if (! lengths.has_value())
        return false;

    for (const auto length : *lengths)
    {
        if (c.contentLength >= 0 && length != c.contentLength)
            return false;

        c.contentLength = length;
    }

    return true;
}

//==============================================================================
HttpExchange::HttpExchange (Request r)
    : curl (std::make_unique<Curl>())
    , request (std::move (r))
{
}

HttpExchange::~HttpExchange() = default;

void HttpExchange::cancel()
{
    cancelled = true;

    if (curl->multi != nullptr)
        curl_multi_wakeup (curl->multi);
}

bool HttpExchange::keepGoing (juce::int64 downloaded, juce::int64 uploaded)
{
    if (cancelled)
        return false;

    const auto now = juce::Time::getMillisecondCounter();

    if (isTrickling (downloaded, now))
    {
        curl->tooSlow = true;
        return false;
    }

    const auto bytesMoved = downloaded + uploaded;

    if (bytesMoved != curl->lastMoved)
    {
        curl->lastMoved = bytesMoved;
        curl->lastMovedAt = now;
        return true;
    }

    return request.stallMs <= 0 || now - curl->lastMovedAt < (juce::uint32) request.stallMs;
}

bool HttpExchange::isTrickling (juce::int64 downloaded, juce::uint32 now)
{
    const auto window = (juce::uint32) request.slowWindowMs;

    if (request.slowWindowMs <= 0)
        return false;

    auto& samples = curl->rateSamples;

    if (samples.empty() || now - samples.back().first >= rateSampleMs)
        samples.emplace_back (now, downloaded);

    while (samples.size() > 1 && now - samples[1].first >= window)
        samples.pop_front();

    const auto [then, before] = samples.front();
    const auto elapsed = now - then;

    return elapsed >= window && (downloaded - before) * 1000 < (juce::int64) request.slowBytesPerSecond * elapsed;
}

void HttpExchange::configure()
{
    auto* easy = curl->easy;
    const auto secure = request.url.startsWithIgnoreCase ("https://");

    curl_easy_setopt (easy, CURLOPT_URL, request.url.toRawUTF8());
    // The path goes out as it was built: "." and ".." segments are never resolved into another endpoint.
    curl_easy_setopt (easy, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt (easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt (easy, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
    curl_easy_setopt (easy, CURLOPT_FOLLOWLOCATION, request.followRedirects ? 1L : 0L);
    curl_easy_setopt (easy, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt (easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt (easy, CURLOPT_CONNECTTIMEOUT_MS, (long) request.connectTimeoutMs);
    curl_easy_setopt (easy, CURLOPT_TIMEOUT_MS, (long) request.deadlineMs);
    curl_easy_setopt (easy, CURLOPT_ERRORBUFFER, curl->errorText);

    if (request.receiveBufferBytes > 0)
        curl_easy_setopt (easy, CURLOPT_BUFFERSIZE, (long) request.receiveBufferBytes);

    if (request.certificateAuthorities != juce::File())
        curl_easy_setopt (easy, CURLOPT_CAINFO, request.certificateAuthorities.getFullPathName().toRawUTF8());

    for (const auto& h : request.headers)
        curl->headers = curl_slist_append (curl->headers, h.toRawUTF8());

    if (request.method != "GET")
        curl_easy_setopt (easy, CURLOPT_CUSTOMREQUEST, request.method.toRawUTF8());

    if (request.body.isNotEmpty())
    {
        // The request keeps its text unchanged for the whole exchange, so curl can send it from there.
        curl_easy_setopt (easy, CURLOPT_POSTFIELDSIZE_LARGE, (curl_off_t) request.body.getNumBytesAsUTF8());
        curl_easy_setopt (easy, CURLOPT_POSTFIELDS, request.body.toRawUTF8());
    }

    if (request.formFile != juce::File())
        configureForm();

    curl_easy_setopt (easy, CURLOPT_HTTPHEADER, curl->headers);
    curl_easy_setopt (easy, CURLOPT_WRITEFUNCTION, onData);
    curl_easy_setopt (easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt (easy, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt (easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt (easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt (easy, CURLOPT_XFERINFOFUNCTION, onTick);
    curl_easy_setopt (easy, CURLOPT_XFERINFODATA, this);
}

void HttpExchange::configureForm()
{
    curl->mime = curl_mime_init (curl->easy);

    for (const auto& field : request.form)
    {
        auto* part = curl_mime_addpart (curl->mime);
        curl_mime_name (part, field.name.toRawUTF8());
        curl_mime_data (part, field.value.toRawUTF8(), CURL_ZERO_TERMINATED);
    }

    auto* part = curl_mime_addpart (curl->mime);
    curl_mime_name (part, request.formFileField.toRawUTF8());
    curl_mime_filedata (part, request.formFile.getFullPathName().toRawUTF8());
    curl_mime_filename (part, request.formFile.getFileName().toRawUTF8());
    curl_mime_type (part, request.formFileType.toRawUTF8());
    curl_easy_setopt (curl->easy, CURLOPT_MIMEPOST, curl->mime);

    // Waiting for "100 Continue" before a body costs a second on servers that never send it.
    curl->headers = curl_slist_append (curl->headers, "Expect:");
}

HttpExchange::Outcome HttpExchange::perform (Receiver& receiver)
{
    Outcome outcome;

    if (curl->easy == nullptr || curl->multi == nullptr)
        return outcome;

    curl->receiver = &receiver;
    curl->lastMovedAt = juce::Time::getMillisecondCounter();
    curl->rateSamples.emplace_back (curl->lastMovedAt, 0);
    configure();
    curl_multi_add_handle (curl->multi, curl->easy);

    auto result = CURLE_OK;
    auto finished = false;

    while (! finished && ! cancelled)
    {
        int running = 0;

        if (curl_multi_perform (curl->multi, &running) != CURLM_OK)
        {
            result = CURLE_RECV_ERROR;
            break;
        }

        int queued = 0;

        while (auto* message = curl_multi_info_read (curl->multi, &queued))
        {
            if (message->msg == CURLMSG_DONE)
            {
                result = message->data.result;
                finished = true;
            }
        }

        if (! finished)
            curl_multi_poll (curl->multi, nullptr, 0, pollIntervalMs, nullptr);
    }

    long status = 0;
    curl_easy_getinfo (curl->easy, CURLINFO_RESPONSE_CODE, &status);
    outcome.status = (int) status;

    if (cancelled)
    {
        outcome.ending = Ending::cancelled;
        return outcome;
    }

    if (result == CURLE_OK && ! giveHead())
        result = CURLE_WRITE_ERROR;

    outcome.ending = endingOf (result, outcome.status);
    outcome.wholeRequestSent = sentWholeRequest();
    return outcome;
}

HttpExchange::Ending HttpExchange::endingOf (int result, int status) const
{
    const auto isRedirect = status >= 300 && status < 400;

    switch (result)
    {
        case CURLE_OK:
            return Ending::complete;
        case CURLE_WRITE_ERROR:
            if (curl->receiverRefused)
                return Ending::receiverRefused;

            return curl->garbled ? Ending::garbled : Ending::cut;
        case CURLE_ABORTED_BY_CALLBACK:
            return curl->tooSlow ? Ending::tooSlow : Ending::timedOut;
        case CURLE_OPERATION_TIMEDOUT:
            return Ending::timedOut;
        case CURLE_TOO_MANY_REDIRECTS:
            if (isRedirect)
                return Ending::redirectRefused;
            break;
        case CURLE_UNSUPPORTED_PROTOCOL:
        {
            if (isRedirect)
                return Ending::redirectRefused;

            // Once the request went out, this is what answered it in something that isn't HTTP.
            long requestBytes = 0;
            curl_easy_getinfo (curl->easy, CURLINFO_REQUEST_SIZE, &requestBytes);

            if (requestBytes > 0)
                return Ending::garbled;
            break;
        }
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_BAD_CONTENT_ENCODING:
            return Ending::garbled;
        case CURLE_OUT_OF_MEMORY: // what curl says of a header line too long to hold
            if (status > 0)
                return Ending::garbled;
            break;
        case CURLE_RECV_ERROR:
            // A broken chunk and a dropped connection share the code; only curl's text tells them apart.
            if (status > 0 && std::strstr (curl->errorText, "chunk") != nullptr)
                return Ending::garbled;
            break;
        default:
            break;
    }

    return status > 0 ? Ending::cut : Ending::unreachable;
}

bool HttpExchange::sentWholeRequest() const
{
    if (request.body.isEmpty() && request.formFile == juce::File())
        return true;

    curl_off_t sent = 0, announced = -1;
    curl_easy_getinfo (curl->easy, CURLINFO_SIZE_UPLOAD_T, &sent);
    curl_easy_getinfo (curl->easy, CURLINFO_CONTENT_LENGTH_UPLOAD_T, &announced);

    if (curl->sentWhenAnswered >= 0)
        sent = std::min (sent, curl->sentWhenAnswered);

    // A form's size is curl's to work out; a body's is known here.
    const auto size = request.body.isNotEmpty() ? (curl_off_t) request.body.getNumBytesAsUTF8() : announced;
    return size >= 0 && sent == size;
}

//==============================================================================
bool AnswerBuffer::head (int, const juce::String&, juce::int64 announcedLength)
{
    if (announcedLength > (juce::int64) cap)
    {
        tooLarge = true;
        return false;
    }

    if (announcedLength > 0)
        data.reserve ((size_t) announcedLength);

    return true;
}

bool AnswerBuffer::body (const char* bytes, size_t size)
{
    if (data.size() + size > cap)
    {
        tooLarge = true;
        return false;
    }

    data.append (bytes, size);
    return true;
}
