#include "plugin/LyricsFormat.h"

// Any text the user types must parse, and what it renders to must be stable: parsing the
// rendered text again (with the ids just given) renders to the very same text.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto* bytes = reinterpret_cast<const char*> (data);

    // A text editor only ever holds valid text.
    if (! juce::CharPointer_UTF8::isValidString (bytes, (int) size))
        return 0;

    const auto text = juce::String::fromUTF8 (bytes, (int) size);

    juce::String error;
    const auto sections = textToSections (text, {}, error);
    const auto rendered = sectionsToText (sections);

    juce::String againError;
    const auto again = textToSections (rendered, sections, againError);

    if (sectionsToText (again) != rendered || again.size() != sections.size())
        __builtin_trap();

    for (size_t i = 0; i < sections.size(); ++i)
        if (again[i].id != sections[i].id)
            __builtin_trap();

    return 0;
}
