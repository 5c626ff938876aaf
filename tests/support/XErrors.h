#pragma once

/** Has X errors of the tests' process reported on stderr instead of ending it, as a DAW's own
    handler does; JUCE installs one only in a JUCE application. Call before the first window. */
void reportXErrorsInsteadOfEnding();
