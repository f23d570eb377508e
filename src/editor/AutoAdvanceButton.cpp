/*
 * Makes a text button that flips its own toggle state on each click and shows a pointing hand over
 * it.
 */
#include "AutoAdvanceButton.h"

namespace Tessary::EditorWidgets
{

AutoAdvanceButton::AutoAdvanceButton()
    : juce::TextButton ("Auto-Advance")
{
    setClickingTogglesState (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

AutoAdvanceButton::~AutoAdvanceButton() = default;

} // namespace Tessary::EditorWidgets
