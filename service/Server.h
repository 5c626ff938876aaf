#pragma once

#include "Control.h"
#include "State.h"

#include <atomic>

// The HTTP side of the service: routes, the bearer-token rule, body limits, and the hooks
// of the control interface (request log, delays, faults).
class TarnServer
{
public:
    explicit TarnServer (ServiceState&);

    int bind (int port); // on 127.0.0.1; answers the port bound, or -1
    void run();          // serves until stop()
    void stop();         // from any thread, also from a signal-watching one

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
    httplib::Server http;
};
