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
    struct Fault
    {
        juce::String method, path, mode; // mode: "status", "drop" or "truncate"
        int status = 500;
        juce::var json;
        juce::String body;
        bool hasJson = false;
        int times = 1;
    };

    Answer addFault (const juce::var& request);
    Answer addDelay (const juce::var& request);
    void reset();

    // Takes the next fault whose method and path prefix match, counting it down. Faults of
    // the "truncate" mode are taken only where a file answer is given (truncating = true).
    std::optional<Fault> takeFault (const httplib::Request&, bool truncating);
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
