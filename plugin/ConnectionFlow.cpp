/*
 * Drives one window's standing with the service as a state machine over the screen due. A start
 * asks for the account and the songs together and reaches the main screen once both have come;
 * failures pass through callFailed, which picks signed out, offline with a retry timer, or a look
 * for the kept copy. Token and link changes from the client enter through tokenChanged and
 * followLink, and may start over or bring back the connect screen. The starts counter lets late
 * answers of an earlier start be recognised and dropped. Where both the card and the screen
 * change, the card is set first.
 */
#include "plugin/ConnectionFlow.h"

#include "api/Listeners.h"

#include <optional>
#include <utility>

namespace
{
const char* const disconnectedHere = "You were disconnected. Connect again to continue.";
const char* const disconnectedElsewhere = "Disconnected in another TARN window. Connect again to continue.";

/** What the card says while the approval is awaited: where to approve, and what to check. */
juce::String linkInstructions (bool newAccount, bool browserOpened)
{
    if (browserOpened)
        return newAccount
                   ? "Your browser opened TARN. Make your account and choose a plan; then check that the browser "
                     "shows this code and click Connect the app."
                   : "Your browser opened TARN. Check that it shows this code, then click Connect the app.";

    return newAccount ? "Your browser didn't open. Open the address below in your browser, make your account and "
                        "choose a plan; then check that it shows this code and click Connect the app."
                      : "Your browser didn't open. Open the address below in your browser, check that it shows this "
                        "code, then click Connect the app.";
}
} // namespace

ConnectionFlow::ConnectionFlow (TarnApi& apiToUse, SessionModel& sessionToUse,
                                std::function<bool (const juce::String&)> pageOpener, KeptCatalogue keptCopy)
    : api (apiToUse)
    , session (sessionToUse)
    , openPage (std::move (pageOpener))
    , kept (std::move (keptCopy))
{
    // Constructing asks the service for nothing: the screen stays at checking until start runs or
    // a sign-in event moves it.
    api.addSignInListener (this);
    waitingVocals->addListener (this);
}

ConnectionFlow::~ConnectionFlow()
{
    // Both lists were given a plain pointer to this flow, so it has to leave them before it is
    // destroyed.
    api.removeSignInListener (this);
    waitingVocals->removeListener (this);

    // Nothing is left to try again once the window has gone: the client's calls go out as usual.
    if (offline)
        api.setOffline (false);
}

void ConnectionFlow::start()
{
    if (! api.isSignedIn())
    {
        // The connect screen must be due before followLink runs, since followLink takes up a code
        // already showing only on a connect screen or for a link it follows. A window opened in
        // the middle of a sign-in so goes straight on to linking.
        setCard ({}, {});
        showScreen (Screen::signedOut);
        followLink();
        return;
    }

    // A try while offline carries on the session shown: what was said of it still holds.
    if (! offline)
        tellEach (listeners, [] (Listener& l) { l.sessionStarted(); });

    // A retry from the unreachable card keeps the card up, which shows it trying again; one
    // while offline keeps the kept catalogue up.
    if (screen != Screen::unreachable && ! offline)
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

    // Shared by the callbacks of both calls, so it lives until the later one is done, whichever
    // order they come in.
    const auto answers = std::make_shared<Answers>();

    // Says whether an answer still counts. It no longer does once the flow has gone, a newer start
    // has begun or the other call has failed, so two failures of one start reach callFailed once
    // and schedule one retry, not two.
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
            // The account goes first because keep stores accountName with the songs, and
            // showAccount is what sets it. The flow is known to exist here, as arrived has just
            // checked it.
            safe->showAccount (*answers->account);
            safe->showSongs (*answers->songs);
            safe->keep (*answers->songs);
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
    // Clears the message and address but leaves any code up. followingLink is set before the link
    // is asked for, so that a change reported during linkMachine is already followed; the
    // followLink after it shows a link that was under way before the click.
    setCard ({}, code);
    followingLink = true;
    api.linkMachine (newAccount, openPage);
    followLink();
}

// Brings the card in line with the machine's link, whatever state it is in, so it can be called at
// any time. A window on its main screen stays there while another window links: it neither takes
// up the link nor reports its end.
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
            setCard (linkInstructions (link.newAccount, link.browserOpened), link.code, link.address);
            showScreen (Screen::linking);
            return;

        case State::ended:
            // Clearing the flag as it is read makes the end count once; a later call that still
            // finds the link ended returns here, and does not put an old error back on the card.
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

