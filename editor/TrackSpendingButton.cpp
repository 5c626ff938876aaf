/*
 * Return on an enabled button opens an asynchronous box stating the cost, and only a confirming
 * answer goes on to trigger the button's click.
 */
#include "editor/TrackSpendingButton.h"

juce::String TrackSpendingButton::costSentence (const juce::String& left)
{
    // Without a known count the sentence leaves the number out, so no gap shows before "tracks".
    if (left.isEmpty())
        return "This uses 1 of your tracks this month.";

    return "This uses 1 of your " + left + " tracks left this month.";
}

bool TrackSpendingButton::keyPressed (const juce::KeyPress& key)
{
    // Only the key code is compared, so Return with Shift or another modifier held asks too.
    if (! isEnabled() || ! key.isKeyCode (juce::KeyPress::returnKey))
        return juce::TextButton::keyPressed (key);

    askThenClick();
    return true;
}

void TrackSpendingButton::askThenClick()
{
    // The box belongs to the whole window, and is drawn in its look.
    auto* window = findParentComponentOfClass<juce::AudioProcessorEditor>();

    const auto options =
        juce::MessageBoxOptions()
            .withIconType (juce::MessageBoxIconType::QuestionIcon)
            .withTitle (getButtonText())
            .withMessage (costSentence (tracksLeft != nullptr ? tracksLeft() : juce::String()))
            .withButton (getButtonText())
            .withButton ("Cancel")
            .withAssociatedComponent (window != nullptr ? static_cast<juce::Component*> (window) : this);

    juce::AlertWindow::showAsync (options,
                                  [safe = juce::Component::SafePointer<TrackSpendingButton> (this)] (int result)
                                  {
                                      // The button may be deleted or disabled while the box is
                                      // open. Result 1 is the first button added; Cancel gives 0.
                                      if (safe != nullptr && result == 1 && safe->isEnabled())
                                          safe->triggerClick();
                                  });
}
