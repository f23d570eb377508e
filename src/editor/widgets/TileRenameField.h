#pragma once

#include "kit/ClipboardTextEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace Tessary::EditorWidgets
{

/** The text field that renames a strip's tile in place. While open it holds its window's input,
    whether or not the window system ever gave it the keyboard focus: a press anywhere else in the
    window first reports `onClickOutside` (the owner commits, as on focus loss) and then goes on to
    where it was aimed; keys that reach the window while another of its components has the focus
    come here, so Return and Escape always end the rename. Other windows are left alone. A click
    inside the open field places the caret, and the focus coming back to it (after a window manager's
    focus change at a click) leaves its text as it was: only the first focus of a rename selects all. */
class TileRenameField : public halvern::ClipboardTextEditor
{
public:
    TileRenameField();
    ~TileRenameField() override;

    /** Shows the field in front of its siblings and starts holding the window's input. */
    void open();
    /** Lets the window's input go and hides the field. */
    void close();
    bool isOpen() const;

    void inputAttemptWhenModal() override;
    bool canModalEventBeSentToComponent (const juce::Component* target) override;
    void focusGained (FocusChangeType cause) override;
    void mouseUp (const juce::MouseEvent& event) override;

    std::function<void()> onClickOutside;

private:
    bool focusedSinceOpen = false;
    bool clickedBackIn = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TileRenameField)
};

} // namespace Tessary::EditorWidgets
