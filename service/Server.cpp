/*
 * Serves the desktop API, the browser pages and the control interface over HTTP or HTTPS, and can
 * spoil its own answers on demand for tests. A request first passes beforeRouting, which logs it,
 * delays it, applies faults and checks size and token; then its route asks ServiceState for an
 * Answer; last, afterRouting may alter what is about to be sent. Two thread-local variables carry
 * the log entry and the fault between these stages, which works because one thread handles a
 * request from start to end. bind has to succeed before run is called.
 */
#include "Server.h"

#include "Audio.h"
#include "Pages.h"

namespace
{
constexpr size_t maxJsonBytes = 1 << 20;
constexpr size_t maxVocalBytes = (size_t) 1 << 30;
// Room for the boundaries, part headers and text fields around the file, so that a vocal of
// exactly the maximum size still fits.
constexpr size_t maxFormOverhead = 1 << 20;
constexpr size_t maxFieldBytes = 64 * 1024;

// The log entry of the request being handled on this thread, for the handlers to add its body,
// and the fault that answered it, if one did.
thread_local juce::var currentEntry;
// Set by answerFault and read by the error handler and afterRouting. Pool threads serve one
// request after another, so beforeRouting clears it each time.
thread_local std::optional<Control::Fault> currentFault;

void send (httplib::Response& res, const Answer& answer)
{
    res.status = answer.status;
    res.set_content (juce::JSON::toString (answer.json, true).toStdString(), "application/json");
}

void sendHtml (httplib::Response& res, int status, const juce::String& html)
{
    res.status = status;
    res.set_content (html.toStdString(), "text/html; charset=utf-8");
}

juce::String bearerToken (const httplib::Request& req)
{
    // A missing header reads as an empty string and so gives an empty token, as does any scheme
    // other than "Bearer ", whose seven characters are cut off here.
    auto header = juce::String (req.get_header_value ("Authorization"));
    return header.startsWith ("Bearer ") ? header.substring (7).trim() : juce::String();
}

bool isLoopback (const std::string& address)
{
    // The last form is how an IPv4 loopback client appears on an IPv6 socket.
    return address == "127.0.0.1" || address == "::1" || address == "::ffff:127.0.0.1";
}

// Link and poll stay open because a client calls them to connect, before it holds a token. The
// rfind with position 0 is a test for the prefix, so pages outside "/api/" need no token either.
bool needsToken (const std::string& path)
{
    return path.rfind ("/api/", 0) == 0 && path != "/api/desktop/link" && path != "/api/desktop/poll";
}

size_t bodyLimitFor (const std::string& path)
{
    return path == "/api/desktop/vocal" ? maxVocalBytes + maxFormOverhead : maxJsonBytes;
}

// Reads a JSON object body of at most 1 MB; an empty body reads as an empty object. When the
// body is too big or not a JSON object, answers the failure and returns a void var.
juce::var readJson (const httplib::ContentReader& reader, httplib::Response& res, Control& control)
{
    std::string bytes;
    bool tooBig = false;

    reader (
        [&] (const char* data, size_t size)
        {
            // The size is tested before the bytes are added, so the buffer never grows beyond the
            // limit. Returning false makes the library stop reading.
            tooBig = bytes.size() + size > maxJsonBytes;
            return ! tooBig && (bytes.append (data, size), true);
        });

    if (tooBig)
    {
        send (res, failure (413, "The request is too big: 1 MB at most."));
        // The rest of the body is still on its way, so the connection can't be used for another
        // request.
        res.set_header ("Connection", "close");
        return {};
    }

    // The body is logged before it is parsed, so that a malformed one can be seen in the log too.
    // Control requests have no entry.
    if (currentEntry.isObject())
        control.setBody (currentEntry, bytes);

    auto text = juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
    juce::var parsed;

    // Lets a client post to a route without parameters and send nothing at all.
    if (text.trim().isEmpty())
        return object ({});

    if (juce::JSON::parse (text, parsed).failed() || ! parsed.isObject())
    {
        send (res, failure (400, "The request body must be a JSON object."));
        return {};
    }

    return parsed;
}

using JsonHandler = std::function<Answer (const httplib::Request&, const juce::var&)>;

// Wraps a handler so that it only sees a parsed object. When the body is void, readJson has
// already put the failure into the response and nothing more is sent. The control object is held
// by reference and has to outlive the route.
httplib::Server::HandlerWithContentReader jsonRoute (Control& control, JsonHandler handler)
{
    return
        [&control, handler] (const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader)
    {
        auto body = readJson (reader, res, control);

        if (body.isObject())
            send (res, handler (req, body));
    };
}

// Index 0 is the whole path and 1 the first group in the route's pattern. An index beyond the
// groups gives an empty string.
juce::String match (const httplib::Request& req, size_t index = 1)
{
    return index < req.matches.size() ? juce::String::fromUTF8 (req.matches[index].str().c_str()) : juce::String();
}

juce::String param (const httplib::Request& req, const char* name)
{
    return juce::String::fromUTF8 (req.get_param_value (name).c_str());
}

// The vocal upload form as it was received: its text fields, the file part streamed to disk,
// and each part's description for the request log.
struct VocalForm
{
    std::map<std::string, std::string> fields;
    std::vector<juce::var> parts;
    std::string head; // the file's first bytes, to check that it is a WAV file
    size_t fileBytes = 0;
    // The first limit that was passed, as a sentence for the client; once set, no more bytes are
    // accepted.
    juce::String problem;
    // True only if the reader got to the end of the form without a callback stopping it.
    bool complete = false;

