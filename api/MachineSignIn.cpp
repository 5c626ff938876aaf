#include "api/MachineSignIn.h"

#include "api/Listeners.h"
#include "api/LocalFiles.h"

#include <mutex>

namespace
{
const char* const runnerRemoved = "The plug-in that started this sign-in was removed. Connect again to continue.";

// The token file is looked at again no more often than this, however many instances ask.
constexpr double tokenCheckIntervalMs = 250.0;
} // namespace

std::shared_ptr<MachineSignIn> MachineSignIn::forTokenFile (const juce::File& tokenFile)
{
    static std::mutex mutex;
    static std::map<juce::String, std::weak_ptr<MachineSignIn>> machines;

    std::shared_ptr<MachineSignIn> machine;

    {
        const std::lock_guard<std::mutex> held (mutex);
        auto& slot = machines[tokenFile.getFullPathName()];
        machine = slot.lock();

        if (machine == nullptr)
        {
            machine = std::make_shared<MachineSignIn> (tokenFile);
            slot = machine;
            return machine;
        }
    }

    // A new instance starts from the file as it is now, as one in a process of its own would.
    machine->lookAtTokenFile();
    return machine;
}

MachineSignIn::MachineSignIn (const juce::File& tokenFile)
    : file (tokenFile)
    , token (storedTokenIn (tokenFile))
    , seen (stampOfFile())
{
}

MachineSignIn::FileStamp MachineSignIn::stampOfFile() const
{
    if (! file.existsAsFile())
        return {};

    return { true, file.getSize(), file.getLastModificationTime().toMilliseconds() };
}

juce::String MachineSignIn::getToken() const
{
    const juce::ScopedLock sl (tokenLock);
    return token;
}

void MachineSignIn::setToken (const juce::String& newToken, TarnApi::TokenChange why)
{
    // A token that could not travel in a header as it is would be no sign-in at all: it is
    // neither kept nor written.
    if (newToken.isNotEmpty() && ! isAcceptableToken (newToken))
        return;

    {
        const juce::ScopedLock fl (fileLock);

        {
            const juce::ScopedLock sl (tokenLock);
            token = newToken;
        }

        // The application folder is made, owner-only, by the first file written into it, never
        // by merely loading the plug-in: a host that only scans it leaves nothing behind.
        if (newToken.isEmpty())
            file.deleteFile();
        else if (makeOwnerOnlyFolder (file.getParentDirectory()))
            replaceOwnerOnly (file, newToken); // a secret: never partial, never world-readable

        seen = stampOfFile();
    }

    tell (why);
}

void MachineSignIn::refuse (const juce::String& sentToken)
{
    {
        const juce::ScopedLock sl (tokenLock);

        if (sentToken.isEmpty() || token != sentToken)
            return;
    }

    setToken ({}, TarnApi::TokenChange::refused);
}

void MachineSignIn::checkTokenFile()
{
    const auto now = juce::Time::getMillisecondCounterHiRes();

    if (now - lastCheckMs < tokenCheckIntervalMs)
        return;

    lastCheckMs = now;
    lookAtTokenFile();
}

void MachineSignIn::lookAtTokenFile()
{
    {
        // The file is being written by this process: the next check sees how it ended.
        const juce::ScopedTryLock fl (fileLock);

        if (! fl.isLocked())
            return;

        const auto stamp = stampOfFile();

        if (stamp == seen)
            return;

        seen = stamp;
        const auto stored = storedTokenIn (file);

        const juce::ScopedLock sl (tokenLock);

        if (stored == token)
            return;

        token = stored;
    }

    tell (TarnApi::TokenChange::elsewhere);
}

void MachineSignIn::tell (TarnApi::TokenChange why)
{
    juce::MessageManager::callAsync (
        [weak = weak_from_this(), why]
        {
            if (auto machine = weak.lock())
                machine->tokenChanged (why);
        });
}

void MachineSignIn::tokenChanged (TarnApi::TokenChange why)
{
    // A token that came from anywhere ends the link under way: there is nothing left for it to do.
    if (getToken().isNotEmpty() && link.state != TarnApi::MachineLink::State::none
        && link.state != TarnApi::MachineLink::State::ended)
    {
        if (link.signIn != nullptr)
            link.signIn->cancel();

        endLink ({});
    }

    tellEach (listeners, [why] (TarnApi::SignInListener& l) { l.tokenChanged (why); });
}

//==============================================================================
int MachineSignIn::beginLink (bool newAccount, const TarnApi& runner, std::shared_ptr<TarnApi::SignIn> signIn)
{
    link = { TarnApi::MachineLink::State::asking, newAccount, {}, {}, std::move (signIn) };
    linkRunner = &runner;
    tellEach (listeners, [] (TarnApi::SignInListener& l) { l.linkChanged(); });
    return ++links;
}

void MachineSignIn::linkCodeArrived (int number, const TarnApi::LinkCode& code, bool browserOpened)
{
    if (number != links || link.state != TarnApi::MachineLink::State::asking)
        return;

    if (code.error.isNotEmpty())
    {
        endLink (code.error);
        return;
    }

    link.state = TarnApi::MachineLink::State::showingCode;
    link.code = code.code;
    link.address = code.approvalAddress;
    link.browserOpened = browserOpened;
    tellEach (listeners, [] (TarnApi::SignInListener& l) { l.linkChanged(); });
}

void MachineSignIn::linkEnded (int number, const juce::String& error)
{
    if (number == links && link.state != TarnApi::MachineLink::State::ended)
        endLink (error);
}

void MachineSignIn::cancelLink()
{
    if (link.state == TarnApi::MachineLink::State::none || link.state == TarnApi::MachineLink::State::ended)
        return;

    if (link.signIn != nullptr)
        link.signIn->cancel();

    endLink ({});
}

void MachineSignIn::clientGoing (const TarnApi& client)
{
    // Its worker stops polling as it goes, so the link could never end otherwise.
    if (linkRunner == &client
        && (link.state == TarnApi::MachineLink::State::asking
            || link.state == TarnApi::MachineLink::State::showingCode))
        endLink (runnerRemoved);

    if (linkRunner == &client)
        linkRunner = nullptr;
}

void MachineSignIn::endLink (const juce::String& error)
{
    link.state = TarnApi::MachineLink::State::ended;
    link.code = {};
    link.error = error;
    linkRunner = nullptr;
    tellEach (listeners, [] (TarnApi::SignInListener& l) { l.linkChanged(); });
}
