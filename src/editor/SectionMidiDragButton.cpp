/*
 * Constructs the button so that its drawable image sits on the usual button background.
 */
#include "SectionMidiDragButton.h"

namespace Tessary::EditorWidgets
{

SectionMidiDragButton::SectionMidiDragButton (const juce::String& name)
    : juce::DrawableButton (name, juce::DrawableButton::ImageOnButtonBackground)
{
}

SectionMidiDragButton::~SectionMidiDragButton() = default;

} // namespace Tessary::EditorWidgets
