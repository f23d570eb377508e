// The scheduler's block path makes no heap allocation once the MIDI buffer is sized; the counting
// is done at the C allocator by the shared real-time counters (tests/support).

#include "core/PolyphonicScheduler.h"
#include "support/RealtimeCounters.h"

#include <gtest/gtest.h>

using namespace Tessary;

TEST (SchedulerAllocation, counterSeesTheGrowthOfAnUnsizedMidiBuffer)
{
    if (! TessaryTest::realtimeCountersAvailable())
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

    TessaryTest::ScopedRealtimeCounter counter;
    scheduler.processBlock (timeline, 0.0, 1.0, 64, harmony, midi, 0);
    const auto counts = counter.stop();
    EXPECT_GT (counts.allocations, 0);
    EXPECT_EQ (midi.getNumEvents(), 2);
}

TEST (SchedulerAllocation, blockPathMakesNoHeapAllocation)
{
    if (! TessaryTest::realtimeCountersAvailable())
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

    TessaryTest::ScopedRealtimeCounter counter;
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

    const auto counts = counter.stop();
    EXPECT_EQ (counts.allocations, 0);
    EXPECT_EQ (counts.frees, 0);
    EXPECT_EQ (counts.mutexLocks, 0);
    EXPECT_GT (events, 10000);
}
