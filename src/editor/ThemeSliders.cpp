/*
 * Linear and rotary sliders are drawn by passing every position, angle and style argument
 * unchanged to LookAndFeel_V4. The theme's slider drawing therefore matches the framework's.
 */
#include "TessaryTheme.h"

namespace TessaryTheme
{

void LookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                    float sliderPos, float minSliderPos, float maxSliderPos,
                                    juce::Slider::SliderStyle style, juce::Slider& slider)
{
    juce::LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
}

void LookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                    float sliderPos, float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    juce::LookAndFeel_V4::drawRotarySlider (g, x, y, width, height, sliderPos, rotaryStartAngle, rotaryEndAngle, slider);
}

} // namespace TessaryTheme
