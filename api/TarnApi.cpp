#include "api/TarnApi.h"

#include "api/LocalFiles.h"
#include "api/ReadAnswer.h"
#include "api/ServiceAnswers.h"
#include "api/ServiceJson.h"

namespace
{
const char* const cantReach = "Can't reach TARN. Check your internet connection.";
const char* const codeExpired = "The code expired. Try again.";
const char* const notOnTarn = "TARN sent a sign-in address that isn't on TARN.";
const char* const unusableToken = "TARN sent a sign-in the plug-in can't use. Try again.";
const char* const uploadFailed = "Upload failed.";

using serviceanswers::cantReachShort;
using serviceanswers::errorFrom;
using serviceanswers::exchangeFailure;
using serviceanswers::jsonOf;
using serviceanswers::unreadable;

juce::File tokenFile()
{
    return TarnApi::appDir().getChildFile ("plugin.token");
}

using servicejson::answerCap;

size_t answerCapOf (TarnApi::CallKind kind)
{
    switch (kind)
    {
        case TarnApi::CallKind::catalogue:
            return servicejson::catalogueCap;
        case TarnApi::CallKind::lyrics:
            return servicejson::lyricsCap;
        case TarnApi::CallKind::quick:
        case TarnApi::CallKind::lengthy:
            break;
    }

    return answerCap;
}

// What an exchange means for a call: an answer that did not arrive whole, or cannot be
// believed, is a failure like no answer at all; outside 2xx the service's own error text, or
// the fallback, is the error.
TarnApi::Result resultOf (const HttpExchange::Outcome& outcome, AnswerBuffer& answer, size_t cap,
                          const char* whenUnreachable, const juce::String& fallback,
                          const TarnApi::BodyReader& readBody = {})
{
    TarnApi::Result r;
    r.status = outcome.status;
    r.error = exchangeFailure (outcome, whenUnreachable, fallback);

    if (r.error.isNotEmpty())
        return r;

    // Only "accepted" and "no content" may come without a body: an empty answer that claims
    // to be one, from a proxy or a broken server, cannot be believed.
    const auto mayBeEmpty = r.status == 202 || r.status == 204;
    const auto wasEmpty = answer.data.empty();

    if (r.ok() && readBody != nullptr)
    {
        if (wasEmpty ? ! mayBeEmpty : ! readBody (std::move (answer.data)))
            r.error = unreadable;

        return r;
    }

    const auto json = jsonOf (answer, cap);
    r.json = json.value_or (juce::var());

    if (r.status < 200 || r.status > 299)
        r.error = errorFrom (r.json, fallback);
    else if (! json.has_value() || (wasEmpty && ! mayBeEmpty))
        r.error = unreadable;

    return r;
}
} // namespace

//==============================================================================
bool TarnApi::Cancellers::add (std::function<void()>* cancel)
{
    const juce::ScopedLock sl (lock);

    if (! closed)
        members.add (cancel);

    return ! closed;
}

void TarnApi::Cancellers::remove (std::function<void()>* cancel)
{
    const juce::ScopedLock sl (lock);
    members.removeFirstMatchingValue (cancel);
}

void TarnApi::Cancellers::close()
{
    const juce::ScopedLock sl (lock);
    closed = true;

    for (auto* cancel : members)
        (*cancel)();
}

bool TarnApi::Cancellers::isClosed() const
{
    const juce::ScopedLock sl (lock);
    return closed;
}

// Keeps a way to cancel one exchange while it runs, with the client and with the group it
// belongs to (if any). Once either is closed the exchange must not start.
class TarnApi::Registration
{
public:
    Registration (TarnApi& api, Cancellers* groupCalls, std::function<void()> cancelFn)
        : owner (api)
        , group (groupCalls)
        , cancel (std::move (cancelFn))
    {
        registered = owner.exchanges.add (&cancel) && (group == nullptr || group->add (&cancel));
    }

    ~Registration()
    {
        owner.exchanges.remove (&cancel);

        if (group != nullptr)
            group->remove (&cancel);
    }

    TarnApi& owner;
    Cancellers* group;
    std::function<void()> cancel;
    bool registered = false;

    JUCE_DECLARE_NON_COPYABLE (Registration)
};

//==============================================================================
TarnApi::TarnApi()
    : baseUrl (baseUrlFrom (appDir().getChildFile ("server.txt")))
    , machine (MachineSignIn::forTokenFile (tokenFile()))
{
}

