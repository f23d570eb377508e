// The editor's two recurring costs on the message thread: a full repaint of the window (goal:
// under 8 ms, half a 60 Hz frame) and one syncFromProject, which rebuilds every control from a
// fresh copy of the project (goal: under 2 ms for the initial project). The sync is measured on
// the initial project and on one just under the 4 MB project limit.

#include "IsolatedServices.h"

#include "../tests/core/ProjectCodecFixtures.h"

#include "editor/TessaryAudioProcessorEditor.h"
#include "plugin/TessaryAudioProcessor.h"

#include <benchmark/benchmark.h>

namespace
{

/** A processor with its editor open at the design size, the first-run welcome acknowledged. */
struct OpenEditor
{
    OpenEditor()
    {
        processor.telemetryClient.acknowledgeWelcome();
        editor.reset (dynamic_cast<TessaryAudioProcessorEditor*> (processor.createEditor()));
        editor->stopTimer();
    }

    ~OpenEditor()
    {
        editor.reset();
    }

    TessaryAudioProcessor processor;
    std::unique_ptr<TessaryAudioProcessorEditor> editor;
};

void editorFullRepaint (benchmark::State& state)
{
    TessaryBench::isolateServices();
    const juce::ScopedJuceInitialiser_GUI framework;
    OpenEditor open;
    auto& editor = *open.editor;

    const auto scale = (double) state.range (0) / 100.0;
    editor.editorScaling->applyScale (scale);
    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        editor.paintEntireComponent (g, true);
        benchmark::ClobberMemory();
    }

    state.SetLabel (std::to_string (editor.getWidth()) + " x " + std::to_string (editor.getHeight()) + " pixels");
}

void editorSyncFromProject (benchmark::State& state)
{
    TessaryBench::isolateServices();
    const juce::ScopedJuceInitialiser_GUI framework;
    OpenEditor open;

    if (state.range (0) != 0)
    {
        const auto project = TessaryTest::makeProjectOfSize (Tessary::ProjectCodec::maxJsonBytes - 4096);

        if (const auto result = open.processor.replaceProject (project, false); result.failed())
        {
            state.SkipWithError (result.getErrorMessage().toRawUTF8());
            return;
        }
    }

    const auto project = open.processor.getProjectCopy();
    open.editor->syncFromProject();

    for (auto _ : state)
        open.editor->syncFromProject();

    state.SetLabel (std::to_string (project.sections.size()) + " Sections, "
                    + std::to_string (Tessary::ProjectCodec::toJson (project).getNumBytesAsUTF8()) + " bytes of JSON");
}

} // namespace

BENCHMARK (editorFullRepaint)->Arg (100)->Arg (200)->ArgName ("scale%")->Unit (benchmark::kMillisecond);
BENCHMARK (editorSyncFromProject)->Arg (0)->Arg (1)->ArgName ("nearLimit")->Unit (benchmark::kMillisecond);
