#pragma once

#include <JuceHeader.h>

#include <functional>

/** The card the window shows while it is not signed in: the invitation to connect, the code to
    check while the browser approval is awaited, or the news that TARN can't be reached. It says
    what the sign-in it stands for has to say, and nothing of the rest of the window.

    It fills the window below the header and paints no background of its own.
*/
class SignInCard
    : public juce::Component
    , private juce::Timer
{
public:
    enum class Face
    {
        signedOut,
        linking,
        unreachable
    };

    SignInCard();

    std::function<void (bool newAccount)> onConnect;
    std::function<void()> onCancel;
    std::function<void()> onRefresh;
    std::function<void()> onDisconnect;

    /** Which card is shown; the window's screen decides. */
    void setFace (Face);

    /** What the card says under its title: why the plug-in is signed out, the browser
        instructions or the call's error; empty shows the connect explanation. */
    void setMessage (const juce::String& text);
    const juce::String& getMessage() const { return message; }

    /** The device-link code shown while linking. */
    void setCode (const juce::String& code);
    const juce::String& getCode() const { return linkCode; }

    /** The approval page's address, shown while linking as text to select or copy, for when no
        browser opened or the user wants another one. */
    void setAddress (const juce::String& address);
    const juce::String& getAddress() const { return approvalAddress; }

    /** The sign-in the card told of is over: no message, no code. */
    void clear();

    /** What the card says under its title. On the unreachable face it says what to do rather
        than repeat the title. */
    juce::String getBody() const;

    /** A Refresh clicked on the unreachable face is under way: the button says so and waits
        until the next message (the answer) arrives, and shows at least long enough to be seen. */
    bool isRetrying() const { return retrying; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    Face face = SignInCard::Face::signedOut;
    juce::String message;
    juce::String linkCode;
    juce::String approvalAddress;
    bool retrying = false;
    bool retryAnswered = false;
    juce::uint32 retryStartedMs = 0;

    void startRetry();
    void retryAnswerArrived();
    void endRetry();
    void timerCallback() override;

    juce::TextButton connectButton { "Connect to TARN" };
    juce::TextButton createAccountButton { "New to TARN? Create an account" };
    juce::TextButton cancelButton { "Cancel" };
    juce::TextButton refreshButton { "Refresh" };
    juce::TextButton disconnectButton { "Disconnect" };
    juce::TextEditor addressField;
    juce::TextButton copyAddressButton { "Copy address" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SignInCard)
};
