#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace halvern::HostWindowFrame
{

/** How far the window a user moves on screen reaches beyond the component's own window on each
    side: a host's controls around an embedded editor and the window manager's frame, in the
    component's pixels. Nothing when the component has no window on an X display, when no window
    manager has taken that window in yet, or when the display cannot tell. Asks the X server on a
    connection of its own, so a failed request touches neither the host's nor the framework's. */
std::optional<juce::BorderSize<int>> measure (const juce::Component& component);

} // namespace halvern::HostWindowFrame