    juce::String field (const char* name) const
    {
        auto found = fields.find (name);
        return found == fields.end() ? juce::String() : juce::String::fromUTF8 (found->second.c_str());
    }
};

juce::var describePart (const httplib::MultipartFormData& part, size_t size, const juce::String& value)
{
    return object ({ { "name", juce::String (part.name) },
                     { "filename", juce::String (part.filename) },
                     { "contentType", juce::String (part.content_type) },
                     { "size", (juce::int64) size },
                     { "value", value } });
}

VocalForm readVocalForm (const httplib::ContentReader& reader, const juce::File& stored)
{
    VocalForm form;
    httplib::MultipartFormData current;
    std::unique_ptr<juce::FileOutputStream> out;

    // A part called "file" but sent without a file name opens no stream and is treated as a text
    // field.
    auto isFile = [&] { return current.name == "file" && out != nullptr; };

    // Logs the part that has just ended. It has to run before current and out are replaced, since
    // both decide how the part is described. Before the first part the name is empty and nothing
    // is added.
    auto finishPart = [&]
    {
        if (! current.name.empty())
            form.parts.push_back (
                isFile() ? describePart (current, form.fileBytes, {})
                         : describePart (current, form.fields[current.name].size(), form.field (current.name.c_str())));
    };

    auto keepFileBytes = [&] (const char* data, size_t size)
    {
        form.fileBytes += size;
        // Tops the head up to 12 bytes, however the data is split: with 8 bytes held, a block of
        // 100 adds 4. The inner minimum keeps the unsigned subtraction from wrapping around.
        form.head.append (data, std::min (size, (size_t) 12 - std::min ((size_t) 12, form.head.size())));

        // Checked before writing, so the block that passes the limit never reaches the disk. This
        // also covers uploads that announce no length.
        if (form.fileBytes > maxVocalBytes)
            form.problem = "The vocal is too big: 1 GB at most.";

        return form.problem.isEmpty() && out->write (data, size);
    };

    auto keepFieldBytes = [&] (const char* data, size_t size)
    {
        auto& field = form.fields[current.name];

        if (field.size() + size > maxFieldBytes)
            form.problem = "A form field is too long.";

        return form.problem.isEmpty() && (field.append (data, size), true);
    };

    // The library calls the first function at the start of each part and the second for each block
    // of its content. A false from either ends the reading and leaves complete false.
    form.complete = reader (
        [&] (const httplib::MultipartFormData& part)
        {
            finishPart();
            current = part;
            // Closes the previous part's stream, if there is one, before a new one may be opened
            // on the same path.
            out.reset();

            if (part.name == "file" && ! part.filename.empty())
                out = std::make_unique<juce::FileOutputStream> (stored);

            return out == nullptr || out->openedOk();
        },
        [&] (const char* data, size_t size)
        { return isFile() ? keepFileBytes (data, size) : keepFieldBytes (data, size); });

    // No further part header follows the last part, so it is finished here. The stream closes when
    // this function returns, which puts the file's last bytes on disk before the caller uses it.
    finishPart();
    return form;
}

//==============================================================================
// Waits until the bytes sent so far are due at the given rate.
void waitUntilDue (size_t sent, double startedMs, double bytesPerSecond)
{
    // The due time is counted from the start, not from the last write, so small delays don't add
    // up. At 1,000,000 bytes a second, 500,000 bytes are due after 500 ms; if 300 ms have passed,
    // the thread sleeps for 200. The rate must be above zero.
    auto dueMs = startedMs + 1000.0 * (double) sent / bytesPerSecond;
    auto waitMs = dueMs - juce::Time::getMillisecondCounterHiRes();

    if (waitMs > 0)
        juce::Thread::sleep ((int) waitMs);
}

// A body made up while it is sent, so that even a gigabyte of it costs no memory.
httplib::ContentProvider generatedBody (std::function<char (size_t)> byteAt)
{
    // Shared because the provider is a std::function that may be copied, and each copy has to find
    // the buffer alive while the answer is sent.
    auto buffer = std::make_shared<std::vector<char>> (64 * 1024);

    return [buffer, byteAt] (size_t offset, size_t length, httplib::DataSink& sink)
    {
        // Sends one buffer at most per call; the library calls again with a higher offset until
        // the announced length is reached.
        auto size = std::min (length, buffer->size());

        for (size_t i = 0; i < size; ++i)
            (*buffer)[i] = byteAt (offset + i);

        return sink.write (buffer->data(), size);
    };
}

// Byte p of {"songs":[0,0,…,0]} made exactly `size` bytes long (12 at least): a space before the
// closing bracket makes up a size the pattern of items can't reach.
char hugeJsonByte (size_t p, size_t size)
{
    static const std::string head = "{\"songs\":[";

    if (p < head.size())
        return head[p];

    if (p >= size - 2)
        return p == size - 2 ? ']' : '}';

    auto item = p - head.size(), items = size - head.size() - 2;

    // With an even number of item bytes the last would be a comma, which JSON doesn't allow before
    // a closing bracket.
    if (items % 2 == 0 && item == items - 1)
        return ' ';

    return item % 2 == 0 ? '0' : ',';
}

httplib::ContentProvider providerOf (std::string bytes)
{
    // Moves the bytes into shared storage, because the response body they came from is cleared
    // before sending starts.
    auto kept = std::make_shared<std::string> (std::move (bytes));

    return [kept] (size_t offset, size_t length, httplib::DataSink& sink)
    { return sink.write (kept->data() + offset, std::min (length, kept->size() - offset)); };
}

// The route's JSON object without the fault's keys; any other answer stays as it is.
void omitKeys (httplib::Response& res, const Control::Fault& fault)
{
    auto json = juce::JSON::parse (juce::String::fromUTF8 (res.body.data(), (int) res.body.size()));

    // Text that isn't a JSON object, or a body that comes from a provider, gives a null pointer
    // here and is left alone.
    if (auto* o = json.getDynamicObject())
    {
        for (const auto& key : fault.keys)
            o->removeProperty (key);

        // The length of the whole answer is announced already.
        res.set_content (juce::JSON::toString (json, true).toStdString(), "application/json");
        // Setting a header in httplib adds another value beside the old one, so the outdated
        // length has to be erased first.
        res.headers.erase ("Content-Length");
        res.set_header ("Content-Length", std::to_string (res.body.size()));
    }
}

// Sends an answer's bytes through a provider that closes the connection short of the length
// announced ("cut", "truncate") or paces them ("drip"), keeping the full Content-Length; or in
// chunks ("chunked"), breaking off before the last chunk when given bytes.
void alterAnswer (httplib::Response& res, const Control::Fault& fault)
{
    if (fault.mode == "omit")
    {
        omitKeys (res, fault);
        return;
    }

    // An answer is held either as a body or by a provider with a length of its own. The length is
    // read before the body is moved away below.
    auto length = res.body.empty() ? res.content_length_ : res.body.size();

    if (length == 0)
        return;

    auto source = res.body.empty() ? res.content_provider_ : providerOf (std::move (res.body));
    // The library prefers a body over a provider, so the body has to be empty for the provider set
    // below to be used.
    res.body.clear();

    auto dripping = fault.mode == "drip";
    // For an answer of 1000 bytes, a fault with 300 bytes cuts at 300 and one with 5000 at 1000,
    // its end. A negative count means none was given and cuts at half, 500. Dripping sends
    // everything.
    auto cutAt = dripping ? length : fault.bytes >= 0 ? std::min ((size_t) fault.bytes, length) : length / 2;

    if (fault.mode == "chunked")
    {
        // Without a byte count a chunked answer is sent whole, not cut at half as above.
        cutAt = fault.bytes >= 0 ? cutAt : length;
        // The library frames the chunks, but announces them only for providers set before routing.
        res.headers.erase ("Content-Length");
        res.set_header ("Transfer-Encoding", "chunked");
        res.content_length_ = 0;
        res.is_chunked_content_provider_ = true;
        res.content_provider_ = [source, cutAt, length] (size_t offset, size_t, httplib::DataSink& sink)
        {
            // Offsets count the bytes of the answer, not the framing around the chunks, so they
            // can be passed to the source unchanged.
            if (offset < cutAt)
                return source (offset, std::min ((size_t) 16 * 1024, cutAt - offset), sink);

            if (cutAt < length)
                return false; // the connection closes before the last chunk

            // Writes the closing chunk that tells the client the answer is complete.
            sink.done();
            return true;
        };
        return;
    }

    // Announces the full length even when less will be sent; the gap between the two is how the
    // client notices the cut. A former in-memory body had no provider length until now.
    res.content_length_ = length;

    if (! res.has_header ("Content-Length"))
        res.set_header ("Content-Length", std::to_string (length));

    // A rate of 0 means no pacing, as for an answer that is only cut.
    auto rate = dripping ? fault.bytesPerSecond : 0.0;
    auto started = juce::Time::getMillisecondCounterHiRes();

    res.content_provider_ = [source, cutAt, rate, started] (size_t offset, size_t wanted, httplib::DataSink& sink)
    {
        if (offset >= cutAt)
            return false; // the connection closes short of the announced length

        wanted = std::min (wanted, cutAt - offset);

        if (rate > 0)
        {
            // Waits for the bytes before this offset, so the first block goes out at once. At 1000
            // bytes a second each write is 50 bytes; at 10 a second the division gives 0 and the
            // minimum of one byte keeps the answer moving.
            waitUntilDue (offset, started, rate);
            wanted = std::min (wanted, std::max ((size_t) 1, (size_t) (rate / 20))); // about 20 writes a second
        }

        return source (offset, wanted, sink);
    };
}

// An answer as the HTTP library would send it, for faults that send it themselves.
std::string httpAnswer (int status, const std::string& contentType, const std::string& body)
{
    // Clients go by the status; the reason phrase says nothing to them.
    return "HTTP/1.1 " + std::to_string (status) + (status < 400 ? " OK" : " Failed")
           + "\r\nContent-Type: " + contentType + "\r\nContent-Length: " + std::to_string (body.size())
           + "\r\nConnection: close\r\n\r\n" + body;
}

// Takes one optional minus sign and one to nine digits. The cap keeps the number within an int,
// since 999,999,999 is below its maximum of 2,147,483,647. A lone "-" and an empty field are
// refused.
bool isWholeNumber (const juce::String& text)
{
    auto digits = text.startsWithChar ('-') ? text.substring (1) : text;
    return digits.isNotEmpty() && digits.length() <= 9 && digits.containsOnly ("0123456789");
}

Answer checkVocalForm (const VocalForm& form)
{
    // This comes before the test for completeness because a passed limit also stops the reading;
    // the other way round, a vocal that is too big would be reported as cut off.
    if (form.problem.isNotEmpty())
        return failure (413, form.problem);
    if (! form.complete)
        return failure (400, "The upload was cut off. Try again.");
    if (form.field ("song").isEmpty() || form.field ("track").isEmpty())
        return failure (400, "Say which song and take the vocal is for (\"song\" and \"track\").");
    if (form.field ("rights") != "yes")
        return failure (400, "Confirm that you own the rights to this vocal (\"rights\": \"yes\").");
    if (! isWholeNumber (form.field ("offsetMs")))
        return failure (400, "\"offsetMs\" must be a whole number of milliseconds.");
    if (form.fileBytes == 0 || ! looksLikeWav (form.head.data(), form.head.size()))
        return failure (400, "The vocal must be a WAV file.");
    return success ({});
}

//==============================================================================
std::unique_ptr<httplib::Server> makeServer (const TarnServer::Tls& tls)
{
    // No certificate means plain HTTP. An SSL server is returned even if its files can't be read;
    // bind finds that out by asking is_valid.
    if (tls.certificate == juce::File())
        return std::make_unique<httplib::Server>();

    return std::make_unique<httplib::SSLServer> (tls.certificate.getFullPathName().toRawUTF8(),
                                                 tls.key.getFullPathName().toRawUTF8());
}
} // namespace

