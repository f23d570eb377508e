#include "TessaryTheme.h"

namespace TessaryTheme
{

LookAndFeel::LookAndFeel() = default;

LookAndFeel::~LookAndFeel() = default;

juce::PopupMenu::Options LookAndFeel::getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label)
{
    // The framework's options for the box, placed inside the editor; box-specific settings go on top.
    return halvern::PopupMenuPlacement::placeWithinEditor (juce::LookAndFeel_V4::getOptionsForComboBoxPopupMenu (box, label));
}

} // namespace TessaryTheme
