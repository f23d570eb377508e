#include "editor/CanvasMouse.h"
#include "editor/TestNotes.h"
#include "editor/widgets/TimelineCanvas.h"
#include "editor/theme/TessaryTheme.h"

#include <gtest/gtest.h>

#include <functional>

using Tessary::EditorWidgets::TimelineCanvas;
using TessaryTest::makeNote;

namespace
{

/** Pixels of the region (both images' whole area when empty) where the two images differ. */
int differingPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> region = {})
{
    if (region.isEmpty())
        region = a.getBounds().getIntersection (b.getBounds());

    int count = 0;

    for (int y = region.getY(); y < region.getBottom(); ++y)
        for (int x = region.getX(); x < region.getRight(); ++x)
            count += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;

    return count;
}

/** Where a shape helper is compared with the framework's own call: what the painting is limited
    to already, and how the context is moved or scaled. */
struct PaintContext
{
    const char* label;
    juce::AffineTransform transform;
    juce::Rectangle<int> clip;
};

const PaintContext paintContexts[] = {
    { "plain", {}, { 0, 0, 112, 64 } },
    { "moved origin", juce::AffineTransform::translation (-3.0f, 7.0f), { 0, 0, 112, 64 } },
    { "scaled up", juce::AffineTransform::scale (1.5f), { 0, 0, 112, 64 } },
    { "scaled down", juce::AffineTransform::scale (0.75f), { 0, 0, 112, 64 } },
    { "clip through the shapes", {}, { 12, 9, 30, 13 } },
};

/** What paintShape paints in the context, over a background that shows every blending difference. */
juce::Image paintInContext (const PaintContext& context, juce::Colour colour, const std::function<void (juce::Graphics&)>& paintShape)
{
    juce::Image image (juce::Image::ARGB, 112, 64, true);
    juce::Graphics g (image);
    g.setGradientFill (juce::ColourGradient (juce::Colours::darkblue, 0, 0, juce::Colours::orange, 112, 64, false));
    g.fillAll();
    g.reduceClipRegion (context.clip);
    g.addTransform (context.transform);
    g.setColour (colour);
    paintShape (g);
    return image;
}

/** Takes the canvas's repaint requests instead of passing them on to a window. */
class RepaintRecorder : public juce::CachedComponentImage
{
public:
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override          { all = true; return false; }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        areas.add (area);
        return false;
    }
    void releaseResources() override {}

    void clear()                           { areas.clear(); all = false; }

    juce::RectangleList<int> areas;
    bool all = false;
};

/** Three lanes of overlapping notes of every look: octave badges, chance bars, long labels. */
Tessary::Performance makeBusyPattern()
{
    Tessary::Performance pattern;
    pattern.name = "Busy";
    pattern.lengthBeats = 4.0;
    pattern.quantization = Tessary::Quantization::sixteenth;
    pattern.voices = { { 0, "Voice 1" }, { 1, "Voice 2" }, { 2, "Lead" } };

    for (int i = 0; i < 24; ++i)
    {
        auto note = makeNote ("n" + juce::String (i), (i % 12) * 0.3, 0.25 + 0.25 * (i % 4), i % 3, 20 + i * 4);
        note.octave = (i % 5) - 2;
        note.chance = (i % 7) / 6.0;
        pattern.notes.push_back (note);
    }

    return pattern;
}

struct RepaintFixture
{
    RepaintFixture()
    {
        canvas.setLookAndFeel (&lookAndFeel);
        canvas.setBounds (0, 0, 858, 430);
        canvas.setVisible (true);
        canvas.setCachedComponentImage (recorder = new RepaintRecorder());
        canvas.setPerformance (makeBusyPattern(), true);
        canvas.selectedNoteIndex = 5;
        shown = paintAll();
        recorder->clear();
    }

    ~RepaintFixture() { canvas.setLookAndFeel (nullptr); }

    juce::Image paintAll()
    {
        juce::Image image (juce::Image::ARGB, canvas.getWidth(), canvas.getHeight(), true);
        juce::Graphics g (image);
        canvas.paint (g);
        return image;
    }

    /** Paints what the canvas asked for over what was shown, as a window would. */
    void paintRequested()
    {
        juce::Graphics g (shown);

        if (! recorder->all)
        {
            if (recorder->areas.isEmpty())
                return;

            g.reduceClipRegion (recorder->areas);
        }

        canvas.paint (g);
    }

