#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The card over the editor that shows the choice to keep or discard unsaved changes before a load. */
class ProjectDirtyOverlay : public juce::Component
{
public:
    ProjectDirtyOverlay() = default;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProjectDirtyOverlay)
};