// The http member refers to the server object, so server has to be initialised before it. Handlers
// and routes are registered here, before the server listens.
TarnServer::TarnServer (ServiceState& s, const Tls& tls)
    : state (s)
    , server (makeServer (tls))
    , http (*server)
{
    // This is the ceiling for the largest route, the vocal upload. bodyLimitFor sets the lower
    // limit of the others.
    http.set_payload_max_length (maxVocalBytes + maxFormOverhead);
    http.set_pre_routing_handler ([this] (const httplib::Request& req, httplib::Response& res)
                                  { return beforeRouting (req, res); });

    http.set_post_routing_handler ([this] (const httplib::Request& req, httplib::Response& res)
                                   { afterRouting (req, res); });

    http.set_error_handler (
        [] (const httplib::Request&, httplib::Response& res)
        {
            // A fault's generated or purposely empty answer goes out as it is.
            auto purposelyEmpty = currentFault && currentFault->mode == "empty";

            // Routes fill in their own failures, so only answers without any content get a general
            // message. The fault can still be read here because afterRouting, which clears it,
            // runs later.
            if (res.body.empty() && ! res.content_provider_ && ! purposelyEmpty)
                send (res, failure (res.status, res.status == 404 ? "There is nothing at this address."
                                                                  : "The request couldn't be handled."));
        });

    http.set_exception_handler ([] (const httplib::Request&, httplib::Response& res, std::exception_ptr)
                                { send (res, failure (500, "Something went wrong in the service. Try again.")); });

    // A held or dripped answer keeps its thread even after the client has gone, so the pool
    // is far larger than the machine's cores: tests hold dozens of answers at once, and the
    // control interface must still answer then.
    http.new_task_queue = [] { return new httplib::ThreadPool (128); };

    // Without it, a reply on a kept connection waits for the client's delayed ACK.
    http.set_tcp_nodelay (true);

    addApiRoutes();
    addSongRoutes();
    addPageRoutes();
    addControlRoutes();
}

