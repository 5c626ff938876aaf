#pragma once

#include "api/TarnApi.h"
#include "editor/TakesMessage.h"
#include "editor/TrackSpendingButton.h"
#include "plugin/DawTransport.h"
#include "plugin/SessionModel.h"

#include <functional>

/** The bar that has TARN record a new take of the selected song: energy, tempo and voice to
    choose, production notes to type and the button that asks. Its progress and outcome are
    said in the takes pane's message. Message thread only.
*/
class NewTakeBar : public juce::Component
{
public:
    /** The tempo choice "DAW tempo" asks for the DAW's; message is the takes pane's. */
    NewTakeBar (TarnApi&, SessionModel&, const DawTransport&, TakesMessage& message);

    /** When the new take is made; the catalogue that holds it is yet to come. A failure stays
        on this screen even when it signed the client out: the next call that checks says so. */
    std::function<void()> onMade;

    /** Asks for a new take of the selected song, unless one is on its way. */
    void makeNewTake();
    /** The button can't act on a song shared for listening, nor while a new take is on its way;
        the window calls this when another song is shown. */
    void showWhetherItCanAct();
    bool isGenerating() const { return generating; }

    TrackSpendingButton& newTakeButton() { return button; }

    void resized() override;

private:
    void newTakeMade (const juce::String& songId, const TarnApi::Result&);
    juce::String style() const;
    juce::StringArray voices() const;

    TarnApi& api;
    SessionModel& session;
    const DawTransport& daw;
    TakesMessage& takesMessage;
    bool generating = false;

    juce::ComboBox energy, tempo, voice;
    juce::TextEditor notes;
    TrackSpendingButton button { "REC new take" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NewTakeBar)
};
