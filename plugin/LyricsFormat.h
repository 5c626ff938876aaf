#pragma once

#include "api/Lyrics.h"

/*  The lyrics travel as a list of sections, each with an id, a name and a body, and are edited
    as one text in which a line such as "[Chorus]" starts a section and the lines below it are
    its body. These two functions convert between the forms; they touch no other state.
*/

/** Renders sections as "[name]\nbody" pieces separated by one empty line. */
juce::String sectionsToText (const lyrics::Sections& sections);

/** Parses the editor's text into new sections. Each section reuses the id of a section in
    previousSections (same name first, then same position), or gets a fresh UUID. error receives
    the message of the first limit the text breaks; all the sections are returned anyway, and
    must not be sent while error is set. */
lyrics::Sections textToSections (const juce::String& text, const lyrics::Sections& previousSections,
                                 juce::String& error);