int TarnServer::bind (int port)
{
    if (! http.is_valid()) // a certificate or key that could not be read
        return -1;

    // httplib listens with a backlog of 5: a client that opens ten connections at once loses the
    // SYNs beyond it, and each of those connections waits a second for the kernel to send it
    // again. A service on the network takes such a burst, so this one must too.
    socket_t listening = INVALID_SOCKET;
    http.set_socket_options (
        [&listening] (socket_t sock)
        {
            // A custom callback replaces the library's own, so the usual options have to be
            // applied by hand before the socket is noted.
            httplib::default_socket_options (sock);
            listening = sock;
        });

    const auto bound =
        port == 0 ? http.bind_to_any_port ("127.0.0.1") : (http.bind_to_port ("127.0.0.1", port) ? port : -1);
    // The callback above holds a reference to a local variable, so it must not stay installed
    // after this function returns.
    http.set_socket_options (httplib::default_socket_options);

    // Listening again on a listening socket only changes its backlog.
    if (bound > 0 && ::listen (listening, SOMAXCONN) != 0)
        return -1;

    return bound;
}

// Blocks the calling thread until stop is called from another one.
void TarnServer::run()
{
    http.listen_after_bind();
}

void TarnServer::stop()
{
    // Control is told to stop waiting first: run returns only when the pool's threads have
    // finished, and a request still held in a delay would keep one busy.
    control.stopWaiting();
    http.stop();
}

