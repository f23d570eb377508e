#pragma once

// Counts what real-time code must not do (heap allocations, frees and mutex locks) on the calling
// thread while a counter is running. The counting sits at the C library: malloc and friends, and
// pthread_mutex_lock / trylock, are replaced for the whole test program (RealtimeCounters.cpp) and
// forward to the C library's own functions. Other threads are never counted, so a test can run a
// busy writer thread beside the code it measures.

namespace TessaryTest
{

/** False in sanitizer builds, whose run-times bring allocators and lock interceptors of their own:
    there nothing is replaced and every count stays 0. Tests skip themselves then. */
bool realtimeCountersAvailable() noexcept;

struct RealtimeCounts
{
    int allocations = 0;   // malloc, calloc, realloc, memalign, aligned_alloc, posix_memalign
    int frees = 0;         // free of a non-null pointer
    int mutexLocks = 0;    // pthread_mutex_lock and pthread_mutex_trylock

    int total() const noexcept { return allocations + frees + mutexLocks; }
};

/** Counts on the constructing thread from construction until stop() or destruction. Counters do
    not nest. */
class ScopedRealtimeCounter
{
public:
    ScopedRealtimeCounter() noexcept;
    ~ScopedRealtimeCounter();

    /** Pauses counting (so the test framework's own work is not counted) and resumes it. */
    void pause() noexcept;
    void resume() noexcept;

    /** Stops counting and returns the counts so far. */
    RealtimeCounts stop() noexcept;

    ScopedRealtimeCounter (const ScopedRealtimeCounter&) = delete;
    ScopedRealtimeCounter& operator= (const ScopedRealtimeCounter&) = delete;
};

} // namespace TessaryTest
