/*
 * Runs the service as a command-line program. main turns the arguments into Options, builds a
 * ServiceState from them and a TarnServer on top of it, arms the faults, binds the port, prints
 * the address and serves until the server stops. SIGINT and SIGTERM are blocked before any thread
 * starts and taken by one watcher thread, which stops the server. Once the watcher runs, both ways
 * out send it a signal and join it.
 */
#include "Server.h"

#include <csignal>
#include <iostream>
#include <thread>

namespace
{
struct Options
{
    int port = 0;
    juce::File data;
    bool autoApprove = false;
    int songs = 0;
    TarnServer::Tls tls;
    juce::StringArray faults; // as /control/fault takes them, armed before the first request
    bool valid = true;
};

// An unknown argument, or an option at the end without its value, falls through to the last branch
// and makes the whole set invalid.
Options parse (int argc, char** argv)
{
    Options options;

    for (int i = 1; i < argc; ++i)
    {
        juce::String arg (argv[i]);
        auto hasValue = i + 1 < argc;

        if (arg == "--port" && hasValue)
            options.port = juce::String (argv[++i]).getIntValue();
        else if (arg == "--data" && hasValue)
            options.data = juce::File::getCurrentWorkingDirectory().getChildFile (argv[++i]);
        else if (arg == "--auto-approve")
            options.autoApprove = true;
        else if (arg == "--songs" && hasValue)
            options.songs = juce::String (argv[++i]).getIntValue();
        else if (arg == "--tls" && i + 2 < argc)
        {
            // Two statements keep the order of the increments: certificate first, then key.
            options.tls.certificate = juce::File::getCurrentWorkingDirectory().getChildFile (argv[++i]);
            options.tls.key = juce::File::getCurrentWorkingDirectory().getChildFile (argv[++i]);
        }
        else if (arg == "--fault" && hasValue)
            options.faults.add (argv[++i]);
        else
            options.valid = false;
    }

    options.valid =
        options.valid && options.port >= 0 && options.port < 65536 && options.songs >= 0 && options.songs <= 1000000;
    return options;
}

sigset_t stopSignals()
{
    sigset_t signals;
    sigemptyset (&signals);
    sigaddset (&signals, SIGINT);
    sigaddset (&signals, SIGTERM);
    return signals;
}

// Waits for SIGINT or SIGTERM on a thread of its own, where stopping the server is safe. The
// signals are blocked first thing in main, so that every thread inherits the mask.
std::thread watchSignals (TarnServer& server)
{
    // The signal set is copied into the thread but the server is only referenced, so the thread
    // must be joined before the server goes.
    return std::thread (
        [&server, signals = stopSignals()]
        {
            int received = 0;
            sigwait (&signals, &received);
            server.stop();
        });
}
} // namespace

int main (int argc, char** argv)
{
    auto signals = stopSignals();
    pthread_sigmask (SIG_BLOCK, &signals, nullptr);
    auto options = parse (argc, argv);

    if (! options.valid)
    {
        std::cerr << "Usage: tarn-service [--port N] [--data DIR] [--auto-approve] [--songs N] [--tls CERT KEY]\n"
                     "                   [--fault JSON]...\n"
                     "  --port N        listen on 127.0.0.1:N (0, the default, picks a free port)\n"
                     "  --data DIR      keep the service's state in DIR across restarts\n"
                     "  --auto-approve  approve every device link at once\n"
                     "  --songs N       fill the catalogue with made-up songs up to N songs in all\n"
                     "  --tls CERT KEY  serve HTTPS with this certificate and key (PEM files)\n"
                     "  --fault JSON    arm a fault as /control/fault would, before the first request\n";
        return 2;
    }

    // Writing to a connection the other end has closed then gives an error instead of ending the
    // process.
    signal (SIGPIPE, SIG_IGN);
    ServiceState state (options.data);
    state.setAutoApprove (options.autoApprove);
    state.fillCatalogue (options.songs);
    TarnServer server (state, options.tls);

    for (const auto& fault : options.faults)
    {
        // Leaving here needs no join, as the watcher has not started yet.
        if (auto problem = server.addFault (juce::JSON::parse (fault)); problem.isNotEmpty())
        {
            std::cerr << "tarn-service: " << problem << "\n";
            return 2;
        }
    }

    auto signalWatcher = watchSignals (server);
    auto port = server.bind (options.port);

    if (port < 0)
    {
        std::cerr << "tarn-service: can't listen on 127.0.0.1:" << options.port << "\n";
        // The watcher still sits in sigwait; without a signal to wake it, join would wait for
        // ever.
        kill (getpid(), SIGTERM);
        signalWatcher.join();
        return 1;
    }

    // std::endl flushes, so a program reading through a pipe gets the address before run blocks.
    std::cout << (options.tls.certificate == juce::File() ? "http" : "https") << "://127.0.0.1:" << port << std::endl;
    server.run();
    // If a signal had already stopped the server, this one stays pending behind the mask and the
    // exit code is still 0.
    kill (getpid(), SIGTERM); // ends the watcher when the server stopped on its own
    signalWatcher.join();
    return 0;
}
