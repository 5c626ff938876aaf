#include "api/HttpExchange.h"

#include <curl/curl.h>

#include <mutex>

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
    juce::int64 lastMoved = -1;
    juce::uint32 lastMovedAt = 0;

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

int HttpExchange::onTick (void* state, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded)
{
    return static_cast<HttpExchange*> (state)->keepGoing ((juce::int64) (downloaded + uploaded)) ? 0 : 1;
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

bool HttpExchange::keepGoing (juce::int64 bytesMoved)
{
    if (cancelled)
        return false;

    const auto now = juce::Time::getMillisecondCounter();

    if (bytesMoved != curl->lastMoved)
    {
        curl->lastMoved = bytesMoved;
        curl->lastMovedAt = now;
        return true;
    }

    return request.stallMs <= 0 || now - curl->lastMovedAt < (juce::uint32) request.stallMs;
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

    outcome.ending = [&]
    {
        switch (result)
        {
            case CURLE_OK:
                return Ending::complete;
            case CURLE_WRITE_ERROR:
                return curl->receiverRefused ? Ending::receiverRefused : Ending::cut;
            case CURLE_ABORTED_BY_CALLBACK:
            case CURLE_OPERATION_TIMEDOUT:
                return Ending::timedOut;
            case CURLE_UNSUPPORTED_PROTOCOL:
            case CURLE_TOO_MANY_REDIRECTS:
                if (status >= 300 && status < 400)
                    return Ending::redirectRefused;
                break;
            default:
                break;
        }

        return status > 0 ? Ending::cut : Ending::unreachable;
    }();

    return outcome;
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
