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

    const auto& session = processor.getSession();
    const auto song = session.getSongId();
    const auto track = session.getTakeId();
    const auto takeStart = session.getTakeStart();
    const auto wav = session.isWav();

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    processor.setStateInformation (saved.getData(), (int) saved.getSize());

    const auto restoredTakeStart = session.getTakeStart();

    if (session.getSongId() != song || session.getTakeId() != track || session.isWav() != wav
        || std::memcmp (&restoredTakeStart, &takeStart, sizeof (double)) != 0)
        __builtin_trap();

    return 0;
}
