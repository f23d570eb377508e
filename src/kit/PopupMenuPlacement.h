#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace halvern
{

/** Keeps an editor's pop-up menus inside the editor, beside the control that opened them.

    The editor owns one invisible Host as a direct child. Options passed through
    placeWithinEditor make the Host the menu's parent, sized to the free space below (or above)
    the control, so the menu opens as a child window inside the editor instead of on the desktop.
*/
class PopupMenuPlacement
{
public:
    /** The parent of placed menus. The owner makes it ignore clicks on itself but not on its
        children, keeps it always on top and visible; only placeWithinEditor sets its bounds. */
    class Host : public juce::Component
    {
    public:
        Host() = default;
        ~Host() override;

    private:
        JUCE_DECLARE_NON_COPYABLE (Host)
    };

    /** A look-and-feel whose combo-box pop-ups are placed like every other menu. */
    template <typename Base>
    class LookAndFeel : public Base
    {
    public:
        ~LookAndFeel() override = default;

        juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label) override
        {
            return placeWithinEditor (Base::getOptionsForComboBoxPopupMenu (box, label));
        }
    };

    /** Sizes the Host found up the target component's parent chain to the space beside the
        target and returns the options with that Host as parent, a one-pixel target strip beside
        the target, the direction towards that space and no item forced into view. Without a
        target component or a Host the options come back unchanged. Call it on the message
        thread right before showing the menu. */
    static juce::PopupMenu::Options placeWithinEditor (juce::PopupMenu::Options options);

    PopupMenuPlacement() = delete;
};

extern template class PopupMenuPlacement::LookAndFeel<juce::LookAndFeel_V4>;

} // namespace halvern
