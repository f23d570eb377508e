#include "editor/widgets/TileRenameField.h"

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
}

void TileRenameField::close()
{
    if (isCurrentlyModal (false))
        exitModalState (0);

    setVisible (false);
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

} // namespace Tessary::EditorWidgets
