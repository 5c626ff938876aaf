/*
 * Turns the editor's notes, energy, tempo and voice choices into a request for a new take of the
 * current song, and handles the answer. makeNewTake sets generating and disables the button;
 * newTakeMade undoes both, on success and failure alike, and on success reloads the songs and
 * fetches the first file.
 */
#include "editor/PluginEditor.h"

namespace
{
constexpr double slowestMatchedTempo = 60.0;
constexpr double fastestMatchedTempo = 180.0;

/** "Energy: Driving" reads as "Driving": the item's text without its label. */
juce::String choiceOf (const juce::ComboBox& box)
{
    return box.getText().fromFirstOccurrenceOf (": ", false, false);
}

// A full result reads like "warm strings, driving energy, exactly 120 BPM". Empty notes are left
// out, while the energy part is added in any case.
juce::String newTakeStyle (const TarnEditor& editor)
{
    juce::StringArray parts;

    const auto notes = editor.notesEditor.getText().trim();
    if (notes.isNotEmpty())
        parts.add (notes);

    parts.add (choiceOf (editor.energyBox).toLowerCase() + " energy");

    const auto tempo = editor.processorRef.bpm.load();
    // A tempo outside 60 to 180 is left out, not clamped; 119.6 is written as 120.
    if (editor.tempoBox.getSelectedId() == 2 && tempo >= slowestMatchedTempo && tempo <= fastestMatchedTempo)
        parts.add ("exactly " + juce::String (juce::roundToInt (tempo)) + " BPM");

    return parts.joinIntoString (", ");
}

juce::StringArray newTakeVoices (const TarnEditor& editor)
{
    // Ids below 2, which include 0 for no selection, give an empty list.
    if (editor.voiceBox.getSelectedId() >= 2)
        return juce::StringArray (choiceOf (editor.voiceBox));

    return {};
}
} // namespace

void TarnEditor::makeNewTake()
{
    const auto* song = session.getSong();

    if (song == nullptr || generating)
        return;

    if (song->isListenOnly())
    {
        takesMessage.set (song->id, "This song is shared with you to listen only.");
        return;
    }

    generating = true;
    takesMessage.set (song->id, juce::String::fromUTF8 ("Recording a new take in TARN\xe2\x80\xa6 about a minute."));
    newTakeButton.setEnabled (false);
    repaint();

    const auto songId = song->id;
    juce::Component::SafePointer<TarnEditor> self (this);

    processorRef.api.newTake (songId, newTakeStyle (*this), newTakeVoices (*this),
                              [self, songId] (TarnApi::Result result, juce::String newTakeId)
                              {
                                  // The answer may come after the editor was closed; self is then
                                  // null and there is nothing left to update.
                                  if (self == nullptr)
                                      return;

                                  // The new take becomes the selection once the catalogue holds it.
                                  if (result.ok())
                                      self->session.rememberSelection (songId, newTakeId);

                                  self->newTakeMade (songId, result);
                              });
}

void TarnEditor::newTakeMade (const juce::String& songId, const TarnApi::Result& result)
{
    generating = false;
    newTakeButton.setEnabled (true);

    if (! result.ok())
    {
        takesMessage.setFailure (songId, result);
        repaint();
        return;
    }

    // The notes are cleared only after success, so a failed request can be repeated with them.
    notesEditor.clear();
    takesMessage.set (songId, "New take ready: drag it onto a track.");

    // The new take is shown once the catalogue that holds it arrives; its first file is fetched then.
    loadSongs (
        [] (TarnEditor& editor)
        {
            if (! editor.fileRows.isEmpty())
                editor.fileRows.getFirst()->get();
        });
}