    /** Pixels where what the window shows after the requested repaints differs from a full paint. */
    int differingPixels()
    {
        paintRequested();
        return ::differingPixels (shown, paintAll());
    }

    int requestedArea() const
    {
        if (recorder->all)
            return canvas.getWidth() * canvas.getHeight();

        auto area = 0;

        for (const auto& r : recorder->areas)
            area += r.getWidth() * r.getHeight();

        return area;
    }

    TessaryTheme::LookAndFeel lookAndFeel;
    TimelineCanvas canvas;
    TessaryTest::CanvasMouse mouse { canvas };
    RepaintRecorder* recorder = nullptr;
    juce::Image shown;
};

} // namespace

TEST (TimelineCanvasRepaint, ThePlayheadRepaintsOnlyTheStripsItLeftAndEntered)
{
    RepaintFixture f;

    // Beats of a 4-beat Pattern: moving, standing, wrapping past the end, hidden and shown again.
    const double beats[] = { 0.0, 0.1, 0.1, 1.37, 3.99, 4.05, 7.2, -1.0, -1.0, 2.5 };

    for (const auto beat : beats)
    {
        const auto moved = f.canvas.playheadBounds (beat) != f.canvas.playheadBounds (f.canvas.playheadBeat);
        f.canvas.setPlayheadBeat (beat);

        EXPECT_EQ (f.canvas.playheadBeat, beat);
        EXPECT_FALSE (f.recorder->all) << beat;
        EXPECT_EQ (f.recorder->areas.isEmpty(), ! moved) << beat;
        EXPECT_EQ (f.differingPixels(), 0) << beat;
        f.recorder->clear();
    }

    // Without notes in its way, a step of the playhead repaints two thin strips (and the column
    // at the right edge that ends them where a full repaint ends).
    auto empty = makeBusyPattern();
    empty.notes.clear();
    f.canvas.setPerformance (empty, true);
    f.differingPixels();
    f.recorder->clear();
    f.canvas.setPlayheadBeat (1.0);
    f.differingPixels();
    f.recorder->clear();
    f.canvas.setPlayheadBeat (1.1);
    EXPECT_LT (f.requestedArea(), 3 * 12 * f.canvas.getHeight());
    EXPECT_EQ (f.differingPixels(), 0);
}

TEST (TimelineCanvasRepaint, HoverRepaintsOnlyWhatItChangesAndShowsWhatAFullPaintShows)
{
    RepaintFixture f;
    const auto& notes = f.canvas.performance.notes;
    const auto noteCentre = [&] (int index) { return f.canvas.noteBounds (notes[(size_t) index]).getCentre(); };
    const auto handleOf = [&] (int index)
    {
        const auto box = f.canvas.noteBounds (notes[(size_t) index]);
        return juce::Point<float> (box.getRight() - 1.0f, box.getCentreY());
    };

    struct Step
    {
        const char* label;
        std::function<void()> action;
        bool repaints;
    };

    const Step steps[] = {
        { "into an empty lane: the lane lights up and the ghost note shows", [&] { f.mouse.move (f.mouse.at (3.9, 2)); }, true },
        { "a pixel further on the same grid step",                             [&] { f.mouse.move (f.mouse.at (3.9, 2) + juce::Point<float> (1.0f, 0.0f)); }, false },
        { "the next grid step in the same lane: the ghost moves",              [&] { f.mouse.move (f.mouse.at (3.99, 2) + juce::Point<float> (0.0f, 3.0f)); }, true },
        { "onto a note",                                                       [&] { f.mouse.move (noteCentre (7)); }, true },
        { "onto its resize handle",                                            [&] { f.mouse.move (handleOf (7)); }, true },
        { "onto the selected note in another lane",                            [&] { f.mouse.move (noteCentre (5)); }, true },
        { "onto a note drawn over others",                                     [&] { f.mouse.move (noteCentre (20)); }, true },
        { "into the lane labels, outside the timeline",                        [&] { f.mouse.move ({ 20.0f, 200.0f }); }, true },
        { "out of the canvas: nothing showed the mouse any more",              [&] { f.canvas.mouseExit (f.mouse.event ({ -5.0f, -5.0f }, {}, false)); }, false },
        { "back onto a note",                                                  [&] { f.mouse.move (noteCentre (2)); }, true },
    };

    for (const auto& step : steps)
    {
        step.action();

        EXPECT_FALSE (f.recorder->all) << step.label;
        EXPECT_EQ (! f.recorder->areas.isEmpty(), step.repaints) << step.label;
        EXPECT_EQ (f.differingPixels(), 0) << step.label;
        f.recorder->clear();
    }

    // On a sparse Pattern, moving from one note to another touches those notes, not the canvas.
    auto sparse = makeBusyPattern();
    sparse.notes = { makeNote ("a", 0.5, 0.5, 1), makeNote ("b", 2.5, 0.5, 1) };
    f.canvas.setPerformance (sparse, true);
    f.mouse.move (noteCentre (0));
    EXPECT_EQ (f.differingPixels(), 0);
    f.recorder->clear();
    f.mouse.move (noteCentre (1));
    EXPECT_LT (f.requestedArea(), f.canvas.getWidth() * f.canvas.getHeight() / 4);
    EXPECT_EQ (f.differingPixels(), 0);
}

