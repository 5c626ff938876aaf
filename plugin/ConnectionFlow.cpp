#include "plugin/ConnectionFlow.h"

#include "api/Listeners.h"

#include <optional>
#include <utility>

namespace
{
const char* const disconnectedHere = "You were disconnected. Connect again to continue.";
const char* const disconnectedElsewhere = "Disconnected in another TARN window. Connect again to continue.";

juce::String linkInstructions (bool newAccount)
{
    return newAccount ? "Your browser opened TARN. Make your account and choose a plan; then check that the browser "
                        "shows this code and click Connect the app."
                      : "Your browser opened TARN. Check that it shows this code, then click Connect the app.";
}
} // namespace

ConnectionFlow::ConnectionFlow (TarnApi& apiToUse, SessionModel& sessionToUse,
                                std::function<void (const juce::String&)> pageOpener)
    : api (apiToUse)
    , session (sessionToUse)
    , openPage (std::move (pageOpener))
{
    api.addSignInListener (this);
}

ConnectionFlow::~ConnectionFlow()
{
    api.removeSignInListener (this);
}

void ConnectionFlow::start()
{
    if (! api.isSignedIn())
    {
        setCard ({}, {});
        showScreen (Screen::signedOut);
        followLink();
        return;
    }

    tellEach (listeners, [] (Listener& l) { l.sessionStarted(); });

    // A retry from the unreachable card keeps the card up, which shows it trying again.
    if (screen != Screen::unreachable)
        showScreen (Screen::checking);

    // A later start, or a disconnect, makes this one's answers stale.
    const auto thisStart = ++starts;

    // The account and the songs are asked for together; the main screen shows once both have
    // come, and the first failure is the one shown.
    struct Answers
    {
        std::optional<catalogue::Account> account;
        std::optional<TarnApi::Songs> songs;
        bool failed = false;
    };

    const auto answers = std::make_shared<Answers>();

    const auto arrived =
        [safe = juce::WeakReference<ConnectionFlow> (this), answers, thisStart] (const TarnApi::Result& r)
    {
        if (safe == nullptr || answers->failed || safe->starts != thisStart)
            return false;

        if (! r.ok())
        {
            answers->failed = true;
            safe->callFailed (r);
            return false;
        }

        return true;
    };

    const auto showWhenBothCame = [safe = juce::WeakReference<ConnectionFlow> (this), answers]
    {
        if (answers->account.has_value() && answers->songs.has_value())
        {
            safe->showAccount (*answers->account);
            safe->showSongs (*answers->songs);
        }
    };

    api.me (
        [arrived, showWhenBothCame, answers] (TarnApi::Result r, catalogue::Account account)
        {
            if (arrived (r))
            {
                answers->account = std::move (account);
                showWhenBothCame();
            }
        },
        &calls);

    api.songs (
        [arrived, showWhenBothCame, answers] (TarnApi::Result r, TarnApi::Songs songs)
        {
            if (arrived (r))
            {
                answers->songs = std::move (songs);
                showWhenBothCame();
            }
        },
        &calls);
}

void ConnectionFlow::connect (bool newAccount)
{
    setCard ({}, code);
    followingLink = true;
    api.linkMachine (newAccount, openPage);
    followLink();
}

void ConnectionFlow::followLink()
{
    using State = TarnApi::MachineLink::State;
    const auto& link = api.getMachineLink();
    const auto onConnectScreen = screen == Screen::signedOut || screen == Screen::linking;

    switch (link.state)
    {
        case State::none:
            return;

        case State::asking:
            followingLink = followingLink || onConnectScreen;
            return;

        case State::showingCode:
            if (! followingLink && ! onConnectScreen)
                return;

            followingLink = true;
            setCard (linkInstructions (link.newAccount), link.code);
            showScreen (Screen::linking);
            return;

        case State::ended:
            if (! std::exchange (followingLink, false))
                return;

            if (api.isSignedIn())
            {
                if (onConnectScreen)
                    start();

                return;
            }

            setCard (link.error, {});
            showScreen (Screen::signedOut);
            return;
    }
}

void ConnectionFlow::linkChanged()
{
    followLink();
}

void ConnectionFlow::tokenChanged (TarnApi::TokenChange why)
{
    const auto onConnectScreen = screen == Screen::signedOut || screen == Screen::linking;

    if (api.isSignedIn())
    {
        // Signed in from another window or another process, perhaps to another account.
        if (onConnectScreen || why == TarnApi::TokenChange::elsewhere)
            start();

        return;
    }

    // The window that disconnected has said so already.
    if (onConnectScreen)
        return;

    ++starts;
    setCard (why == TarnApi::TokenChange::refused ? disconnectedHere : disconnectedElsewhere, {});
    showScreen (Screen::signedOut);
}

void ConnectionFlow::cancelLink()
{
    api.cancelMachineLink();
    setCard ({}, {});
    showScreen (Screen::signedOut);
}

void ConnectionFlow::disconnect()
{
    ++starts;
    api.disconnect();
    setCard ({}, {});
    showScreen (Screen::signedOut);
}

void ConnectionFlow::refresh()
{
    // Until the main screen is up, Refresh starts over: the account and the songs.
    if (screen == Screen::ready)
        loadSongs();
    else
        start();
}

void ConnectionFlow::loadSongs (std::function<void()> then)
{
    api.songs (answerOrFailure<TarnApi::Songs> (
                   [then] (ConnectionFlow& flow, TarnApi::Songs answer)
                   {
                       flow.showSongs (std::move (answer));

                       if (then != nullptr)
                           then();
                   }),
               &calls);
}

void ConnectionFlow::reloadAccount()
{
    api.me (answerOrFailure<catalogue::Account> ([] (ConnectionFlow& flow, catalogue::Account account)
                                                 { flow.showAccount (account); }),
            &calls);
}

void ConnectionFlow::showSongs (TarnApi::Songs newSongs)
{
    setCard ({}, {});
    tellEach (listeners, [] (Listener& l) { l.songsAnswered(); });

    // The session's listeners already find the main screen due while it shows the songs.
    screen = Screen::ready;
    session.showSongs (std::move (newSongs));
    showScreen (Screen::ready);
}

void ConnectionFlow::showAccount (const catalogue::Account& account)
{
    accountName = account.name;
    quotaText = account.tracksLeft + " of " + account.tracksPerMonth + " tracks left";
    tellEach (listeners, [] (Listener& l) { l.accountChanged(); });
}

void ConnectionFlow::callFailed (const TarnApi::Result& result)
{
    if (! api.isSignedIn())
    {
        showDisconnected();
        return;
    }

    setCard (result.error, code);
    showScreen (Screen::unreachable);
}

void ConnectionFlow::showDisconnected()
{
    setCard (disconnectedHere, {});
    showScreen (Screen::signedOut);
}

void ConnectionFlow::showScreen (Screen s)
{
    screen = s;
    tellEach (listeners, [] (Listener& l) { l.screenChanged(); });
}

void ConnectionFlow::setCard (const juce::String& newMessage, const juce::String& newCode)
{
    message = newMessage;
    code = newCode;
    tellEach (listeners, [] (Listener& l) { l.cardChanged(); });
}
