// Cost of the processor's whole block path (chord input, transport, Section choice, harmony and
// scheduling) per host block, on the densest factory performance with a 16-note chord held.
//
// Reports "budget%": the share of the block's real-time budget (block length at 48 kHz, e.g.
// 64 samples = 1.33 ms) that one processBlock call takes. The MIDI buffer is pre-sized, as the
// hosts' wrappers do.

#include "core/PerformanceLibrary.h"
#include "plugin/TessaryAudioProcessor.h"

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

/** The processor starts its services when it is built: keep them away from the user's folders
    and the maker's servers, for the whole run. */
void isolateServices()
{
    struct IsolatedHome
    {
        IsolatedHome()
        {
            folder.createDirectory();
            setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
            setenv ("HALVERN_UPDATE_FEED_ORIGIN", "http://127.0.0.1:9", 1);
            setenv ("HALVERN_TELEMETRY_ORIGIN", "http://127.0.0.1:9", 1);
        }

        ~IsolatedHome() { folder.deleteRecursively(); }

        const juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                      .getNonexistentChildFile ("tessary-bench-home", {}, false);
    };

    static const IsolatedHome home;
}

const Performance& densestFactoryPerformance()
{
    const auto& library = PerformanceLibrary::factoryPerformances();
    return *std::max_element (library.begin(), library.end(), [] (const auto& a, const auto& b)
    {
        return (a.notes.size() + a.pedal.size()) / a.lengthBeats < (b.notes.size() + b.pedal.size()) / b.lengthBeats;
    });
}

void processorBlockDensestWithSixteenNoteChord (benchmark::State& state)
{
    isolateServices();
    const juce::ScopedJuceInitialiser_GUI framework;

    const auto blockSize = static_cast<int> (state.range (0));
    const auto bpm = static_cast<double> (state.range (1));

    TessaryAudioProcessor processor;
    RunningPlayHead playHead (bpm);
    processor.setPlayHead (&playHead);
    processor.prepareToPlay (sampleRate, blockSize);

    auto project = PerformanceLibrary::makeInitialProject();
    project.pitchSource = PitchSourceMode::chordInput;
    project.sections[0].sequence = { densestFactoryPerformance() };

    if (const auto result = processor.replaceProject (project, false); result.failed())
    {
        state.SkipWithError (result.getErrorMessage().toRawUTF8());
        return;
    }

    juce::AudioBuffer<float> audio (2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (1 << 16);

    // Sixteen distinct notes over four octaves, held for the whole run.
    for (int i = 0; i < 16; ++i)
        midi.addEvent (juce::MidiMessage::noteOn (1, 36 + 3 * i, (juce::uint8) 90), i);

    processor.processBlock (audio, midi);
    playHead.advance (blockSize);

    std::int64_t events = 0;
    const auto started = std::chrono::steady_clock::now();

    for (auto _ : state)
    {
        midi.clear();
        processor.processBlock (audio, midi);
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

} // namespace

BENCHMARK (processorBlockDensestWithSixteenNoteChord)
    ->ArgsProduct ({ { 64, 512, 4096 }, { 120, 400 } })
    ->ArgNames ({ "block", "bpm" })
    ->Unit (benchmark::kMicrosecond);
