/*
 * Holds the faults, delays and request log that steer and record the service's answers, all behind
 * one mutex because requests can arrive on several threads. addFault checks a fault and queues it,
 * and takeFault hands it to the first matching request that reaches the right moment. begin adds a
 * log entry that setBody and addPart fill in later. The functions at the end work on the
 * connection's socket directly, beneath the HTTP library, and find it by comparing port numbers.
 */
#include "Control.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

static bool matches (const juce::String& method, const juce::String& path, const httplib::Request& req)
{
    // An empty method or path matches every request. The path is a plain prefix, so "/files"
    // matches "/files/3" and "/filesystem" alike.
    return (method.isEmpty() || method.equalsIgnoreCase (juce::String (req.method)))
           && juce::String (req.path).startsWith (path);
}

bool Control::Fault::answersInstead() const
{
    // An altering mode given its own content needs no route answer, so "cut" with a body answers
    // instead, while a bare "cut" waits for the route. "truncate" always waits.
    return ! altersAnswer() || (mode != "truncate" && hasContent());
}

std::string Control::Fault::content() const
{
    // hasJson decides, not the value, so an explicit JSON null is still sent as content.
    return hasJson ? juce::JSON::toString (json).toStdString() : body.toStdString();
}

static int defaultStatusFor (const juce::String& mode)
{
    if (mode == "status")
        return 500;

    return mode == "redirect" ? 302 : 200;
}

// Why a fault can't be made as asked, or nothing when it can.
static juce::String problemWith (const Control::Fault& fault)
{
    // Absent fields arrive here as 0, -1 or empty, so the checks below also refuse a missing
    // "depth", "bytes" or "location" where the mode needs one.
    const juce::StringArray modes { "status",   "drop",  "truncate", "cut", "drip",  "deep",   "huge",
                                    "redirect", "empty", "omit",     "raw", "early", "chunked" };

    if (! modes.contains (fault.mode))
        return "\"mode\" must be one of " + modes.joinIntoString (", ") + ".";
    if (fault.status < 100 || fault.status > 599 || fault.times < 1)
        return "\"status\" must be an HTTP status and \"times\" at least 1.";
    if (fault.mode == "deep" && (fault.depth < 1 || fault.depth > (1 << 30)))
        return "Give \"depth\" between 1 and 1073741824.";
    if (fault.mode == "huge" && (fault.bytes < 12 || fault.bytes > ((juce::int64) 1 << 36)))
        return "Give \"bytes\" between 12 and 68719476736.";
    if (fault.mode == "omit" && fault.keys.isEmpty())
        return "Give \"keys\", the list of keys to leave out.";
    if (fault.mode == "drip" && fault.bytesPerSecond < 1)
        return "Give \"bytesPerSecond\" of 1 or more.";
    if (fault.mode == "redirect" && (fault.status < 300 || fault.status > 399))
        return "A redirect's \"status\" must be between 300 and 399.";
    // The HTTP library refuses to send a header value with a line break in it.
    if (fault.mode == "redirect" && (fault.location.isEmpty() || fault.location.containsAnyOf ("\r\n")))
        return "Give the redirect a \"location\" on one line.";
    if (fault.mode == "raw" && fault.raw.empty())
        return "Give the bytes to send as \"body\" or \"base64\".";
    return {};
}

Answer Control::addFault (const juce::var& request)
{
    auto given = [&] (const char* name, const juce::var& otherwise)
    { return request.hasProperty (name) ? request[name] : otherwise; };

    Fault fault;
    fault.method = request["method"].toString();
    fault.path = request["path"].toString();
    fault.mode = given ("mode", "status").toString();
    // The mode has to be read before this, since the default status depends on it: 500 for
    // "status", 302 for "redirect", otherwise 200.
    fault.status = (int) given ("status", defaultStatusFor (fault.mode));
    fault.hasJson = request.hasProperty ("json");
    fault.json = request["json"];
    fault.body = request["body"].toString();
    fault.times = (int) given ("times", 1);
    fault.bytes = (juce::int64) given ("bytes", -1);
    fault.depth = (juce::int64) request["depth"];
    fault.bytesPerSecond = (double) request["bytesPerSecond"];
    fault.location = request["location"].toString();

    if (const auto* keys = request["keys"].getArray())
        for (const auto& key : *keys)
            fault.keys.add (key.toString());

    if (fault.mode == "raw")
    {
        juce::MemoryOutputStream bytes;

        if (request.hasProperty ("base64"))
            juce::Base64::convertFromBase64 (bytes, request["base64"].toString());
        else
            bytes << fault.body;

        fault.raw.assign (static_cast<const char*> (bytes.getData()), bytes.getDataSize());
    }

    if (auto problem = problemWith (fault); problem.isNotEmpty())
        return failure (400, problem);

    std::lock_guard<std::mutex> hold (mutex);
    faults.push_back (fault);
    return success (object ({ { "faults", (int) faults.size() } }));
}

