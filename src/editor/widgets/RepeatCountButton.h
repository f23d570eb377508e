#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The small "×n" button at the right end of a Pattern tile: shows how many times the Pattern
    plays and offers the counts 1 to 8 in a menu. It reports a new count and changes nothing
    itself; the strip's next entries bring the new count back. */
class RepeatCountButton : public juce::Button
{
public:
    /** The menu's look: the framework's default with the editor's colours and a header row that
        stands a little taller than the items. */
    class RepeatMenuLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        /** The size the menu's section header wants: its bold text plus 20 px, and the item
            height plus 6 (30 without an item height). */
        void getIdealPopupMenuSectionHeaderSizeWithOptions (const juce::String& text, int standardMenuItemHeight,
                                                            int& idealWidth, int& idealHeight,
                                                            const juce::PopupMenu::Options& options);

        /** The framework measures a section header through this call, with an item height of -1,
            and then enlarges the answer by half its height and a quarter of its width; header
            requests are answered so that the enlarged size is the header size above. */
        void getIdealPopupMenuItemSizeWithOptions (const juce::String& text, bool isSeparator,
                                                   int standardMenuItemHeight, int& idealWidth, int& idealHeight,
                                                   const juce::PopupMenu::Options& options) override;
    };

    RepeatCountButton();
    ~RepeatCountButton() override;

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    /** The "×" sign of the counts. */
    static juce::String countText (int count);

    /** The menu a click shows: a "Repeat" header and the counts 1 to 8, the current one ticked. */
    juce::PopupMenu createRepeatMenu();

    /** The menu this button has open, or null. */
    juce::Component* getOpenMenu() const noexcept   { return openMenu.getComponent(); }

    std::function<void (int)> onRepeatCountChosen;
    int repeatCount = 1;
    RepeatMenuLookAndFeel menuLookAndFeel;

private:
    void showRepeatMenu();
    void closeOpenMenu();

    // The menu window draws with menuLookAndFeel; it must not outlive this button open.
    juce::Component::SafePointer<juce::Component> openMenu;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RepeatCountButton)
};