// Gives an empty string when the fault was accepted, otherwise the reason it was refused.
juce::String TarnServer::addFault (const juce::var& fault)
{
    auto answer = control.addFault (fault);
    return answer.ok() ? juce::String() : answer.json["error"].toString();
}

// Decides whether a request gets to its route: Unhandled lets it go on, Handled means the response
// is already filled in. The order matters. Logging comes first, so refused requests are recorded
// as well; faults come before the size and token checks, so a test gets the fault it asked for and
// not a 401.
httplib::Server::HandlerResponse TarnServer::beforeRouting (const httplib::Request& req, httplib::Response& res)
{
    using R = httplib::Server::HandlerResponse;
    currentEntry = juce::var();
    currentFault.reset();

    // Control requests skip the log, delays, faults and token check, so tests can steer the
    // service while it misbehaves. Their entry stays void, which later code uses to tell them
    // apart.
    if (req.path.rfind ("/control/", 0) == 0)
    {
        if (isLoopback (req.remote_addr))
            return R::Unhandled;

        send (res, failure (403, "The control interface answers only on this computer."));
        return R::Handled;
    }

    currentEntry = control.begin (req);
    control.delay (req);

    // Early faults apply to each route, the vocal upload included, since they are meant to answer
    // before the body is read.
    if (auto fault = control.takeFault (req, Control::Moment::early))
    {
        answerFault (req, res, *fault);
        return R::Handled;
    }

    // A vocal's fault comes after its body has been read (see receiveVocal): answering while
    // the client still sends resets the connection, which would read as no answer at all.
    if (req.path != "/api/desktop/vocal")
    {
        if (auto fault = control.takeFault (req, Control::Moment::instead))
        {
            answerFault (req, res, *fault);
            return R::Handled;
        }
    }

    // This only judges the announced length. A body sent without one is counted while it is read,
    // in readJson and readVocalForm.
    if (req.get_header_value_count ("Content-Length") > 0
        && req.get_header_value<uint64_t> ("Content-Length") > bodyLimitFor (req.path))
    {
        send (res, failure (413, req.path == "/api/desktop/vocal" ? "The vocal is too big: 1 GB at most."
                                                                  : "The request is too big: 1 MB at most."));
        // The body hasn't been read, so its bytes would be taken for the next request if the
        // connection stayed open.
        res.set_header ("Connection", "close");
        return R::Handled;
    }

    if (needsToken (req.path) && ! state.isValidToken (bearerToken (req)))
    {
        send (res, failure (401, "You're not signed in to TARN. Connect again."));
        return R::Handled;
    }

    return R::Unhandled;
}

