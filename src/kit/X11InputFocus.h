#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

struct xcb_connection_t;

namespace halvern
{

/** Where the X input focus is, seen from one window, asked on an X connection of its own, made on
    first use: a request about a window another program has just destroyed fails there alone, and
    no round trip here leaves the framework's own connection with events read and not handled.
    Message thread only (one user at a time). */
class X11InputFocus
{
public:
    using Window = uint32_t;

    /** Where the focus is, seen from a window. */
    enum class Place
    {
        window,     ///< on the window or inside it
        host,       ///< elsewhere in the top-level window that holds it, or on a window containing it
        elsewhere,  ///< in another top-level window: another program's, or another of the host's
        nowhere     ///< on no window, or on one of no top-level window (a window manager's own)
    };

    X11InputFocus() = default;
    ~X11InputFocus();

    /** Connects on first use (and again after the connection broke); false without a display. */
    bool open();

    /** The window that has the focus: none, or the pointer root, when there is no real one. */
    Window currentFocus();

    /** Where the focus is, seen from the window. Without a window manager (no top-level window
        anywhere says it is managed), the outermost windows below the root are the top-level ones. */
    Place placeOf (Window focus, Window window);

    bool isInside (Window window, Window ancestor);
    bool isPointerOver (Window window);
    bool isViewable (Window window);

    /** The host's own top-level window holding the window: the nearest ancestor a window manager
        manages, or the outermost one below the root. */
    Window hostToplevelOf (Window window);

    /** Moves the focus; waits for the server's answer, so that a window gone meanwhile fails here. */
    void setFocus (Window window);

    /** Holds the display for this connection alone while it lives: requests of other clients (a
        window manager's focus change among them) wait until it ends. */
    class ScopedServerHold
    {
    public:
        explicit ScopedServerHold (X11InputFocus& focus);
        ~ScopedServerHold();

    private:
        xcb_connection_t* connection;

        JUCE_DECLARE_NON_COPYABLE (ScopedServerHold)
    };

private:
    Window parentOf (Window window);
    bool hasWmState (Window window);
    Window managedToplevelOf (Window window);
    Window outermostOf (Window window);

    xcb_connection_t* connection = nullptr;
    uint32_t wmState = 0;

    JUCE_DECLARE_NON_COPYABLE (X11InputFocus)
};

} // namespace halvern
