#include "editor/widgets/TileRenameField.h"

#include <utility>

namespace Tessary::EditorWidgets
{

TileRenameField::TileRenameField() = default;

// A field deleted while open ends its modal state through the framework's own watcher, without
// the mouse events exitModalState would send into a window that is being taken apart.
TileRenameField::~TileRenameField() = default;

void TileRenameField::open()
{
    setVisible (true);
    toFront (false);

    // Modal without a loop: the framework then routes the window's presses and keys through here,
    // which a field that never got the keyboard focus (some hosts' windows) would not see.
    if (! isCurrentlyModal (false))
        enterModalState (false);

    focusedSinceOpen = hasKeyboardFocus (false);
}

void TileRenameField::close()
{
    // A hidden field hands the framework's focus to its parent, which asks the window system for
    // the input focus when the window lacks it: the user may be typing in another window by now.
    if (hasKeyboardFocus (false))
        if (auto* peer = getPeer(); peer == nullptr || ! peer->isFocused())
            giveAwayKeyboardFocus();

    if (isCurrentlyModal (false))
        exitModalState (0);

    setVisible (false);
    focusedSinceOpen = clickedBackIn = false;
}

bool TileRenameField::isOpen() const
{
    return isVisible();
}

void TileRenameField::inputAttemptWhenModal()
{
    const juce::Component::SafePointer<TileRenameField> safeThis (this);

    if (auto report = onClickOutside)
        report();

    // The press is never swallowed: whatever the owner did, the field lets go so it goes on.
    if (safeThis != nullptr)
        close();
}

bool TileRenameField::canModalEventBeSentToComponent (const juce::Component* target)
{
    return target != nullptr && target->getPeer() != getPeer();
}

void TileRenameField::focusGained (FocusChangeType cause)
{
    if (! isOpen() || ! focusedSinceOpen)
    {
        ClipboardTextEditor::focusGained (cause);
        focusedSinceOpen = isOpen();
        return;
    }

    // The focus back in an open rename (a window manager's focus change at a click, undone; the
    // framework may report the gain twice): the text stays as the user left it.
    const auto caretBefore = getCaretPosition();
    const auto selectionBefore = getHighlightedRegion();
    ClipboardTextEditor::focusGained (cause);

    if (selectionBefore.isEmpty())
        setCaretPosition (caretBefore);
    else
        setHighlightedRegion (selectionBefore);

    // A click inside puts the caret where it lands once the button is up.
    clickedBackIn = cause == focusChangedByMouseClick;
}

void TileRenameField::mouseUp (const juce::MouseEvent& event)
{
    ClipboardTextEditor::mouseUp (event);

    if (std::exchange (clickedBackIn, false) && event.mouseWasClicked())
        setCaretPosition (getTextIndexAt (event.x, event.y));
}

} // namespace Tessary::EditorWidgets
