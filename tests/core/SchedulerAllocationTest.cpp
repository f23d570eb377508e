// Counts the heap allocations made on the test's own thread while a flag is set. The counting
// sits at the C allocator, under operator new: the framework's containers (the MIDI buffer among
// them) take their memory with malloc and realloc directly, which a replaced operator new would
// never see. Everything passes straight through to the C library's allocator.

#include "core/PolyphonicScheduler.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>

// Sanitizer run-times bring allocators of their own; counting is left to plain builds.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define TESSARY_COUNTS_ALLOCATIONS 0
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
  #define TESSARY_COUNTS_ALLOCATIONS 0
 #endif
#endif

#ifndef TESSARY_COUNTS_ALLOCATIONS
 #define TESSARY_COUNTS_ALLOCATIONS 1
#endif

#if TESSARY_COUNTS_ALLOCATIONS
extern "C"
{
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);
void __libc_free (void*);
}

#endif

namespace
{

thread_local bool countingAllocations = false;
thread_local int allocationCount = 0;

void countAllocatorCall() noexcept
{
    if (countingAllocations)
        ++allocationCount;
}

struct AllocationCounter
{
    AllocationCounter() { allocationCount = 0; countingAllocations = true; }
    ~AllocationCounter() { countingAllocations = false; }

    // Stops counting before anything else (the test framework itself) may allocate.
    int stop() { countingAllocations = false; return allocationCount; }
};

} // namespace

#if TESSARY_COUNTS_ALLOCATIONS
extern "C"
{
void* malloc (std::size_t size) noexcept { countAllocatorCall(); return __libc_malloc (size); }
void* calloc (std::size_t count, std::size_t size) noexcept { countAllocatorCall(); return __libc_calloc (count, size); }
void* realloc (void* p, std::size_t size) noexcept { countAllocatorCall(); return __libc_realloc (p, size); }
void* memalign (std::size_t alignment, std::size_t size) noexcept { countAllocatorCall(); return __libc_memalign (alignment, size); }
void* aligned_alloc (std::size_t alignment, std::size_t size) noexcept { countAllocatorCall(); return __libc_memalign (alignment, size); }

int posix_memalign (void** out, std::size_t alignment, std::size_t size) noexcept
{
    countAllocatorCall();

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
        countAllocatorCall();

    __libc_free (p);
}
}
#endif

using namespace Tessary;

TEST (SchedulerAllocation, counterSeesTheGrowthOfAnUnsizedMidiBuffer)
{
    if (! TESSARY_COUNTS_ALLOCATIONS)
        GTEST_SKIP() << "allocations are not counted under a sanitizer";

    // The same block path as below, minus the pre-sizing: the buffer's growth must be counted,
    // or the zero below would prove nothing.
    CompiledTimeline timeline;
    CompiledNote note;
    note.target.basis = TargetBasis::fixed;
    timeline.notes.push_back (note);

    PolyphonicScheduler scheduler;
    juce::MidiBuffer midi;
    const auto harmony = Harmony::resolveScaleHarmony (ScaleSpec {});

    AllocationCounter counter;
    scheduler.processBlock (timeline, 0.0, 1.0, 64, harmony, midi, 0);
    const auto allocations = counter.stop();
    EXPECT_GT (allocations, 0);
    EXPECT_EQ (midi.getNumEvents(), 2);
}

TEST (SchedulerAllocation, blockPathMakesNoHeapAllocation)
{
    if (! TESSARY_COUNTS_ALLOCATIONS)
        GTEST_SKIP() << "allocations are not counted under a sanitizer";

    // A dense timeline that keeps all 32 slots busy: steals, merges, restarts, pedal holds and
    // notes whose chord list is empty.
    CompiledTimeline timeline;
    timeline.lengthBeats = 8.0;

    for (int i = 0; i < 2048; ++i)
    {
        CompiledNote note;
        note.startBeat = i * (8.0 / 2048);
        note.durationBeats = 0.5 + (i % 7) * 0.25;
        note.target = { i % 5 == 0 ? TargetBasis::fixed : TargetBasis::chord, (i * 7) % 40 - 20, 40 + i % 50, 0 };
        note.octave = i % 3 - 1;
        note.probability = (i % 4 == 0) ? 0.5 : 1.0;
        note.variationHash = static_cast<std::uint32_t> (i) * 2654435761u;
        timeline.notes.push_back (note);
    }

    for (int i = 0; i < 16; ++i)
        timeline.pedals.push_back ({ i * 0.5, 0.75, 100 });

    const auto harmony = Harmony::resolveScaleHarmony (ScaleSpec {});
    PolyphonicScheduler scheduler;
    juce::MidiBuffer midi;
    midi.ensureSize (1 << 16);

    AllocationCounter counter;
    int events = 0;

    for (const int blockSize : { 32, 64, 512, 4096 })
    {
        const auto beatsPerSample = 400.0 / (48000.0 * 60.0);

        for (int block = 0; block < 300; ++block)
        {
            midi.clear();
            const auto startBeat = block * blockSize * beatsPerSample;
            scheduler.processBlock (timeline, startBeat, startBeat + blockSize * beatsPerSample, blockSize, harmony,
                                    midi, 0);
            events += midi.getNumEvents();
        }

        midi.clear();
        scheduler.releaseTrackedNotes (midi, 1, 0);
        scheduler.reset();
    }

    const auto allocations = counter.stop();
    EXPECT_EQ (allocations, 0);
    EXPECT_GT (events, 10000);
}
