#pragma once

#include <functional>

namespace Tessary::EditorWidgets
{

/** A text field of our own rather than the framework's text editor. The editor's keyboard-focus
    keeper claims it for typing like any text editor, and learns from it when it loses the
    keyboard focus. */
class OwnTextField
{
public:
    virtual ~OwnTextField() = default;

    /** Called when the field loses the keyboard focus. */
    std::function<void()> onKeyboardFocusLost;
};

} // namespace Tessary::EditorWidgets