TarnApi::~TarnApi()
{
    machine->clientGoing (*this);
    alive->store (false);
    cancelEverything();

    for (auto* p : { &pool, &transfers })
        p->removeAllJobs (20000);
}

void TarnApi::cancelEverything()
{
    exchanges.close();
}

juce::File TarnApi::appDir()
{
    // May not exist yet: reading a file from it then finds nothing.
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Application Support")
        .getChildFile ("TARN");
}

void TarnApi::setToken (const juce::String& newToken)
{
    machine->setToken (newToken, newToken.isEmpty() ? TokenChange::disconnected : TokenChange::signedIn);
}

bool TarnApi::isSignedIn() const
{
    return currentToken().isNotEmpty();
}

juce::String TarnApi::currentToken() const
{
    return machine->getToken();
}

void TarnApi::addSignInListener (SignInListener* l)
{
    machine->addListener (l);
}

void TarnApi::removeSignInListener (SignInListener* l)
{
    machine->removeListener (l);
}

void TarnApi::checkTokenFile()
{
    machine->checkTokenFile();
}

void TarnApi::disconnect()
{
    machine->cancelLink();
    machine->setToken ({}, TokenChange::disconnected);
}

juce::String TarnApi::bearerHeader() const
{
    return "Authorization: Bearer " + currentToken();
}

//==============================================================================
HttpExchange::Outcome TarnApi::perform (HttpExchange::Request request, HttpExchange::Receiver& receiver,
                                        Cancellers* group)
{
    request.certificateAuthorities = certificateAuthorities;
    HttpExchange exchange (std::move (request));
    const Registration registration (*this, group, [&exchange] { exchange.cancel(); });

    if (! registration.registered)
        return { HttpExchange::Ending::cancelled, 0 };

    return exchange.perform (receiver);
}

TarnApi::Result TarnApi::request (CallKind kind, const juce::String& path, const juce::String& method,
                                  const juce::String& body, int timeoutMs, Cancellers* group,
                                  const BodyReader& readBody)
{
    HttpExchange::Request call;
    call.url = baseUrl + path;
    call.method = method;
    call.body = body;
    call.followRedirects = method == "GET"; // a redirected POST or PUT would arrive as a GET
    call.connectTimeoutMs = timeoutMs;
    call.deadlineMs = timeoutMs;

    const auto sentToken = currentToken();

    if (sentToken.isNotEmpty())
        call.headers.add ("Authorization: Bearer " + sentToken);

    if (body.isNotEmpty())
        call.headers.add ("Content-Type: application/json");

    const auto cap = answerCapOf (kind);
    AnswerBuffer answer (cap);
    const auto outcome = perform (std::move (call), answer, group);
    auto r = resultOf (outcome, answer, cap, cantReach, "TARN answered " + juce::String (outcome.status), readBody);

    if (r.status == 401)
        machine->refuse (sentToken);

    return r;
}

void TarnApi::post (std::function<void()> fn) const
{
    juce::MessageManager::callAsync (
        [flag = alive, fn = std::move (fn)]
        {
            if (flag->load())
                fn();
        });
}

void TarnApi::deliver (std::function<void (Result)> done, Result r) const
{
    post ([done = std::move (done), r = std::move (r)] { done (r); });
}

WorkerPool& TarnApi::poolOf (CallKind kind)
{
    return kind == CallKind::lengthy ? transfers : pool;
}

//==============================================================================
juce::String deviceName (const juce::String& computerName)
{
    return "TARN plug-in on " + computerName.upToFirstOccurrenceOf (".local", false, true);
}

juce::String machineId (const juce::String& hostName)
{
    auto name = hostName.toLowerCase();

    if (name.endsWith (".local"))
        name = name.dropLastCharacters (6);

    return juce::SHA256 (name.toUTF8()).toHexString().substring (0, 32);
}

bool isServicePath (const juce::String& path)
{
    if (! path.startsWithChar ('/') || path.startsWith ("//") || path.containsChar ('\\'))
        return false;

    for (auto c : path)
        if (c < 0x20 || c == 0x7f)
            return false;

    return true;
}

namespace
{
juce::String hostName()
{
    char buffer[256] = {};

    if (gethostname (buffer, 255) != 0)
        return {};

    return juce::String::fromUTF8 (buffer);
}

juce::String linkBody()
{
    auto* body = new juce::DynamicObject();
    body->setProperty ("name", deviceName (juce::SystemStats::getComputerName()));
    body->setProperty ("machine", machineId (hostName()));
    body->setProperty ("kind", "plugin");
    return juce::JSON::toString (juce::var (body));
}

juce::String pollBody (const juce::String& handle)
{
    auto* body = new juce::DynamicObject();
    body->setProperty ("poll", handle);
    return juce::JSON::toString (juce::var (body));
}
} // namespace

