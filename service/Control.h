#pragma once

#include "Answer.h"

#include <httplib.h>

#include <condition_variable>
#include <mutex>

// What tests and people trying failures can make the service do: one-shot faults on the next
// matching requests, delays, and the log of every request received.
class Control
{
public:
    // Modes that answer in place of the route: "status" (the given status and json or body),
    // "drop" (no answer), "deep" (arrays nested depth levels), "huge" (a JSON body of the given
    // bytes), "redirect" (to location), "empty" (no body), "raw" (exactly the bytes of body, or
    // of base64, on the connection, then closes it: answers no HTTP server would send) and
    // "early" (the status and json or body before the request's body is read, then closes);
    // these two write to the socket itself, so they make sense on plain HTTP only.
    // Modes that alter the route's answer on its way out: "cut" (closes after half of it, or
    // after bytes), "truncate" (the same, for file answers only), "drip" (paced at
    // bytesPerSecond), "chunked" (in chunks, breaking off after bytes when given) and "omit"
    // (the route's JSON object without the named keys). Given a json or body, "cut", "drip" and
    // "chunked" send that instead of the route's answer.
    struct Fault
    {
        juce::String method, path, mode;
        int status = 500;
        juce::var json;
        juce::String body;
        bool hasJson = false;
        int times = 1;
        juce::int64 bytes = -1; // "huge": the body's size; "cut", "truncate": the bytes sent, -1 for half
        juce::int64 depth = 0;
        double bytesPerSecond = 0;
        juce::String location;
        juce::StringArray keys; // "omit": the keys left out
        std::string raw;        // "raw": the answer's bytes

        bool hasContent() const { return hasJson || body.isNotEmpty(); }
        bool answersInstead() const;
        bool altersAnswer() const
        {
            return mode == "cut" || mode == "truncate" || mode == "drip" || mode == "omit" || mode == "chunked";
        }
        // The json, else the body, as the answer's content.
        std::string content() const;
    };

    // When a fault is taken: before the request's body is read ("early" faults), in place of
    // the route's answer, on the route's answer, or on the answer that carries a file (where
    // "truncate" faults are taken too).
    enum class Moment
    {
        early,
        instead,
        onAnswer,
        onFileAnswer
    };

    Answer addFault (const juce::var& request);
    Answer addDelay (const juce::var& request);
    void reset();

    // Takes the next fault of that moment whose method and path prefix match, counting it down.
    std::optional<Fault> takeFault (const httplib::Request&, Moment);
    // Waits the delay set for this request, or less when the service stops.
    void delay (const httplib::Request&);
    void stopWaiting();

    // The request log. begin() records method, path, query and headers and returns the entry,
    // to which the body (or the multipart parts) are added once read.
    juce::var begin (const httplib::Request&);
    void setBody (const juce::var& entry, const std::string& body);
    void addPart (const juce::var& entry, const juce::var& part);
    juce::String requestsAsJson() const;
    void clearRequests();

private:
    struct Delay
    {
        juce::String method, path;
        int ms = 0;
    };

    mutable std::mutex mutex;
    std::condition_variable stopped;
    bool stopping = false;
    std::vector<Fault> faults;
    std::vector<Delay> delays;
    juce::Array<juce::var> log;
};

// Closes the connection a request came in on without answering it. The HTTP library gives
// handlers no access to their socket, so it is found by its two port numbers.
void dropConnection (const httplib::Request&);

// Sends bytes on the connection a request came in on, past the HTTP library, then closes it once
// the client has had them: whatever the client still sends is read and dropped meanwhile.
void answerRaw (const httplib::Request&, const std::string& bytes);
