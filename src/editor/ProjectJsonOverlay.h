#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The card over the editor that shows the whole project as editable JSON. */
class ProjectJsonOverlay : public juce::Component
{
public:
    ProjectJsonOverlay() = default;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProjectJsonOverlay)
};