void TarnApi::SignIn::cancel()
{
    cancelled = true;
    wake.signal();
}

bool TarnApi::SignIn::isCancelled() const
{
    return cancelled.load();
}

std::shared_ptr<TarnApi::SignIn> TarnApi::connect (bool newAccount, std::function<void (LinkCode)> onCode,
                                                   std::function<void (juce::String)> onError)
{
    auto exchange = std::make_shared<SignIn>();
    ++signInsUnderWay;
    pool.addJob (
        [this, exchange, newAccount, onCode = std::move (onCode), onError = std::move (onError)]
        {
            const Registration registration (*this, nullptr, [exchange] { exchange->cancel(); });

            if (registration.registered)
                signIn (*exchange, newAccount, onCode, onError);

            --signInsUnderWay;
        });
    return exchange;
}

bool TarnApi::isConnecting() const
{
    return signInsUnderWay.load() > 0;
}

void TarnApi::linkMachine (bool newAccount, std::function<bool (const juce::String&)> openPage)
{
    using State = MachineLink::State;

    // Windows on the connect screen already show the link under way.
    if (const auto state = machine->getLink().state; state == State::asking || state == State::showingCode)
        return;

    const auto number = std::make_shared<int> (0);
    auto exchange = connect (
        newAccount,
        [weak = std::weak_ptr<MachineSignIn> (machine), number, openPage] (LinkCode link)
        {
            // The windows say whether the browser opened, so it is started before they hear of the code.
            const auto opened = link.error.isEmpty() && openPage (link.approvalAddress);

            if (auto m = weak.lock())
                m->linkCodeArrived (*number, link, opened);
        },
        [weak = std::weak_ptr<MachineSignIn> (machine), number] (juce::String error)
        {
            if (auto m = weak.lock())
                m->linkEnded (*number, error);
        });

    *number = machine->beginLink (newAccount, *this, std::move (exchange));
}

void TarnApi::cancelMachineLink()
{
    machine->cancelLink();
}

const TarnApi::MachineLink& TarnApi::getMachineLink() const
{
    return machine->getLink();
}

void TarnApi::signIn (SignIn& exchange, bool newAccount, const std::function<void (LinkCode)>& onCode,
                      const std::function<void (juce::String)>& onError)
{
    const auto link = request (CallKind::quick, "/api/desktop/link", "POST", linkBody(), 20000);

    if (! link.ok())
    {
        post ([onCode, error = link.error] { onCode ({ {}, {}, error }); });
        return;
    }

    const auto code = link.json["code"].toString();
    const auto handle = link.json["poll"].toString();
    const auto path = link.json["path"].toString();
    const auto start = juce::Time::getMillisecondCounterHiRes();
    const auto expiresIn = (int) link.json["expiresIn"];

    if (! isServicePath (path))
    {
        post ([onCode] { onCode ({ {}, {}, notOnTarn }); });
        return;
    }

    const auto approval = newAccount ? "/register?next=" + juce::URL::addEscapeChars (path, true) : path;
    post ([onCode, link = LinkCode { code, baseUrl + approval, {} }] { onCode (link); });

    // Another sign-in of this client that succeeded ends this one too: there is nothing left
    // for it to do.
    const auto wanted = [this, &exchange] { return ! exchange.isCancelled() && alive->load() && ! isSignedIn(); };
    const auto finish = [this, onError] (const juce::String& message)
    { post ([onError, message] { onError (message); }); };

    const auto body = pollBody (handle);
    const auto deadline = start + expiresIn * 1000.0;

    while (wanted() && juce::Time::getMillisecondCounterHiRes() < deadline)
    {
        // Cancelling signals the event, so neither the user nor a closing client waits out the pause.
        if (exchange.wake.wait (2500) || ! wanted())
            return;

        const auto poll = request (CallKind::quick, "/api/desktop/poll", "POST", body, 20000);
        const auto newToken = poll.json["token"].toString();

        if (poll.status == 200 && newToken.isNotEmpty())
        {
            // A token that could not travel in a header as it is would be no sign-in at all.
            if (! isAcceptableToken (newToken))
            {
                finish (unusableToken);
                return;
            }

            setToken (newToken);
            finish ({});
            return;
        }

        if (poll.status != 202)
        {
            finish (poll.error.isNotEmpty() ? poll.error : juce::String (codeExpired));
            return;
        }
    }

    if (wanted())
        finish (codeExpired);
}

