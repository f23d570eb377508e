/*
 * Routes the mouse on a drawable button. A right press only calls onRightClick and never reaches
 * the base button. A left press opens a gesture on dragController, and left-button drags ask the
 * controller to start a file drag from fileProvider, passing any status text to onStatusMessage.
 */
#include "SectionMidiDragButton.h"

namespace Tessary::EditorWidgets
{

SectionMidiDragButton::SectionMidiDragButton (const juce::String& name)
    : juce::DrawableButton (name, juce::DrawableButton::ImageOnButtonBackground)
{
}

SectionMidiDragButton::~SectionMidiDragButton() = default;

void SectionMidiDragButton::mouseDown (const juce::MouseEvent& event)
{
    if (event.mods.isRightButtonDown())
    {
        if (onRightClick != nullptr)
            onRightClick();

        return;
    }

    if (event.mods.isLeftButtonDown())
        dragController.beginGesture();

    juce::DrawableButton::mouseDown (event);
}

void SectionMidiDragButton::mouseDrag (const juce::MouseEvent& event)
{
    // No drag starts while the right button is held or when no file provider is set.
    if (event.mods.isRightButtonDown() || ! event.mods.isLeftButtonDown() || fileProvider == nullptr)
        return;

    // The controller starts at most one drag per press, so one gesture renders one file.
    const auto result = dragController.start (*this, fileProvider, "Tessary 1.3.6", nullptr);
    const auto status = halvern::FileDragController::message (result, "Active Section");

    if (status.isNotEmpty() && onStatusMessage != nullptr)
        onStatusMessage (status);
}

} // namespace Tessary::EditorWidgets
