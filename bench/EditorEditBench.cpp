// Cost of one edit step in the real editor, end to end: the processor's replace (validation,
// undo step, compile, publish) and the editor's re-sync of every control from the project, as the
// processor's change broadcast makes it do. The steps: a drag step of an inspector slider (the
// selected note's velocity), the commit of a note drag on the canvas, a click on another Section
// and loading a dictionary performance over the shown Pattern. Run on the initial project
// (range 0), on a project whose text is just under the 4 MB limit in a few Patterns of 2000 notes
// (range 1) and on one of 4 Sections x 2 Patterns x 1080 notes, also about 4 MB (range 2).
//
// The parts of the step are measured on their own too, to show where the time goes:
// the processor's replace alone, the whole project's validation (what every replace paid before
// it reused the unchanged Patterns), the validation of a project with one Pattern changed against
// the one it replaces, and the editor's re-sync alone.
//
// Every step begins its own undo transaction (outside the timing), so that the history, which
// keeps two whole projects per step, stays bounded however many iterations run.

#include "../tests/core/ProjectCodecFixtures.h"
#include "IsolatedServices.h"
#include "core/PerformanceLibrary.h"
#include "core/ProjectCodec.h"
#include "editor/TessaryAudioProcessorEditor.h"
#include "plugin/TessaryAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{

constexpr size_t nearLimitBytes = 4100000;

/** 4 Sections of 2 Patterns of 1080 notes on 4 voices: about 4 MB of text. */
Tessary::Project makeSectionedProject()
{
    auto pattern = TessaryTest::makePattern ("Dense");
    pattern.lengthBeats = 64.0;
    pattern.voices.clear();
    pattern.notes.clear();

    for (int v = 0; v < 4; ++v)
        pattern.voices.push_back ({ v, "Voice " + juce::String (v + 1) });

    for (int i = 0; i < 1080; ++i)
    {
        auto note = TessaryTest::makeNote ("n" + juce::String (i), (i / 4) * 0.234375, i % 4);
        note.durationBeats = 0.25 * (1 + i % 3);
        note.velocity = 40 + (i * 7) % 80;
        note.importance = 0.1 * (i % 10);
        note.chance = 0.75;
        pattern.notes.push_back (note);
    }

    auto project = TessaryTest::makeSmallProject();
    project.identityName = "Bench";
    project.sections.clear();

    for (int s = 0; s < 4; ++s)
    {
        Tessary::Section section;
        section.name = "Section " + juce::String (s + 1);
        section.sequence = { pattern, pattern };
        section.sequence[1].name = "Dense B";
        project.sections.push_back (section);
    }

    return project;
}

Tessary::Project makeBenchProject (int shape)
{
    if (shape == 0)
        return Tessary::PerformanceLibrary::makeInitialProject();

    if (shape == 2)
        return makeSectionedProject();

    auto project = TessaryTest::makeProjectOfSize (nearLimitBytes);
    project.identityName = "Bench";
    return project;
}

/** A processor holding the project, and its editor with the first note selected. */
struct EditorOnProject
{
    explicit EditorOnProject (int shape)
    {
        TessaryBench::isolateServices();
        processor = std::make_unique<TessaryAudioProcessor>();
        processor->telemetryClient.acknowledgeWelcome();
        loaded = processor->replaceProject (makeBenchProject (shape), false);
        processor->undoManager.clearUndoHistory();

        editor.reset (dynamic_cast<TessaryAudioProcessorEditor*> (processor->createEditor()));
        editor->timelineCanvas.selectedNoteIndex = 0;
        editor->syncFromProject();
    }

    ~EditorOnProject()
    {
        editor.reset();
        processor.reset();
    }

    juce::int64 projectBytes() const
    {
        return (juce::int64) Tessary::ProjectCodec::toJson (processor->getProjectCopy()).getNumBytesAsUTF8();
    }

    std::unique_ptr<TessaryAudioProcessor> processor;
    std::unique_ptr<TessaryAudioProcessorEditor> editor;
    juce::Result loaded = juce::Result::ok();
};

