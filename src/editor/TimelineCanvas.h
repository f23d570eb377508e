#pragma once

#include "core/Performance.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace Tessary::EditorWidgets
{

/** The note editor of one Pattern. It works on its own copy of the Pattern and reports through
    the function objects; the editor commits the copy.

    For now it only holds the copy and the state the editor writes; drawing and editing come
    with the timeline itself. */
class TimelineCanvas : public juce::Component,
                       public juce::TooltipClient
{
public:
    enum DragMode
    {
        none = 0,
        move = 1,
        resize = 2,
        draw = 3
    };

    TimelineCanvas();
    ~TimelineCanvas() override;

    juce::String getTooltip() override;

    /** Takes a copy of the Pattern to show and edit; ends any gesture. */
    void setPerformance (const Tessary::Performance& pattern, bool isEditable);
    void duplicateSelectedNote();
    void deleteSelectedNote();

    std::function<void()> onEditStarted;
    std::function<void()> onPatternEdited;
    std::function<void()> onSelectionChanged;
    std::function<void (const juce::String&)> onStatusMessage;
    Tessary::Performance performance;
    int pitchSourceMode = 0;
    int scaleDegreeCount = 7;
    int selectedNoteIndex = -1;
    int hoveredNoteIndex = -1;
    bool editable = false;
    bool mouseOver = false;
    bool gestureChangedPattern = false;
    bool gestureEditStarted = false;
    bool drawDragStarted = false;
    DragMode dragMode = none;
    double dragBeatOffset = 0.0;
    double anchorStartBeat = 0.0;
    int anchorVoiceId = 0;
    juce::Point<float> lastMousePosition;
    double playheadBeat = -1.0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TimelineCanvas)
};

} // namespace Tessary::EditorWidgets