//==============================================================================
void TarnApi::me (std::function<void (Result, catalogue::Account)> done, CallGroup* group)
{
    static const auto get = std::make_shared<const SharedGet<catalogue::Account>> (SharedGet<catalogue::Account> {
        CallKind::quick, "/api/desktop/me", 20000,
        []
        {
            return SharedGet<catalogue::Account>::Readers {
                [] (Result& r) { return r.ok() ? catalogue::accountFrom (r.json) : catalogue::Account {}; }, {}
            };
        } });

    getShared<catalogue::Account> (get, std::move (done), group != nullptr ? group->calls : nullptr);
}

void TarnApi::songs (std::function<void (Result, Songs)> done, CallGroup* group)
{
    // The catalogue is read from the answer's text as it stands, never from a tree of it: both
    // readers run on the worker, one after the other.
    static const auto get = std::make_shared<const SharedGet<Songs>> (SharedGet<Songs> {
        CallKind::catalogue, "/api/desktop/songs", 20000,
        []
        {
            auto read = std::make_shared<Songs>();
            return SharedGet<Songs>::Readers { [read] (Result& r)
                                               {
                                                   if (! r.ok())
                                                       return Songs {};

                                                   return *read != nullptr
                                                              ? *read
                                                              : std::make_shared<const catalogue::Catalogue>();
                                               },
                                               [read] (std::string body)
                                               {
                                                   *read = catalogue::readCatalogue (std::move (body));
                                                   return *read != nullptr;
                                               } };
        } });

    getShared<Songs> (get, std::move (done), group != nullptr ? group->calls : nullptr);
}

const char* const TarnApi::offlineRefusal =
    "This needs TARN, which can't be reached right now. Try again once it's back.";

//==============================================================================
juce::String escapedSegment (const juce::String& text)
{
    const auto isUnreserved = [] (unsigned char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'
               || c == '~';
    };

    const auto* hex = "0123456789ABCDEF";
    std::string escaped;

    for (const auto* c = text.toRawUTF8(); *c != 0; ++c)
    {
        const auto byte = (unsigned char) *c;

        if (isUnreserved (byte))
            escaped += (char) byte;
        else
            escaped += { '%', hex[byte >> 4], hex[byte & 15] };
    }

    return juce::String (escaped);
}

juce::String songPath (const juce::String& songId, const char* suffix)
{
    return "/api/desktop/songs/" + escapedSegment (songId) + "/" + suffix;
}

juce::String songPagePath (const juce::String& songId)
{
    return "/song/" + escapedSegment (songId);
}

//==============================================================================
void TarnApi::uploadVocal (const juce::String& songId, const juce::String& takeId, const juce::File& file, int offsetMs,
                           std::function<void (Result)> done)
{
    if (refusedOffline (done))
        return;

    pool.addJob ([this, songId, takeId, file, offsetMs, done = std::move (done)]
                 { deliver (done, upload (songId, takeId, file, offsetMs)); });
}

TarnApi::Result TarnApi::upload (const juce::String& songId, const juce::String& takeId, const juce::File& file,
                                 int offsetMs)
{
    HttpExchange::Request send;
    send.url = baseUrl + "/api/desktop/vocal";
    send.method = "POST";
    send.headers.add (bearerHeader());
    send.form = {
        { "song", songId }, { "track", takeId }, { "rights", "yes" }, { "offsetMs", juce::String (offsetMs) }
    };
    send.formFile = file;
    send.formFileField = "file";
    send.formFileType = "audio/wav";
    send.connectTimeoutMs = 120000;
    send.stallMs = stalls.uploadMs;

    // A redirect is never followed: it would turn the POST into a GET that answers success
    // though the vocal went nowhere.
    AnswerBuffer answer (answerCap);
    const auto outcome = perform (std::move (send), answer, nullptr);

    Result r;
    r.status = outcome.status;
    r.error = exchangeFailure (outcome, cantReachShort, uploadFailed);

    if (r.error.isNotEmpty())
        return r;

    // The service promises only a 2xx once the vocal is placed: whatever body comes with it, the
    // vocal is there, and sending it again would place it twice.
    r.json = jsonOf (answer, answerCap).value_or (juce::var());

    if (r.status < 200 || r.status > 299)
        r.error = errorFrom (r.json, uploadFailed);

    return r;
}
