#include "editor/LyricsEditor.h"

#include "compat/JuceCompat.h"
#include "editor/TarnLook.h"

LyricsEditor::LyricsEditor()
{
    setMultiLine (true, true);
    setReturnKeyStartsNewLine (true);
    setScrollbarsShown (true);
    setFont (compat::font (15.0f));
    setIndents (14, 12);
    setColour (juce::TextEditor::outlineColourId, tarn::line);
    setColour (juce::TextEditor::focusedOutlineColourId, tarn::flare);
    setTextToShowWhenEmpty ("[Verse 1]  then your lines underneath; a new [Chorus] starts the next section",
                            tarn::dust);
}

LyricsEditor::~LyricsEditor() = default;

bool LyricsEditor::keyPressed (const juce::KeyPress& key)
{
    if (isSaveKey (key))
    {
        if (onSave)
            onSave();

        return true;
    }

    return juce::TextEditor::keyPressed (key);
}

bool isSaveKey (const juce::KeyPress& key)
{
    return key == juce::KeyPress ('s', juce::ModifierKeys::commandModifier, 0);
}