bool skipUnlessReady (benchmark::State& state, const EditorOnProject& bench)
{
    if (bench.loaded.failed())
    {
        state.SkipWithError (bench.loaded.getErrorMessage().toRawUTF8());
        return false;
    }

    if (! bench.editor->timelineCanvas.editable || bench.editor->timelineCanvas.performance.notes.empty())
    {
        state.SkipWithError ("the edited Pattern has no note to select");
        return false;
    }

    state.counters["projectBytes"] = (double) bench.projectBytes();
    return true;
}

void editorSliderDragStep (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI framework;
    EditorOnProject bench ((int) state.range (0));

    if (! skipUnlessReady (state, bench))
        return;

    auto& editor = *bench.editor;
    int velocity = 60;

    for (auto _ : state)
    {
        state.PauseTiming();
        bench.processor->undoManager.beginNewTransaction();
        velocity = velocity == 60 ? 61 : 60;
        state.ResumeTiming();

        editor.velocitySlider.setValue (velocity, juce::sendNotificationSync);
        editor.syncFromProject();
    }

    if (bench.processor->getProjectCopy().getActiveSection()->sequence[0].notes[0].velocity != velocity)
        state.SkipWithError ("the drag step did not reach the project");
}

void processorReplacePatternStep (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI framework;
    EditorOnProject bench ((int) state.range (0));

    if (! skipUnlessReady (state, bench))
        return;

    auto pattern = bench.processor->getProjectCopy().getActiveSection()->sequence[0];
    const auto sectionIndex = bench.processor->getProjectCopy().getActiveSectionIndex();

    for (auto _ : state)
    {
        state.PauseTiming();
        bench.processor->undoManager.beginNewTransaction();
        pattern.notes[0].velocity = pattern.notes[0].velocity == 60 ? 61 : 60;
        state.ResumeTiming();

        benchmark::DoNotOptimize (bench.processor->replacePattern (pattern, sectionIndex, 0, true).wasOk());
    }
}

void editorNoteDragCommit (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI framework;
    EditorOnProject bench ((int) state.range (0));

    if (! skipUnlessReady (state, bench))
        return;

    auto& canvas = bench.editor->timelineCanvas;
    auto start = 0.0;

    for (auto _ : state)
    {
        // The gesture's start opens its own undo step, as a press on a note does.
        state.PauseTiming();
        canvas.onEditStarted();
        start = start == 0.0 ? 0.25 : 0.0;
        canvas.performance.notes[0].startBeat = start;
        state.ResumeTiming();

        canvas.onPatternEdited();
        bench.editor->syncFromProject();
    }

    if (bench.processor->getProjectCopy().getActiveSection()->sequence[0].notes[0].startBeat != start)
        state.SkipWithError ("the drag did not reach the project");
}

void editorSectionClick (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI framework;
    EditorOnProject bench ((int) state.range (0));

    if (! skipUnlessReady (state, bench))
        return;

    auto& editor = *bench.editor;
    // With one Section, a click on it is all a musician can do.
    const auto count = juce::jmax (1, bench.processor->getProjectSectionCount());
    auto index = 0;

    for (auto _ : state)
    {
        index = (index + 1) % count;
        editor.selectSection (index);
    }

    if (bench.processor->getProjectCopy().getActiveSectionIndex() != index)
        state.SkipWithError ("the click did not reach the project");
}

void editorDictionaryLoad (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI framework;
    EditorOnProject bench ((int) state.range (0));

    if (! skipUnlessReady (state, bench))
        return;

    auto& editor = *bench.editor;
    auto row = 0;

    for (auto _ : state)
    {
        state.PauseTiming();
        bench.processor->undoManager.beginNewTransaction();
        row = row == 0 ? 1 : 0;
        state.ResumeTiming();

        editor.selectFactoryPerformance (row);
    }
}

void projectValidation (benchmark::State& state)
{
    const auto project = makeBenchProject ((int) state.range (0));

    for (auto _ : state)
        benchmark::DoNotOptimize (Tessary::ProjectCodec::validate (project).wasOk());
}

/** Validation of a project with one note changed, against the project it replaces. */
void projectValidationOfOneChangedPattern (benchmark::State& state)
{
    const auto known = makeBenchProject ((int) state.range (0));
    const auto knownSize = Tessary::ProjectCodec::measureText (known);
    auto project = known;
    auto& note = project.getActiveSection()->sequence[0].notes[0];

    for (auto _ : state)
    {
        note.velocity = note.velocity == 60 ? 61 : 60;
        Tessary::ProjectTextSize size;
        benchmark::DoNotOptimize (Tessary::ProjectCodec::validate (project, &known, &knownSize, size).wasOk());
    }
}

