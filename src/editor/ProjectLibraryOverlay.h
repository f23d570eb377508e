#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The card over the editor that shows the library of saved projects. */
class ProjectLibraryOverlay : public juce::Component
{
public:
    ProjectLibraryOverlay() = default;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProjectLibraryOverlay)
};
