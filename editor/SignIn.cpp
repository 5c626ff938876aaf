#include "editor/Platform.h"
#include "editor/PluginEditor.h"

void TarnEditor::start()
{
    auto& api = processorRef.api;

    if (! api.isSignedIn())
    {
        signInCard.clear();
        showScreen (Screen::signedOut);
        return;
    }

    // Signed in afresh: whatever the takes pane said belongs to an earlier session.
    takesMessage.clear();
    screen = Screen::checking;
    resized();

    api.me (answerOrShowFailure<catalogue::Account> (
                [] (TarnEditor& editor, catalogue::Account account)
                {
                    editor.accountName = account.name;
                    editor.quotaText = account.tracksLeft + " of " + account.tracksPerMonth + " tracks left";
                    editor.loadSongs();
                }),
            &windowCalls);
}

void TarnEditor::connect (bool newAccount)
{
    signInCard.setMessage ({});

    const juce::Component::SafePointer<TarnEditor> safe (this);

    signIn = processorRef.api.connect (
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
    processorRef.recorder.disarm();

    cancelSignIn();
    processorRef.api.setToken ({});
    signInCard.clear();
    showScreen (Screen::signedOut);
}

void TarnEditor::refresh()
{
    // Until the main screen is up, Refresh starts over: the account first, then the songs.
    if (screen == Screen::ready)
        loadSongs();
    else
        start();
}

void TarnEditor::showCallFailure (const TarnApi::Result& result)
{
    if (processorRef.api.isSignedIn())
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
