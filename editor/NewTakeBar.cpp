/*
 * Collects the choices for a new take and turns them into one request to the service. The combo
 * boxes and the notes field hold the choices themselves: style() and voices() read them at the
 * moment of asking, so nothing is kept in step with them. makeNewTake() sets the generating flag,
 * sends the request and leaves the rest to a callback, which stores what to select and then lets
 * newTakeMade() end the wait. Whenever that flag changes, showWhetherItCanAct() must run after it,
 * since the button's state is derived from it.
 */
#include "editor/NewTakeBar.h"

#include "compat/JuceCompat.h"
#include "editor/LayoutSteps.h"
#include "editor/TarnLook.h"

namespace
{
// Both bounds are inclusive; a DAW tempo outside them is left out of the request without a word.
constexpr double slowestMatchedTempo = 60.0;
constexpr double fastestMatchedTempo = 180.0;

void addItems (juce::ComboBox& box, const juce::String& prefix, const juce::StringArray& names, int firstId)
{
    for (int i = 0; i < names.size(); ++i)
        box.addItem (prefix + names[i], firstId + i);
}

/** "Energy: Driving" reads as "Driving": the item's text without its label. */
juce::String choiceOf (const juce::ComboBox& box)
{
    // Gives an empty string when the text holds no ": ", so each prefix must end with exactly
    // that.
    return box.getText().fromFirstOccurrenceOf (": ", false, false);
}
} // namespace

NewTakeBar::NewTakeBar (TarnApi& apiToUse, SessionModel& sessionToUse, const DawTransport& dawToFollow,
                        TakesMessage& message)
    : api (apiToUse)
    , session (sessionToUse)
    , daw (dawToFollow)
    , takesMessage (message)
{
    primary (button);
    button.onClick = [this] { makeNewTake(); };

    notes.setTextToShowWhenEmpty ("Production notes, optional", tarn::dust);
    notes.setColour (juce::TextEditor::outlineColourId, tarn::line);
    notes.setColour (juce::TextEditor::focusedOutlineColourId, tarn::flare);
    notes.setFont (compat::font (13.0f));
    notes.setJustification (juce::Justification::centredLeft);

    addItems (energy, "Energy: ", { "Laid-back", "Relaxed", "Steady", "Driving", "Explosive" }, 1);
    energy.setSelectedId (3, juce::dontSendNotification);
    tempo.addItem ("Tempo: auto", 1);
    tempo.addItem ("Tempo: match my DAW", 2);
    tempo.setSelectedId (1, juce::dontSendNotification);
    voice.addItem ("Voice: as it suits", 1);
    // Ids start at 2 because 1 is "as it suits": Warm is 2 and Young is 9. voices() relies on this
    // split.
    addItems (voice, "Voice: ", { "Warm", "Raspy", "Breathy", "Powerful", "Soulful", "Bright", "Deep", "Young" }, 2);
    voice.setSelectedId (1, juce::dontSendNotification);

    for (auto* child : std::initializer_list<juce::Component*> { &energy, &tempo, &voice, &notes, &button })
        addAndMakeVisible (child);

    energy.setTitle ("Energy of the new take");
    tempo.setTitle ("Tempo of the new take");
    voice.setTitle ("Voice of the new take");
    notes.setTitle ("Production notes for the new take");
    button.setTitle ("Make a new take");
}

// With "dry drums" typed, Driving chosen and a matched DAW at 127.6, this gives "dry drums,
// driving energy, exactly 128 BPM". The energy is added whatever the choice, so the result is
// never empty.
juce::String NewTakeBar::style() const
{
    juce::StringArray parts;

    const auto typed = notes.getText().trim();
    if (typed.isNotEmpty())
        parts.add (typed);

    parts.add (choiceOf (energy).toLowerCase() + " energy");

    // Loaded once, so that the range check and the number written below agree even if the tempo
    // changes in between.
    const auto dawTempo = daw.bpm.load();
    // The range is checked before rounding: 59.7 is left out although it would round to 60.
    if (tempo.getSelectedId() == 2 && dawTempo >= slowestMatchedTempo && dawTempo <= fastestMatchedTempo)
        parts.add ("exactly " + juce::String (juce::roundToInt (dawTempo)) + " BPM");

    return parts.joinIntoString (", ");
}

juce::StringArray NewTakeBar::voices() const
{
    if (voice.getSelectedId() >= 2)
        return juce::StringArray (choiceOf (voice));

    return {};
}

void NewTakeBar::showWhetherItCanAct()
{
    // Without a song the button stays enabled; makeNewTake() then returns without doing anything.
    const auto* song = session.getSong();
    const auto listenOnly = song != nullptr && song->isListenOnly();

    button.setEnabled (! listenOnly && ! generating);
    button.setTooltip (listenOnly ? "This song is shared with you to listen only, so TARN can't make a new take of it."
                                  : "");
}

void NewTakeBar::makeNewTake()
{
    const auto* song = session.getSong();

    if (song == nullptr || generating)
        return;

    if (song->isListenOnly())
    {
        takesMessage.set (song->id, "This song is shared with you to listen only.");
        return;
    }

    // Set before the request goes out, so that a second call is turned away and the answer is what
    // clears it.
    generating = true;
    takesMessage.set (song->id, juce::String::fromUTF8 ("Recording a new take in TARN\xe2\x80\xa6 about a minute."));
    showWhetherItCanAct();

    const auto songId = song->id;

    api.newTake (songId, style(), voices(),
                 [self = juce::Component::SafePointer<NewTakeBar> (this), songId] (TarnApi::Result result,
                                                                                   juce::String newTakeId)
                 {
                     // The SafePointer becomes null when the bar is deleted, so a late answer
                     // touches none of its members.
                     if (self == nullptr)
                         return;

                     // The new take becomes the selection once the catalogue holds it.
                     if (result.ok() && newTakeId.isNotEmpty())
                         self->session.rememberSelection (songId, newTakeId);
                     else if (result.ok())
                         self->session.rememberNewestTake (songId);

                     // Comes after the selection is stored, because this call runs onMade, whose
                     // handler may want the new selection.
                     self->newTakeMade (songId, result);
                 });
}

void NewTakeBar::newTakeMade (const juce::String& songId, const TarnApi::Result& result)
{
    generating = false;
    showWhetherItCanAct();

    // A failure keeps the typed notes for another try and does not run onMade.
    if (! result.ok())
    {
        takesMessage.setFailure (songId, result);
        return;
    }

    notes.clear();
    takesMessage.set (songId, "New take ready: drag it onto a track.");

    if (onMade)
        onMade();
}

void NewTakeBar::resized()
{
    using namespace layout;

    auto area = getLocalBounds();
    auto styleRow = top (area, 28);
    // The 16 pixels are the two gaps of 8. At a width of 401 the first two boxes get 128 each and
    // the last takes the remaining 129.
    const auto third = (getWidth() - 16) / 3;
    placeAndShow (energy, left (styleRow, third));
    left (styleRow, 8);
    placeAndShow (tempo, left (styleRow, third));
    left (styleRow, 8);
    placeAndShow (voice, styleRow);

    top (area, 6);
    auto newTakeRow = top (area, 32);
    placeAndShow (button, right (newTakeRow, 140));
    right (newTakeRow, 8);
    placeAndShow (notes, newTakeRow);
}
