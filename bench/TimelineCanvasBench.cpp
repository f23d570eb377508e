// Cost of painting the timeline canvas with a full Pattern of 2048 notes on 8 voices, with a
// selection, a hovered note and the playhead, into a software image as the framework's renderer
// does on Linux (each case beside its baseline, buffered 0: everything painted afresh):
//  - Dense: all 2048 notes in 16 beats on a 1360 x 820 canvas (notes stacked four deep).
//  - Scrolled: 2048 sixteenth notes over 128 beats; the editor makes such a canvas 28 px per
//    beat wide and the viewport repaints the visible 1360 x 820 window of it.
//  - DenseScaled: the dense canvas in a window scaled to 200 %, as on a high-density screen.
//  - PlayheadStepDense: what one step of the playhead repaints on the dense canvas.
//  - EditNoteDense, DrawNoteDense: what a note's drag step, or a note drawn or deleted, repaints
//    on the dense canvas.

#include "RepaintCollector.h"
#include "editor/theme/TessaryTheme.h"
#include "editor/widgets/TimelineCanvas.h"

#include <benchmark/benchmark.h>

#include <cmath>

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

/** The canvas as the editor shows it: inside a viewport-sized parent, scrolled to scrollX. */
struct ShownCanvas
{
    ShownCanvas (double lengthBeats, int canvasWidth, int scrollX, float windowScale = 1.0f)
        : scale (windowScale), image (juce::Image::ARGB, juce::roundToInt (1360 * windowScale), juce::roundToInt (820 * windowScale), true)
    {
        canvas.setLookAndFeel (&lookAndFeel);
        viewport.setBounds (0, 0, 1360, 820);
        viewport.addAndMakeVisible (canvas);
        canvas.setBounds (-scrollX, 0, canvasWidth, 820);
        canvas.setPerformance (makeFullPattern (lengthBeats), true);
        canvas.selectedNoteIndex = 100;
        canvas.hoveredNoteIndex = 200;
        canvas.mouseOver = true;
        canvas.lastMousePosition = { 700.0f, 400.0f };
        canvas.playheadBeat = 7.3;
    }

    ~ShownCanvas() { canvas.setLookAndFeel (nullptr); }

    /** Paints the window's areas of the canvas (all of it when empty). */
    void paint (const juce::RectangleList<int>& areas = {})
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));

        if (! areas.isEmpty())
            g.reduceClipRegion (areas);

        g.setOrigin (canvas.getPosition());
        g.reduceClipRegion (canvas.getLocalArea (&viewport, viewport.getLocalBounds()));
        canvas.paint (g);
    }

    const juce::ScopedJuceInitialiser_GUI framework;
    TessaryTheme::LookAndFeel lookAndFeel;
    juce::Component viewport;
    Tessary::EditorWidgets::TimelineCanvas canvas;
    const float scale;
    juce::Image image;
};

/** A full paint of the canvas after a change. Range 0: 1 the layer under the playhead is buffered
    and rendered again (what any change of it costs), 0 the baseline, everything painted afresh. */
void paintFullPattern (benchmark::State& state, double lengthBeats, int canvasWidth, int scrollX, float windowScale = 1.0f)
{
    ShownCanvas shown (lengthBeats, canvasWidth, scrollX, windowScale);
    shown.canvas.buffersStaticLayer = state.range (0) != 0;

    for (auto _ : state)
    {
        shown.canvas.lookAndFeelChanged();
        shown.paint();
        benchmark::DoNotOptimize (shown.image.getPixelAt (700, 400));
    }
}

void timelineCanvasPaintDense (benchmark::State& state)    { paintFullPattern (state, 16.0, 1360, 0); }
void timelineCanvasPaintScrolled (benchmark::State& state) { paintFullPattern (state, 128.0, 28 * 128 + 48, 1200); }
void timelineCanvasPaintDenseScaled (benchmark::State& state) { paintFullPattern (state, 16.0, 1360, 0, 2.0f); }

/** After each change the dense Pattern's canvas makes, paints what it asks the window for, as the
    window does. Range 0 as above. */
template <typename Change>
void paintRequested (benchmark::State& state, Change&& change)
{
    ShownCanvas shown (16.0, 1360, 0);
    shown.canvas.buffersStaticLayer = state.range (0) != 0;
    auto* collector = new RepaintCollector();
    shown.canvas.setCachedComponentImage (collector);
    shown.paint();

    for (auto _ : state)
    {
        change (shown.canvas);
        shown.paint (collector->all ? juce::RectangleList<int> (shown.canvas.getLocalBounds()) : collector->areas);
        collector->areas.clear();
        collector->all = false;
        benchmark::DoNotOptimize (shown.image.getPixelAt (700, 400));
    }

    shown.canvas.setCachedComponentImage (nullptr);
}

/** One step of the playhead (0.1 beat, as a tick at 120 bpm) over the dense Pattern. */
void timelineCanvasPlayheadStepDense (benchmark::State& state)
{
    double beat = 0.0;

    paintRequested (state, [&] (Tessary::EditorWidgets::TimelineCanvas& canvas)
    {
        beat = std::fmod (beat + 0.1, 16.0);
        canvas.setPlayheadBeat (beat);
    });
}

/** One drag step of a stacked note (a sixteenth later, then back) on the dense Pattern: the editor
    hands the canvas the edited Pattern. */
void timelineCanvasEditNoteDense (benchmark::State& state)
{
    auto pattern = makeFullPattern (16.0);
    auto later = false;

    paintRequested (state, [&] (Tessary::EditorWidgets::TimelineCanvas& canvas)
    {
        later = ! later;
        pattern.notes[1000].startBeat += later ? 0.25 : -0.25;
        canvas.setPerformance (pattern, true);
    });
}

/** A note drawn among the dense Pattern's stacked notes, then deleted again. */
void timelineCanvasDrawNoteDense (benchmark::State& state)
{
    const auto pattern = makeFullPattern (16.0);
    auto drawn = pattern;
    auto note = pattern.notes[1000];
    note.id = "drawn";
    drawn.notes.insert (drawn.notes.begin() + 1001, note);
    auto shown = false;

    paintRequested (state, [&] (Tessary::EditorWidgets::TimelineCanvas& canvas)
    {
        shown = ! shown;
        canvas.setPerformance (shown ? drawn : pattern, true);
    });
}

} // namespace

BENCHMARK (timelineCanvasPaintDense)->ArgName ("buffered")->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
BENCHMARK (timelineCanvasPaintScrolled)->ArgName ("buffered")->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
BENCHMARK (timelineCanvasPaintDenseScaled)->ArgName ("buffered")->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
BENCHMARK (timelineCanvasPlayheadStepDense)->ArgName ("buffered")->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
BENCHMARK (timelineCanvasEditNoteDense)->ArgName ("buffered")->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
BENCHMARK (timelineCanvasDrawNoteDense)->ArgName ("buffered")->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
