/*
 * Counts the calling thread's heap requests by replacing glibc's malloc family for the whole
 * process and forwarding each call to the matching __libc_ function. A scope object switches a
 * per-thread flag on and notes the running total, which is not reset, so its result is a
 * difference: a total of 7 at the start and 10 now gives 3. With AddressSanitizer or
 * ThreadSanitizer the replacements are left out and the count does not move.
 */
#include "HeapCounter.h"

#include <cstddef>

namespace
{
// Constant-initialised thread-locals of the executable: reading them never allocates.
thread_local bool counting = false;
thread_local std::int64_t allocationCount = 0;
} // namespace

ScopedHeapCount::ScopedHeapCount()
    : startCount (allocationCount)
{
    counting = true;
}

ScopedHeapCount::~ScopedHeapCount()
{
    counting = false;
}

std::int64_t ScopedHeapCount::allocations() const
{
    return allocationCount - startCount;
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)

bool ScopedHeapCount::available()
{
    return false;
}

#else

bool ScopedHeapCount::available()
{
    return true;
}

namespace
{
// Runs inside malloc itself, so it must not allocate: that would call it again.
void noteAllocation()
{
    if (counting)
        ++allocationCount;
}
} // namespace

// glibc's own entry points; the definitions below replace the public names for the whole process.
extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);

    void* malloc (std::size_t size)
    {
        noteAllocation();
        return __libc_malloc (size);
    }

    void* calloc (std::size_t count, std::size_t size)
    {
        noteAllocation();
        return __libc_calloc (count, size);
    }

    void* realloc (void* p, std::size_t size)
    {
        noteAllocation();
        return __libc_realloc (p, size);
    }

    void* memalign (std::size_t alignment, std::size_t size)
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (std::size_t alignment, std::size_t size)
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, std::size_t alignment, std::size_t size)
    {
        noteAllocation();

        // The alignment must be a power of two: 16 & 15 is 0 and passes, 24 & 23 is 16 and is
        // refused.
        if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
            return 22; // EINVAL

        *result = __libc_memalign (alignment, size);
        // A null block for a size of zero is still success.
        return *result != nullptr || size == 0 ? 0 : 12; // ENOMEM
    }
}

#endif
