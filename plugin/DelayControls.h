#pragma once

#include "plugin/DelayMeasurement.h"
#include "plugin/RecordingDelay.h"
#include "plugin/StandaloneDevice.h"

/** What the record panel shows and changes of the recording delay: the delay in use, its
    measurement, and the Standalone's sound card that may report it instead. */
struct DelayControls
{
    RecordingDelay& delay;
    DelayMeasurement& measurement;
    StandaloneDevice& device;
};
