// Cost of the processor's whole block path (chord input, transport, Section choice, harmony and
// scheduling) per host block, on the densest factory performance with a 16-note chord held.
//
// Reports "budget%": the share of the block's real-time budget (block length at 48 kHz, e.g.
// 64 samples = 1.33 ms) that one processBlock call takes. The MIDI buffer is pre-sized, as the
// hosts' wrappers do.
//
// The ...ResolvedEveryBlock cases add, to every block, the harmony resolution the block path used
// to do for each sub-block (every candidate root scored against every held note; one sub-block
// per block here but where the Section wraps), so the earlier cost is measured in the same run.
// The harmonyOfSixteenNoteChord cases time the resolution alone.

#include "IsolatedServices.h"
#include "core/PerformanceLibrary.h"
#include "core/ResolvedHarmonyCache.h"
#include "plugin/TessaryAudioProcessor.h"
#include "support/ReferenceHarmony.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

using namespace Tessary;

namespace
{

constexpr double sampleRate = 48000.0;

/** A transport that plays on at a fixed tempo, moved on by the block loop. */
class RunningPlayHead : public juce::AudioPlayHead
{
public:
    explicit RunningPlayHead (double tempo) : bpm (tempo) {}

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (true);
        info.setBpm (bpm);
        info.setTimeSignature (TimeSignature { 4, 4 });
        info.setPpqPosition (ppq);
        return info;
    }

    void advance (int numSamples) noexcept { ppq += numSamples * bpm / (60.0 * sampleRate); }

private:
    double bpm;
    double ppq = 0.0;
};

const Performance& densestFactoryPerformance()
{
    const auto& library = PerformanceLibrary::factoryPerformances();
    return *std::max_element (library.begin(), library.end(), [] (const auto& a, const auto& b)
    {
        return (a.notes.size() + a.pedal.size()) / a.lengthBeats < (b.notes.size() + b.pedal.size()) / b.lengthBeats;
    });
}

Project sixteenNoteChordProject()
{
    auto project = PerformanceLibrary::makeInitialProject();
    project.pitchSource = PitchSourceMode::chordInput;
    project.sections[0].sequence = { densestFactoryPerformance() };
    return project;
}

/** Sixteen distinct notes over four octaves, ascending. */
std::array<int, 16> sixteenNoteChord()
{
    std::array<int, 16> notes {};

    for (int i = 0; i < 16; ++i)
        notes[(size_t) i] = 36 + 3 * i;

    return notes;
}

/** Runs the block path; perBlock is timed with every block. */
template <typename PerBlock>
void runProcessorBlocks (benchmark::State& state, PerBlock&& perBlock)
{
    TessaryBench::isolateServices();
    const juce::ScopedJuceInitialiser_GUI framework;

    const auto blockSize = static_cast<int> (state.range (0));
    const auto bpm = static_cast<double> (state.range (1));

    TessaryAudioProcessor processor;
    RunningPlayHead playHead (bpm);
    processor.setPlayHead (&playHead);
    processor.prepareToPlay (sampleRate, blockSize);

    if (const auto result = processor.replaceProject (sixteenNoteChordProject(), false); result.failed())
    {
        state.SkipWithError (result.getErrorMessage().toRawUTF8());
        return;
    }

    juce::AudioBuffer<float> audio (2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (1 << 16);

    // The chord is held for the whole run.
    const auto chord = sixteenNoteChord();

    for (int i = 0; i < 16; ++i)
        midi.addEvent (juce::MidiMessage::noteOn (1, chord[(size_t) i], (juce::uint8) 90), i);

    processor.processBlock (audio, midi);
    playHead.advance (blockSize);

    std::int64_t events = 0;
    const auto started = std::chrono::steady_clock::now();

    for (auto _ : state)
    {
        midi.clear();
        processor.processBlock (audio, midi);
        perBlock();
        playHead.advance (blockSize);
        events += midi.getNumEvents();
    }

    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
    const auto iterations = static_cast<double> (state.iterations());
    const auto budgetSeconds = iterations * blockSize / sampleRate;

    state.counters["budget%"] = iterations > 0 ? 100.0 * elapsed.count() / budgetSeconds : 0.0;
    state.counters["events/block"] = iterations > 0 ? static_cast<double> (events) / iterations : 0.0;
    state.SetLabel (densestFactoryPerformance().name.toStdString());

    processor.releaseResources();
    processor.setPlayHead (nullptr);
}

void processorBlockDensestWithSixteenNoteChord (benchmark::State& state)
{
    runProcessorBlocks (state, [] {});
}

void processorBlockDensestWithSixteenNoteChordResolvedEveryBlock (benchmark::State& state)
{
    const auto project = sixteenNoteChordProject();
    const auto preview = Harmony::resolvePreviewChord (project);
    const auto chord = sixteenNoteChord();

    runProcessorBlocks (state, [&]
    {
        auto harmony = TessaryTest::ReferenceHarmony::resolvePitchSource (project, chord, 16, false, preview);
        benchmark::DoNotOptimize (harmony);
    });
}

/** The harmony of the held 16-note chord alone: 0 as the block path resolved it before, for every
    sub-block; 1 resolved afresh now; 2 kept from the previous sub-block. */
void harmonyOfSixteenNoteChord (benchmark::State& state)
{
    const auto project = sixteenNoteChordProject();
    const auto preview = Harmony::resolvePreviewChord (project);
    auto chord = sixteenNoteChord();
    Harmony::ResolvedHarmonyCache cache;
    const auto way = state.range (0);

    for (auto _ : state)
    {
        benchmark::DoNotOptimize (chord);

        if (way == 0)
        {
            auto harmony = TessaryTest::ReferenceHarmony::resolvePitchSource (project, chord, 16, false, preview);
            benchmark::DoNotOptimize (harmony);
        }
        else if (way == 1)
        {
            auto harmony = Harmony::resolvePitchSource (project, chord, 16, false, preview);
            benchmark::DoNotOptimize (harmony);
        }
        else
        {
            const auto& harmony = cache.resolve (project, 1, chord, 16, false, preview);
            benchmark::DoNotOptimize (&harmony);
        }
    }
}

} // namespace

BENCHMARK (processorBlockDensestWithSixteenNoteChordResolvedEveryBlock)
    ->ArgsProduct ({ { 64, 512, 4096 }, { 120, 400 } })
    ->ArgNames ({ "block", "bpm" })
    ->Unit (benchmark::kMicrosecond);

BENCHMARK (processorBlockDensestWithSixteenNoteChord)
    ->ArgsProduct ({ { 64, 512, 4096 }, { 120, 400 } })
    ->ArgNames ({ "block", "bpm" })
    ->Unit (benchmark::kMicrosecond);

BENCHMARK (harmonyOfSixteenNoteChord)
    ->DenseRange (0, 2)
    ->ArgName ("way")
    ->Unit (benchmark::kNanosecond);