// Signing in restarts a flow on a connect screen, and also one on its main screen when the change
// came from elsewhere, as the account may be another. Signing out drops the kept copy on every
// path, even when the card needs no new message.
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

    forgetKeptCopy();

    // The window that disconnected has said so already.
    if (onConnectScreen)
        return;

    // Answers still on their way belong to the lost sign-in; without this they could bring the
    // main screen back over the connect screen.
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
    forgetKeptCopy();
    api.disconnect();
    // Set after the disconnect, so that a message tokenChanged may have put up during it does not
    // stay on the card of the window that asked.
    setCard ({}, {});
    showScreen (Screen::signedOut);
}

void ConnectionFlow::refresh()
{
    // Until the main screen is up, Refresh starts over: the account and the songs.
    if (screen == Screen::ready && ! offline)
        loadSongs();
    else
        start();
}

// On failure then is dropped and callFailed decides what shows, so a caller can't count on it
// running.
void ConnectionFlow::loadSongs (std::function<void()> then)
{
    api.songs (answerOrFailure<TarnApi::Songs> (
                   [then] (ConnectionFlow& flow, TarnApi::Songs answer)
                   {
                       flow.showSongs (answer);
                       flow.keep (std::move (answer));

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
    setOffline (false);
    showScreen (Screen::ready);
}

void ConnectionFlow::keep (TarnApi::Songs songs)
{
    // The captures are evaluated here, on the message thread: the token and stamp are those of the
    // moment the answer was shown, not of when the job gets its turn. The job holds copies and no
    // reference to the flow, so it may outlast the window.
    api.getCallPool().addJob ([copy = kept, token = api.currentToken(), stamp = KeptCatalogue::currentStamp(),
                               answer = KeptCatalogue::Copy { accountName, std::move (songs) }]
                              { copy.keep (token, answer, stamp); });
}

void ConnectionFlow::showAccount (const catalogue::Account& account)
{
    accountName = account.name;
    tracksLeft = account.tracksLeft;
    quotaText = account.tracksLeft + " of " + account.tracksPerMonth + " tracks left";
    tellEach (listeners, [] (Listener& l) { l.accountChanged(); });
}

void ConnectionFlow::callFailed (const TarnApi::Result& result)
{
    // The token is checked first, since without one neither the offline screen nor the kept copy
    // may show. A retry made while offline leaves the screen at ready, so its failure lands in the
    // second case and lengthens the wait.
    if (! api.isSignedIn())
    {
        showDisconnected();
        return;
    }

    // The main screen stays: what it shows is on this computer, and the flow tries again.
    if (screen == Screen::ready)
    {
        setOffline (true);
        tryAgainLater();
        return;
    }

    showKeptCopyOrCard (result);
}

void ConnectionFlow::showKeptCopyOrCard (const TarnApi::Result& result)
{
    const auto thisStart = starts;

    // The job reads with its own copies and merely carries the weak reference along; it is tested
    // and used back on the message thread, where the flow may meanwhile have been destroyed.
    api.getCallPool().addJob (
        [safe = juce::WeakReference<ConnectionFlow> (this), copy = kept, token = api.currentToken(), result, thisStart]
        {
            auto found = copy.read (token);

            juce::MessageManager::callAsync (
                [safe, found = std::move (found), result, thisStart]
                {
                    // A later start, or a disconnect, decides what shows now.
                    if (safe == nullptr || safe->starts != thisStart)
                        return;

                    if (found.has_value())
                    {
                        safe->showKeptCopy (*found);
                        return;
                    }

                    safe->setCard (result.error, safe->code);
                    safe->showScreen (Screen::unreachable);
                });
        });
}

void ConnectionFlow::showKeptCopy (const KeptCatalogue::Copy& copy)
{
    // The tracks left are the service's to say, and it can't be asked.
    accountName = copy.accountName;
    quotaText = {};
    tellEach (listeners, [] (Listener& l) { l.accountChanged(); });

    setCard ({}, {});
    screen = Screen::ready;
    session.showSongs (copy.songs);
    // Offline is set before showScreen, so that listeners told of the screen already find
    // isOffline true and no vocals are offered.
    setOffline (true);
    showScreen (Screen::ready);
    tryAgainLater();
}

void ConnectionFlow::forgetKeptCopy()
{
    kept.forget();
    setOffline (false);
}

void ConnectionFlow::setOffline (bool nowOffline)
{
    // Coming online ends the retries and returns the wait to 2000 ms for the next outage. Setting
    // offline again while offline leaves the wait alone, which lets repeated failures stretch it.
    if (! nowOffline)
    {
        stopTimer();
        retryDelayMs = firstRetryMs;
    }

    if (offline == nowOffline)
        return;

    offline = nowOffline;
    api.setOffline (nowOffline);

    // Coming back is when the vocals recorded meanwhile are offered, even after a Later.
    if (! nowOffline)
        vocalsPutOff = false;

    tellEach (listeners, [] (Listener& l) { l.offlineChanged(); });
    updateVocalsOffer();
}

juce::String ConnectionFlow::getVocalsOffer() const
{
    if (vocalsOffered == 0)
        return {};

    const auto offer =
        juce::String (vocalsOffered) + (vocalsOffered == 1 ? " vocal" : " vocals") + " recorded offline:";
    return vocalsError.isEmpty() ? offer : vocalsError + " " + offer;
}

void ConnectionFlow::sendWaitingVocals()
{
    vocalsError = {};
    waitingVocals->sendAll (api,
                            [safe = juce::WeakReference<ConnectionFlow> (this)] (int, juce::String error)
                            {
                                if (safe == nullptr)
                                    return;

                                if (! safe->api.isSignedIn())
                                {
                                    safe->showDisconnected();
                                    return;
                                }

                                // What could not be sent is offered again, with the reason.
                                safe->vocalsError = error;
                                // No real count is -1, so updateVocalsOffer sees a change and
                                // tells the listeners even when as many vocals wait as before.
                                // With 2 offered and 2 still waiting, the new error would
                                // otherwise go unannounced.
                                safe->vocalsOffered = -1;
                                safe->updateVocalsOffer();
                            });
}

void ConnectionFlow::sendWaitingVocalsLater()
{
    vocalsPutOff = true;
    updateVocalsOffer();
}

void ConnectionFlow::waitingVocalsChanged()
{
    updateVocalsOffer();
}

void ConnectionFlow::updateVocalsOffer()
{
    // The waiting vocals are listed only when they could be offered; in any other state the count
    // is 0, which withdraws an offer already made.
    const auto offerable = screen == Screen::ready && ! offline && ! vocalsPutOff && api.isSignedIn();
    const auto count = offerable ? (int) WaitingVocals::list().size() : 0;

    if (count == vocalsOffered)
        return;

    vocalsOffered = count;
    tellEach (listeners, [] (Listener& l) { l.vocalsOfferChanged(); });
}

void ConnectionFlow::tryAgainLater()
{
    // Arms the timer with the current wait, then doubles it for the next failure: 2, 4, 8, 16 and
    // 32 seconds, then 60 from there on, as 64 is over the limit.
    startTimer (retryDelayMs);
    retryDelayMs = juce::jmin (retryDelayMs * 2, longestRetryMs);
}

void ConnectionFlow::timerCallback()
{
    // A JUCE timer repeats until stopped. Stopping it makes this a single try, and the next is
    // armed only when this one has failed.
    stopTimer();
    start();
}

void ConnectionFlow::showDisconnected()
{
    forgetKeptCopy();

    setCard (disconnectedHere, {});
    showScreen (Screen::signedOut);
}

void ConnectionFlow::showScreen (Screen s)
{
    screen = s;
    tellEach (listeners, [] (Listener& l) { l.screenChanged(); });
    // The offer depends on the screen, so it is worked out again after each change.
    updateVocalsOffer();
}

void ConnectionFlow::setCard (const juce::String& newMessage, const juce::String& newCode,
                              const juce::String& newAddress)
{
    // All three are replaced, so a call that gives no address clears the last one. A caller may
    // pass the code member itself to keep it.
    message = newMessage;
    code = newCode;
    address = newAddress;
    tellEach (listeners, [] (Listener& l) { l.cardChanged(); });
}
