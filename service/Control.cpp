#include "Control.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

static bool matches (const juce::String& method, const juce::String& path, const httplib::Request& req)
{
    return (method.isEmpty() || method.equalsIgnoreCase (juce::String (req.method)))
           && juce::String (req.path).startsWith (path);
}

Answer Control::addFault (const juce::var& request)
{
    Fault fault;
    fault.method = request["method"].toString();
    fault.path = request["path"].toString();
    fault.mode = request.hasProperty ("mode") ? request["mode"].toString() : "status";
    fault.status = request.hasProperty ("status") ? (int) request["status"] : 500;
    fault.hasJson = request.hasProperty ("json");
    fault.json = request["json"];
    fault.body = request["body"].toString();
    fault.times = request.hasProperty ("times") ? (int) request["times"] : 1;

    if (fault.mode != "status" && fault.mode != "drop" && fault.mode != "truncate")
        return failure (400, "\"mode\" must be \"status\", \"drop\" or \"truncate\".");

    if (fault.status < 100 || fault.status > 599 || fault.times < 1)
        return failure (400, "\"status\" must be an HTTP status and \"times\" at least 1.");

    std::lock_guard<std::mutex> hold (mutex);
    faults.push_back (fault);
    return success (object ({ { "faults", (int) faults.size() } }));
}

Answer Control::addDelay (const juce::var& request)
{
    Delay d { request["method"].toString(), request["path"].toString(), (int) request["ms"] };

    std::lock_guard<std::mutex> hold (mutex);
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
    faults.clear();
    delays.clear();
}

std::optional<Control::Fault> Control::takeFault (const httplib::Request& req, bool truncating)
{
    std::lock_guard<std::mutex> hold (mutex);

    for (auto f = faults.begin(); f != faults.end(); ++f)
    {
        if ((f->mode == "truncate") != truncating || ! matches (f->method, f->path, req))
            continue;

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

    for (auto& d : delays)
        if (matches (d.method, d.path, req))
            ms = std::max (ms, d.ms);

    if (ms > 0)
        stopped.wait_for (hold, std::chrono::milliseconds (ms), [this] { return stopping; });
}

void Control::stopWaiting()
{
    {
        std::lock_guard<std::mutex> hold (mutex);
        stopping = true;
    }
    stopped.notify_all();
}

//==============================================================================
juce::var Control::begin (const httplib::Request& req)
{
    auto headers = object ({});

    for (auto& [name, value] : req.headers)
        if (name != "REMOTE_ADDR" && name != "REMOTE_PORT" && name != "LOCAL_ADDR" && name != "LOCAL_PORT")
            headers.getDynamicObject()->setProperty (juce::String (name), juce::String (value));

    auto target = juce::String (req.target);
    auto entry = object (
        { { "method", juce::String (req.method) },
          { "path", juce::String (req.path) },
          { "query", target.containsChar ('?') ? target.fromFirstOccurrenceOf ("?", false, false) : juce::String() },
          { "headers", headers },
          { "body", juce::String() },
          { "parts", juce::Array<juce::var>() } });

    std::lock_guard<std::mutex> hold (mutex);
    log.add (entry);
    return entry;
}

void Control::setBody (const juce::var& entry, const std::string& body)
{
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

void dropConnection (const httplib::Request& req)
{
    auto limit = (int) sysconf (_SC_OPEN_MAX);

    for (int fd = 0; fd < std::min (limit, 65536); ++fd)
    {
        sockaddr_storage local {}, peer {};
        socklen_t localSize = sizeof (local), peerSize = sizeof (peer);

        if (getsockname (fd, reinterpret_cast<sockaddr*> (&local), &localSize) != 0
            || getpeername (fd, reinterpret_cast<sockaddr*> (&peer), &peerSize) != 0)
            continue;

        if (portOf (local) == req.local_port && portOf (peer) == req.remote_port)
        {
            shutdown (fd, SHUT_RDWR);
            return;
        }
    }
}
