#pragma once

#include <JuceHeader.h>

// Runs the local TARN service (tarn-service --port 0) as a child process for one test.
class LocalService
{
public:
    struct Options
    {
        bool autoApprove = false;
        juce::File dataFolder;         // keeps the state across restarts when set
        int songs = 0;                 // made-up songs fill the catalogue up to this many
        juce::File certificate, key;   // serves HTTPS with them when set
        juce::Array<juce::var> faults; // armed from the start, as fault() arms them
    };

    // A certificate for 127.0.0.1 and its key, made in a fresh folder for one test's HTTPS
    // service; a client trusts the service by trusting this certificate alone.
    struct TestCertificate
    {
        TestCertificate();
        ~TestCertificate();

        juce::File folder, certificate, key;
    };

    LocalService();
    explicit LocalService (Options);
    ~LocalService(); // stops the process

    juce::String url() const; // "http://127.0.0.1:PORT" (or https), no trailing slash
    void stop();              // stops it now (for "service unreachable" tests); url() stays the old one
    bool restart();           // after stop(): starts it again on the same address; true once it listens
    bool isRunning() const;
    int exitCode() const;  // after stop(): the process's exit code, -1 when it had to be killed
    int processId() const; // -1 once stopped

    // POST /control/<path> with a JSON body; answers the parsed reply.
    juce::var control (const juce::String& path, const juce::var& body = {});
    // Arms a fault: {"method","path","mode",...} as the service's /control/fault takes it.
    juce::var fault (const juce::var& spec);
    // Holds back every request of this method (any method when empty) to a path that starts with
    // this one for ms before answering it; 0 lets them through again. A minute outlasts any test.
    void hold (const juce::String& method, const juce::String& path, int ms = 60000);
    // A real device link over HTTP, approved; returns the bearer token.
    juce::String signIn();
    // The request log: array of {"method","path","target","query","headers":{},"body","parts":[...]};
    // "path" is decoded, "target" the path as it was sent.
    juce::var requests();
    juce::Array<juce::var> requestsTo (const juce::String& path); // those of requests() to exactly this path
    int countRequests (const juce::String& path); // requests to exactly this path so far, held ones included
    void clearRequests();

    // A plain request to the service, as the tests' own client: answers status and body.
    // status 0: nothing answered.
    struct Reply
    {
        int status = 0;
        juce::MemoryBlock data;
        juce::StringPairArray headers;
        juce::int64 announcedLength = -1; // Content-Length, -1 when none came
        juce::String body() const { return data.toString(); }
        juce::var json() const { return juce::JSON::parse (body()); }
    };
    Reply send (const juce::String& method, const juce::String& path, const juce::String& body = {},
                const juce::String& token = {}, const juce::String& contentType = "application/json");
    Reply send (const juce::String& method, const juce::String& path, const juce::MemoryBlock& body,
                const juce::String& token, const juce::String& contentType);

private:
    void launch (int port);

    Options options;
    juce::String address;
    int pid = -1;
    int exitStatus = -1;
};
