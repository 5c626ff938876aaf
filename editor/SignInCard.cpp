/*
 * Shows one of three faces of the sign-in and turns button clicks into the callbacks its owner
 * sets. setFace picks the face; resized then shows that face's controls, and paint draws the
 * title, code and body around them, so the two must agree on their offsets. A click on Refresh
 * starts a retry, which keeps the button disabled until setMessage has brought an answer and
 * shortestRetryMs has passed, or until setFace leaves the unreachable face.
 */
#include "editor/SignInCard.h"

#include "compat/JuceCompat.h"
#include "editor/LayoutSteps.h"
#include "editor/TarnLook.h"
#include "editor/TextDrawing.h"

namespace
{
using layout::left;
using layout::placeAndShow;
using text::drawParagraph;

// Long enough for a retry that fails at once to be seen trying.
constexpr juce::uint32 shortestRetryMs = 700;

const char* const unreachableTitle = "Can't reach TARN";
const char* const retryAdvice = "Check your internet connection, then click Refresh to try again.";

/** The error under the unreachable title, without the sentence that only repeats the title. */
juce::String unreachableBody (const juce::String& error)
{
    // The title has no full stop of its own, so the first one found ends the repeated sentence:
    // "Can't reach TARN. Timed out" leaves "Timed out", which becomes "Timed out. Click Refresh to
    // try again."
    const auto rest = error.startsWith (juce::String (unreachableTitle) + ".")
                          ? error.fromFirstOccurrenceOf (".", false, false).trim()
                          : error.trim();

    // An empty error, or one that was only the title, ends up here as well.
    if (rest.isEmpty() || rest == "Check your internet connection.")
        return retryAdvice;

    const auto sentence =
        rest.endsWithChar ('.') || rest.endsWithChar ('!') || rest.endsWithChar ('?') ? rest : rest + ".";
    return sentence + " Click Refresh to try again.";
}
} // namespace

SignInCard::SignInCard()
{
    // Clicks outside the buttons reach the window underneath.
    setInterceptsMouseClicks (false, true);

    primary (connectButton);
    connectButton.onClick = [this]
    {
        if (onConnect != nullptr)
            onConnect (false);
    };
    createAccountButton.onClick = [this]
    {
        if (onConnect != nullptr)
            onConnect (true);
    };
    cancelButton.onClick = [this]
    {
        if (onCancel != nullptr)
            onCancel();
    };
    refreshButton.onClick = [this]
    {
        // Without a handler no answer would come to enable the button again, so no retry is
        // started.
        if (onRefresh == nullptr)
            return;

        // Comes before the callback because the answer may arrive through setMessage while
        // onRefresh is still running. Started afterwards, the retry would have missed it and the
        // button would stay disabled.
        startRetry();
        onRefresh();
    };
    disconnectButton.onClick = [this]
    {
        if (onDisconnect != nullptr)
            onDisconnect();
    };

    copyAddressButton.onClick = [this] { juce::SystemClipboard::copyTextToClipboard (approvalAddress); };

    addressField.setReadOnly (true);
    addressField.setCaretVisible (false);
    addressField.setFont (compat::font (13.0f));
    addressField.setColour (juce::TextEditor::outlineColourId, tarn::line);
    addressField.setColour (juce::TextEditor::focusedOutlineColourId, tarn::flare);
    addressField.setIndents (8, 4);
    addressField.setJustification (juce::Justification::centredLeft);

    // The children are added hidden; resized shows the ones the face needs.
    for (auto* child :
         std::initializer_list<juce::Component*> { &connectButton, &createAccountButton, &cancelButton, &refreshButton,
                                                   &disconnectButton, &addressField, &copyAddressButton })
        addChildComponent (child);

    // The titles name the controls for screen readers and leave the visible texts as they are.
    connectButton.setTitle ("Connect to TARN");
    createAccountButton.setTitle ("Create a TARN account");
    cancelButton.setTitle ("Cancel connecting");
    refreshButton.setTitle ("Try TARN again");
    disconnectButton.setTitle ("Disconnect from TARN");
    addressField.setTitle ("Address of the approval page");
    copyAddressButton.setTitle ("Copy the approval page's address");
}

void SignInCard::setFace (Face newFace)
{
    // Leaving the unreachable face ends a retry at once, so the button reads Refresh when that
    // face comes back. Setting the unreachable face again lets the retry run its shortest time.
    if (newFace != SignInCard::Face::unreachable && retrying)
        endRetry();

    face = newFace;
    resized();
    repaint();
}

void SignInCard::setMessage (const juce::String& text)
{
    message = text;

    // Any message counts as the answer, even an empty one, so clear() answers a retry too.
    if (retrying)
        retryAnswerArrived();

    repaint();
}

void SignInCard::setCode (const juce::String& code)
{
    linkCode = code;
    repaint();
}

void SignInCard::setAddress (const juce::String& address)
{
    // An unchanged address returns early, which leaves the user's selection in the field alone.
    if (address == approvalAddress)
        return;

    approvalAddress = address;
    addressField.setText (address, false);
    // The address row is laid out only when there is an address, so a new one needs a new layout.
    resized();
}

void SignInCard::clear()
{
    setMessage ({});
    setCode ({});
}

juce::String SignInCard::getBody() const
{
    if (face == SignInCard::Face::unreachable)
        return unreachableBody (message);

    if (face == SignInCard::Face::signedOut && message.isEmpty())
        return "Connect the plug-in to your TARN account. Your browser opens; you approve there. The plug-in never "
               "asks for your password.";

    return message;
}

