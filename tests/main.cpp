#include "support/XErrors.h"

#include <JuceHeader.h>
#include <gtest/gtest.h>

// The test runner's main thread is the message thread, as in a host: components,
// timers and service callbacks run here, pumped by runDispatchLoopUntil.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    reportXErrorsInsteadOfEnding();
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
