#pragma once

#include "Control.h"
#include "State.h"

#include <atomic>

// The HTTP side of the service: routes, the bearer-token rule, body limits, and the hooks
// of the control interface (request log, delays, faults).
class TarnServer
{
public:
    // A certificate and its key make it serve HTTPS instead of HTTP.
    struct Tls
    {
        juce::File certificate, key;
    };

    explicit TarnServer (ServiceState&, const Tls& tls = {});

    int bind (int port); // on 127.0.0.1; answers the port bound, or -1
    void run();          // serves until stop()
    void stop();         // from any thread, also from a signal-watching one

    // Arms a fault as /control/fault does, for a service that can't be reached to be told (one
    // whose certificate its callers don't trust); answers why it can't, or nothing.
    juce::String addFault (const juce::var& fault);

private:
    void addApiRoutes();
    void addSongRoutes();
    void addPageRoutes();
    void addControlRoutes();
    httplib::Server::HandlerResponse beforeRouting (const httplib::Request&, httplib::Response&);
    void afterRouting (const httplib::Request&, httplib::Response&);
    void showLink (httplib::Response&, const juce::String& code);
    void answerFile (const httplib::Request&, httplib::Response&);
    void answerFault (const httplib::Request&, httplib::Response&, const Control::Fault&);
    void receiveVocal (const httplib::Request&, httplib::Response&, const httplib::ContentReader&);

    ServiceState& state;
    Control control;
    std::atomic<double> fileBytesPerSecond { 0.0 }; // 0 = as fast as the connection goes
    std::unique_ptr<httplib::Server> server;
    httplib::Server& http;
};
