/*
 * Draws the editor's themed slider looks for TessaryTheme::LookAndFeel, with the geometry and
 * state logic kept in SliderDrawing so each look can be drawn from a plain State. drawLinearSlider
 * delegates to drawLinear, which picks by the slider's "visualKind" property. The choices are a
 * scrubbable field, an illustration drawn by drawKind on a scaled canvas, a plain horizontal
 * track, or false to fall back to LookAndFeel_V4. For stepped knobs (property "discreteKnob"),
 * drawRotarySlider draws the framework knob 61 px to the right and then overlays the ticks, focus
 * ring and value text from drawSteppedKnobMarks. Each entry point computes State once per paint
 * with stateOf and passes it down.
 */
#include "TessaryTheme.h"
#include "ThemeSliderDrawing.h"

#include <cmath>

namespace TessaryTheme
{

namespace SliderDrawing
{

namespace
{
void fillDot (juce::Graphics& g, float centreX, float centreY, float diameter)
{
    // A diameter of zero or less draws nothing, which happens for chance dots on a very narrow
    // canvas.
    if (diameter > 0.0f)
        g.fillEllipse (centreX - diameter * 0.5f, centreY - diameter * 0.5f, diameter, diameter);
}

float clampFraction (double value) noexcept
{
    // proportionOf already returns 0..1; this also narrows the result to float for the drawing
    // code.
    return (float) juce::jlimit (0.0, 1.0, value);
}

/** The share of element i of n that the value fills. */
float filledShare (int i, int n, float p) noexcept
{
    // Element i covers i/n to (i+1)/n of the range. For example, with n 8 and p 0.3, n * p is 2.4:
    // elements 0 and 1 are full, element 2 is 0.4 filled, and the rest get 0.
    return juce::jlimit (0.0f, 1.0f, (float) n * p - (float) i);
}

void drawValueBubble (juce::Graphics& g, juce::Slider& slider, const State& state, float anchorX, float areaX, float areaY,
                      float areaWidth)
{
    // The bubble appears only while the slider is active, meaning enabled and hovered, dragged or
    // focused.
    if (! state.active)
        return;

    const juce::Font font (10.5f, juce::Font::bold);
    const auto text = slider.getTextFromValue (slider.getValue());
    // The text is measured in the same 10.5 px bold font it is drawn in, so the bubble width from
    // valueBubbleBounds fits it.
    const auto bubble = valueBubbleBounds (font.getStringWidthFloat (text), anchorX, areaX, areaY, areaWidth);

    g.setColour (Mocha::surface2);
    g.fillRoundedRectangle (bubble, 9.0f);
    g.setColour (state.focused ? Mocha::lavender : Mocha::overlay2);
    g.drawRoundedRectangle (bubble, 9.0f, state.focused ? 1.5f : 1.0f);

    g.setColour (Mocha::text);
    g.setFont (font);
    // The text box is 18 px high, matching the bubble height from valueBubbleBounds.
    g.drawText (text,
                juce::Rectangle<int> (juce::roundToInt (bubble.getX()), juce::roundToInt (bubble.getY()),
                                      juce::roundToInt (bubble.getWidth()), 18),
                juce::Justification::centred, true);
}

void drawPlainHorizontal (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, juce::Slider& slider,
                          const State& state)
{
    const auto startCaption = slider.getProperties()["semanticStart"].toString();
    const auto endCaption = slider.getProperties()["semanticEnd"].toString();
    // Captions need both semanticStart and semanticEnd to be set, and they show only while the
    // slider is active. While shown, the track moves up to y + 11 and the two captions fill the
    // bottom 15 px, split at the middle.
    const auto captions = startCaption.isNotEmpty() && endCaption.isNotEmpty();
    const auto showCaptions = captions && state.active;

    const auto centre = (float) (showCaptions ? y + 11 : y + height / 2);
    const auto left = (float) x + 6.0f;
    // right never falls below left, so a slider under 12 px wide gets a zero-length track rather
    // than an inverted one.
    const auto right = juce::jmax (left, (float) (x + width) - 6.0f);
    // sliderPos is a pixel x position and is clamped to the track ends, so the filled part never
    // overruns the track.
    const auto thumb = juce::jlimit (left, right, sliderPos);

    g.setColour (state.enabled ? Mocha::surface1 : Mocha::surface0);
    g.fillRoundedRectangle (left, centre - 2.0f, right - left, 4.0f, 2.0f);
    g.setColour (state.enabled ? Mocha::mauve : Mocha::overlay0);
    g.fillRoundedRectangle (left, centre - 2.0f, juce::jmax (0.0f, thumb - left), 4.0f, 2.0f);

    if (showCaptions)
    {
        drawValueBubble (g, slider, state, thumb, (float) x, (float) y, (float) width);

        g.setColour (state.enabled ? Mocha::subtext0 : Mocha::overlay0);
        g.setFont (juce::Font (10.0f));
        g.drawText (startCaption, x, y + height - 15, width / 2, 14, juce::Justification::centredLeft, true);
        g.drawText (endCaption, x + width / 2, y + height - 15, width / 2, 14, juce::Justification::centredRight, true);
        // With captions showing, the bubble takes the place of the thumb dot and its focus ring.
        return;
    }

    g.setColour (state.focused ? Mocha::lavender : state.enabled ? Mocha::text : Mocha::overlay0);
    fillDot (g, thumb, centre, 12.0f);

    if (state.focused)
    {
        g.setColour (Mocha::lavender);
        g.drawEllipse (thumb - 8.0f, centre - 8.0f, 16.0f, 16.0f, 2.0f);
    }
}

void drawScrubbableField (juce::Graphics& g, int x, int y, int width, int height, const State& state)
{
    const juce::Rectangle<float> field ((float) x + 0.5f, (float) y + 0.5f, (float) juce::jmax (0, width - 1),
                                        (float) juce::jmax (0, height - 1));

    // Hover lightens the field only when it is enabled. The outline is 1.5 px only when enabled
    // and focused.
    g.setColour (state.enabled && state.hoveredOrDragging ? Mocha::surface1 : Mocha::surface0);
    g.fillRoundedRectangle (field, 6.0f);

    if (! state.enabled)
        g.setColour (Mocha::overlay0);
    else
        g.setColour (state.focused ? Mocha::lavender : Mocha::overlay1);

    g.drawRoundedRectangle (field, 6.0f, state.enabled && state.focused ? 1.5f : 1.0f);

    // Two small chevrons, one pointing up and one down, sit 9 px from the field's right edge, 3 px
    // above and below the centre line.
    const auto ax = field.getRight() - 9.0f;
    const auto cy = field.getCentreY();
    juce::Path chevrons;
    chevrons.startNewSubPath (ax - 2.5f, cy - 3.0f);
    chevrons.lineTo (ax, cy - 5.5f);
    chevrons.lineTo (ax + 2.5f, cy - 3.0f);
    chevrons.startNewSubPath (ax - 2.5f, cy + 3.0f);
    chevrons.lineTo (ax, cy + 5.5f);
    chevrons.lineTo (ax + 2.5f, cy + 3.0f);

    g.setColour (state.enabled ? Mocha::subtext0 : Mocha::overlay0);
    g.strokePath (chevrons, juce::PathStrokeType (1.2f));
}

/** One illustration in drawing units; returns the marker's x, or nothing for an unknown kind. */
std::optional<float> drawKind (juce::Graphics& g, const juce::String& kind, juce::Slider& slider, float p, float w, float h,
                               juce::Colour accent, juce::Colour quiet)
{
    // c is the canvas's centre line (the 6 unit top margin plus half of h), and marker is the x
    // that p reaches across w from the 7 unit left margin. For example, w 200 and p 0.5 give
    // marker 107.
    const auto c = 6.0f + h * 0.5f;
    const auto marker = 7.0f + p * w;

    if (kind == "density")
    {
        for (int i = 0; i < 8; ++i)
        {
            // Eight symbols sit centred in equal columns, with heights staggered by i % 3. Each is
            // drawn quiet first, then overdrawn in accent with an alpha from 0.35 to 1 according
            // to how much of it the value fills.
            const auto nx = 7.0f + ((float) i + 0.5f) * w / 8.0f;
            const auto ny = i % 3 == 0 ? c + 3.0f : i % 3 == 1 ? c - 3.0f : c;
            const auto drawSymbol = [&] (juce::Colour colour, float stem)
            {
                g.setColour (colour);
                g.fillEllipse (nx - 3.0f, ny - 2.0f, 6.0f, 4.5f);
                g.drawLine (nx + 2.0f, ny - 1.0f, nx + 2.0f, ny - 9.0f, stem);
            };

            drawSymbol (quiet, 1.0f);

            const auto share = filledShare (i, 8, p);

            if (share > 0.0f)
                drawSymbol (accent.withAlpha (0.35f + 0.65f * share), 1.4f);
        }

        return marker;
    }

    if (kind == "swing")
    {
        // The accent line runs from 24% of w to an end that moves from 64% of w at p 0 to 82% at p
        // 1, past a fixed mark at 64%. The moving end is returned as the marker.
        const auto from = 7.0f + 0.24f * w;
        const auto sx = 7.0f + 0.64f * w + 0.18f * p * w;

        g.setColour (quiet);
        g.drawLine (7.0f, c, 7.0f + w, c, 1.0f);
        g.setColour (Mocha::overlay1);
        g.fillRect ((float) juce::roundToInt (7.0f + 0.64f * w), 6.0f, 1.0f, h);
        g.setColour (accent);
        g.drawLine (from, c, sx, c, 2.0f);
        fillDot (g, from, c, 8.0f);
        fillDot (g, sx, c, 10.0f);
        return sx;
    }

    if (kind == "humanize")
    {
        // Seven dots sit on evenly spaced grid lines and are displaced vertically by fixed offsets
        // times p, up to 38% of h. At p 0, every dot sits on the centre line.
        static constexpr float offsets[] { -0.8f, 0.55f, -0.25f, 0.9f, -0.6f, 0.3f, 0.72f };

        for (int i = 0; i < 7; ++i)
        {
            const auto cx = 7.0f + (float) i * w / 6.0f;

            if (h > 0.0f)
            {
                g.setColour (quiet);
                g.fillRect ((float) juce::roundToInt (cx), 6.0f, 1.0f, h);
            }

            g.setColour (accent);
            fillDot (g, cx, c + offsets[i] * p * h * 0.38f, 6.0f);
        }

        return marker;
    }

    if (kind == "spread")
    {
        for (const auto offset : { -1.0f, -0.5f, 0.0f, 0.5f, 1.0f })
        {
            // Five lines fan out from x 10 on the centre line to x w + 4, with their ends spread
            // by p up to 42% of h. The middle line is the most opaque (0.9) and the outermost ones
            // the least (0.52).
            const auto endY = c + offset * p * h * 0.42f;
            g.setColour (accent.withAlpha (0.52f + 0.38f * (1.0f - std::abs (offset))));
            g.drawLine (10.0f, c, w + 4.0f, endY, 1.4f);
            fillDot (g, w + 4.0f, endY, 5.0f);
        }

        return marker;
    }

    if (kind == "velocity")
    {
        static const char* const marks[] { "pp", "p", "mp", "mf", "f", "ff" };
        const juce::Font labelFont (10.5f, juce::Font::bold);
        const auto columnWidth = w / 6.0f;

        auto widest = 0.0f;

        for (auto* mark : marks)
            widest = juce::jmax (widest, labelFont.getStringWidthFloat (mark));

        g.setFont (labelFont);

        // All six markings are drawn only if each column is at least 4 units wider than the widest
        // marking. Marking k is lit when k / 5 is at or below p; the 0.001 slack absorbs rounding,
        // so a value exactly on a marking lights it.
        if (widest + 4.0f <= columnWidth)
        {
            for (int k = 0; k < 6; ++k)
            {
                g.setColour ((float) k / 5.0f <= p + 0.001f ? accent : quiet);
                g.drawText (marks[k], juce::roundToInt (7.0f + (float) k * columnWidth), 6, juce::roundToInt (columnWidth),
                            juce::roundToInt (h), juce::Justification::centred, false);
            }
        }
        else
        {
            // Too narrow for six markings: the current one, between the two extremes.
            const juce::Rectangle<int> box (7, 6, juce::roundToInt (w), juce::roundToInt (h));
            g.setColour (accent);
            g.setFont (juce::Font (14.0f, juce::Font::bold));
            // Draws the slider's value text up to its first space, centred between the two end
            // markings.
            g.drawText (slider.getTextFromValue (slider.getValue()).upToFirstOccurrenceOf (" ", false, false), box,
                        juce::Justification::centred, false);

            g.setColour (quiet);
            g.setFont (labelFont);
            g.drawText ("pp", box, juce::Justification::centredLeft, false);
            g.drawText ("ff", box, juce::Justification::centredRight, false);
        }

        g.setColour (accent);
        // In both layouts, a 14 unit bar under the marker x shows the value along the bottom edge.
        g.fillRoundedRectangle (marker - 7.0f, 6.0f + h - 2.5f, 14.0f, 3.0f, 1.5f);
        return marker;
    }

    if (kind == "chance")
    {
        // Ten dots shrink with the column width and are capped at 8 units. Once w falls below 25
        // the diameter is no longer positive, and fillDot skips the dots.
        const auto diameter = juce::jmin (w / 10.0f - 2.5f, 8.0f);

        for (int i = 0; i < 10; ++i)
        {
            const auto cx = 7.0f + ((float) i + 0.5f) * w / 10.0f;
            g.setColour (quiet);
            fillDot (g, cx, c, diameter);

            const auto share = filledShare (i, 10, p);

            if (share > 0.0f)
            {
                g.setColour (accent.withAlpha (0.35f + 0.65f * share));
                fillDot (g, cx, c, diameter);
            }
        }

        return marker;
    }

    if (kind == "importance")
    {
        // A quadratic curve runs from low left to high right. The note sits at the curve's point
        // for t = p, so it climbs and grows from 6 to 10 units as p rises, and its x becomes the
        // marker.
        const juce::Point<float> from (11.0f, h + 3.0f), control (7.0f + w * 0.5f, h + 7.0f), to (w + 2.0f, 10.0f);

        juce::Path curve;
        curve.startNewSubPath (from);
        curve.quadraticTo (control, to);
        g.setColour (quiet);
        g.strokePath (curve, juce::PathStrokeType (1.5f));

        const auto q = 1.0f - p;
        // This is the quadratic Bezier point (1-p)^2 * from + 2(1-p)p * control + p^2 * to.
        const auto point = from * (q * q) + control * (2.0f * q * p) + to * (p * p);
        const auto d = 6.0f + 4.0f * p;

        g.setColour (accent);
        g.fillEllipse (point.x - d * 0.5f, point.y - 0.35f * d, d, 0.7f * d);
        g.drawLine (point.x + 0.38f * d, point.y - 0.1f * d, point.x + 0.38f * d, point.y - d - 4.0f, 1.2f + p);
        return point.x;
    }

    // An unknown kind draws nothing and gives no marker, so no bubble is shown; drawVisualKind
    // still draws the focus ring.
    return std::nullopt;
}

void drawVisualKind (juce::Graphics& g, int x, int y, int width, int height, const juce::String& kind, juce::Slider& slider,
                     const State& state)
{
    // The illustration is laid out in canvas units, with a scale that grows with height. A 55 px
    // high slider draws at 1.25, and its width is divided by the same factor to get canvasWidth.
    const auto scale = canvasScaleFor (height);

    // The saved state restores the transform when the function returns, so the caller's later
    // drawing is not scaled or shifted.
    juce::Graphics::ScopedSaveState saved (g);
    g.addTransform (juce::AffineTransform::scale (scale).translated ((float) x, (float) y));

    const auto canvasWidth = (float) width / scale;
    const auto canvasHeight = (float) height / scale;
    const auto w = juce::jmax (0.0f, canvasWidth - 14.0f);
    const auto h = juce::jmax (0.0f, canvasHeight - 12.0f);
    // The proportion is linear in the value between the slider's minimum and maximum; sliderPos is
    // not used here.
    const auto p = clampFraction (proportionOf (slider.getValue(), slider.getMinimum(), slider.getMaximum()));

    const auto accent = ! state.enabled ? Mocha::overlay0 : state.focused ? Mocha::lavender : Mocha::mauve;
    const auto quiet = state.enabled ? Mocha::surface1 : Mocha::surface0;

    // The bubble is placed in canvas units too, free to move across the whole canvas width.
    if (const auto marker = drawKind (g, kind, slider, p, w, h, accent, quiet))
        drawValueBubble (g, slider, state, *marker, 0.0f, 0.0f, canvasWidth);

    if (state.focused)
    {
        g.setColour (Mocha::lavender);
        g.drawRoundedRectangle (1.0f, 1.0f, juce::jmax (0.0f, canvasWidth - 2.0f), juce::jmax (0.0f, canvasHeight - 2.0f), 5.0f, 1.5f);
    }
}
} // namespace

State stateOf (const juce::Slider& slider)
{
    State state;
    state.enabled = slider.isEnabled();
    state.focused = slider.hasKeyboardFocus (true);
    state.hoveredOrDragging = slider.isMouseOverOrDragging();
    // active requires enabled, so a disabled slider never shows its bubble, even when hovered or
    // focused.
    state.active = state.enabled && (state.hoveredOrDragging || state.focused);
    return state;
}

double proportionOf (double value, double minimum, double maximum) noexcept
{
    const auto range = maximum - minimum;

    // An empty (or inverted) range has no proportion: it draws at the start.
    if (! (range > 0.0))
        return 0.0;

    // For example, value 30 in the range 20..60 gives 0.25. Values outside the range clamp to 0 or
    // 1.
    return juce::jlimit (0.0, 1.0, (value - minimum) / range);
}

float canvasScaleFor (int height) noexcept
{
    // For example, height 30 gives 1, height 55 gives 1.25, and height 80 or more gives 1.4.
    return juce::jlimit (1.0f, 1.4f, (float) height / 44.0f);
}

juce::Rectangle<float> valueBubbleBounds (float textWidth, float anchorX, float areaX, float areaY, float areaWidth) noexcept
{
    // The width is the text width plus 14 px of padding, kept within 38..92; text 50 px wide gives
    // 64.
    const auto width = juce::jlimit (38.0f, 92.0f, textWidth + 14.0f);
    auto left = anchorX - width * 0.5f;

    // The left-edge check runs first. For example, in an area from 0 to 200 a 64 px bubble
    // anchored at 20 starts at 0 instead of -12, and one anchored at 190 is pulled back from 158
    // to 136.
    if (left < areaX)
        left = areaX;
    else
        left = juce::jmin (left, areaX + areaWidth - width);

    return { left, areaY + 1.0f, width, 18.0f };
}

KnobTicks knobTicksFor (double minimum, double maximum, double interval, double value, float sliderPos) noexcept
{
    KnobTicks ticks;

    if (! (interval > 0.0))
    {
        // Without a positive step, the knob gets five ticks and no zero tick. The current tick
        // comes from sliderPos rounded to quarters, so 0.6 gives tick 2.
        ticks.count = 5;
        ticks.current = juce::jlimit (0, 4, juce::roundToInt (sliderPos * 4.0f));
        return ticks;
    }

    // There is one tick per step, with at least two; an empty range falls back to five. For
    // example, the range -12..12 with step 6 gives 5 ticks, value 6 is tick 3, and zero is tick 2.
    ticks.count = maximum > minimum ? juce::jmax (2, juce::roundToInt ((maximum - minimum) / interval) + 1) : 5;

    const auto last = ticks.count - 1;
    ticks.current = juce::jlimit (0, last, juce::roundToInt ((value - minimum) / interval));

    // A zero tick exists only when 0 lies within the range. Both indices are clamped, so values
    // off the grid still mark an existing tick.
    if (minimum <= 0.0 && 0.0 <= maximum)
        ticks.zero = juce::jlimit (0, last, juce::roundToInt ((0.0 - minimum) / interval));

    return ticks;
}

bool drawLinear (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                 juce::Slider::SliderStyle style, juce::Slider& slider, const State& state)
{
    const auto kind = slider.getProperties()["visualKind"].toString();

    if (kind == "scrubbableValue" && style == juce::Slider::LinearBarVertical)
        drawScrubbableField (g, x, y, width, height, state);
    else if (kind.isNotEmpty())
        drawVisualKind (g, x, y, width, height, kind, slider, state);
    else if (style != juce::Slider::LinearHorizontal)
        return false;
    else
        drawPlainHorizontal (g, x, y, width, height, sliderPos, slider, state);

    return true;
}

bool isSteppedKnob (const juce::Slider& slider, int width, int height)
{
    // A width of at least 62 px keeps the knob area to the right of the 61 px text column at least
    // 1 px wide.
    return width >= 62 && height >= 1 && (bool) slider.getProperties()["discreteKnob"];
}

void drawSteppedKnobMarks (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider, const State& state)
{
    const auto& range = slider.getRange();
    const auto ticks = knobTicksFor (range.getStart(), range.getEnd(), slider.getInterval(), slider.getValue(), sliderPos);

    // The same geometry as the framework's knob drawn in the area right of the value text.
    const juce::Rectangle<int> knobArea (x + 61, y, width - 61, height);
    const auto box = knobArea.toFloat().reduced (10.0f);
    const auto radius = juce::jmin (box.getWidth(), box.getHeight()) * 0.5f;
    const auto lineWidth = juce::jmin (8.0f, radius * 0.5f);
    const auto arcRadius = radius - lineWidth * 0.5f;
    const auto centre = box.getCentre();
    // The ticks start 0.22 of a line width beyond the arc's outer edge, which lies at arcRadius +
    // lineWidth / 2.
    const auto tickRadius = arcRadius + 0.72f * lineWidth;

    const auto tickColour = slider.findColour (juce::Slider::rotarySliderOutlineColourId).brighter (0.55f).withAlpha ((juce::uint8) 0xb8);
    const auto currentColour = slider.findColour (juce::Slider::thumbColourId);

    if (state.focused)
    {
        g.setColour (Mocha::lavender.withAlpha ((juce::uint8) 0xeb));
        // The ring sits 8 px outside the tick starts but is capped at half the knob area's smaller
        // side minus 1, so it stays inside that area.
        const auto ringRadius = juce::jmin (tickRadius + 8.0f, (float) juce::jmin (width - 61, height) * 0.5f - 1.0f);
        g.drawEllipse (centre.x - ringRadius, centre.y - ringRadius, ringRadius * 2.0f, ringRadius * 2.0f, 1.5f);
    }

    for (int j = 0; j < ticks.count; ++j)
    {
        // The ticks are spread evenly from the start angle to the end angle. ticks.count is at
        // least 2 in every branch of knobTicksFor, so the divisor is never zero.
        const auto angle = rotaryStartAngle + ((float) j / (float) (ticks.count - 1)) * (rotaryEndAngle - rotaryStartAngle);
        // Angles run clockwise from 12 o'clock, hence sin for x and -cos for y, since screen y
        // grows downwards.
        const juce::Point<float> direction (std::sin (angle), -std::cos (angle));

        float length = 4.5f, thickness = 1.25f;
        auto colour = tickColour;

        // When the current tick and the zero tick coincide, the current tick's style wins.
        if (j == ticks.current)
        {
            length = 6.5f;
            thickness = 2.0f;
            colour = currentColour;
        }
        else if (ticks.zero && j == *ticks.zero)
        {
            length = 6.0f;
            thickness = 1.5f;
            colour = Mocha::overlay2.withAlpha ((juce::uint8) 0xd1);
        }

        const auto inner = centre + direction * tickRadius;
        const auto outer = centre + direction * (tickRadius + length);
        g.setColour (colour);
        g.drawLine ({ inner, outer }, thickness);
    }

    g.setColour (currentColour.withMultipliedAlpha (state.enabled ? 1.0f : 0.45f));
    g.setFont (juce::Font (14.0f));
    // The value text is right-aligned in the left 56 px, starting at 54% of the height. It fades
    // to 45% alpha when the slider is disabled.
    g.drawFittedText (slider.getTextFromValue (slider.getValue()), x, y + juce::roundToInt (0.54 * height), 56, 20,
                      juce::Justification::centredRight, 1);
}

} // namespace SliderDrawing

//==============================================================================
void LookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                                    float maxSliderPos, juce::Slider::SliderStyle style, juce::Slider& slider)
{
    // Only sliders that have no visualKind and are not LinearHorizontal get the LookAndFeel_V4
    // look.
    if (! SliderDrawing::drawLinear (g, x, y, width, height, sliderPos, style, slider, SliderDrawing::stateOf (slider)))
        juce::LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
}

void LookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                    float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    if (! SliderDrawing::isSteppedKnob (slider, width, height))
    {
        juce::LookAndFeel_V4::drawRotarySlider (g, x, y, width, height, sliderPos, rotaryStartAngle, rotaryEndAngle, slider);
        return;
    }

    // The left 61 px hold the value text; the knob itself is the framework's.
    juce::LookAndFeel_V4::drawRotarySlider (g, x + 61, y, width - 61, height, sliderPos, rotaryStartAngle, rotaryEndAngle, slider);
    // The marks are drawn after the framework knob, so the ticks and focus ring lie on top of it.
    SliderDrawing::drawSteppedKnobMarks (g, x, y, width, height, sliderPos, rotaryStartAngle, rotaryEndAngle, slider,
                                         SliderDrawing::stateOf (slider));
}

} // namespace TessaryTheme