TEST (TimelineCanvasRepaint, KeyboardFocusRepaintsTheFocusRing)
{
    RepaintFixture f;
    f.canvas.focusGained (juce::Component::focusChangedDirectly);
    EXPECT_TRUE (f.recorder->all);
    f.recorder->clear();
    f.canvas.focusLost (juce::Component::focusChangedDirectly);
    EXPECT_TRUE (f.recorder->all);
}

//==============================================================================
TEST (TimelineCanvasRepaint, SmallRoundedShapesArePaintedAsTheFrameworkPaintsThem)
{
    struct Case
    {
        juce::Rectangle<float> box;
        float corner;
    };

    // Chance bars and resize handles at fractional places, a shape narrower than its corners, and
    // a large one.
    const Case cases[] = {
        { { 10.3f, 20.7f, 57.6f, 2.5f }, 1.0f },
        { { 10.3f, 20.7f, 0.4f, 2.5f }, 1.0f },
        { { 40.62f, 5.1f, 1.25f, 22.0f }, 0.625f },
        { { 40.62f, 5.1f, 1.75f, 22.0f }, 0.875f },
        { { 3.95f, 11.33f, 2.5f, 31.0f }, 1.25f },
        { { 1.5f, 2.25f, 70.0f, 40.0f }, 7.0f },
    };

    for (const auto& context : paintContexts)
    {
        for (const auto& c : cases)
        {
            const auto colour = juce::Colours::yellow.withAlpha (0.7f);
            const auto expected = paintInContext (context, colour, [&] (juce::Graphics& g) { g.fillRoundedRectangle (c.box, c.corner); });
            const auto painted = paintInContext (context, colour, [&] (juce::Graphics& g)
            {
                Tessary::EditorWidgets::fillSmallRoundedRectangle (g, c.box, c.corner);
            });

            EXPECT_EQ (differingPixels (expected, painted), 0) << context.label << " " << c.box.toString();
        }
    }
}

TEST (TimelineCanvasRepaint, NoteTextsArePaintedAsTheFrameworkPaintsThem)
{
    struct Case
    {
        juce::String text;
        juce::Rectangle<float> area;
        juce::Justification justification;
        bool fitted;
    };

    const auto up = juce::String::charToString ((juce::juce_wchar) 0x2191);
    const auto down = juce::String::charToString ((juce::juce_wchar) 0x2193);

    // Octave badges at fractional places; labels that fit, must be squeezed, or must be cut
    // short with an ellipsis; white space the fitted text trims.
    const Case cases[] = {
        { up + "1", { 30.37f, 12.61f, 21.0f, 14.0f }, juce::Justification::centred, false },
        { down + "2", { 7.5f, 40.25f, 21.0f, 14.0f }, juce::Justification::centred, false },
        { "Chord 3", { 4, 20, 60, 14 }, juce::Justification::centredLeft, true },
        { "Scale degree 5", { 9, 33, 62, 13 }, juce::Justification::centredLeft, true },
        { "Fixed pitch C#4 with a long name", { 3, 7, 70, 16 }, juce::Justification::centredLeft, true },
        { "  Bass  ", { 41, 45, 44, 12 }, juce::Justification::centredLeft, true },
    };

    const juce::Font fonts[] = { juce::Font (9.5f, juce::Font::bold), juce::Font (13.0f) };

    const auto paint = [] (const PaintContext& context, const Case& c, const juce::Font& font, bool reference)
    {
        return paintInContext (context, juce::Colours::white.withAlpha (0.72f), [&] (juce::Graphics& g)
        {
            g.setFont (font);

            if (c.fitted && reference)
                g.drawFittedText (c.text, c.area.toNearestInt(), c.justification, 1, 0.8f);
            else if (c.fitted)
                Tessary::EditorWidgets::drawFittedTextUncached (g, c.text, c.area.toNearestInt(), c.justification, 1, 0.8f);
            else if (reference)
                g.drawText (c.text, c.area, c.justification, false);
            else
                Tessary::EditorWidgets::drawTextUncached (g, c.text, c.area, c.justification);
        });
    };

    for (const auto& context : paintContexts)
    {
        for (const auto& font : fonts)
        {
            for (const auto& c : cases)
            {
                const auto expected = paint (context, c, font, true);
                EXPECT_EQ (differingPixels (expected, paint (context, c, font, false)), 0) << context.label << " " << c.text << " " << font.getHeight();

                // The text was drawn at all (scaled or clipped, some of it falls outside).
                if (juce::String (context.label) == "plain")
                {
                    EXPECT_GT (differingPixels (expected, paint (context, { {}, c.area, c.justification, c.fitted }, font, true)), 10) << c.text;
                }
            }
        }
    }
}

