#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Tessary::EditorWidgets
{

/** The switch between looping the active Section and following the host through all Sections.
    It only reports clicks; the editor switches the mode and sets the drawn state. */
class AutoAdvanceButton : public juce::TextButton
{
public:
    AutoAdvanceButton();
    ~AutoAdvanceButton() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutoAdvanceButton)
};

} // namespace Tessary::EditorWidgets
