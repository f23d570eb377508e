// Scheduler cost per audio block and compile cost of a large project.
//
// Scheduler cases report "budget%": the share of the block's real-time budget (block length at
// 48 kHz, e.g. 64 samples = 1.33 ms) that one block of scheduling takes, MIDI buffer writes
// included (the buffer is pre-sized, as the hosts' wrappers do).

#include "core/PerformanceLibrary.h"
#include "core/PolyphonicScheduler.h"
#include "core/ProjectCodec.h"
#include "core/TimelineCompiler.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <stdexcept>

using namespace Tessary;

namespace
{

constexpr double sampleRate = 48000.0;

Performance makeStressPattern (const juce::String& name, double lengthBeats, int noteCount, int repeatCount)
{
    Performance pattern;
    pattern.name = name;
    pattern.category = "Bench";
    pattern.lengthBeats = lengthBeats;
    pattern.quantization = Quantization::free;
    pattern.repeatCount = repeatCount;
    pattern.humanize = 0.3;
    pattern.swing = 0.2;

    for (int v = 0; v < 8; ++v)
        pattern.voices.push_back ({ v, "Voice " + juce::String (v + 1) });

    for (int i = 0; i < noteCount; ++i)
    {
        NoteEvent note;
        note.id = "note-" + juce::String (i + 1);
        note.startBeat = lengthBeats * i / noteCount;
        note.durationBeats = 2.0;                             // long enough that every slot stays busy
        note.voiceId = i % 8;
        note.velocity = 60 + i % 60;
        note.chance = (i % 5 == 0) ? 0.8 : 1.0;
        note.target.index = (i * 7) % 65 - 32;               // 65 distinct pitches: starts steal, never merge
        pattern.notes.push_back (note);
    }

    return pattern;
}

Project makeStressProject (double patternLength)
{
    // 2048 notes x 8 Pattern passes x 2 Section passes = 32768 timeline entries.
    auto project = PerformanceLibrary::makeInitialProject();
    project.sections[0].sequence = { makeStressPattern ("Stress", patternLength, 2048, 8) };
    project.sections[0].repeatCount = 2;
    return project;
}

std::shared_ptr<const CompiledProject> compileOrThrow (const Project& project)
{
    std::shared_ptr<const CompiledProject> compiled;

    if (auto result = TimelineCompiler::compile (project, compiled); result.failed())
        throw std::runtime_error (result.getErrorMessage().toStdString());

    return compiled;
}

// Drives the scheduler as block processing does: the beat runs inside the Section, a call never
// crosses the Section end, and at the end everything is released and the Section starts again.
class BlockDriver
{
public:
    BlockDriver (const CompiledTimeline& t, double bpm, int blockSize)
        : timeline (t), beatsPerSample (bpm / (sampleRate * 60.0)), numSamples (blockSize)
    {
        midi.ensureSize (1 << 20);
    }

    void runBlock()
    {
        midi.clear();
        int a = 0;

        while (a < numSamples)
        {
            if (beat >= timeline.lengthBeats)
            {
                scheduler.releaseTrackedNotes (midi, timeline.midiChannel, a);
                beat = 0.0;
            }

            auto b = numSamples;
            auto end = beat + (numSamples - a) * beatsPerSample;

            if (end > timeline.lengthBeats)
            {
                const auto toEnd = std::ceil ((timeline.lengthBeats - beat) / beatsPerSample - 1e-9);
                b = a + juce::jlimit (0, numSamples - a, static_cast<int> (toEnd));
                end = timeline.lengthBeats;
            }

            if (b > a)
                scheduler.processBlock (timeline, beat, end, b - a, harmony, midi, a);

            beat = end;
            a = b;
        }

        eventCount += midi.getNumEvents();
    }

