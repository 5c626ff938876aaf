#pragma once

#include "api/TarnApi.h"

#include <map>
#include <tuple>
#include <vector>

/** The sign-in of this machine, shared by every client in the process that keeps its token in
    the same file: the token, the device link under way, and the account and catalogue calls
    under way, which later callers join instead of asking again.

    Other processes share the token through its file, which checkTokenFile looks at again.
    Everything but the token itself belongs to the message thread.
*/
class MachineSignIn : public std::enable_shared_from_this<MachineSignIn>
{
public:
    /** The one of this token file in this process, made when no client holds it yet. */
    static std::shared_ptr<MachineSignIn> forTokenFile (const juce::File& tokenFile);

    explicit MachineSignIn (const juce::File& tokenFile);

    //==============================================================================
    juce::String getToken() const; // any thread

    /** Keeps and stores the token (empty signs out); a token that could not travel in a header is
        refused and changes nothing. Any thread; the listeners hear of it on the message thread. */
    void setToken (const juce::String& newToken, TarnApi::TokenChange why);

    /** The service refused sentToken: it is forgotten, unless another has replaced it meanwhile. */
    void refuse (const juce::String& sentToken);

    /** Takes up a token another process wrote or removed, when the file changed since it was last
        seen. At most a few times a second; skipped while this process is writing the file. */
    void checkTokenFile();

    void addListener (TarnApi::SignInListener* l) { listeners.addIfNotAlreadyThere (l); }
    void removeListener (TarnApi::SignInListener* l) { listeners.removeFirstMatchingValue (l); }

    //==============================================================================
    // The device link under way (message thread)
    const TarnApi::MachineLink& getLink() const { return link; }
    /** Returns the new link's number, by which its news are told apart from an older link's. */
    int beginLink (bool newAccount, const TarnApi& runner, std::shared_ptr<TarnApi::SignIn>);
    void linkCodeArrived (int number, const TarnApi::LinkCode&, bool browserOpened);
    void linkEnded (int number, const juce::String& error);
    void cancelLink();
    /** A client goes: a link that only it could finish ends for everyone. */
    void clientGoing (const TarnApi&);

    //==============================================================================
    /** The callers waiting on one call under way, each with its own client and window. */
    template <typename Answer>
    struct Waiter
    {
        TarnApi* client;
        std::shared_ptr<std::atomic<bool>> clientAlive;
        std::shared_ptr<TarnApi::Cancellers> group;
        std::function<void (TarnApi::Result, Answer)> done;

        bool isWanted() const { return clientAlive->load() && (group == nullptr || ! group->isClosed()); }
    };

    /** Joins the call under way with this key; false when there is none, and the waiter's client
        is to make the call, which it ends with takeWaiters. Message thread. */
    template <typename Answer>
    bool joinOrBegin (const juce::String& key, Waiter<Answer> waiter)
    {
        auto& calls = std::get<Calls<Answer>> (callsUnderWay);
        const auto found = calls.find (key);
        const auto joined = found != calls.end();
        calls[key].push_back (std::move (waiter));
        return joined;
    }

    /** Ends the call with this key: the next one of that key is a new call. */
    template <typename Answer>
    std::vector<Waiter<Answer>> takeWaiters (const juce::String& key)
    {
        auto& calls = std::get<Calls<Answer>> (callsUnderWay);
        auto waiters = std::move (calls[key]);
        calls.erase (key);
        return waiters;
    }

private:
    struct FileStamp
    {
        bool exists = false;
        juce::int64 size = 0, modified = 0;

        bool operator== (const FileStamp& o) const
        {
            return exists == o.exists && size == o.size && modified == o.modified;
        }
    };

    FileStamp stampOfFile() const;
    void lookAtTokenFile();
    void tell (TarnApi::TokenChange);
    void tokenChanged (TarnApi::TokenChange);
    void endLink (const juce::String& error);

    const juce::File file;

    // Held while the token and its file change together, so the file is never read half way.
    juce::CriticalSection fileLock;
    mutable juce::CriticalSection tokenLock;
    juce::String token;
    FileStamp seen;
    double lastCheckMs = 0.0;

    juce::Array<TarnApi::SignInListener*> listeners;
    TarnApi::MachineLink link;
    const TarnApi* linkRunner = nullptr;
    int links = 0;

    template <typename Answer>
    using Calls = std::map<juce::String, std::vector<Waiter<Answer>>>;
    std::tuple<Calls<catalogue::Account>, Calls<TarnApi::Songs>> callsUnderWay;

    JUCE_DECLARE_NON_COPYABLE (MachineSignIn)
};
