#include "plugin/PluginProcessor.h"

#include <cstring>

// Hosts hand back whatever bytes a project holds: restoring them must never crash, and what
// was restored must survive a save and a restore unchanged (the double bit for bit).
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Kept for the whole run and never destroyed: static destruction order at exit is not
    // what a host does.
    static auto* initialiser = new juce::ScopedJuceInitialiser_GUI();
    static auto& processor = *new TarnProcessor();
    juce::ignoreUnused (initialiser);

    processor.setStateInformation (data, (int) size);

    const auto song = processor.song;
    const auto track = processor.track;
    const auto takeStart = processor.takeStart;
    const auto wav = processor.wav;

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    processor.setStateInformation (saved.getData(), (int) saved.getSize());

    if (processor.song != song || processor.track != track || processor.wav != wav
        || std::memcmp (&processor.takeStart, &takeStart, sizeof (double)) != 0)
        __builtin_trap();

    return 0;
}
