#pragma once

#include <atomic>

/** The DAW's transport as the audio thread last read it from the play head (or from the
    Standalone's own transport), for the window to show. */
struct DawTransport
{
    std::atomic<double> bpm { 0.0 };       // 0 while the DAW gives no tempo
    std::atomic<double> position { -1.0 }; // seconds into the timeline; -1 while it gives no time
    std::atomic<bool> playing { false };
};