void SignInCard::startRetry()
{
    stopTimer();
    retrying = true;
    retryAnswered = false;
    retryStartedMs = juce::Time::getMillisecondCounter();
    refreshButton.setButtonText (juce::String::fromUTF8 ("Trying again\xe2\x80\xa6"));
    refreshButton.setEnabled (false);
}

void SignInCard::retryAnswerArrived()
{
    // Only the first answer counts; a later message would otherwise restart the timer.
    if (retryAnswered)
        return;

    retryAnswered = true;
    // Unsigned subtraction stays right when the counter wraps: from 4294967200 to 104 is 200 ms,
    // and the timer then waits the remaining 500.
    const auto elapsed = juce::Time::getMillisecondCounter() - retryStartedMs;

    if (elapsed >= shortestRetryMs)
        endRetry();
    else
        startTimer ((int) (shortestRetryMs - elapsed));
}

void SignInCard::endRetry()
{
    // A juce::Timer repeats until it is stopped, so this is what makes it fire just once per
    // retry.
    stopTimer();
    retrying = false;
    refreshButton.setButtonText ("Refresh");
    refreshButton.setEnabled (true);
}

void SignInCard::timerCallback()
{
    endRetry();
}

void SignInCard::resized()
{
    // All are hidden first, so that no control of the previous face stays visible.
    for (auto* child :
         std::initializer_list<juce::Component*> { &connectButton, &createAccountButton, &cancelButton, &refreshButton,
                                                   &disconnectButton, &addressField, &copyAddressButton })
        child->setVisible (false);

    const auto contentWidth = juce::jmax (0, getWidth() - 48);
    // At the floor of 62 the button row starts at 184 - 180 = 4, still below the top edge.
    const auto bodyHeight = juce::jmax (62, getHeight());
    const auto columnWidth = juce::jmin (contentWidth, 520);
    // At a width of 800 the content is 752 and the column 520, so x is 24 + 116 = 140. paint works
    // out the same column.
    const auto x = 24 + (contentWidth - columnWidth) / 2;
    // Has to move together with cardTop in paint. At a height of 600 the buttons start at 273 and
    // cardTop is 120, so the body runs from 196 to 256, 17 above them. While linking, the code box
    // pushes the body down to 272 to 332, and the extra 70 puts Cancel at 343.
    const auto y = 24 + 160 + (bodyHeight - 422) / 2 + (face == SignInCard::Face::linking ? 70 : 0);
    juce::Rectangle<int> row (x, y, columnWidth, 40);

    if (face == SignInCard::Face::signedOut)
    {
        placeAndShow (connectButton, left (row, 180));
        // The piece cut off here goes unused and forms the gap between the buttons.
        left (row, 10);
        placeAndShow (createAccountButton, left (row, 270));
    }
    else if (face == SignInCard::Face::linking)
    {
        placeAndShow (cancelButton, left (row, 110));

        if (approvalAddress.isNotEmpty())
        {
            // Below Cancel: the address to open by hand, and the button that copies it.
            juce::Rectangle<int> addressRow (x, y + 40 + 12, columnWidth, 32);
            // The button and the gap are cut from the right first and the field takes the rest:
            // 520 - 130 - 8 = 382.
            placeAndShow (copyAddressButton, layout::right (addressRow, 130));
            layout::right (addressRow, 8);
            placeAndShow (addressField, addressRow);
        }
    }
    else
    {
        placeAndShow (refreshButton, left (row, 120));
        left (row, 10);
        placeAndShow (disconnectButton, left (row, 110));
    }
}

void SignInCard::paint (juce::Graphics& g)
{
    const auto contentWidth = juce::jmax (0, getWidth() - 48);
    const auto bodyHeight = juce::jmax (48, getHeight());
    const auto columnWidth = juce::jmin (contentWidth, 520);
    const auto x = 24 + (contentWidth - columnWidth) / 2;
    const auto cardTop = 24 + (bodyHeight - 408) / 2;

    const auto title = face == SignInCard::Face::linking       ? "Approve in your browser"
                       : face == SignInCard::Face::unreachable ? unreachableTitle
                                                               : "Your TARN songs, inside your DAW";
    drawParagraph (g, title, { x, cardTop, columnWidth, 76 }, tarn::paper, 30.0f, true, 2);

    auto bodyTop = cardTop + 76;

    if (face == SignInCard::Face::linking)
    {
        const juce::Rectangle<int> codeBox (x, bodyTop, 260, 64);
        g.setColour (tarn::coal);
        g.fillRoundedRectangle (codeBox.toFloat(), 12.0f);
        g.setColour (tarn::paper);
        g.setFont (compat::font (juce::Font::getDefaultMonospacedFontName(), 28.0f, true));
        g.drawText (linkCode, codeBox, juce::Justification::centred, true);
        bodyTop = cardTop + 152;
    }

    const juce::Rectangle<int> bodyArea (x, bodyTop, columnWidth, 60);

    // Only a message on the signed-out face is coloured as a warning; the connect explanation
    // shares that face but stays dust.
    const auto warns = face == SignInCard::Face::signedOut && message.isNotEmpty();
    drawParagraph (g, getBody(), bodyArea, warns ? tarn::ember : tarn::dust, 14.0f, false, 4);
}
