#pragma once

#include "kit/PopupMenuPlacement.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace TessaryTheme
{

/** The editor's look-and-feel, installed on the editor so that every child and every pop-up
    menu they open use it. Combo-box pop-ups open inside the editor. */
class LookAndFeel : public halvern::PopupMenuPlacement::LookAndFeel<juce::LookAndFeel_V4>
{
public:
    LookAndFeel();
    ~LookAndFeel() override;

    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LookAndFeel)
};

} // namespace TessaryTheme
