/*
 * The canvas keeps a copy of the Performance and resets its gesture state whenever a new copy is
 * set.
 */
#include "TimelineCanvas.h"

namespace Tessary::EditorWidgets
{

TimelineCanvas::TimelineCanvas() = default;

TimelineCanvas::~TimelineCanvas() = default;

juce::String TimelineCanvas::getTooltip()
{
    return {};
}

void TimelineCanvas::setPerformance (const Tessary::Performance& pattern, bool isEditable)
{
    performance = pattern;
    editable = isEditable;
    // Any drag under way is dropped, so a gesture never carries over to the new copy.
    dragMode = none;
    gestureChangedPattern = false;
    gestureEditStarted = false;
    repaint();
}

void TimelineCanvas::duplicateSelectedNote()
{
}

void TimelineCanvas::deleteSelectedNote()
{
}

} // namespace Tessary::EditorWidgets