// Here the route's answer is complete, its length announced, and nothing sent yet.
void TarnServer::afterRouting (const httplib::Request& req, httplib::Response& res)
{
    auto fault = currentFault;
    // A refused download has no provider, so it counts as an ordinary answer and leaves faults
    // meant for file content waiting.
    auto isFileAnswer = req.path == "/api/desktop/file" && res.content_provider_ != nullptr;

    // A fault that already replaced the answer is kept, and no second one is used up for the same
    // request.
    if (! fault && currentEntry.isObject()) // not for the control interface
        fault = control.takeFault (req, isFileAnswer ? Control::Moment::onFileAnswer : Control::Moment::onAnswer);

    if (fault && fault->altersAnswer())
        alterAnswer (res, *fault);

    currentEntry = juce::var();
    currentFault.reset();
}

//==============================================================================
void TarnServer::addApiRoutes()
{
    http.Post ("/api/desktop/link", jsonRoute (control, [this] (auto&, auto&) { return state.createLink(); }));
    http.Post ("/api/desktop/poll", jsonRoute (control, [this] (auto&, auto& body) { return state.poll (body); }));
    http.Get ("/api/desktop/me", [this] (auto&, auto& res) { send (res, state.account()); });
    http.Get ("/api/desktop/songs", [this] (auto&, auto& res) { send (res, state.songs()); });
    http.Get ("/api/desktop/file", [this] (auto& req, auto& res) { answerFile (req, res); });
    // The vocal gets the raw reader instead of jsonRoute, so that up to a gigabyte goes to disk
    // piece by piece and not into memory.
    http.Post ("/api/desktop/vocal", [this] (auto& req, auto& res, auto& reader) { receiveVocal (req, res, reader); });
    http.Post ("/api/audio", jsonRoute (control, [this] (auto&, auto& body) { return state.newTake (body); }));
}

void TarnServer::addSongRoutes()
{
    // The group captures one path segment, the song id, which match returns to the handlers.
    const std::string songs = "/api/desktop/songs/([^/]+)/";

    http.Get (songs + "lyrics", [this] (auto& req, auto& res) { send (res, state.lyrics (match (req))); });
    http.Put (songs + "lyrics",
              jsonRoute (control, [this] (auto& req, auto& body) { return state.saveLyrics (match (req), body); }));
    // The score doesn't depend on the body, but going through jsonRoute still reads and logs it,
    // and one that isn't an object is refused.
    http.Post (songs + "score", jsonRoute (control, [this] (auto& req, auto&) { return state.score (match (req)); }));
    http.Post (songs + "rewrite",
               jsonRoute (control, [this] (auto& req, auto& body) { return state.rewrite (match (req), body); }));
    http.Post (songs + "stems",
               jsonRoute (control, [this] (auto& req, auto& body) { return state.splitTake (match (req), body); }));
}

void TarnServer::addPageRoutes()
{
    http.Get ("/link/([A-Z0-9-]+)", [this] (auto& req, auto& res) { showLink (res, match (req)); });

    http.Post ("/link/([A-Z0-9-]+)",
               [this] (auto& req, auto& res)
               {
                   // The result isn't looked at, because showLink asks for the link's state again
                   // and shows either the approved page or the one for a code that is gone.
                   state.approve (match (req));
                   showLink (res, match (req));
               });

    http.Get ("/register",
              [] (auto& req, auto& res) { sendHtml (res, 200, pages::registration (param (req, "next"))); });

    http.Post ("/register",
               [] (auto& req, auto& res)
               {
                   auto next = param (req, "next");
                   // Status 303 makes the browser fetch the next page with GET instead of
                   // repeating the POST. A target outside this service, or an empty one, leads to
                   // "/".
                   res.set_redirect (pages::isLocalPath (next) ? next.toStdString() : "/", 303);
               });

    http.Get ("/song/([^/]+)",
              [this] (auto& req, auto& res)
              {
                  if (auto s = state.song (match (req)))
                      sendHtml (res, 200, pages::song (*s));
                  else
                      sendHtml (res, 404, pages::notFound());
              });
}

