#include "DiscreteStepSlider.h"

#include <cmath>

namespace Tessary::EditorWidgets
{

void DiscreteStepSlider::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    if (! isEnabled() || ! isScrollWheelEnabled())
        return;

    auto delta = wheel.deltaY;

    // A sideways gesture to the right lowers the value, as a wheel turned down does.
    if (std::abs (wheel.deltaX) > std::abs (wheel.deltaY))
        delta = -wheel.deltaX;

    if (wheel.isReversed)
        delta = -delta;

    if (delta == 0.0f)
        return;

    const auto step = getInterval();
    setValue (getValue() + (delta > 0.0f ? step : -step), juce::sendNotificationSync);
}

} // namespace Tessary::EditorWidgets
