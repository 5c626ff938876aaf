/*
 * Runs the service binary as a child process, learns its address from the first line it prints,
 * and talks to it over HTTP. Construction launches it on port 0 and restart() on the port of the
 * old address; both go through launch(), which sets pid and address. send() builds its URLs on
 * that address, and the control, sign-in and request-log helpers build on send(). stop() ends and
 * reaps the child but keeps the address, because restart() takes the port from it.
 */
#include "LocalService.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// Reads the first line the service prints (its address), giving up after timeoutMs.
juce::String readFirstLine (int fd, int timeoutMs)
{
    juce::String line;
    auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    char c = 0;

    while (juce::Time::getMillisecondCounter() < deadline)
    {
        pollfd p { fd, POLLIN, 0 };

        // Waking every 100 ms lets the loop check its deadline while the service stays silent.
        if (poll (&p, 1, 100) <= 0)
            continue;

        // Once the write end is closed, read() returns 0, so a service that exits early ends the
        // wait at once with whatever had arrived, possibly nothing.
        if (read (fd, &c, 1) != 1 || c == '\n')
            break;

        line += juce::String::charToString ((juce::juce_wchar) (unsigned char) c);
    }

    return line.trim();
}
} // namespace

LocalService::TestCertificate::TestCertificate()
    : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                  .getChildFile ("tarn-certificate-" + juce::Uuid().toString()))
    , certificate (folder.getChildFile ("certificate.pem"))
    , key (folder.getChildFile ("key.pem"))
{
    folder.createDirectory();
    juce::ChildProcess openssl;
    // The address goes into subjectAltName because clients match an IP host against that; -nodes
    // leaves the key unencrypted, so loading it needs no passphrase.
    const auto started =
        openssl.start (juce::StringArray { "openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1",
                                           "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                                           "-keyout", key.getFullPathName(), "-out", certificate.getFullPathName() },
                       0);

    if (started)
        openssl.waitForProcessToFinish (30000);
}

LocalService::TestCertificate::~TestCertificate()
{
    folder.deleteRecursively();
}

LocalService::LocalService()
    : LocalService (Options {})
{
}

LocalService::LocalService (Options serviceOptions)
    : options (std::move (serviceOptions))
{
    launch (0);
}

bool LocalService::restart()
{
    if (pid > 0)
        return true;

    const auto port = address.fromLastOccurrenceOf (":", false, false).getIntValue();
    const auto before = address;
    launch (port);
    return pid > 0 && address == before;
}

void LocalService::launch (int port)
{
    juce::StringArray args { TARN_SERVICE_BINARY, "--port", juce::String (port) };

    if (options.autoApprove)
        args.add ("--auto-approve");

    if (options.dataFolder != juce::File())
        args.addArray ({ "--data", options.dataFolder.getFullPathName() });

    if (options.songs > 0)
        args.addArray ({ "--songs", juce::String (options.songs) });

    if (options.certificate != juce::File())
        args.addArray ({ "--tls", options.certificate.getFullPathName(), options.key.getFullPathName() });

    // Each fault travels as one argument on one line; execv involves no shell, so the quotes in
    // the JSON need no escaping.
    for (const auto& fault : options.faults)
        args.addArray ({ "--fault", juce::JSON::toString (fault, true) });

    std::vector<std::string> storage;
    std::vector<char*> argv;

    for (auto& a : args)
        storage.push_back (a.toStdString());

    // Pointers are taken only after storage is complete: a push_back that reallocates would move
    // the strings, and short ones keep their characters inside the object itself.
    for (auto& a : storage)
        argv.push_back (a.data());

    argv.push_back (nullptr);

    int out[2];

    // Close-on-exec, so that services started later do not inherit this one's pipe.
    if (pipe2 (out, O_CLOEXEC) != 0)
        return;

    auto parent = getpid();
    pid = fork();

    if (pid == 0)
    {
        // The service must not outlive a test process that crashes. (The signal comes when the
        // thread that started the service ends: tests start it on their main thread.)
        prctl (PR_SET_PDEATHSIG, SIGTERM);

        // The parent may have died before prctl took effect, and then the signal would never come;
        // a changed parent id shows that.
        if (getppid() != parent)
            _exit (1);

        // The duplicate on stdout does not carry close-on-exec, so it survives execv.
        dup2 (out[1], STDOUT_FILENO);
        close (out[0]);
        close (out[1]);
        execv (argv[0], argv.data());
        // Reached only when execv fails. _exit skips the exit handlers and buffered output that
        // the fork copied from the test process.
        _exit (127);
    }

    // While the parent held this write end, the pipe could never report its end, and a service
    // that died early would cost the full 10 seconds.
    close (out[1]);

    if (pid > 0)
        address = readFirstLine (out[0], 10000);

    close (out[0]);
}

LocalService::~LocalService()
{
    stop();
}

juce::String LocalService::url() const
{
    return address;
}

bool LocalService::isRunning() const
{
    return pid > 0;
}

int LocalService::exitCode() const
{
    return exitStatus;
}

int LocalService::processId() const
{
    return pid;
}

// Asks politely first, then polls up to 500 times, 10 ms apart, before killing. Setting pid to -1
// makes a second call, such as the destructor's, do nothing, and keeps a reused process id from
// being signalled.
void LocalService::stop()
{
    if (pid <= 0)
        return;

    kill (pid, SIGTERM);

    for (int waited = 0; waited < 5000; waited += 10)
    {
        int status = 0;

        if (waitpid (pid, &status, WNOHANG) == pid)
        {
            // Only a normal exit has a code; a process ended by a signal counts as -1.
            exitStatus = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
            pid = -1;
            return;
        }

        juce::Thread::sleep (10);
    }

    kill (pid, SIGKILL);
    // Blocks without a limit, which is fine after SIGKILL, and reaps the child so that no zombie
    // stays behind.
    waitpid (pid, nullptr, 0);
    pid = -1;
}

// The length is in UTF-8 bytes without the terminator, so "é" counts as two.
LocalService::Reply LocalService::send (const juce::String& method, const juce::String& path, const juce::String& body,
                                        const juce::String& token, const juce::String& contentType)
{
    return send (method, path, juce::MemoryBlock (body.toRawUTF8(), body.getNumBytesAsUTF8()), token, contentType);
}

LocalService::Reply LocalService::send (const juce::String& method, const juce::String& path,
                                        const juce::MemoryBlock& body, const juce::String& token,
                                        const juce::String& contentType)
{
    juce::URL url (address + path);
    juce::String headers;

    if (token.isNotEmpty())
        headers << "Authorization: Bearer " << token << "\r\n";

    if (! body.isEmpty())
    {
        headers << "Content-Type: " << contentType << "\r\n";
        url = url.withPOSTData (body);
    }

    // The stream options hold pointers into reply, so it must exist before the request is made;
    // without a stream, data stays empty.
    Reply reply;
    auto stream = url.createInputStream (juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                                             .withExtraHeaders (headers)
                                             .withConnectionTimeoutMs (20000)
                                             .withStatusCode (&reply.status)
                                             .withResponseHeaders (&reply.headers)
                                             .withHttpRequestCmd (method));
    if (stream != nullptr)
    {
        reply.announcedLength = stream->getTotalLength();
        stream->readIntoMemoryBlock (reply.data);
    }

    return reply;
}

// A void body is sent as an empty JSON object, so the request still has a body and a content type.
juce::var LocalService::control (const juce::String& path, const juce::var& body)
{
    auto text = body.isVoid() ? juce::String ("{}") : juce::JSON::toString (body);
    return send ("POST", "/control/" + path, text).json();
}

juce::var LocalService::fault (const juce::var& spec)
{
    return control ("fault", spec);
}

void LocalService::hold (const juce::String& method, const juce::String& path, int ms)
{
    auto* delay = new juce::DynamicObject();
    delay->setProperty ("method", method);
    delay->setProperty ("path", path);
    delay->setProperty ("ms", ms);
    control ("delay", juce::var (delay));
}

// The link reply holds two values: "code" is what gets approved, "poll" is what the client then
// exchanges for its token. Approval has to come before the poll. If a step fails, the missing
// properties read as void and the result is an empty string.
juce::String LocalService::signIn()
{
    auto link =
        send ("POST", "/api/desktop/link", R"({"name":"TARN plug-in on test","machine":"0","kind":"plugin"})").json();
    auto* approval = new juce::DynamicObject();
    approval->setProperty ("code", link["code"]);
    control ("approve", juce::var (approval));

    auto* pollBody = new juce::DynamicObject();
    pollBody->setProperty ("poll", link["poll"]);
    return send ("POST", "/api/desktop/poll", juce::JSON::toString (juce::var (pollBody))).json()["token"].toString();
}

juce::var LocalService::requests()
{
    return send ("GET", "/control/requests").json();
}

juce::Array<juce::var> LocalService::requestsTo (const juce::String& path)
{
    juce::Array<juce::var> found;
    const auto log = requests();

    // A reply that is not an array, as when the service is stopped, yields an empty list, so
    // countRequests() then gives 0.
    if (auto* all = log.getArray())
        for (auto& r : *all)
            if (r["path"].toString() == path)
                found.add (r);

    return found;
}

int LocalService::countRequests (const juce::String& path)
{
    return requestsTo (path).size();
}

void LocalService::clearRequests()
{
    control ("requests-clear");
}
