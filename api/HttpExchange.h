#pragma once

#include <JuceHeader.h>

#include <curl/system.h>

#include <atomic>
#include <memory>
#include <vector>

/** One HTTP exchange over libcurl, the only way the client talks to the service: small calls,
    downloads and the upload alike. It never sleeps between steps, can be cancelled from any
    thread at once, and tells a complete answer from one that was cut, stalled or overran its
    deadline, so nothing half-received is ever taken for a whole answer.
*/
class HttpExchange
{
public:
    struct FormField
    {
        juce::String name, value;
    };

    struct Request
    {
        juce::String url;
        juce::String method = "GET";
        juce::StringArray headers; // "Name: value", without line ends
        juce::String body;         // sent as it is when not empty

        // A multipart form: the fields, then the file streamed from disk (never held in memory).
        std::vector<FormField> form;
        juce::File formFile;
        juce::String formFileField, formFileType;

        // Redirects never leave http(s), and never go from https to http.
        bool followRedirects = false;
        int connectTimeoutMs = 20000;
        int deadlineMs = 0; // for the whole exchange; 0: none
        int stallMs = 0;    // no byte moved in either direction for this long fails it; 0: never

        // An answer that arrives on average slower than slowBytesPerSecond over the last
        // slowWindowMs fails, however steadily it trickles; a window of 0: never.
        int slowWindowMs = 0;
        int slowBytesPerSecond = 0;

        juce::File certificateAuthorities; // trusted in place of the system's when set

        // How much curl reads from the connection at a time, and so hands the receiver at most;
        // 0: curl's own 16 KB.
        int receiveBufferBytes = 0;
    };

    /** Where the answer goes. head comes once, before any body; returning false from either stops
        the exchange, which then ends as refused by the receiver. Both run on the exchange's thread. */
    struct Receiver
    {
        virtual ~Receiver() = default;
        virtual bool head (int status, const juce::String& contentType, juce::int64 announcedLength) = 0;
        virtual bool body (const char* data, size_t size) = 0;
    };

    enum class Ending
    {
        complete,
        unreachable,     // nothing answered
        cut,             // the answer began, then broke off or failed to read
        garbled,         // something answered, but not in HTTP that can be believed
        timedOut,        // the deadline passed, or nothing moved for the stall time
        tooSlow,         // the answer trickled in under the slow rate
        redirectRefused, // a redirect to a scheme or place it may not go
        receiverRefused, // the receiver stopped it
        cancelled
    };

    struct Outcome
    {
        Ending ending = Ending::unreachable;
        int status = 0; // the last status received, 0 when none
        // False when the answer began before the whole request body had gone out: a server that
        // answers early has not read what was sent, whatever its status says.
        bool wholeRequestSent = true;
    };

    explicit HttpExchange (Request);
    ~HttpExchange();

    /** Runs the exchange; blocks until it ends. Call once. */
    Outcome perform (Receiver&);

    /** Ends a running exchange within moments, or stops it from starting. Any thread. */
    void cancel();

private:
    struct Curl;
    static size_t onData (char* data, size_t size, size_t count, void* state);
    static size_t onHeader (char* data, size_t size, size_t count, void* state);
    static int onTick (void* state, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded);
    bool keepGoing (juce::int64 downloaded, juce::int64 uploaded);
    bool isTrickling (juce::int64 downloaded, juce::uint32 now);
    bool acceptHeader (const juce::String& line);
    Ending endingOf (int result, int status) const;
    bool sentWholeRequest() const;
    bool giveHead();
    void configure();
    void configureForm();

    std::unique_ptr<Curl> curl;
    Request request;
    std::atomic<bool> cancelled { false };

    JUCE_DECLARE_NON_COPYABLE (HttpExchange)
};

/** Collects an answer in memory up to a cap; an answer announced or grown larger is refused
    while it arrives, so memory stays near the answer's own size. */
class AnswerBuffer : public HttpExchange::Receiver
{
public:
    explicit AnswerBuffer (size_t capBytes)
        : cap (capBytes)
    {
    }

    bool head (int status, const juce::String& contentType, juce::int64 announcedLength) override;
    bool body (const char* data, size_t size) override;

    std::string data;
    bool tooLarge = false;

private:
    size_t cap;
};
