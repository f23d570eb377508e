// The audio thread's block path makes no heap allocation, frees nothing and takes no mutex, while
// another thread replaces the project over and over. Counted inside processBlock only, at the C
// library (tests/support/RealtimeCounters).

#include "TestPlayHead.h"
#include "core/PerformanceLibrary.h"
#include "plugin/TessaryAudioProcessor.h"
#include "support/RealtimeCounters.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace Tessary;

namespace
{

/** The factory performance with the most events per beat (notes and pedal events). */
const Performance& densestFactoryPerformance()
{
    const auto& library = PerformanceLibrary::factoryPerformances();
    const auto density = [] (const Performance& p) { return (double) (p.notes.size() + p.pedal.size()) / p.lengthBeats; };
    return *std::max_element (library.begin(), library.end(),
                              [&] (const auto& a, const auto& b) { return density (a) < density (b); });
}

/** Chord input from a 16-note chord: the densest performance in one, two or three Sections. */
Project denseProject (int numSections, int variant)
{
    auto project = PerformanceLibrary::makeInitialProject();
    project.pitchSource = PitchSourceMode::chordInput;
    project.scale.root = variant % 12;
    project.sections.clear();

    for (int i = 0; i < numSections; ++i)
    {
        Section section;
        section.name = "Dense " + juce::String (i + 1);
        section.sequence.push_back (densestFactoryPerformance());
        section.sequence.back().notes.front().velocity = 1 + variant % 127;   // a musical change
        section.repeatCount = 1 + i;
        project.sections.push_back (section);
    }

    project.activeSectionIndex = numSections - 1;
    return project;
}

TEST (RealtimeBlock, BlocksAllocateFreeAndLockNothingWhileTheProjectIsReplaced)
{
    if (! TessaryTest::realtimeCountersAvailable())
        GTEST_SKIP() << "not counted under a sanitizer";

    constexpr double sampleRate = 48000.0;
    TessaryAudioProcessor processor;
    TestPlayHead head;
    head.sampleRate = sampleRate;
    head.playing = true;
    processor.setPlayHead (&head);
    processor.prepareToPlay (sampleRate, 4096);
    ASSERT_TRUE (processor.replaceProject (denseProject (3, 0), false).wasOk());

    // Hosts size their MIDI buffers up front; the one growth the block path may cause is theirs.
    juce::MidiBuffer midi;
    midi.ensureSize (1 << 16);
    juce::AudioBuffer<float> audio (2, 4096);

    std::atomic<bool> blocksDone { false };
    std::atomic<int> replacements { 0 };

    std::thread writer ([&]
    {
        for (int i = 1; ! blocksDone.load() || replacements.load() < 400; ++i)
        {
            // Fewer and more Sections in turn, each a musical change (release and restart).
            if (processor.replaceProject (denseProject (1 + i % 3, i), false).wasOk())
                ++replacements;

            if (i % 7 == 0)
                processor.setActiveSectionIndex (i % 2, false);

            if (i % 11 == 0)
                processor.panicRequested.store (true);

            if (i % 13 == 0)
                processor.auditionArmed.store (true);

            if (i % 17 == 0)
                processor.sectionParameter->setValue ((float) (i % 4) / 3.0f);

            std::this_thread::yield();
        }
    });

    const int blockSizes[] { 64, 512, 4096 };
    const juce::uint8 sysex[] = { 0xf0, 0x7d, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 0xf7 };
    juce::Random random (7);
    TessaryTest::RealtimeCounts counts;
    int blocks = 0;
    int eventsOut = 0;

    for (; blocks < 6000 || replacements.load() < 400; ++blocks)
    {
        const auto blockSize = blockSizes[blocks % 3];
        midi.clear();

        // A 16-note chord, changed now and then, with input the block must skip without copying.
        if (blocks % 97 == 0)
        {
            const auto base = 36 + random.nextInt (12);

            for (int i = 0; i < 16; ++i)
            {
                midi.addEvent (juce::MidiMessage::allNotesOff (1 + i % 4), 0);
                midi.addEvent (juce::MidiMessage::noteOn (1 + i % 4, base + 3 * i, (juce::uint8) 80), 1 + i);
            }

            midi.addEvent (juce::MidiMessage (sysex, (int) sizeof (sysex)), 20);
        }

        if (blocks % 401 == 0)
            head.ppq = random.nextDouble() * 64.0;           // a jump

        if (blocks % 263 == 0)
            head.bpm = 60.0 + random.nextInt (200);

        head.playing = blocks % 1000 < 950;                   // stops now and then

        {
            TessaryTest::ScopedRealtimeCounter counter;
            processor.processBlock (audio, midi);
            const auto blockCounts = counter.stop();
            counts.allocations += blockCounts.allocations;
            counts.frees += blockCounts.frees;
            counts.mutexLocks += blockCounts.mutexLocks;
        }

        eventsOut += midi.getNumEvents();
        head.advance (blockSize);

        if (blocks > 100000)
            break;
    }

    blocksDone.store (true);
    writer.join();
    processor.releaseResources();
    processor.setPlayHead (nullptr);

    EXPECT_EQ (counts.allocations, 0);
    EXPECT_EQ (counts.frees, 0);
    EXPECT_EQ (counts.mutexLocks, 0);
    EXPECT_GE (replacements.load(), 400);
    // The blocks really played (how much depends on how often the writer restarted them).
    EXPECT_GT (eventsOut, 1000);
}

TEST (RealtimeBlock, CountersSeeAllocationsFreesAndLocksOnTheirOwnThreadOnly)
{
    if (! TessaryTest::realtimeCountersAvailable())
        GTEST_SKIP() << "not counted under a sanitizer";

    // Called through volatile pointers, so the compiler cannot drop the pair.
    static void* (*volatile allocate) (std::size_t) = std::malloc;
    static void (*volatile freeMemory) (void*) = std::free;
    std::mutex mutex;
    juce::CriticalSection section;
    std::atomic<int> stage { 0 };

    std::thread other ([&]
    {
        while (stage.load() == 0) {}
        { const std::lock_guard<std::mutex> guard (mutex); }
        freeMemory (allocate (64));
        stage.store (2);
    });

    TessaryTest::RealtimeCounts elsewhere;

    {
        TessaryTest::ScopedRealtimeCounter counter;
        stage.store (1);
        while (stage.load() != 2) {}
        elsewhere = counter.stop();
    }

    other.join();
    TessaryTest::ScopedRealtimeCounter counter;
    freeMemory (allocate (64));
    { const std::lock_guard<std::mutex> guard (mutex); }
    { const juce::ScopedLock guard (section); }
    { const juce::ScopedTryLock guard (section); }
    const auto here = counter.stop();

    EXPECT_EQ (elsewhere.total(), 0);
    EXPECT_EQ (here.allocations, 1);
    EXPECT_EQ (here.frees, 1);
    EXPECT_EQ (here.mutexLocks, 3);
}

} // namespace