TEST (TimelineCanvasRepaint, ChanceBarsAndResizeHandlesHaveRoundedEnds)
{
    RepaintFixture f;

    // One lane: the note's box lies on whole pixels (x 252 to 652, y 10 to 402), so the bar's and
    // the handle's first rows and columns would be fully lit if their ends were square.
    auto pattern = makeBusyPattern();
    pattern.voices = { { 0, "Lead" } };
    auto note = makeNote ("long", 1.0, 2.0, 0, 127);
    note.chance = 1.0;
    pattern.notes = { note };
    f.canvas.setPerformance (pattern, true);
    f.canvas.selectedNoteIndex = -1;

    const auto box = f.canvas.noteBounds (pattern.notes[0]);
    ASSERT_EQ (box, juce::Rectangle<float> (252.0f, 10.0f, 400.0f, 392.0f));
    const auto image = f.paintAll();

    // The chance bar from (254, 399), 2.5 high: its corner pixel is lit less than the row beside it.
    EXPECT_NE (image.getPixelAt (254, 399), image.getPixelAt (264, 399));
    EXPECT_EQ (image.getPixelAt (264, 399), image.getPixelAt (300, 399));

    // The handle from (649, 14), 1.25 wide: its top pixel is lit less than one further down.
    EXPECT_NE (image.getPixelAt (649, 14), image.getPixelAt (649, 30));
    EXPECT_EQ (image.getPixelAt (649, 30), image.getPixelAt (649, 200));
}

//==============================================================================
namespace
{

/** Paints the canvas as a window at a scale does: the requested areas become whole physical
    pixels, and the canvas draws through the window's transform. */
struct ScaledWindow
{
    ScaledWindow (TimelineCanvas& c, RepaintRecorder& r, juce::AffineTransform t, juce::Rectangle<int> shownArea)
        : canvas (c), recorder (r), transform (t), visible (shownArea)
    {
        const auto size = physical (canvas.getLocalBounds());
        shown = juce::Image (juce::Image::ARGB, size.getRight(), size.getBottom(), true);
        paint (shown, {}, true);
        recorder.clear();
    }

    juce::Rectangle<int> physical (juce::Rectangle<int> area) const
    {
        return area.toFloat().transformedBy (transform).getSmallestIntegerContainer();
    }

    void paint (juce::Image& image, const juce::RectangleList<int>& areas, bool all, bool buffered = true)
    {
        juce::Graphics g (image);
        juce::RectangleList<int> clip;

        for (const auto& area : all ? juce::RectangleList<int> (canvas.getLocalBounds()) : areas)
            clip.add (physical (area.getIntersection (visible)));

        if (clip.isEmpty() || ! g.reduceClipRegion (clip))
            return;

        g.addTransform (transform);

        if (buffered)
            canvas.paint (g);
        else
            canvas.paintUnbuffered (g);
    }

    /** Pixels of the shown part where the window after the requested repaints differs from the
        canvas painted afresh. */
    int differingPixels()
    {
        paint (shown, recorder.areas, recorder.all);
        recorder.clear();

        juce::Image fresh (juce::Image::ARGB, shown.getWidth(), shown.getHeight(), true);
        paint (fresh, {}, true, false);

        return ::differingPixels (shown, fresh, physical (visible).getIntersection (shown.getBounds()));
    }

