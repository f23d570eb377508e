#pragma once

#include "export/FileDragController.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace Tessary::EditorWidgets
{

/** The button the active Section's MIDI file is dragged from. A left press and drag renders the
    file once and hands it to a native file drag; the right button asks for the export menu. The
    editor sets the callbacks; the button never renders or reports by itself. */
class SectionMidiDragButton : public juce::DrawableButton
{
public:
    explicit SectionMidiDragButton (const juce::String& name);
    ~SectionMidiDragButton() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;

    std::function<juce::File()> fileProvider;
    std::function<void (const juce::String&)> onStatusMessage;
    std::function<void()> onRightClick;
    halvern::FileDragController dragController;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SectionMidiDragButton)
};

} // namespace Tessary::EditorWidgets
