#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

/** The editor's own slider looks, apart from the look-and-feel so that each state can be drawn
    and checked without a mouse or a keyboard focus. */
namespace TessaryTheme::SliderDrawing
{

/** What a drawing depends on besides the slider's value. */
struct State
{
    bool enabled = true;
    /** Enabled, and hovered, dragged or focused. */
    bool active = false;
    bool focused = false;
    bool hoveredOrDragging = false;
};

State stateOf (const juce::Slider& slider);

/** Where the value lies in its range, 0..1; an empty or inverted range gives 0. */
double proportionOf (double value, double minimum, double maximum) noexcept;

/** Drawing units per pixel of the illustrated sliders: 1 up to 44 px high, at most 1.4. */
float canvasScaleFor (int height) noexcept;

/** The value bubble for a text of the given width, centred on anchorX inside the area. */
juce::Rectangle<float> valueBubbleBounds (float textWidth, float anchorX, float areaX, float areaY, float areaWidth) noexcept;

/** The tick marks of a stepped knob: how many, which one is the value, which one is zero. */
struct KnobTicks
{
    int count = 5;
    int current = 0;
    std::optional<int> zero;
};

KnobTicks knobTicksFor (double minimum, double maximum, double interval, double value, float sliderPos) noexcept;

/** Draws the themed linear looks; false when the slider takes the framework's standard look. */
bool drawLinear (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                 juce::Slider::SliderStyle style, juce::Slider& slider, const State& state);

/** Whether a rotary slider is drawn as a stepped knob at this size. */
bool isSteppedKnob (const juce::Slider& slider, int width, int height);

/** The stepped knob's ticks, focus ring and value text, drawn over the standard knob that sits
    61 px from the left. */
void drawSteppedKnobMarks (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider, const State& state);

} // namespace TessaryTheme::SliderDrawing
