#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Tessary::EditorWidgets
{

/** The button the active Section's MIDI file is dragged from. */
class SectionMidiDragButton : public juce::DrawableButton
{
public:
    explicit SectionMidiDragButton (const juce::String& name);
    ~SectionMidiDragButton() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SectionMidiDragButton)
};

} // namespace Tessary::EditorWidgets
