#include "editor/Platform.h"
#include "editor/PluginEditor.h"

void TarnEditor::start()
{
    if (! api.isSignedIn())
    {
        signInCard.clear();
        showScreen (Screen::signedOut);
        return;
    }

    // Signed in afresh: whatever the takes pane said belongs to an earlier session.
    takesPane.message().clear();

    // A retry from the unreachable card keeps the card up, which shows it trying again.
    if (screen != Screen::unreachable)
    {
        screen = Screen::checking;
        resized();
    }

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
        [safe = juce::Component::SafePointer<TarnEditor> (this), answers, thisStart] (const TarnApi::Result& r)
    {
        if (safe == nullptr || answers->failed || safe->starts != thisStart)
            return false;

        if (! r.ok())
        {
            answers->failed = true;
            safe->showCallFailure (r);
            return false;
        }

        return true;
    };

    const auto showWhenBothCame = [safe = juce::Component::SafePointer<TarnEditor> (this), answers]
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
        &windowCalls);

    api.songs (
        [arrived, showWhenBothCame, answers] (TarnApi::Result r, TarnApi::Songs songs)
        {
            if (arrived (r))
            {
                answers->songs = std::move (songs);
                showWhenBothCame();
            }
        },
        &windowCalls);
}

void TarnEditor::showAccount (const catalogue::Account& account)
{
    accountName = account.name;
    quotaText = account.tracksLeft + " of " + account.tracksPerMonth + " tracks left";
}

void TarnEditor::connect (bool newAccount)
{
    signInCard.setMessage ({});

    const juce::Component::SafePointer<TarnEditor> safe (this);

    signIn = api.connect (
        newAccount,
        [safe, newAccount] (TarnApi::LinkCode link)
        {
            if (safe == nullptr)
                return;

            if (link.error.isNotEmpty())
            {
                safe->signInCard.setMessage (link.error);
                safe->signInCard.setCode ({});
                safe->showScreen (Screen::signedOut);
                return;
            }

            safe->signInCard.setCode (link.code);
            safe->signInCard.setMessage (newAccount
                                             ? "Your browser opened TARN. Make your account and choose a plan; then "
                                               "check that the browser shows this code and click Connect the app."
                                             : "Your browser opened TARN. Check that it shows this code, then click "
                                               "Connect the app.");
            safe->showScreen (Screen::linking);
            platform::openUrl (link.approvalAddress);
        },
        [safe] (juce::String message)
        {
            if (safe == nullptr)
                return;

            if (message.isEmpty())
            {
                safe->start();
                return;
            }

            safe->signInCard.setMessage (message);
            safe->signInCard.setCode ({});
            safe->showScreen (Screen::signedOut);
        });
}

void TarnEditor::cancelSignIn()
{
    if (signIn != nullptr)
        signIn->cancel();
}

void TarnEditor::cancelLink()
{
    cancelSignIn();
    signInCard.clear();
    showScreen (Screen::signedOut);
}

void TarnEditor::disconnect()
{
    // Only an armed recording is cancelled: one the DAW has just stopped is still handed off,
    // and the hand-off keeps what it cannot send.
    processorRef.getRecorder().disarm();

    ++starts;
    cancelSignIn();
    api.setToken ({});
    signInCard.clear();
    showScreen (Screen::signedOut);
}

void TarnEditor::refresh()
{
    // Until the main screen is up, Refresh starts over: the account and the songs.
    if (screen == Screen::ready)
        loadSongs();
    else
        start();
}

void TarnEditor::showCallFailure (const TarnApi::Result& result)
{
    if (api.isSignedIn())
    {
        signInCard.setMessage (result.error);
        showScreen (Screen::unreachable);
        return;
    }

    showDisconnected();
}

void TarnEditor::showDisconnected()
{
    signInCard.setMessage ("You were disconnected. Connect again to continue.");
    signInCard.setCode ({});
    showScreen (Screen::signedOut);
}

void TarnEditor::showScreen (Screen s)
{
    screen = s;
    resized();
    repaint();
}