Answer Control::addDelay (const juce::var& request)
{
    Delay d { request["method"].toString(), request["path"].toString(), (int) request["ms"] };

    std::lock_guard<std::mutex> hold (mutex);
    // A new delay replaces the one with the same method and path, and an "ms" of 0 or none just
    // removes it. This comparison is exact, so "GET" and "get" are separate entries although both
    // match the same requests.
    delays.erase (std::remove_if (delays.begin(), delays.end(),
                                  [&] (const Delay& e) { return e.method == d.method && e.path == d.path; }),
                  delays.end());

    if (d.ms > 0)
        delays.push_back (d);

    return success (object ({ { "delays", (int) delays.size() } }));
}

void Control::reset()
{
    std::lock_guard<std::mutex> hold (mutex);
    // The request log and the stopping flag are left alone, and a request already waiting out its
    // delay goes on waiting.
    faults.clear();
    delays.clear();
}

static bool isTakenAt (const Control::Fault& fault, Control::Moment moment)
{
    // A fault that doesn't belong to the moment stays queued. A bare "cut" is taken on an ordinary
    // or a file answer, "truncate" on a file answer alone, and "cut" with a body at the instead
    // moment.
    switch (moment)
    {
        case Control::Moment::early:
            return fault.mode == "early";
        case Control::Moment::instead:
            return fault.answersInstead() && fault.mode != "early";
        case Control::Moment::onAnswer:
            return ! fault.answersInstead() && fault.mode != "truncate";
        case Control::Moment::onFileAnswer:
            return ! fault.answersInstead();
    }

    return false;
}

std::optional<Control::Fault> Control::takeFault (const httplib::Request& req, Moment moment)
{
    std::lock_guard<std::mutex> hold (mutex);

    for (auto f = faults.begin(); f != faults.end(); ++f)
    {
        if (! isTakenAt (*f, moment) || ! matches (f->method, f->path, req))
            continue;

        // The copy is made before the count goes down, because erase destroys the stored fault.
        // With "times" 2, two matching requests get it and a third finds the next fault in the
        // queue, if one matches.
        auto taken = *f;

        if (--f->times <= 0)
            faults.erase (f);

        return taken;
    }

    return std::nullopt;
}

void Control::delay (const httplib::Request& req)
{
    std::unique_lock<std::mutex> hold (mutex);
    int ms = 0;

    // The longest matching delay applies, not the sum: 200 ms for "/" and 500 ms for "/files" make
    // 500 ms for "/files/3".
    for (auto& d : delays)
        if (matches (d.method, d.path, req))
            ms = std::max (ms, d.ms);

    // The wait gives up the mutex, so other requests carry on meanwhile. Once stopping is set, the
    // predicate makes this return at once.
    if (ms > 0)
        stopped.wait_for (hold, std::chrono::milliseconds (ms), [this] { return stopping; });
}

void Control::stopWaiting()
{
    {
        std::lock_guard<std::mutex> hold (mutex);
        // Set under the mutex so that a waiter can't test the flag, miss the change and then sleep
        // through the notification.
        stopping = true;
    }
    stopped.notify_all();
}

