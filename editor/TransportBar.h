#pragma once

#include "editor/TakesMessage.h"
#include "plugin/PluginProcessor.h"

/** The Standalone's transport controls, at the head of the window where a host's transport is
    told: play or stop, and back to the start. The header's DAW status beside them tells the
    position. Why a play did not start is the bar's message, which the window shows under its
    header whichever pane is open. Message thread only.
*/
class TransportBar
    : public juce::Component
    , private juce::ChangeListener
    , private SessionModel::Listener
{
public:
    TransportBar (StandaloneTransport&, SessionModel&);
    ~TransportBar() override;

    /** The width the two buttons take. */
    static constexpr int width = 64;

    juce::Button& playButton() { return playStop; }

    /** Called when a fetch of the mix has ended: the mix may be on disk now. */
    std::function<void()> onFetchEnded;
    /** Called when the message has changed. */
    std::function<void()> onMessageChanged;

    /** What the transport says about the selected song (why it does not play, what it fetches);
        empty when it has nothing to say or another song is shown. */
    juce::String getMessage() const { return message.textFor (session.getSongId()); }

    void resized() override;
    void visibilityChanged() override;

    /** A square button with a transport sign drawn on it. */
    class SignButton : public juce::Button
    {
    public:
        enum class Sign
        {
            play,
            stop,
            toStart
        };

        explicit SignButton (Sign);
        void setSign (Sign);

        void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    private:
        Sign sign;
    };

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void showTransport();
    void songSelected() override;

    StandaloneTransport& transport;
    SessionModel& session;
    TakesMessage message;
    juce::String said; // the transport's status last put in the message
    bool wasFetching = false;

    SignButton playStop { SignButton::Sign::play };
    SignButton toStart { SignButton::Sign::toStart };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TransportBar)
};
