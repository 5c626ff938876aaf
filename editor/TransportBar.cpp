#include "editor/TransportBar.h"

#include "editor/LayoutSteps.h"
#include "editor/TarnLook.h"

namespace
{
constexpr int buttonSize = 28;
} // namespace

TransportBar::SignButton::SignButton (Sign s)
    : juce::Button ({})
    , sign (s)
{
}

void TransportBar::SignButton::setSign (Sign s)
{
    if (sign != s)
    {
        sign = s;
        repaint();
    }
}

void TransportBar::SignButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    getLookAndFeel().drawButtonBackground (g, *this, tarn::coal, highlighted, down);

    // The sign sits in the middle third of the button.
    const auto area = getLocalBounds().toFloat().withSizeKeepingCentre (10.0f, 10.0f);
    juce::Path shape;

    switch (sign)
    {
        case Sign::play:
            shape.addTriangle (area.getX() + 1.0f, area.getY(), area.getRight(), area.getCentreY(), area.getX() + 1.0f,
                               area.getBottom());
            break;
        case Sign::stop:
            shape.addRectangle (area);
            break;
        case Sign::toStart:
            shape.addRectangle (area.getX(), area.getY(), 2.0f, area.getHeight());
            shape.addTriangle (area.getRight(), area.getY(), area.getX() + 2.0f, area.getCentreY(), area.getRight(),
                               area.getBottom());
            break;
    }

    // On the accent of a toggled button the sign is dark, as a primary button's text is.
    g.setColour (getToggleState() ? tarn::ink : tarn::paper);
    g.fillPath (shape);
}

//==============================================================================
TransportBar::TransportBar (StandaloneTransport& t, SessionModel& s)
    : transport (t)
    , session (s)
{
    message.onChange = [this]
    {
        if (onMessageChanged != nullptr)
            onMessageChanged();
    };

    playStop.onClick = [this]
    {
        if (transport.isRunning())
            transport.stop();
        else
            transport.play();
    };
    toStart.onClick = [this] { transport.returnToStart(); };

    toStart.setTitle ("Return to start");
    toStart.setTooltip ("Return to start");

    for (auto* button : { &playStop, &toStart })
        addAndMakeVisible (button);

    transport.addChangeListener (this);
    session.addListener (this);
    showTransport();
}

TransportBar::~TransportBar()
{
    session.removeListener (this);
    transport.removeChangeListener (this);
}

void TransportBar::changeListenerCallback (juce::ChangeBroadcaster*)
{
    showTransport();
}

void TransportBar::showTransport()
{
    const auto fetchEnded = wasFetching && ! transport.isFetching();
    wasFetching = transport.isFetching();

    if (fetchEnded && onFetchEnded != nullptr)
        onFetchEnded();

    const auto running = transport.isRunning();
    const auto label = running ? "Stop" : "Play the take's mix";
    playStop.setSign (running ? SignButton::Sign::stop : SignButton::Sign::play);
    playStop.setToggleState (running, juce::dontSendNotification);
    playStop.setTitle (label);
    playStop.setTooltip (label);

    // What the transport says stands until it says something else, or another song is shown.
    const auto& status = transport.getStatus();

    if (status == said)
        return;

    said = status;
    message.set (status.isNotEmpty() ? session.getSongId() : juce::String(), status);
}

void TransportBar::songSelected()
{
    message.songShown (session.getSongId());
}

void TransportBar::resized()
{
    using namespace layout;

    auto row = getLocalBounds().withSizeKeepingCentre (getWidth(), juce::jmin (getHeight(), buttonSize));
    placeAndShow (playStop, left (row, buttonSize));
    placeAndShow (toStart, right (row, buttonSize));
}

void TransportBar::visibilityChanged()
{
    // A screen without these controls could not stop the mix, so it stops with them. Every
    // layout hides them and shows them again at once: only a bar still hidden after it counts.
    if (isVisible())
        return;

    juce::MessageManager::callAsync (
        [self = juce::Component::SafePointer<TransportBar> (this)]
        {
            if (self != nullptr && ! self->isVisible())
                self->transport.stop();
        });
}