    TimelineCanvas& canvas;
    RepaintRecorder& recorder;
    juce::AffineTransform transform;
    juce::Rectangle<int> visible;
    juce::Image shown;
};

} // namespace

TEST (TimelineCanvasRepaint, TheBufferedLayerShowsWhatAFreshPaintShowsThroughEveryChange)
{
    struct Context
    {
        const char* label;
        juce::AffineTransform transform;
        bool inNarrowParent;   // only a part of the canvas shows, as in a scrolled viewport
    };

    // The framework's renderer rounds a few edge pixels differently when the same picture lies
    // whole pixels further on, so each context puts what shows of the canvas at the physical
    // pixels a window puts it: from the window's origin on, at a fraction of a pixel when scaled.
    const Context contexts[] = {
        { "unscaled", {}, false },
        { "scaled 150 % at a half-pixel place", juce::AffineTransform::scale (1.5f).translated (0.5f, 0.5f), false },
        { "scaled 125 %", juce::AffineTransform::scale (1.25f), false },
        { "scrolled, unscaled", {}, true },
        { "scrolled, scaled 150 %", juce::AffineTransform::scale (1.5f).translated (0.0f, 0.5f), true },
    };

    for (const auto& context : contexts)
    {
        RepaintFixture f;
        juce::Component parent;

        if (context.inNarrowParent)
        {
            parent.setBounds (0, 0, 500, 430);
            parent.addAndMakeVisible (f.canvas);
            f.canvas.setTopLeftPosition (-173, 0);
        }

        const auto visible = f.canvas.getLocalArea (&parent, parent.getLocalBounds());
        // Painted where the parent shows it, as a viewport paints its content.
        ScaledWindow window (f.canvas, *f.recorder,
                             juce::AffineTransform::translation ((float) f.canvas.getX(), 0.0f).followedBy (context.transform),
                             context.inNarrowParent ? visible : f.canvas.getLocalBounds());
        const auto& notes = f.canvas.performance.notes;
        const auto noteCentre = [&] (int index) { return f.canvas.noteBounds (notes[(size_t) index]).getCentre(); };

        struct Step
        {
            const char* label;
            std::function<void()> action;
        };

        // The editor writes several members itself and repaints the whole canvas after.
        const Step steps[] = {
            { "the playhead appears",                [&] { f.canvas.setPlayheadBeat (0.3); } },
            { "it moves a little",                   [&] { f.canvas.setPlayheadBeat (0.35); } },
            { "it moves across stacked notes",       [&] { f.canvas.setPlayheadBeat (1.37); } },
            { "it wraps to the start",               [&] { f.canvas.setPlayheadBeat (4.02); } },
            { "the mouse lights a lane",             [&] { f.mouse.move (f.mouse.at (3.9, 2)); } },
            { "the mouse hovers a stacked note",     [&] { f.mouse.move (noteCentre (20)); } },
            { "the playhead crosses the hovered note", [&] { f.canvas.setPlayheadBeat (f.canvas.beatAt (noteCentre (20).x)); } },
            { "the editor selects a note",           [&] { f.canvas.selectedNoteIndex = 11; f.canvas.repaint(); } },
            { "a note's velocity is edited in place", [&] { f.canvas.performance.notes[11].velocity = 127; f.canvas.repaint(); } },
            { "a stacked note is dragged later",     [&] { f.canvas.performance.notes[20].startBeat += 0.55; f.canvas.repaint(); } },
            { "a note grows over its neighbours",    [&] { f.canvas.performance.notes[3].durationBeats = 2.1; f.canvas.repaint(); } },
            { "the selected note moves to a lane",   [&] { f.canvas.performance.notes[11].voiceId = 0; f.canvas.repaint(); } },
            { "chance, octave and target change",    [&] { auto& n = f.canvas.performance.notes[7];
                                                            n.chance = 0.05; n.octave = 0; n.target.index = 4; f.canvas.repaint(); } },
            { "the first note moves along",          [&] { f.canvas.performance.notes[0].startBeat = 2.6; f.canvas.repaint(); } },
            { "a note is drawn among stacked notes", [&] { auto p = f.canvas.performance;
                                                            p.notes.insert (p.notes.begin() + 6, makeNote ("drawn", 1.15, 0.6, 1, 110));
                                                            f.canvas.setPerformance (p, true); } },
            { "a note before the hovered one goes",  [&] { auto p = f.canvas.performance;
                                                            p.notes.erase (p.notes.begin() + 2);
                                                            f.canvas.setPerformance (p, true); } },
            { "the selected note is deleted",        [&] { auto p = f.canvas.performance;
                                                            p.notes.erase (p.notes.begin() + f.canvas.selectedNoteIndex);
                                                            f.canvas.setPerformance (p, true); } },
            { "a note is drawn at the end",          [&] { auto p = f.canvas.performance;
                                                            p.notes.push_back (makeNote ("last", 3.3, 0.9, 2, 64));
                                                            f.canvas.setPerformance (p, true); } },
            { "a voice is renamed in place",         [&] { f.canvas.performance.voices[2].name = "Bass"; f.canvas.repaint(); } },
            { "the labels read scale degrees",       [&] { f.canvas.pitchSourceMode = 1; f.canvas.repaint(); } },
            { "a new copy of the Pattern",           [&] { auto p = makeBusyPattern(); p.notes.resize (9); f.canvas.setPerformance (p, true); } },
            { "the canvas takes the focus",          [&] { f.canvas.focusGained (juce::Component::focusChangedDirectly); } },
            { "the playhead moves under the ring's rows", [&] { f.canvas.setPlayheadBeat (3.99); } },
            { "the mouse leaves",                    [&] { f.canvas.mouseExit (f.mouse.event ({ -5.0f, -5.0f }, {}, false)); } },
            { "the playhead hides",                  [&] { f.canvas.setPlayheadBeat (-1.0); } },
        };

        for (const auto& step : steps)
        {
            step.action();
            EXPECT_EQ (window.differingPixels(), 0) << context.label << ": " << step.label;
        }

        f.canvas.setBounds (f.canvas.getBounds().withWidth (700));
        f.canvas.repaint();
        window.visible = f.canvas.getLocalBounds().getIntersection (f.canvas.getLocalArea (&parent, parent.getLocalBounds()));

        if (! context.inNarrowParent)
            window.visible = f.canvas.getLocalBounds();

        EXPECT_EQ (window.differingPixels(), 0) << context.label << ": after a resize";
    }
}

