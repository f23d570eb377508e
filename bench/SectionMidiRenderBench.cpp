// Rendering the active Section to a Standard MIDI File, against the framework's own writer.
//
// SectionMidiTrack/N renders a Section of N Patterns of 2048 events each, every Pattern and the
// Section repeated 8 times (N = 16 is the most a Section may hold): harmony, events, ordering,
// pairing and the file bytes in memory. FrameworkMidiWrite/N times only juce::MidiFile::writeTo of
// the same finished events, already in a sequence. Both report "events" (messages in the track)
// and the time per event; the goal is a render within twice the bare write, and linear in the
// number of events (see the complexity lines). SectionMidiRender/N is the whole export step with
// its validation of the project, for Sections small enough that the project's JSON stays under its
// 4 MB limit (so at most a few Patterns of this size).

#include "export/SectionMidiRender.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <benchmark/benchmark.h>

#include <stdexcept>

using namespace Tessary;

namespace
{

Performance makeFullPattern (int seed)
{
    Performance pattern;
    pattern.name = "Pattern " + juce::String (seed + 1);
    pattern.category = "Bench";
    pattern.lengthBeats = 64.0;
    pattern.repeatCount = 8;

    for (int v = 0; v < 8; ++v)
        pattern.voices.push_back ({ v, "Voice " + juce::String (v + 1) });

    for (int i = 0; i < 1920; ++i)
    {
        NoteEvent note;
        note.id = "n" + juce::String (i);
        note.startBeat = (i * 64.0) / 1920.0;                   // fractional starts
        note.durationBeats = 0.25 + (i % 7) * 0.5;               // overlaps, restarts, a few past the end
        note.voiceId = i % 8;
        note.velocity = 40 + (i + seed) % 80;
        note.target.basis = (i % 5 == 0) ? TargetBasis::scale : TargetBasis::chord;
        note.target.index = (i * 7 + seed) % 17 - 8;
        pattern.notes.push_back (note);
    }

    for (int i = 0; i < 128; ++i)
        pattern.pedal.push_back ({ "p" + juce::String (i), i * 0.5, 0.75, 100 });

    return pattern;
}

Project makeProject (int patternCount)
{
    Section section;
    section.name = "Bench";
    section.repeatCount = 8;

    for (int p = 0; p < patternCount; ++p)
        section.sequence.push_back (makeFullPattern (p));

    Project project;
    project.sections.push_back (section);
    return project;
}

Harmony::RuntimeHarmony previewHarmony (const Project& project)
{
    Harmony::ChordSymbol chord;
    Harmony::parseChordSymbol (project.previewChord, chord);
    return Harmony::resolveProjectChord (chord, project.scale);
}

void SectionMidiTrack (benchmark::State& state)
{
    const auto project = makeProject ((int) state.range (0));
    size_t events = 0;

    for (auto _ : state)
    {
        const auto bytes = SectionMidiRender::renderTrack (project.sections[0], previewHarmony (project), 1);
        benchmark::DoNotOptimize (bytes.data());

        state.PauseTiming();
        events = SectionMidiRender::finishedEvents (project.sections[0], previewHarmony (project), 1).size();
        state.ResumeTiming();
    }

    state.SetComplexityN ((benchmark::IterationCount) events);
    state.counters["events"] = (double) events;
    state.counters["ns/event"] = benchmark::Counter ((double) events * (double) state.iterations(),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void SectionMidiRender_ (benchmark::State& state)
{
    const auto project = makeProject ((int) state.range (0));
    size_t events = 0;

    for (auto _ : state)
    {
        auto render = SectionMidiRender::render (project, {});

        if (render.failed())
            throw std::runtime_error (render.error.toStdString());

        benchmark::DoNotOptimize (render.bytes.data());

        state.PauseTiming();
        events = SectionMidiRender::finishedEvents (project.sections[0], previewHarmony (project), 1).size();
        state.ResumeTiming();
    }

    state.counters["events"] = (double) events;
    state.counters["ns/event"] = benchmark::Counter ((double) events * (double) state.iterations(),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void FrameworkMidiWrite (benchmark::State& state)
{
    const auto project = makeProject ((int) state.range (0));
    const auto events = SectionMidiRender::finishedEvents (project.sections[0], previewHarmony (project), 1);

    juce::MidiMessageSequence sequence;

    for (const auto& event : events)
    {
        juce::MidiMessage message;

        if (event.kind == SectionMidiRender::EventKind::tempo)
            message = juce::MidiMessage::tempoMetaEvent (500000);
        else if (event.kind == SectionMidiRender::EventKind::endOfTrack)
            message = juce::MidiMessage::endOfTrack();
        else
            message = juce::MidiMessage (event.bytes[0], event.bytes[1], event.bytes[2]);

        sequence.addEvent (message.withTimeStamp (event.ticks));
    }

    juce::MidiFile file;
    file.setTicksPerQuarterNote (960);
    file.addTrack (sequence);

    for (auto _ : state)
    {
        juce::MemoryOutputStream out;
        file.writeTo (out, 1);
        benchmark::DoNotOptimize (out.getData());
    }

    state.SetComplexityN ((benchmark::IterationCount) events.size());
    state.counters["events"] = (double) events.size();
    state.counters["ns/event"] = benchmark::Counter ((double) events.size() * (double) state.iterations(),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK (SectionMidiTrack)->RangeMultiplier (2)->Range (1, 16)
    ->Unit (benchmark::kMillisecond)->Complexity (benchmark::oN);
BENCHMARK (SectionMidiRender_)->Name ("SectionMidiRender")->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);
BENCHMARK (FrameworkMidiWrite)->RangeMultiplier (2)->Range (1, 16)
    ->Unit (benchmark::kMillisecond)->Complexity (benchmark::oN);
