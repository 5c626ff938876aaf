#pragma once

#include <JuceHeader.h>

/*  The lyrics travel as an array of sections, objects {"id", "name", "text"}, and are edited
    as one text in which a line such as "[Chorus]" starts a section and the lines below it are
    its body. These two functions convert between the forms; they touch no other state.
*/

/** Renders sections as "[name]\nbody" pieces separated by one empty line. A value that is not
    an array gives the empty string. */
juce::String sectionsToText (const juce::var& sections);

/** Parses the editor's text into a new sections array. Each section reuses the id of a section
    in previousSections (same name first, then same position), or gets a fresh UUID. error
    receives the message of the first limit the text breaks; the full array is returned anyway,
    and must not be sent while error is set. */
juce::var textToSections (const juce::String& text, const juce::var& previousSections, juce::String& error);
