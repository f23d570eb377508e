// Cost of one tick of the editor's 50 ms timer with nobody touching the editor, including the
// painting the tick asks for (painted as a window would: only the areas it invalidated, into a
// software image of the editor's size). Goal: an idle editor costs at most 1 % of a core (0.5 ms
// a tick) with the transport stopped and 5 % (2.5 ms a tick) while playing at 120 bpm.
//
// Projects (first range): 0 the initial project, 1 one Pattern of 2048 notes stacked four deep in
// 16 beats, 2 four Sections of two Patterns of 1080 notes (near the 4 MB limit).
// Second range: 0 stopped, 1 playing (the playhead moves 0.1 beat a tick, as at 120 bpm).
// Third range: 0 the tick as it is; 1 the baseline, the tick plus what it used to do besides: a
// copy of the project every tick, the whole canvas repainted every tick, and every tenth tick
// (500 ms) the unsaved mark's and Write/Revert's comparisons of projects as JSON texts; the canvas
// painted afresh, without its buffered layer under the playhead.

#include "RepaintCollector.h"
#include "IsolatedServices.h"

#include "core/PerformanceLibrary.h"
#include "core/ProjectCodec.h"
#include "editor/TessaryAudioProcessorEditor.h"
#include "plugin/TessaryAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace
{

Tessary::Performance makeDensePattern (const juce::String& name, int notes, const juce::String& idPrefix)
{
    Tessary::Performance pattern;
    pattern.name = name;
    pattern.category = "Benchmark";
    pattern.lengthBeats = 16.0;
    pattern.quantization = Tessary::Quantization::sixteenth;

    for (int v = 0; v < 8; ++v)
        pattern.voices.push_back ({ v, "Voice " + juce::String (v + 1) });

    for (int i = 0; i < notes; ++i)
    {
        Tessary::NoteEvent note;
        note.id = idPrefix + juce::String (i);
        note.voiceId = i % 8;
        note.startBeat = (double) ((i / 8) % 64) * 0.25;
        note.durationBeats = 0.25 + 0.25 * (i % 3);
        note.velocity = 30 + (i * 7) % 97;
        note.chance = (double) (i % 10) / 10.0;
        note.octave = (i % 5) - 2;
        note.target.index = i % 9;
        pattern.notes.push_back (note);
    }

    return pattern;
}

Tessary::Project makeProject (int kind)
{
    auto project = Tessary::PerformanceLibrary::makeInitialProject();

    if (kind == 1)
    {
        project.sections.resize (1);
        project.sections[0].sequence = { makeDensePattern ("Dense", 2048, "n") };
    }
    else if (kind == 2)
    {
        project.sections.clear();

        for (int s = 0; s < 4; ++s)
        {
            Tessary::Section section;
            section.name = "Section " + juce::String (s + 1);

            for (int p = 0; p < 2; ++p)
                section.sequence.push_back (makeDensePattern ("Pattern " + juce::String (p + 1), 1080,
                                                              "s" + juce::String (s) + "p" + juce::String (p) + "-"));

            project.sections.push_back (section);
        }
    }

    project.activeSectionIndex = 0;
    return project;
}

/** What the tick's unsaved mark compared before: the project written, read and written again. */
juce::String canonicalText (const Tessary::Project& project)
{
    Tessary::Project decoded;

    if (Tessary::ProjectCodec::fromVar (Tessary::ProjectCodec::toVar (project), decoded).failed())
        return {};

    decoded.activeSectionIndex = 0;
    return Tessary::ProjectCodec::toJson (decoded);
}

void editorIdleTick (benchmark::State& state)
{
    TessaryBench::isolateServices();
    const juce::ScopedJuceInitialiser_GUI framework;

    const auto kind = (int) state.range (0);
    const auto playing = state.range (1) != 0;
    const auto baseline = state.range (2) != 0;

    TessaryAudioProcessor processor;
    processor.telemetryClient.acknowledgeWelcome();

    if (const auto loaded = processor.replaceProject (makeProject (kind), false); loaded.failed())
    {
        state.SkipWithError (loaded.getErrorMessage().toRawUTF8());
        return;
    }

    processor.writeProjectChanges();
    std::unique_ptr<TessaryAudioProcessorEditor> editor (dynamic_cast<TessaryAudioProcessorEditor*> (processor.createEditor()));
    editor->stopTimer();
    // The baseline paints the canvas afresh, as it did before its layer under the playhead was buffered.
    editor->timelineCanvas.buffersStaticLayer = ! baseline;
    auto* collector = new RepaintCollector();
    editor->setCachedComponentImage (collector);
    editor->setVisible (true);

    juce::Image window (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
    const auto paintRequested = [&]
    {
        if (! collector->all && collector->areas.isEmpty())
            return;

        juce::Graphics g (window);

        if (! collector->all)
            g.reduceClipRegion (collector->areas);

        editor->paintEntireComponent (g, true);
        collector->areas.clear();
        collector->all = false;
    };

    // The first ticks settle what opening left to do.
    for (int i = 0; i < 3; ++i)
    {
        editor->timerCallback();
        paintRequested();
    }

    const auto patternBeats = processor.getProjectSnapshot()->getActiveSection()->sequence[0].lengthBeats;
    const auto oldCleanText = baseline ? canonicalText (processor.getProjectCopy()) : juce::String();
    double beat = 0.0;
    int tick = 0;

    if (playing)
    {
        processor.playingSectionIndex.store (processor.getProjectSnapshot()->getActiveSectionIndex());
        processor.playingPatternIndex.store (0);
        processor.playbackActive.store (true);
    }

    for (auto _ : state)
    {
        if (playing)
        {
            beat = std::fmod (beat + 0.1, patternBeats);
            processor.playingPatternBeat.store (beat);
            processor.playingPatternProgress.store ((float) (beat / patternBeats));
            processor.playingSectionProgress.store ((float) (beat / patternBeats));
        }

        editor->timerCallback();

        if (baseline)
        {
            const auto copy = processor.getProjectCopy();
            benchmark::DoNotOptimize (copy.sections.size());
            editor->timelineCanvas.repaint();

            if (tick % 10 == 0)
            {
                const auto written = processor.getEditBaseline();
                auto a = *written, b = copy;
                a.activeSectionIndex = b.activeSectionIndex = 0;
                benchmark::DoNotOptimize (canonicalText (copy) != oldCleanText);
                benchmark::DoNotOptimize (Tessary::ProjectCodec::toJson (a, false) != Tessary::ProjectCodec::toJson (b, false));
            }
        }

        paintRequested();
        ++tick;
    }

    processor.playbackActive.store (false);
    const auto label = juce::String ((int) processor.getProjectSnapshot()->sections.size()) + " Sections, "
                     + juce::String ((int) editor->timelineCanvas.performance.notes.size()) + " notes shown"
                     + (baseline ? ", baseline" : "");
    state.SetLabel (label.toRawUTF8());
    editor.reset();
}

} // namespace

BENCHMARK (editorIdleTick)
    ->ArgNames ({ "project", "playing", "baseline" })
    ->ArgsProduct ({ { 0, 1, 2 }, { 0, 1 }, { 0, 1 } })
    ->Unit (benchmark::kMillisecond);