void editorResync (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI framework;
    EditorOnProject bench ((int) state.range (0));

    if (! skipUnlessReady (state, bench))
        return;

    for (auto _ : state)
        bench.editor->syncFromProject();
}

/** The canvas as the editor lays it out at 1360 x 820, showing a Pattern of 2048 notes on 8
    voices: 16 beats with the notes stacked four deep, without octave badges (range 0) or with
    four notes in five shifted by an octave or two, each with its badge (range 1); or 128 beats
    of sixteenth notes side by side (range 2), where the canvas is wider than the view and the
    viewport repaints the part in view. */
void editorCanvasPaintFullPattern (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI framework;
    TessaryBench::isolateServices();

    auto project = Tessary::PerformanceLibrary::makeInitialProject();
    const auto scrolled = state.range (0) == 2;
    auto& pattern = project.sections[0].sequence[0];
    pattern.lengthBeats = scrolled ? 128.0 : 16.0;
    pattern.voices.clear();
    pattern.notes.clear();
    pattern.pedal.clear();

    for (int v = 0; v < 8; ++v)
        pattern.voices.push_back ({ v, "Voice " + juce::String (v + 1) });

    for (int i = 0; i < 2048; ++i)
    {
        Tessary::NoteEvent note;
        note.id = "n" + juce::String (i);
        note.voiceId = i % 8;
        note.startBeat = (double) ((i / 8) % (scrolled ? 512 : 64)) * 0.25;
        note.durationBeats = scrolled ? 0.25 : 0.25 + 0.25 * (i % 3);
        note.velocity = 30 + (i * 7) % 97;
        note.octave = state.range (0) != 0 ? (i % 5) - 2 : 0;
        pattern.notes.push_back (note);
    }

    TessaryAudioProcessor processor;
    processor.telemetryClient.acknowledgeWelcome();

    if (const auto result = processor.replaceProject (project, false); result.failed())
    {
        state.SkipWithError (result.getErrorMessage().toRawUTF8());
        return;
    }

    std::unique_ptr<TessaryAudioProcessorEditor> editor (dynamic_cast<TessaryAudioProcessorEditor*> (processor.createEditor()));
    editor->setSize (1360, 820);
    editor->syncFromProject();

    auto& canvas = editor->timelineCanvas;
    canvas.selectedNoteIndex = 100;
    canvas.playheadBeat = 7.3;
    state.counters["canvasWidth"] = canvas.getWidth();
    state.counters["canvasHeight"] = canvas.getHeight();

    const auto view = editor->timelineViewport.getViewArea().withPosition (scrolled ? 1200 : 0, 0);
    state.counters["viewWidth"] = view.getWidth();
    juce::Image image (juce::Image::ARGB, juce::jmax (1, view.getWidth()), juce::jmax (1, view.getHeight()), true);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.setOrigin (-view.getPosition());
        g.reduceClipRegion (view);
        canvas.paint (g);
        benchmark::DoNotOptimize (image.getPixelAt (10, 10));
    }

    editor.reset();
}

} // namespace

BENCHMARK (editorSliderDragStep)->DenseRange (0, 2)->Unit (benchmark::kMillisecond);
BENCHMARK (editorNoteDragCommit)->DenseRange (0, 2)->Unit (benchmark::kMillisecond);
BENCHMARK (editorSectionClick)->DenseRange (0, 2)->Unit (benchmark::kMillisecond);
BENCHMARK (editorDictionaryLoad)->DenseRange (0, 2)->Unit (benchmark::kMillisecond);
BENCHMARK (processorReplacePatternStep)->DenseRange (0, 2)->Unit (benchmark::kMillisecond);
BENCHMARK (projectValidation)->DenseRange (0, 2)->Unit (benchmark::kMillisecond);
BENCHMARK (projectValidationOfOneChangedPattern)->DenseRange (0, 2)->Unit (benchmark::kMillisecond);
BENCHMARK (editorResync)->DenseRange (0, 2)->Unit (benchmark::kMillisecond);
BENCHMARK (editorCanvasPaintFullPattern)->Arg (0)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);
