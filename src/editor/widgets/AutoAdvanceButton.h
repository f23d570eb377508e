#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Tessary::EditorWidgets
{

/** The switch for the Section playback mode, drawn as a rounded switch with an indicator dot:
    on follows the host position through all Sections, off loops the active Section. A click
    flips its state; the editor turns that into the project's mode. */
class AutoAdvanceButton : public juce::TextButton
{
public:
    AutoAdvanceButton();

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutoAdvanceButton)
};

} // namespace Tessary::EditorWidgets
