#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Tessary::EditorWidgets
{

/** A slider that moves exactly one interval per wheel event, whatever the wheel's speed or
    smoothing: a stepped knob must never skip a step. */
class DiscreteStepSlider : public juce::Slider
{
public:
    using juce::Slider::Slider;

    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
};

} // namespace Tessary::EditorWidgets