TEST (TimelineCanvasRepaint, NotesReachingIntoTheNextLaneAreBufferedInTheirOrder)
{
    // Eight voices on a short canvas: every note is taller than its lane and overlaps the notes
    // of the lanes beside it, so the buffered layer may not paint the notes lane by lane.
    RepaintFixture f;
    auto pattern = makeBusyPattern();
    pattern.voices.clear();

    for (int v = 0; v < 8; ++v)
        pattern.voices.push_back ({ v, "Voice " + juce::String (v + 1) });

    for (size_t i = 0; i < pattern.notes.size(); ++i)
        pattern.notes[i].voiceId = (int) i % 8;

    f.canvas.setBounds (0, 0, 858, 120);
    f.canvas.setPerformance (pattern, true);

    auto overlapsAcrossLanes = 0;

    for (const auto& a : f.canvas.performance.notes)
    {
        for (const auto& b : f.canvas.performance.notes)
        {
            const auto boxA = f.canvas.noteBounds (a), boxB = f.canvas.noteBounds (b);
            overlapsAcrossLanes += boxA.getY() < boxB.getY() && boxA.intersects (boxB) ? 1 : 0;
        }
    }

    ASSERT_GT (overlapsAcrossLanes, 3);

    juce::Image buffered (juce::Image::ARGB, 858, 120, true), fresh (juce::Image::ARGB, 858, 120, true);
    {
        juce::Graphics g (buffered);
        f.canvas.paint (g);
    }
    {
        juce::Graphics g (fresh);
        f.canvas.paintUnbuffered (g);
    }

    EXPECT_EQ (differingPixels (buffered, fresh), 0);
}

TEST (TimelineCanvasRepaint, APlayheadStepOverDenseNotesRepaintsTwoThinStrips)
{
    RepaintFixture f;
    f.canvas.setPlayheadBeat (1.0);
    f.differingPixels();
    f.recorder->clear();

    // Through the middle of the stacked notes, which a fresh paint of a strip would have to begin
    // left of.
    for (const auto beat : { 1.1, 1.2, 2.05 })
    {
        f.canvas.setPlayheadBeat (beat);
        EXPECT_LT (f.requestedArea(), 2 * 8 * f.canvas.getHeight()) << beat;
        EXPECT_EQ (f.differingPixels(), 0) << beat;
        f.recorder->clear();
    }
}
