#pragma once

#include "editor/widgets/TimelineCanvas.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace TessaryTest
{

/** Drives a timeline canvas with synthesized mouse events in its own coordinates, and finds the
    points of beats and lanes on it. */
class CanvasMouse
{
public:
    using Mods = juce::ModifierKeys;

    explicit CanvasMouse (Tessary::EditorWidgets::TimelineCanvas& canvasToDrive) : canvas (canvasToDrive) {}

    /** The point at a beat, in the middle of the lane of the voice at the given list position
        (0 = the first voice, drawn at the bottom). */
    juce::Point<float> at (double beat, int voicePosition = 0) const
    {
        const auto area = canvas.timelineArea();
        const auto lanes = juce::jmax (1, (int) canvas.performance.voices.size());
        const auto laneHeight = area.getHeight() / (float) lanes;
        const auto row = lanes - 1 - voicePosition;
        return { area.getX() + (float) (beat / canvas.performance.lengthBeats) * area.getWidth(),
                 area.getY() + ((float) row + 0.5f) * laneHeight };
    }

    juce::MouseEvent event (juce::Point<float> position, Mods mods, bool dragged) const
    {
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                 juce::MouseInputSource::defaultTiltY, &canvas, &canvas, now, downPosition, now, 1, dragged };
    }

    void down (juce::Point<float> position, Mods mods = {}, int button = Mods::leftButtonModifier)
    {
        downPosition = position;
        canvas.mouseDown (event (position, mods.withFlags (button), false));
    }

    void drag (juce::Point<float> position, Mods mods = {})
    {
        canvas.mouseDrag (event (position, mods.withFlags (Mods::leftButtonModifier), true));
    }

    void up (juce::Point<float> position, Mods mods = {})
    {
        canvas.mouseUp (event (position, mods.withFlags (Mods::leftButtonModifier), position != downPosition));
    }

    void move (juce::Point<float> position)
    {
        canvas.mouseMove (event (position, {}, false));
    }

    void click (juce::Point<float> position, Mods mods = {})
    {
        down (position, mods);
        up (position, mods);
    }

    /** Mouse-down at the first point, a drag through each of the others, mouse-up at the last. */
    void gesture (std::initializer_list<juce::Point<float>> path, Mods mods = {})
    {
        const auto* point = path.begin();
        down (*point, mods);

        while (++point != path.end())
            drag (*point, mods);

        up (*(path.end() - 1), mods);
    }

private:
    Tessary::EditorWidgets::TimelineCanvas& canvas;
    juce::Point<float> downPosition;
};

} // namespace TessaryTest