    std::int64_t eventCount = 0;

private:
    const CompiledTimeline& timeline;
    const Harmony::RuntimeHarmony harmony = Harmony::resolveScaleHarmony (ScaleSpec {});
    const double beatsPerSample;
    const int numSamples;
    PolyphonicScheduler scheduler;
    juce::MidiBuffer midi;
    double beat = 0.0;
};

void runScheduler (benchmark::State& state, const CompiledTimeline& timeline, double bpm)
{
    const auto blockSize = static_cast<int> (state.range (0));
    BlockDriver driver (timeline, bpm, blockSize);

    const auto started = std::chrono::steady_clock::now();

    for (auto _ : state)
        driver.runBlock();

    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
    const auto iterations = static_cast<double> (state.iterations());
    const auto budgetSeconds = iterations * blockSize / sampleRate;

    state.counters["budget%"] = iterations > 0 ? 100.0 * elapsed.count() / budgetSeconds : 0.0;
    state.counters["events/block"] = iterations > 0 ? static_cast<double> (driver.eventCount) / iterations : 0.0;
}

// 32768 entries over 256 beats: 128 starts a beat, every start steals a slot.
void schedulerSpreadWorstCase (benchmark::State& state)
{
    static const auto compiled = compileOrThrow (makeStressProject (16.0));
    runScheduler (state, compiled->sections[0], 400.0);
}

// 32768 entries within one beat: a large block holds the whole timeline.
void schedulerPackedWorstCase (benchmark::State& state)
{
    static const auto compiled = compileOrThrow (makeStressProject (1.0 / 16.0));
    runScheduler (state, compiled->sections[0], 400.0);
}

// The factory performance with the most events per beat.
const Performance& densestFactoryPerformance()
{
    const auto& library = PerformanceLibrary::factoryPerformances();
    return *std::max_element (library.begin(), library.end(), [] (const auto& a, const auto& b)
    {
        return (a.notes.size() + a.pedal.size()) / a.lengthBeats < (b.notes.size() + b.pedal.size()) / b.lengthBeats;
    });
}

void schedulerDensestFactory (benchmark::State& state)
{
    static const auto compiled = []
    {
        auto project = PerformanceLibrary::makeInitialProject();
        project.sections[0].sequence = { densestFactoryPerformance() };
        return compileOrThrow (project);
    }();

    runScheduler (state, compiled->sections[0], static_cast<double> (state.range (1)));
    state.SetLabel (densestFactoryPerformance().name.toStdString());
}

// Sections of 2048-note Patterns, each Section laid out to 32768 entries, added until the
// project's JSON text is just below the 4 MB limit.
Project makeNearLimitProject()
{
    auto project = PerformanceLibrary::makeInitialProject();
    const auto sectionOf = [] (int noteCount, int index)
    {
        Section section;
        section.name = "Section " + juce::String (index + 1);
        section.sequence = { makeStressPattern ("Stress", 16.0, noteCount, 8) };
        section.repeatCount = 2;
        return section;
    };

    project.sections = { sectionOf (2048, 0) };

    while (project.sections.size() < 64)
    {
        project.sections.push_back (sectionOf (2048, (int) project.sections.size()));

        if (ProjectCodec::validate (project).failed())
            break;
    }

    // Largest last Section that still fits.
    int low = 1, high = 2048;

    while (low < high)
    {
        const auto mid = (low + high + 1) / 2;
        project.sections.back() = sectionOf (mid, (int) project.sections.size() - 1);

        if (ProjectCodec::validate (project).wasOk())
            low = mid;
        else
            high = mid - 1;
    }

    project.sections.back() = sectionOf (low, (int) project.sections.size() - 1);
    return project;
}

void compileNearLimitProject (benchmark::State& state)
{
    static const auto project = makeNearLimitProject();
    std::shared_ptr<const CompiledProject> compiled;
    std::int64_t entries = 0;

    for (auto _ : state)
    {
        if (TimelineCompiler::compile (project, compiled).failed())
        {
            state.SkipWithError ("compile failed");
            break;
        }

        benchmark::DoNotOptimize (compiled.get());
    }

    if (compiled != nullptr)
        for (const auto& timeline : compiled->sections)
            entries += static_cast<std::int64_t> (timeline.notes.size() + timeline.pedals.size());

    std::int64_t noteEvents = 0;
    for (const auto& section : project.sections)
        for (const auto& pattern : section.sequence)
            noteEvents += static_cast<std::int64_t> (pattern.notes.size());

    state.counters["sections"] = static_cast<double> (project.sections.size());
    state.counters["noteEvents"] = static_cast<double> (noteEvents);
    state.counters["compiledEntries"] = static_cast<double> (entries);
    state.counters["jsonBytes"] = static_cast<double> (ProjectCodec::toJson (project).getNumBytesAsUTF8());
}

// Validation alone (one JSON write of the whole project), to tell it apart from the layout work.
void validateNearLimitProject (benchmark::State& state)
{
    static const auto project = makeNearLimitProject();

    for (auto _ : state)
        benchmark::DoNotOptimize (ProjectCodec::validate (project).wasOk());
}

} // namespace

BENCHMARK (schedulerSpreadWorstCase)->RangeMultiplier (2)->Range (32, 8192);
BENCHMARK (schedulerPackedWorstCase)->RangeMultiplier (2)->Range (32, 8192);
BENCHMARK (schedulerDensestFactory)->ArgsProduct ({ { 64, 512 }, { 120, 400 } })->ArgNames ({ "block", "bpm" });
BENCHMARK (compileNearLimitProject)->Unit (benchmark::kMillisecond);
BENCHMARK (validateNearLimitProject)->Unit (benchmark::kMillisecond);
