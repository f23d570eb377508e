// Replaces the C allocator's entry points and the two mutex-lock calls for the whole test program.
// The framework's containers (the MIDI buffer among them) take memory with malloc and realloc
// directly, and its locks and std::mutex end in pthread_mutex_lock, so counting here sees what a
// replaced operator new or a wrapped lock class would miss. Everything forwards unchanged.

#include "support/RealtimeCounters.h"

#include <atomic>
#include <cerrno>
#include <cstddef>

#include <dlfcn.h>
#include <pthread.h>

// Sanitizer run-times bring allocators and interceptors of their own; counting is left to plain builds.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define TESSARY_REPLACES_C_ALLOCATOR 0
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
  #define TESSARY_REPLACES_C_ALLOCATOR 0
 #endif
#endif

#ifndef TESSARY_REPLACES_C_ALLOCATOR
 #define TESSARY_REPLACES_C_ALLOCATOR 1
#endif

namespace
{

// Plain thread-locals of this file: reading them from inside malloc allocates nothing.
thread_local bool counting = false;
thread_local int allocationCount = 0;
thread_local int freeCount = 0;
thread_local int mutexLockCount = 0;

inline void countAllocation() noexcept { if (counting) ++allocationCount; }
inline void countFree() noexcept       { if (counting) ++freeCount; }
inline void countMutexLock() noexcept  { if (counting) ++mutexLockCount; }

} // namespace

namespace TessaryTest
{

bool realtimeCountersAvailable() noexcept { return TESSARY_REPLACES_C_ALLOCATOR != 0; }

ScopedRealtimeCounter::ScopedRealtimeCounter() noexcept
{
    allocationCount = 0;
    freeCount = 0;
    mutexLockCount = 0;
    counting = true;
}

ScopedRealtimeCounter::~ScopedRealtimeCounter() { counting = false; }

void ScopedRealtimeCounter::pause() noexcept  { counting = false; }
void ScopedRealtimeCounter::resume() noexcept { counting = true; }

RealtimeCounts ScopedRealtimeCounter::stop() noexcept
{
    counting = false;
    return { allocationCount, freeCount, mutexLockCount };
}

} // namespace TessaryTest

#if TESSARY_REPLACES_C_ALLOCATOR
extern "C"
{
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);
void __libc_free (void*);

void* malloc (std::size_t size) noexcept { countAllocation(); return __libc_malloc (size); }
void* calloc (std::size_t count, std::size_t size) noexcept { countAllocation(); return __libc_calloc (count, size); }
void* realloc (void* p, std::size_t size) noexcept { countAllocation(); return __libc_realloc (p, size); }
void* memalign (std::size_t alignment, std::size_t size) noexcept { countAllocation(); return __libc_memalign (alignment, size); }
void* aligned_alloc (std::size_t alignment, std::size_t size) noexcept { countAllocation(); return __libc_memalign (alignment, size); }

int posix_memalign (void** out, std::size_t alignment, std::size_t size) noexcept
{
    countAllocation();

    if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;

    auto* p = __libc_memalign (alignment, size);

    if (p == nullptr)
        return ENOMEM;

    *out = p;
    return 0;
}

void free (void* p) noexcept
{
    if (p != nullptr)
        countFree();

    __libc_free (p);
}

namespace
{
using MutexCall = int (*) (pthread_mutex_t*);

std::atomic<MutexCall> nextMutexLock { nullptr };
std::atomic<MutexCall> nextMutexTrylock { nullptr };

// Resolved on first use without a guarded static (whose guard could lock); dlsym takes the
// loader's own lock, not these entry points. Two threads resolving at once find the same address.
MutexCall findNext (std::atomic<MutexCall>& cache, const char* name) noexcept
{
    if (auto next = cache.load (std::memory_order_acquire))
        return next;

    auto* symbol = dlsym (RTLD_NEXT, name);

    if (symbol == nullptr)
        __builtin_trap();

    const auto next = reinterpret_cast<MutexCall> (symbol);
    cache.store (next, std::memory_order_release);
    return next;
}
} // namespace

int pthread_mutex_lock (pthread_mutex_t* mutex) noexcept
{
    countMutexLock();
    return findNext (nextMutexLock, "pthread_mutex_lock") (mutex);
}

int pthread_mutex_trylock (pthread_mutex_t* mutex) noexcept
{
    countMutexLock();
    return findNext (nextMutexTrylock, "pthread_mutex_trylock") (mutex);
}
}
#endif
