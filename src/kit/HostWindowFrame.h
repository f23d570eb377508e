#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

struct xcb_connection_t;

namespace halvern
{

/** Looks at the windows of another program around an editor's own window on an X display: the
    host's window that holds an embedded editor and the window manager's frame. Asks the X server
    on a connection of its own, made on first use, so that a request about a window the host has
    just destroyed fails there alone: the host's and the framework's connections never see it.
    Message thread only. */
class HostWindowFrame
{
public:
    HostWindowFrame() = default;
    ~HostWindowFrame();

    /** How far the window a user moves on screen reaches beyond the component's own window on
        each side: a host's controls around an embedded editor and the window manager's frame, in
        the component's pixels. Nothing when the component has no window on an X display, when no
        window manager has taken that window in yet, or when the display cannot tell. */
    std::optional<juce::BorderSize<int>> measure (const juce::Component& component);

    /** How much larger than the component's own window the host's window that holds it is, in
        the component's pixels (0 where it is not larger). Nothing for a window of its own on the
        desktop (not embedded in another program's) or when the display cannot tell. */
    std::optional<juce::Point<int>> measureHolderExcess (const juce::Component& component);

private:
    xcb_connection_t* connect();

    xcb_connection_t* connection = nullptr;
    /** Interned once per connection: the timer asks about the holder four times a second. */
    unsigned int wmStateAtom = 0, frameExtentsAtom = 0;

    JUCE_DECLARE_NON_COPYABLE (HostWindowFrame)
};

} // namespace halvern
