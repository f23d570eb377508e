// Cost of painting the timeline canvas with a full Pattern of 2048 notes on 8 voices, with a
// selection, a hovered note and the playhead, into a software image as the framework's renderer
// does on Linux:
//  - Dense: all 2048 notes in 16 beats on a 1360 x 820 canvas (notes stacked four deep).
//  - Scrolled: 2048 sixteenth notes over 128 beats; the editor makes such a canvas 28 px per
//    beat wide and the viewport repaints the visible 1360 x 820 window of it.

#include "editor/theme/TessaryTheme.h"
#include "editor/widgets/TimelineCanvas.h"

#include <benchmark/benchmark.h>

namespace
{

Tessary::Performance makeFullPattern (double lengthBeats)
{
    Tessary::Performance pattern;
    pattern.name = "Full";
    pattern.lengthBeats = lengthBeats;
    pattern.quantization = Tessary::Quantization::sixteenth;

    for (int v = 0; v < 8; ++v)
        pattern.voices.push_back ({ v, "Voice " + juce::String (v + 1) });

    for (int i = 0; i < 2048; ++i)
    {
        Tessary::NoteEvent note;
        note.id = "n" + juce::String (i);
        note.voiceId = i % 8;
        const auto positions = (int) (lengthBeats * 4.0);
        note.startBeat = (double) ((i / 8) % positions) * 0.25;
        note.durationBeats = lengthBeats > 16.0 ? 0.25 : 0.25 + 0.25 * (i % 3);
        note.velocity = 30 + (i * 7) % 97;
        note.chance = (double) (i % 10) / 10.0;
        note.octave = (i % 5) - 2;
        note.target.basis = (Tessary::TargetBasis) (i % 4);
        note.target.index = i % 9;
        note.target.fixedMidiNote = 40 + i % 40;
        pattern.notes.push_back (note);
    }

    return pattern;
}

void paintFullPattern (benchmark::State& state, double lengthBeats, int canvasWidth, int scrollX)
{
    const juce::ScopedJuceInitialiser_GUI framework;
    TessaryTheme::LookAndFeel lookAndFeel;

    Tessary::EditorWidgets::TimelineCanvas canvas;
    canvas.setLookAndFeel (&lookAndFeel);
    canvas.setBounds (0, 0, canvasWidth, 820);
    canvas.setPerformance (makeFullPattern (lengthBeats), true);
    canvas.selectedNoteIndex = 100;
    canvas.hoveredNoteIndex = 200;
    canvas.mouseOver = true;
    canvas.lastMousePosition = { 700.0f, 400.0f };
    canvas.playheadBeat = 7.3;

    juce::Image image (juce::Image::ARGB, 1360, 820, true);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.setOrigin ({ -scrollX, 0 });
        g.reduceClipRegion (scrollX, 0, 1360, 820);
        canvas.paint (g);
        benchmark::DoNotOptimize (image.getPixelAt (700, 400));
    }

    canvas.setLookAndFeel (nullptr);
}

void timelineCanvasPaintDense (benchmark::State& state)    { paintFullPattern (state, 16.0, 1360, 0); }
void timelineCanvasPaintScrolled (benchmark::State& state) { paintFullPattern (state, 128.0, 28 * 128 + 48, 1200); }

} // namespace

BENCHMARK (timelineCanvasPaintDense)->Unit (benchmark::kMillisecond);
BENCHMARK (timelineCanvasPaintScrolled)->Unit (benchmark::kMillisecond);