//==============================================================================
juce::var Control::begin (const httplib::Request& req)
{
    auto headers = object ({});

    // The skipped names describe the connection and are not headers the client sent. When a name
    // is repeated, the last value is kept.
    for (auto& [name, value] : req.headers)
        if (name != "REMOTE_ADDR" && name != "REMOTE_PORT" && name != "LOCAL_ADDR" && name != "LOCAL_PORT")
            headers.getDynamicObject()->setProperty (juce::String (name), juce::String (value));

    auto target = juce::String (req.target);
    auto entry = object (
        { { "method", juce::String (req.method) },
          { "path", juce::String (req.path) },
          { "target", target.upToFirstOccurrenceOf ("?", false, false) }, // the path as sent, undecoded
          { "query", target.containsChar ('?') ? target.fromFirstOccurrenceOf ("?", false, false) : juce::String() },
          { "headers", headers },
          { "body", juce::String() },
          { "parts", juce::Array<juce::var>() } });

    std::lock_guard<std::mutex> hold (mutex);
    // The log and the caller share one object, so what setBody and addPart change later shows in
    // the log. After clearRequests the caller's entry is still valid but no longer listed.
    log.add (entry);
    return entry;
}

void Control::setBody (const juce::var& entry, const std::string& body)
{
    // The entry must be one that begin returned. The lock is needed because requestsAsJson may be
    // walking the same object on another thread.
    std::lock_guard<std::mutex> hold (mutex);
    entry.getDynamicObject()->setProperty ("body", juce::String::fromUTF8 (body.data(), (int) body.size()));
}

void Control::addPart (const juce::var& entry, const juce::var& part)
{
    std::lock_guard<std::mutex> hold (mutex);
    entry["parts"].getArray()->add (part);
}

juce::String Control::requestsAsJson() const
{
    std::lock_guard<std::mutex> hold (mutex);
    return juce::JSON::toString (log);
}

void Control::clearRequests()
{
    std::lock_guard<std::mutex> hold (mutex);
    log.clear();
}

//==============================================================================
static int portOf (const sockaddr_storage& address)
{
    if (address.ss_family == AF_INET)
        return ntohs (reinterpret_cast<const sockaddr_in&> (address).sin_port);

    if (address.ss_family == AF_INET6)
        return ntohs (reinterpret_cast<const sockaddr_in6&> (address).sin6_port);

    return -1;
}

// The socket of the connection a request came in on, or -1.
static int socketOf (const httplib::Request& req)
{
    auto limit = (int) sysconf (_SC_OPEN_MAX);

    // Tries each descriptor in turn: getsockname fails on plain files and getpeername on listening
    // sockets, so both are passed over. A client socket in the same process has the two ports the
    // other way round and doesn't match. If sysconf gives -1, the loop doesn't run and the result
    // is -1.
    for (int fd = 0; fd < std::min (limit, 65536); ++fd)
    {
        sockaddr_storage local {}, peer {};
        socklen_t localSize = sizeof (local), peerSize = sizeof (peer);

        if (getsockname (fd, reinterpret_cast<sockaddr*> (&local), &localSize) != 0
            || getpeername (fd, reinterpret_cast<sockaddr*> (&peer), &peerSize) != 0)
            continue;

        if (portOf (local) == req.local_port && portOf (peer) == req.remote_port)
            return fd;
    }

    return -1;
}

void dropConnection (const httplib::Request& req)
{
    // Shut down rather than closed, because the descriptor still belongs to the HTTP library,
    // which closes it itself.
    if (auto fd = socketOf (req); fd >= 0)
        shutdown (fd, SHUT_RDWR);
}

void answerRaw (const httplib::Request& req, const std::string& bytes)
{
    auto fd = socketOf (req);

    if (fd < 0)
        return;

    for (size_t sent = 0; sent < bytes.size();)
    {
        // send may take just part of the bytes, so the loop goes on from where it stopped.
        // MSG_NOSIGNAL turns a vanished client into an error result instead of a signal that would
        // end the process.
        auto done = ::send (fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);

        if (done <= 0)
            break;

        sent += (size_t) done;
    }

    // Closing with unread bytes waiting would reset the connection, and the client could lose the
    // answer with it: the end of the answer is sent first, and the connection closed once the
    // client has closed its side (or after a few seconds).
    shutdown (fd, SHUT_WR);
    auto deadline = juce::Time::getMillisecondCounter() + 5000;
    char sink[64 * 1024];

    while (juce::Time::getMillisecondCounter() < deadline)
    {
        pollfd p { fd, POLLIN, 0 };

        // The 100 ms limit lets the deadline be checked again while the client is silent. A recv
        // result of 0 means the client has closed its side, and a negative one is an error; both
        // end the wait.
        if (poll (&p, 1, 100) > 0 && ::recv (fd, sink, sizeof (sink), 0) <= 0)
            break;
    }

    shutdown (fd, SHUT_RDWR);
}