void TarnServer::addControlRoutes()
{
    auto route = [this] (const char* name, JsonHandler handler)
    { http.Post (std::string ("/control/") + name, jsonRoute (control, handler)); };

    route ("auto-approve",
           [this] (auto&, auto& body)
           {
               // A missing "on" reads as false, so an empty body switches automatic approval off.
               state.setAutoApprove ((bool) body["on"]);
               return success (object ({ { "on", (bool) body["on"] } }));
           });
    route ("approve",
           [this] (auto&, auto& body)
           {
               return state.approve (body["code"].toString()) ? success (object ({ { "approved", true } }))
                                                              : failure (404, "No link is waiting with that code.");
           });
    route ("link-expiry",
           [this] (auto&, auto& body)
           {
               state.setLinkExpiry ((int) body["seconds"]);
               return success (object ({ { "seconds", (int) body["seconds"] } }));
           });
    route ("delay", [this] (auto&, auto& body) { return control.addDelay (body); });
    route ("fault", [this] (auto&, auto& body) { return control.addFault (body); });
    route ("lyrics", [this] (auto&, auto& body) { return state.replaceLyricsBehind (body); });
    route ("revoke",
           [this] (auto&, auto& body) {
               return success (object ({ { "revoked", state.revoke (body["token"].toString()) } }));
           });
    route ("file-duration",
           [this] (auto&, auto& body)
           {
               auto seconds = (double) body["seconds"];

               // The range is tested first, so setFileDuration isn't called with a length out of
               // range. A missing "seconds" reads as 0 and is refused as well.
               if (seconds <= 0 || seconds > maxRenderedSeconds
                   || ! state.setFileDuration (body["file"].toString(), seconds))
                   return failure (400, "Give a \"file\" key and \"seconds\" between 0 and 21600.");

               return success (object ({ { "file", body["file"] }, { "seconds", seconds } }));
           });
    route ("file-rate",
           [this] (auto&, auto& body)
           {
               auto rate = (double) body["bytesPerSecond"];

               if (rate < 0)
                   return failure (400, "Give \"bytesPerSecond\" as 0 (no limit) or more.");

               // Downloads on other threads read this value before each write, so a new rate also
               // reaches those already running. It counts from their start: bytes already sent
               // faster than the new rate make the next write wait.
               fileBytesPerSecond = rate;
               return success (object ({ { "bytesPerSecond", rate } }));
           });
    route ("issue-token",
           [this] (auto&, auto& body)
           {
               if (! body["token"].isString())
                   return failure (400, "Give the \"token\" to hand out as a text.");

               state.chooseNextToken (body["token"].toString());
               return success (object ({ { "token", body["token"] } }));
           });
    route ("reset",
           [this] (auto&, auto&)
           {
               // Both go together because a token chosen by "issue-token" is kept in the state,
               // apart from the faults and delays in control.
               control.reset();
               state.chooseNextToken (std::nullopt);
               return success (object ({ { "reset", true } }));
           });
    route ("requests-clear",
           [this] (auto&, auto&)
           {
               control.clearRequests();
               return success (object ({ { "cleared", true } }));
           });

    http.Get ("/control/requests", [this] (auto&, auto& res)
              { res.set_content (control.requestsAsJson().toStdString(), "application/json"); });
}

// Shared by the GET and POST routes, so the page depends on the link's present state and not on
// how it was reached.
void TarnServer::showLink (httplib::Response& res, const juce::String& code)
{
    switch (state.linkState (code))
    {
        case ServiceState::LinkState::waiting:
            return sendHtml (res, 200, pages::approval (code));
        case ServiceState::LinkState::approved:
            return sendHtml (res, 200, pages::approved());
        case ServiceState::LinkState::gone:
            return sendHtml (res, 404, pages::linkGone());
    }
}

