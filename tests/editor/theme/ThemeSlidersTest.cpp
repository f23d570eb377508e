/*
 * Tests the theme's slider drawing in SliderDrawing. Pure helpers (value proportion, illustration
 * scale, value-bubble bounds, stepped-knob ticks) are checked against tables of worked cases. Then
 * sliders are rendered over the base colour and pixels are sampled for track, thumb, bubble and
 * caption colours under each interaction state. TestSlider pairs a slider with its own themed
 * LookAndFeel, with no text box and an "N units" value text, and can tag it with a visualKind. The
 * normal, hovered, focused and disabled helpers build the State that drawLinear and the knob marks
 * read. The last test makes no pixel checks: it writes a PNG sheet of every kind in every state.
 */
#include "editor/theme/TessaryTheme.h"
#include "editor/theme/ThemeSliderDrawing.h"
#include "support/ScreenshotFolder.h"

#include <gtest/gtest.h>

#include <cmath>

namespace SliderDrawing = TessaryTheme::SliderDrawing;
namespace Mocha = TessaryTheme::Mocha;

namespace
{
/** A slider set up the way the inspector sets up its sliders, with a plain value text. */
struct TestSlider
{
    TestSlider (juce::Slider::SliderStyle style, double minimum, double maximum, double interval, double value,
                const juce::String& kind = {})
    {
        // The slider refers to a LookAndFeel owned by the same object, so lookups such as
        // drawRotarySlider reach the theme without a global default.
        slider.setLookAndFeel (&lookAndFeel);
        slider.setSliderStyle (style);
        // With no text box, the whole bounds belong to the drawing, so pixel positions depend only
        // on the sizes passed to drawLinear.
        slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        slider.setRange (minimum, maximum, interval);
        slider.setValue (value, juce::dontSendNotification);
        // A known value text such as "2 units" gives the bubble and knob label a predictable text
        // to draw.
        slider.textFromValueFunction = [] (double v) { return juce::String (juce::roundToInt (v)) + " units"; };

        // An empty kind leaves visualKind unset, which the drawing treats as the plain slider.
        if (kind.isNotEmpty())
            slider.getProperties().set ("visualKind", kind);
    }

    // The look-and-feel is detached in the destructor body, before either member is destroyed, so
    // the slider never refers to a LookAndFeel that is gone.
    ~TestSlider() { slider.setLookAndFeel (nullptr); }

    /** Draws the linear look at (0, 0) in an image of the given size over the base colour. */
    juce::Image drawLinear (int width, int height, float sliderPos, const SliderDrawing::State& state)
    {
        juce::Image image (juce::Image::ARGB, width, height, true);
        juce::Graphics g (image);
        // The base fill is the background that hasInk compares against by default.
        g.fillAll (Mocha::base);
        // drawLinear reports whether it handled the slider; every kind drawn through this helper
        // is expected to be one the theme draws itself.
        EXPECT_TRUE (SliderDrawing::drawLinear (g, 0, 0, width, height, sliderPos, slider.getSliderStyle(), slider, state));
        return image;
    }

