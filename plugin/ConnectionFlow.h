#pragma once

#include "api/TarnApi.h"
#include "plugin/KeptCatalogue.h"
#include "plugin/SessionModel.h"
#include "plugin/WaitingVocals.h"

#include <functional>
#include <memory>

/** How a window stands with the service, kept apart from the window: the device sign-in, the
    account and catalogue fetches that follow it, the texts the sign-in card says and which
    screen is due. The window shows what this says and hands it the clicks.

    Its account and catalogue calls go when it goes. A device sign-in it started carries on, so
    that an approval in the browser still signs the plug-in in. The sign-in is the machine's, so
    every flow follows it: a device link started in any window shows its code on every connect
    screen, a sign-in anywhere brings each flow to the main screen, and a Disconnect anywhere
    brings each back to the connect screen, saying why.

    Each catalogue it shows from the service is kept on this computer as well. When the service
    can't be reached, the main screen stays, or comes up with the kept copy, and the flow is
    offline: it tries again on its own, waiting longer each time, until the service answers.
    Message thread only.
*/
class ConnectionFlow
    : private TarnApi::SignInListener
    , private juce::Timer
    , private WaitingVocals::Listener
{
public:
    enum class Screen
    {
        checking,
        signedOut,
        linking,
        ready,
        unreachable
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** The screen due was set, perhaps to the one already due. */
        virtual void screenChanged() {}
        /** The card's message and code were set, perhaps to what they were: an answer arrived. */
        virtual void cardChanged() {}
        /** The account's name or tracks left changed. */
        virtual void accountChanged() {}
        /** A start found a token: whatever was said of an earlier session is out of date. */
        virtual void sessionStarted() {}
        /** The songs answer arrived and is about to be shown. */
        virtual void songsAnswered() {}
        /** The main screen started or stopped showing what is on this computer only. */
        virtual void offlineChanged() {}
        /** The offer to send the vocals recorded offline came, changed or went. */
        virtual void vocalsOfferChanged() {}
    };

    /** openPage opens an address of the service in the browser, as the device sign-in asks, and
        says whether a browser could be started. */
    ConnectionFlow (TarnApi&, SessionModel&, std::function<bool (const juce::String& address)> openPage,
                    KeptCatalogue kept = KeptCatalogue());
    ~ConnectionFlow() override;

    void addListener (Listener* l) { listeners.addIfNotAlreadyThere (l); }
    void removeListener (Listener* l) { listeners.removeFirstMatchingValue (l); }

    //==============================================================================
    /** Asks for the account and the songs, or makes the connect screen due when signed out. */
    void start();
    /** Starts a device sign-in, for a new account or an existing one; shows the one under way
        instead when there is one. */
    void connect (bool newAccount);
    /** Ends the device sign-in under way, in every window, and goes back to the connect screen. */
    void cancelLink();
    /** Forgets the token and the kept catalogue on this machine and makes the connect screen due. */
    void disconnect();
    /** Reloads the songs on the main screen; offline or elsewhere starts over with the account. */
    void refresh();
    /** Asks for the catalogue; once its answer is shown, then runs (when given). */
    void loadSongs (std::function<void()> then = nullptr);
    /** Asks for the account again, as when a new take has used one of the month's tracks. */
    void reloadAccount();

    /** The songs answer: the session shows it, and the main screen is due. */
    void showSongs (TarnApi::Songs);
    /** The account line: the name and the tracks left this month. */
    void showAccount (const catalogue::Account&);
    /** A failed call: offline on the main screen, or with a kept catalogue to show, else
        unreachable while the token survives; signed out without it. */
    void callFailed (const TarnApi::Result&);
    /** A call found the client signed out. */
    void showDisconnected();
    void showScreen (Screen);

    //==============================================================================
    Screen getScreen() const { return screen; }
    /** What the sign-in card says under its title: why the plug-in is signed out, the browser
        instructions or the failed call's error. */
    const juce::String& getMessage() const { return message; }
    /** The device-link code to compare in the browser while linking. */
    const juce::String& getCode() const { return code; }
    /** The approval page's address while linking, for the user to open when no browser did. */
    const juce::String& getAddress() const { return address; }
    const juce::String& getAccountName() const { return accountName; }
    const juce::String& getQuotaText() const { return quotaText; }
    /** The tracks left this month as the service said, empty before the account arrives. */
    const juce::String& getTracksLeft() const { return tracksLeft; }
    /** The device sign-in of the machine started last, or null. */
    const TarnApi::SignIn* getSignIn() const { return api.getMachineLink().signIn.get(); }

    /** True while the main screen shows what is on this computer, the service out of reach. */
    bool isOffline() const { return offline; }
    /** How long the flow waits before its next try while offline. */
    int getRetryDelayMs() const { return retryDelayMs; }

    /** "2 vocals recorded offline:" while the service answers and vocals recorded without it
        wait to be sent; empty when there is nothing to offer, or the user said Later. */
    juce::String getVocalsOffer() const;
    /** Sends the vocals offered; each goes once, whichever window sends it. */
    void sendWaitingVocals();
    /** Offers them no more until the service has been away and come back. */
    void sendWaitingVocalsLater();

    static constexpr int firstRetryMs = 2000;
    static constexpr int longestRetryMs = 60000;

private:
    void timerCallback() override;
    /** Keeps the catalogue the service sent, off the message thread. */
    void keep (TarnApi::Songs);
    /** Shows the kept catalogue offline, or the unreachable card when there is none for this
        sign-in; the disk is read off the message thread. */
    void showKeptCopyOrCard (const TarnApi::Result&);
    void showKeptCopy (const KeptCatalogue::Copy&);
    /** Signed out: the kept catalogue goes, and there is nothing to try again. */
    void forgetKeptCopy();
    void setOffline (bool);
    void tryAgainLater();
    void waitingVocalsChanged() override;
    void updateVocalsOffer();
    void setCard (const juce::String& newMessage, const juce::String& newCode, const juce::String& newAddress = {});
    void tokenChanged (TarnApi::TokenChange) override;
    void linkChanged() override;
    /** Shows the machine's device link as it stands, on the connect screens. */
    void followLink();

    /** A callback for a call whose failure ends the main screen: while this flow exists, it hands
        the answer of a successful call to onAnswer and a failed call to callFailed. */
    template <typename Answer>
    std::function<void (TarnApi::Result, Answer)>
        answerOrFailure (std::function<void (ConnectionFlow&, Answer)> onAnswer)
    {
        return [safe = juce::WeakReference<ConnectionFlow> (this), onAnswer] (TarnApi::Result result, Answer answer)
        {
            if (safe == nullptr)
                return;

            if (result.ok())
                onAnswer (*safe, std::move (answer));
            else
                safe->callFailed (result);
        };
    }

    TarnApi& api;
    SessionModel& session;
    const std::function<bool (const juce::String&)> openPage;
    juce::Array<Listener*> listeners;

    Screen screen = Screen::checking;
    juce::String message, code, address;
    juce::String accountName, quotaText, tracksLeft;

    // The account and songs calls: they serve only the window, and go with it.
    TarnApi::CallGroup calls;
    bool followingLink = false; // the machine's device link is shown here, and its end will be
    int starts = 0;             // counts the account-and-songs starts, so that only the latest's answers count

    const KeptCatalogue kept;
    bool offline = false;
    int retryDelayMs = firstRetryMs;

    juce::SharedResourcePointer<WaitingVocals> waitingVocals;
    int vocalsOffered = 0;
    juce::String vocalsError; // why the last send left vocals waiting
    bool vocalsPutOff = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ConnectionFlow)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConnectionFlow)
};
