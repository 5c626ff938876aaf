#include "editor/Platform.h"
#include "editor/PluginEditor.h"

void TarnEditor::start()
{
    auto& api = processorRef.api;

    if (! api.isSignedIn())
    {
        statusMessage.clear();
        linkCode.clear();
        showScreen (signedOut);
        return;
    }

    screen = checking;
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
    statusMessage.clear();

    const juce::Component::SafePointer<TarnEditor> safe (this);

    signIn = processorRef.api.connect (
        newAccount,
        [safe, newAccount] (TarnApi::LinkCode link)
        {
            if (safe == nullptr)
                return;

            if (link.error.isNotEmpty())
            {
                safe->statusMessage = link.error;
                safe->linkCode.clear();
                safe->showScreen (signedOut);
                return;
            }

            safe->linkCode = link.code;
            safe->statusMessage = newAccount ? "Your browser opened TARN. Make your account and choose a plan; then "
                                               "check that the browser shows this code and click Connect the app."
                                             : "Your browser opened TARN. Check that it shows this code, then click "
                                               "Connect the app.";
            safe->showScreen (linking);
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

            safe->statusMessage = message;
            safe->linkCode.clear();
            safe->showScreen (signedOut);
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
    statusMessage.clear();
    linkCode.clear();
    showScreen (signedOut);
}

void TarnEditor::disconnect()
{
    // Only an armed recording is cancelled: one the DAW has just stopped is still handed off,
    // and the hand-off keeps what it cannot send.
    processorRef.recorder.disarm();

    cancelSignIn();
    processorRef.api.setToken ({});
    statusMessage.clear();
    linkCode.clear();
    showScreen (signedOut);
}

void TarnEditor::refresh()
{
    // Until the main screen is up, Refresh starts over: the account first, then the songs.
    if (screen == ready)
        loadSongs();
    else
        start();
}

void TarnEditor::showCallFailure (const TarnApi::Result& result)
{
    if (processorRef.api.isSignedIn())
    {
        statusMessage = result.error;
        showScreen (unreachable);
        return;
    }

    showDisconnected();
}

void TarnEditor::showDisconnected()
{
    statusMessage = "You were disconnected. Connect again to continue.";
    linkCode.clear();
    showScreen (signedOut);
}

void TarnEditor::showScreen (Screen s)
{
    screen = s;
    resized();
    repaint();
}