//==============================================================================
void TarnServer::answerFile (const httplib::Request& req, httplib::Response& res)
{
    auto format = param (req, "format");

    if (format != "wav" && format != "mp3")
        return send (res, failure (400, "Ask for the format \"wav\" or \"mp3\"."));

    // The file is looked up within the given song, so a key that belongs to another song gives a
    // 404.
    auto info = state.file (param (req, "song"), param (req, "file"));

    if (! info)
        return send (res, failure (404, "That file isn't part of the song."));

    juce::String error;
    auto body = audioBody ({ info->key, info->upload, info->seconds }, format == "wav", error);

    if (! body)
        return send (res, failure (500, error));

    // The provider runs after this function has returned, so buffer and source are shared pointers
    // that it keeps alive. Each download has its own pair.
    auto buffer = std::make_shared<std::vector<char>> (256 * 1024);
    auto source = std::make_shared<AudioBody> (*body);
    auto started = juce::Time::getMillisecondCounterHiRes();

    // A file answer that is to take time (for tests of long downloads) goes at the set rate.
    res.set_content_provider ((size_t) body->length, body->mimeType.toStdString(),
                              [this, source, buffer, started] (size_t offset, size_t length, httplib::DataSink& sink)
                              {
                                  auto wanted = std::min (length, buffer->size());

                                  // About 20 writes a second, so that the rate holds over any stretch.
                                  if (auto rate = fileBytesPerSecond.load(); rate > 0)
                                  {
                                      waitUntilDue (offset, started, rate);
                                      wanted = std::min (wanted, std::max ((size_t) 1, (size_t) (rate / 20)));
                                  }

                                  // The source may give fewer bytes than wanted, and only those
                                  // are sent. If it gives none, false closes the connection, as
                                  // the announced length can't be met any more.
                                  auto got = source->read (offset, buffer->data(), wanted);
                                  return got > 0 && sink.write (buffer->data(), got);
                              });
}

void TarnServer::answerFault (const httplib::Request& req, httplib::Response& res, const Control::Fault& fault)
{
    // Recorded before anything is sent, so the error handler leaves an empty answer empty and
    // afterRouting doesn't take another fault.
    currentFault = fault;

    // These three modes deal with the connection directly, outside the library's response. The
    // header below then makes the library close its side instead of waiting for another request.
    if (fault.mode == "drop" || fault.mode == "raw" || fault.mode == "early")
    {
        if (fault.mode == "drop")
            dropConnection (req);
        else if (fault.mode == "raw")
            answerRaw (req, fault.raw);
        else
            answerRaw (req,
                       httpAnswer (fault.status, fault.hasJson ? "application/json" : "text/plain", fault.content()));

        res.set_header ("Connection", "close");
        return;
    }

    res.status = fault.status;

    // Gives arrays nested to the set depth: a depth of 3 makes the six bytes [[[]]], which is why
    // the length is twice the depth.
    if (fault.mode == "deep")
        return res.set_content_provider (
            (size_t) fault.depth * 2, "application/json",
            generatedBody ([depth = (size_t) fault.depth] (size_t p) { return p < depth ? '[' : ']'; }));

    if (fault.mode == "huge")
        return res.set_content_provider (
            (size_t) fault.bytes, "application/json",
            generatedBody ([size = (size_t) fault.bytes] (size_t p) { return hugeJsonByte (p, size); }));

    // Doesn't return, so a redirect can carry content as well if the fault has some.
    if (fault.mode == "redirect")
        res.set_header ("Location", fault.location.toStdString());

    if (fault.mode == "status" || fault.hasContent())
        res.set_content (fault.content(), fault.hasJson ? "application/json" : "text/plain");
}

void TarnServer::receiveVocal (const httplib::Request& req, httplib::Response& res,
                               const httplib::ContentReader& reader)
{
    if (! req.is_multipart_form_data())
        return send (res, failure (400, "Send the vocal as a multipart form."));

    // This only picks an unused name; the file appears when readVocalForm opens it, so a form
    // without a file leaves nothing behind.
    auto stored = state.uploadFolder().getNonexistentChildFile ("vocal", ".wav");
    auto form = readVocalForm (reader, stored);

    // Logged before the form is judged, so the parts of a broken or refused upload can be looked
    // up too.
    if (currentEntry.isObject())
        for (auto& part : form.parts)
            control.addPart (currentEntry, part);

    // This is the fault that beforeRouting passed over for this path. The upload was read in full
    // or broken off by now, and its file goes because no take will use it.
    if (auto fault = control.takeFault (req, Control::Moment::instead))
    {
        stored.deleteFile();
        return answerFault (req, res, *fault);
    }

    auto answer = checkVocalForm (form);

    // The state gets the file only after the form has passed. The offset converts without overflow
    // because isWholeNumber has limited its digits.
    if (answer.ok())
        answer =
            state.addVocal (form.field ("song"), form.field ("track"), form.field ("offsetMs").getIntValue(), stored);

    // Covers a refusal by the checks and one by the state, such as for an unknown song. After a
    // success the file stays, as the new take depends on it.
    if (! answer.ok())
        stored.deleteFile();

    send (res, answer);
}