    TessaryTheme::LookAndFeel lookAndFeel;
    juce::Slider slider;
};

SliderDrawing::State normal()   { return {}; }
// Fields are filled in the order they are declared in SliderDrawing::State; normal() keeps that
// type's defaults, and disabled() sets every field false.
SliderDrawing::State hovered()  { return { true, true, false, true }; }
SliderDrawing::State focused()  { return { true, true, true, false }; }
SliderDrawing::State disabled() { return { false, false, false, false }; }

bool isNear (juce::Colour a, juce::Colour b, int tolerance = 6)
{
    // Only RGB is compared and alpha is ignored; a tolerance of 6 per channel absorbs antialiasing
    // and blending against base.
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
        && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

/** Whether any pixel of the row between x0 and x1 has (nearly) the colour. */
bool rowHas (const juce::Image& image, int y, int x0, int x1, juce::Colour colour)
{
    // The range is half-open: x1 itself is not checked.
    for (int x = x0; x < x1; ++x)
        if (isNear (image.getPixelAt (x, y), colour))
            return true;

    return false;
}

/** Whether anything but the background is drawn in the box. */
bool hasInk (const juce::Image& image, juce::Rectangle<int> box, juce::Colour background = Mocha::base)
{
    for (int y = box.getY(); y < box.getBottom(); ++y)
        for (int x = box.getX(); x < box.getRight(); ++x)
            if (! isNear (image.getPixelAt (x, y), background, 2))
                return true;

    return false;
}
} // namespace

//==============================================================================
TEST (ThemeSliders, ProportionIsClampedAndAnEmptyRangeStartsAtTheBeginning)
{
    struct Case
    {
        double value, minimum, maximum, expected;
    };

    // 64 in 1..127 gives (64 - 1) / 126 = 0.5. Values outside the range clamp to 0 or 1, and an
    // empty or inverted range gives 0 rather than dividing by zero or a negative length.
    const Case cases[] = {
        { 0.25, 0.0, 1.0, 0.25 }, { 64.0, 1.0, 127.0, 0.5 },
        { -0.5, 0.0, 1.0, 0.0 }, { 3.0, 0.0, 1.0, 1.0 },
        { 5.0, 5.0, 5.0, 0.0 },   // no range
        { 1.0, 2.0, 0.0, 0.0 },   // inverted range
    };

    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (SliderDrawing::proportionOf (c.value, c.minimum, c.maximum), c.expected) << c.value << " in " << c.minimum << ".." << c.maximum;
}

TEST (ThemeSliders, IllustrationsGrowWithTheHeightUpToALimit)
{
    // The cases fit height / 44 held between 1 and 1.4: 55 / 44 = 1.25, and 62 / 44 ≈ 1.41 is
    // capped to 1.4.
    EXPECT_FLOAT_EQ (SliderDrawing::canvasScaleFor (20), 1.0f);
    EXPECT_FLOAT_EQ (SliderDrawing::canvasScaleFor (44), 1.0f);
    EXPECT_FLOAT_EQ (SliderDrawing::canvasScaleFor (55), 1.25f);
    EXPECT_FLOAT_EQ (SliderDrawing::canvasScaleFor (62), 1.4f);
    EXPECT_FLOAT_EQ (SliderDrawing::canvasScaleFor (200), 1.4f);
}

TEST (ThemeSliders, TheValueBubbleKeepsItsSizeLimitsAndStaysInsideTheArea)
{
    // Centred on the anchor; 14 units wider than its text, between 38 and 92.
    EXPECT_EQ (SliderDrawing::valueBubbleBounds (40.0f, 100.0f, 0.0f, 10.0f, 300.0f), juce::Rectangle<float> (73.0f, 11.0f, 54.0f, 18.0f));
    // Width 5 + 14 = 19 is raised to the 38 minimum; at 587, 200 + 14 is cut to the 92 maximum.
    EXPECT_EQ (SliderDrawing::valueBubbleBounds (5.0f, 100.0f, 0.0f, 0.0f, 300.0f).getWidth(), 38.0f);
    EXPECT_EQ (SliderDrawing::valueBubbleBounds (200.0f, 100.0f, 0.0f, 0.0f, 300.0f).getWidth(), 92.0f);

    // Pushed inside at either edge.
    EXPECT_EQ (SliderDrawing::valueBubbleBounds (40.0f, 290.0f, 0.0f, 0.0f, 300.0f).getX(), 246.0f);
    EXPECT_EQ (SliderDrawing::valueBubbleBounds (40.0f, 5.0f, 20.0f, 0.0f, 300.0f).getX(), 20.0f);
}

TEST (ThemeSliders, SteppedKnobTicks)
{
    struct Case
    {
        const char* name;
        double minimum, maximum, interval, value;
        float sliderPos;
        int count, current;
        std::optional<int> zero;
    };

    // count is the number of steps in the range, current is the value's index, clamped, and zero
    // is the index of 0 when the range contains it. On -3..3, value 2 is index 5. Value 9 on -4..4
    // clamps to index 8. At least two ticks are drawn. An empty range, or no interval, falls back
    // to five ticks placed by slider position.
    const Case cases[] = {
        { "octave knob at zero: the value tick wins", -3, 3, 1, 0, 0.5f, 7, 3, 3 },
        { "octave knob up two",                       -3, 3, 1, 2, 0.8f, 7, 5, 3 },
        { "register knob at its bottom",              -4, 4, 1, -4, 0.0f, 9, 0, 4 },
        { "value beyond the range",                   -4, 4, 1, 9, 1.0f, 9, 8, 4 },
        { "a range without zero",                     1, 5, 1, 2, 0.25f, 5, 1, std::nullopt },
        { "two values at least",                      0, 0.2, 1, 0, 0.0f, 2, 0, 0 },
        { "an empty range",                           2, 2, 1, 2, 0.0f, 5, 0, std::nullopt },
        { "no interval: five ticks by position",      -1, 1, 0, 0.3, 0.6f, 5, 2, std::nullopt },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto ticks = SliderDrawing::knobTicksFor (c.minimum, c.maximum, c.interval, c.value, c.sliderPos);
        EXPECT_EQ (ticks.count, c.count);
        EXPECT_EQ (ticks.current, c.current);
        EXPECT_EQ (ticks.zero, c.zero);
    }

    TestSlider knob (juce::Slider::RotaryHorizontalVerticalDrag, -3, 3, 1, 0);
    // The plain knob lacks the discreteKnob property. With it set, width 62 qualifies but 61 does
    // not, and zero height never does.
    EXPECT_FALSE (SliderDrawing::isSteppedKnob (knob.slider, 100, 60));
    knob.slider.getProperties().set ("discreteKnob", true);
    EXPECT_TRUE (SliderDrawing::isSteppedKnob (knob.slider, 62, 60));
    EXPECT_FALSE (SliderDrawing::isSteppedKnob (knob.slider, 61, 60));
    EXPECT_FALSE (SliderDrawing::isSteppedKnob (knob.slider, 100, 0));
}

TEST (ThemeSliders, PlainSliderShowsCaptionsOnlyWithBothTextsWhileActive)
{
    // At 44 px high the resting track runs along row 22, the middle of the area.
    constexpr int width = 200, height = 44;
    constexpr float thumbX = 100.0f;

    TestSlider plain (juce::Slider::LinearHorizontal, 0, 1, 0.01, 0.5);
    plain.slider.getProperties().set ("semanticStart", "Sparse");

    // One caption: the track stays centred and the dot shows, even while hovered.
    for (const auto& state : { normal(), hovered() })
    {
        const auto image = plain.drawLinear (width, height, thumbX, state);
        // With only a start caption, the thumb dot at x 100 is text-coloured, the filled part at x
        // 60 is mauve and the unfilled part at x 150 is surface1.
        EXPECT_TRUE (isNear (image.getPixelAt (100, 22), Mocha::text));
        EXPECT_TRUE (isNear (image.getPixelAt (60, 22), Mocha::mauve));
        EXPECT_TRUE (isNear (image.getPixelAt (150, 22), Mocha::surface1));
    }

    plain.slider.getProperties().set ("semanticEnd", "Full");

    // Both captions, not active: as before.
    auto image = plain.drawLinear (width, height, thumbX, normal());
    EXPECT_TRUE (isNear (image.getPixelAt (100, 22), Mocha::text));
    // The band from y 30 to the bottom stays empty, so no caption is drawn while the slider is not
    // active.
    EXPECT_FALSE (hasInk (image, { 0, 30, width, 14 }));

    // Active: the track moves up to y + 11, the bubble replaces the dot, the captions show below.
    image = plain.drawLinear (width, height, thumbX, hovered());
    EXPECT_TRUE (isNear (image.getPixelAt (60, 11), Mocha::mauve));
    EXPECT_TRUE (isNear (image.getPixelAt (150, 11), Mocha::surface1));
    // Row 22 now shows base, which confirms the track really moved up rather than being drawn
    // twice.
    EXPECT_TRUE (isNear (image.getPixelAt (150, 22), Mocha::base));
    EXPECT_TRUE (rowHas (image, 10, 80, 120, Mocha::surface2));      // the bubble
    EXPECT_FALSE (rowHas (image, 22, 90, 110, Mocha::text));          // no dot
    EXPECT_TRUE (hasInk (image, { 0, 30, 60, 14 }));                  // "Sparse"
    EXPECT_TRUE (hasInk (image, { 150, 30, 50, 14 }));                // "Full"

    // Focused, not active by the mouse: dot and ring in lavender.
    image = plain.drawLinear (width, height, thumbX, { true, false, true, false });
    EXPECT_TRUE (isNear (image.getPixelAt (100, 22), Mocha::lavender));

    image = plain.drawLinear (width, height, thumbX, disabled());
    // When disabled, the dot and the fill both turn overlay0 and the unfilled part turns surface0.
    EXPECT_TRUE (isNear (image.getPixelAt (100, 22), Mocha::overlay0));
    EXPECT_TRUE (isNear (image.getPixelAt (60, 22), Mocha::overlay0));
    EXPECT_TRUE (isNear (image.getPixelAt (150, 22), Mocha::surface0));
}

TEST (ThemeSliders, IllustrationsPlaceTheirMarkerByTheClampedProportion)
{
    // The velocity bar sits under the marker: at the start for an empty range or a value below
    // the range, at the end for a value above it.
    struct Case
    {
        const char* name;
        double minimum, maximum, value;
        int markerX;
    };

    // The marker sits at 7 + proportion x 186, which is the 200 px width less 7 px on each side.
    // The middle gives 100, and the clamped cases give 7 and 193.
    const Case cases[] = {
        { "in the middle", 0, 1, 0.5, 7 + 93 },
        { "below the range", 0, 1, -4, 7 },
        { "above the range", 0, 1, 4, 7 + 186 },
        { "an empty range", 3, 3, 3, 7 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TestSlider velocity (juce::Slider::LinearHorizontal, c.minimum, c.maximum, 0, c.value, "velocity");

        const auto image = velocity.drawLinear (200, 44, 0.0f, normal());
        // The bar's bottom row is y 37: 6 px top inset plus a 32 px drawing height (44 - 12),
        // minus one.
        const auto barY = 6 + 32 - 1;   // h = 44 - 12
        EXPECT_TRUE (isNear (image.getPixelAt (c.markerX, barY), Mocha::mauve));
        // Twelve pixels toward the centre must not be mauve, which shows the marker is a narrow
        // mark and not a fill reaching that far.
        EXPECT_FALSE (isNear (image.getPixelAt (c.markerX + (c.markerX > 100 ? -12 : 12), barY), Mocha::mauve));
    }
}

TEST (ThemeSliders, TheLookAndFeelDrawsOnlyItsOwnKinds)
{
    // A vertical slider without a kind is the framework's: the themed drawing declines it.
    TestSlider vertical (juce::Slider::LinearVertical, 0, 1, 0.01, 0.5);
    juce::Image image (juce::Image::ARGB, 40, 120, true);
    juce::Graphics g (image);
    // drawLinear returns false for this slider, which leaves its drawing to the framework.
    EXPECT_FALSE (SliderDrawing::drawLinear (g, 0, 0, 40, 120, 60.0f, juce::Slider::LinearVertical, vertical.slider, normal()));

    // "scrubbableValue" is a field only as a vertical bar; as any other style it is an unknown
    // kind, which draws nothing but its focus frame.
    TestSlider scrub (juce::Slider::LinearBarVertical, 0, 10, 1, 5, "scrubbableValue");
    auto field = scrub.drawLinear (80, 30, 0.0f, hovered());
    // Hovered, the scrubbable field fills surface1, and the up chevron's box must hold something
    // other than that fill.
    EXPECT_TRUE (isNear (field.getPixelAt (40, 15), Mocha::surface1));
    EXPECT_TRUE (hasInk (field, { 66, 8, 10, 5 }, Mocha::surface1));   // the up chevron

    scrub.slider.setSliderStyle (juce::Slider::LinearHorizontal);
    field = scrub.drawLinear (80, 30, 0.0f, normal());
    // As a horizontal slider the same kind leaves the centre at base, so nothing but the focus
    // frame is drawn.
    EXPECT_TRUE (isNear (field.getPixelAt (40, 15), Mocha::base));

    // The stepped knob, through the look-and-feel as the framework calls it, and the state that
    // a disabled slider reports.
    TestSlider knob (juce::Slider::RotaryHorizontalVerticalDrag, -3, 3, 1, 2);
    knob.slider.getProperties().set ("discreteKnob", true);
    knob.slider.setEnabled (false);
    // stateOf reads the slider itself; a disabled slider reports none of enabled, active or
    // focused.
    const auto state = SliderDrawing::stateOf (knob.slider);
    EXPECT_FALSE (state.enabled || state.active || state.focused);

    juce::Image knobImage (juce::Image::ARGB, 160, 70, true);
    {
        juce::Graphics kg (knobImage);
        kg.fillAll (Mocha::base);
        // A position of 5 / 6 matches value 2 on -3..3, since (2 + 3) / 6 = 5 / 6. The angles run
        // from 1.2π to 2.8π.
        knob.lookAndFeel.drawRotarySlider (kg, 0, 0, 160, 70, 5.0f / 6.0f, juce::MathConstants<float>::pi * 1.2f,
                                           juce::MathConstants<float>::pi * 2.8f, knob.slider);
    }

    // The value text sits on the left, the knob right of 61 px.
    EXPECT_TRUE (hasInk (knobImage, { 0, 38, 56, 20 }));
    EXPECT_FALSE (hasInk (knobImage, { 0, 0, 61, 36 }));
    EXPECT_TRUE (hasInk (knobImage, { 61, 0, 99, 70 }));
}

//==============================================================================
TEST (ThemeSliders, Screenshots)
{
    struct Look
    {
        const char* kind;
        juce::Slider::SliderStyle style;
        double minimum, maximum, interval, value;
        int width, height;
    };

    const Look looks[] = {
        { "", juce::Slider::LinearHorizontal, 0, 1, 0.01, 0.4, 220, 44 },
        { "density", juce::Slider::LinearHorizontal, 0, 1, 0.01, 0.55, 220, 44 },
        { "swing", juce::Slider::LinearHorizontal, 0, 1, 0.01, 0.3, 220, 44 },
        { "humanize", juce::Slider::LinearHorizontal, 0, 1, 0.01, 0.7, 220, 52 },
        { "spread", juce::Slider::LinearHorizontal, 0, 1, 0.01, 0.8, 220, 44 },
        { "velocity", juce::Slider::LinearHorizontal, 1, 127, 1, 96, 220, 44 },
        { "velocity", juce::Slider::LinearHorizontal, 1, 127, 1, 40, 110, 44 },
        { "chance", juce::Slider::LinearHorizontal, 0, 1, 0.01, 0.65, 220, 44 },
        { "importance", juce::Slider::LinearHorizontal, 0, 1, 0.01, 0.5, 220, 62 },
        { "scrubbableValue", juce::Slider::LinearBarVertical, 0, 10, 1, 4, 90, 28 },
    };

    const SliderDrawing::State states[] = { normal(), hovered(), focused(), disabled() };
    const juce::Font captionFont (12.0f);

    // The sheet is 120 px of labels plus four 240 px state columns wide. It is 12 px of margin
    // plus 74 px per look high, with 100 px left for the knob row.
    juce::Image sheet (juce::Image::ARGB, 120 + 4 * 240, 12 + (int) std::size (looks) * 74 + 100, true);
    juce::Graphics g (sheet);
    g.fillAll (TessaryTheme::Workspace::card);
    g.setFont (captionFont);

    int top = 12;

    for (const auto& look : looks)
    {
        TestSlider slider (look.style, look.minimum, look.maximum, look.interval, look.value, look.kind);
        slider.slider.getProperties().set ("semanticStart", "Start");
        slider.slider.getProperties().set ("semanticEnd", "End");
        const auto& range = slider.slider.getRange();
        // The thumb position maps the value over the width less 6 px on each side, the same inset
        // the track uses.
        const auto pos = (float) (6.0 + (look.value - range.getStart()) / range.getLength() * (look.width - 12));

        g.setColour (Mocha::subtext0);
        g.drawText (juce::String (look.kind).isEmpty() ? "plain" : look.kind, 8, top, 110, 20, juce::Justification::centredLeft);

        for (int s = 0; s < 4; ++s)
            g.drawImageAt (slider.drawLinear (look.width, look.height, pos, states[s]), 120 + s * 240, top);

        top += 74;
    }

    // Stepped knobs: -3..3 at -3, 0 and 2 (the last one focused), and a disabled one.
    for (int k = 0; k < 4; ++k)
    {
        const double values[] = { -3, 0, 2, 1 };
        TestSlider knob (juce::Slider::RotaryHorizontalVerticalDrag, -3, 3, 1, values[k]);
        knob.slider.getProperties().set ("discreteKnob", true);
        knob.slider.setColour (juce::Slider::rotarySliderFillColourId, Mocha::mauve);
        knob.slider.setColour (juce::Slider::thumbColourId, Mocha::mauve);
        knob.slider.setColour (juce::Slider::rotarySliderOutlineColourId, Mocha::surface1);
        knob.slider.setEnabled (k != 3);

        juce::Image image (juce::Image::ARGB, 170, 80, true);
        {
            juce::Graphics kg (image);
            kg.fillAll (TessaryTheme::Workspace::card);
            const auto start = juce::MathConstants<float>::pi * 1.2f, end = juce::MathConstants<float>::pi * 2.8f;
            // The value is mapped from -3..3 onto 0..1 for the drawing.
            const auto sliderPos = (float) ((values[k] + 3.0) / 6.0);

            if (k == 2)
            {
                // The framework's knob is drawn at x 61 and the theme's marks are added with an
                // explicit focused state, because a slider drawn through the look-and-feel gets
                // its state from stateOf and has no focus here.
                knob.lookAndFeel.juce::LookAndFeel_V4::drawRotarySlider (kg, 61, 0, 109, 80, sliderPos, start, end, knob.slider);
                SliderDrawing::drawSteppedKnobMarks (kg, 0, 0, 170, 80, sliderPos, start, end, knob.slider, focused());
            }
            else
            {
                knob.lookAndFeel.drawRotarySlider (kg, 0, 0, 170, 80, sliderPos, start, end, knob.slider);
            }
        }

        g.drawImageAt (image, 120 + k * 240, top);
    }

    const auto file = TessaryTest::screenshotFolder().getChildFile ("theme-sliders.png");
    file.getParentDirectory().createDirectory();
    // The old file is deleted first because juce::FileOutputStream writes at the end of an
    // existing file rather than replacing it.
    file.deleteFile();
    juce::FileOutputStream stream (file);
    // Without an open stream no image can be written, so the test stops here.
    ASSERT_TRUE (stream.openedOk());
    juce::PNGImageFormat().writeImageToStream (sheet, stream);
}
