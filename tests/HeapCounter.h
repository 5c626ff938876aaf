#pragma once

#include <cstdint>

// Counts heap allocations made by the calling thread while a ScopedHeapCount lives on it.
// The test binary's malloc family goes through the counter (HeapCounter.cpp), which catches
// operator new as well as JUCE's HeapBlock; threads that never start a count are not affected.
class ScopedHeapCount
{
public:
    ScopedHeapCount();
    ~ScopedHeapCount();

    std::int64_t allocations() const;

    /** False in sanitizer builds, whose own allocator must not be wrapped. */
    static bool available();

private:
    std::int64_t startCount;
};
