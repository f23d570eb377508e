/*
 * Answers where the X input focus is relative to a window, and moves it, over a separate XCB
 * connection opened lazily by open and reopened after an error. The WM_STATE atom interned on
 * connect marks windows a window manager manages; the private walkers climb the tree through
 * parentOf, which stops below the root, each capped at 64 steps. placeOf combines isInside,
 * managedToplevelOf and outermostOf to classify the focus. ScopedServerHold grabs the server on
 * the same connection for its lifetime and ungrabs and flushes on destruction.
 */
#include "kit/X11InputFocus.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace halvern
{

namespace
{

bool isRealWindow (X11InputFocus::Window window)
{
    // Neither none nor the pointer root names an actual window, so both end every tree walk.
    return window != XCB_WINDOW_NONE && window != XCB_INPUT_FOCUS_POINTER_ROOT;
}

// Window trees are shallow; the bound only guards against a tree changing under us.
constexpr int deepestTree = 64;

} // namespace

X11InputFocus::~X11InputFocus()
{
    if (connection != nullptr)
        xcb_disconnect (connection);
}

bool X11InputFocus::open()
{
    // A healthy connection is reused; a broken one is dropped and a new one attempted.
    if (connection != nullptr && xcb_connection_has_error (connection) == 0)
        return true;

    if (connection != nullptr)
        xcb_disconnect (connection);

    connection = nullptr;
    const auto* display = std::getenv ("DISPLAY");

    // Without a non-empty DISPLAY no connection is attempted, and connection stays null.
    if (display == nullptr || *display == 0)
        return false;

    connection = xcb_connect (nullptr, nullptr);

    // xcb_connect reports failure through the connection's error state rather than a null pointer;
    // a failed connection stays stored and is disconnected by the next open.
    if (xcb_connection_has_error (connection) != 0)
        return false;

    static constexpr const char* wmStateName = "WM_STATE";
    // Asked with only-if-exists set, so the atom is none when no client has created it, and
    // hasWmState then answers false for every window.
    auto* reply = xcb_intern_atom_reply (connection, xcb_intern_atom (connection, 1, (uint16_t) std::strlen (wmStateName), wmStateName), nullptr);
    wmState = reply != nullptr ? reply->atom : (xcb_atom_t) XCB_ATOM_NONE;
    std::free (reply);
    return true;
}

X11InputFocus::Window X11InputFocus::currentFocus()
{
    if (! open())
        return XCB_WINDOW_NONE;

    auto* reply = xcb_get_input_focus_reply (connection, xcb_get_input_focus (connection), nullptr);
    // A failed request gives none rather than an error.
    const auto focus = reply != nullptr ? reply->focus : (xcb_window_t) XCB_WINDOW_NONE;
    std::free (reply);
    return focus;
}

X11InputFocus::Place X11InputFocus::placeOf (Window focus, Window window)
{
    if (! isRealWindow (focus) || ! open())
        return Place::nowhere;

    // The window counts as inside itself, so focus on the window gives window.
    if (isInside (focus, window))
        return Place::window;

    // The host's window or the window manager's frame around it.
    if (isInside (window, focus))
        return Place::host;

    // Toolkits focus a hidden child of their top-level window: compare the top-level windows.
    const auto focusToplevel = managedToplevelOf (focus);
    const auto windowToplevel = managedToplevelOf (window);

    // With no managed top-level on either side, two windows share a top-level when they share the
    // outermost window below the root.
    if (focusToplevel == XCB_WINDOW_NONE && windowToplevel == XCB_WINDOW_NONE)
    {
        const auto outermost = outermostOf (window);
        return outermost != XCB_WINDOW_NONE && outermostOf (focus) == outermost ? Place::host : Place::elsewhere;
    }

    // Focus on a window no managed top-level holds, while the window has one, is taken as a window
    // manager's own window.
    if (focusToplevel == XCB_WINDOW_NONE)
        return Place::nowhere;

    return focusToplevel == windowToplevel ? Place::host : Place::elsewhere;
}

X11InputFocus::Window X11InputFocus::parentOf (Window window)
{
    auto* reply = xcb_query_tree_reply (connection, xcb_query_tree (connection, window), nullptr);

    if (reply == nullptr)
        return XCB_WINDOW_NONE;

    // The root reads as none, so walks stop at the outermost window below the root; a failed
    // query, such as for a destroyed window, also gives none.
    const auto parent = reply->parent == reply->root ? (xcb_window_t) XCB_WINDOW_NONE : reply->parent;
    std::free (reply);
    return parent;
}

bool X11InputFocus::isInside (Window window, Window ancestor)
{
    if (! open())
        return false;

    for (int depth = 0; isRealWindow (window) && depth < deepestTree; ++depth)
    {
        if (window == ancestor)
            return true;

        window = parentOf (window);
    }

    return false;
}

bool X11InputFocus::isPointerOver (Window window)
{
    if (! open())
        return false;

    auto* pointer = xcb_query_pointer_reply (connection, xcb_query_pointer (connection, window), nullptr);
    auto* geometry = xcb_get_geometry_reply (connection, xcb_get_geometry (connection, window), nullptr);
    // Both replies must exist and the pointer must be on this window's screen; the coordinates are
    // relative to the window, so the test is 0 <= x < width and 0 <= y < height.
    const auto over = pointer != nullptr && geometry != nullptr && pointer->same_screen != 0
                   && pointer->win_x >= 0 && pointer->win_y >= 0
                   && pointer->win_x < (int) geometry->width && pointer->win_y < (int) geometry->height;
    std::free (pointer);
    std::free (geometry);
    return over;
}

bool X11InputFocus::isViewable (Window window)
{
    if (! isRealWindow (window) || ! open())
        return false;

    auto* reply = xcb_get_window_attributes_reply (connection, xcb_get_window_attributes (connection, window), nullptr);
    const auto viewable = reply != nullptr && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free (reply);
    return viewable;
}

bool X11InputFocus::hasWmState (Window window)
{
    if (wmState == XCB_ATOM_NONE)
        return false;

    // A zero-length read only asks whether the property exists: an absent property comes back with
    // type none. This relies on its callers having opened the connection.
    auto* reply = xcb_get_property_reply (connection, xcb_get_property (connection, 0, window, wmState, XCB_ATOM_ANY, 0, 0), nullptr);
    const auto has = reply != nullptr && reply->type != XCB_ATOM_NONE;
    std::free (reply);
    return has;
}

X11InputFocus::Window X11InputFocus::managedToplevelOf (Window window)
{
    for (int depth = 0; isRealWindow (window) && depth < deepestTree; ++depth)
    {
        if (hasWmState (window))
            return window;

        window = parentOf (window);
    }

    return XCB_WINDOW_NONE;
}

X11InputFocus::Window X11InputFocus::outermostOf (Window window)
{
    auto outermost = (Window) XCB_WINDOW_NONE;

    for (int depth = 0; isRealWindow (window) && depth < deepestTree; ++depth)
    {
        outermost = window;
        window = parentOf (window);
    }

    return outermost;
}

X11InputFocus::Window X11InputFocus::hostToplevelOf (Window window)
{
    if (! open())
        return XCB_WINDOW_NONE;

    auto outermost = (Window) XCB_WINDOW_NONE;

    // Starts at the parent, so the window itself is never returned; without a managed ancestor the
    // last window below the root is returned, or none when the window's parent is the root.
    for (auto parent = parentOf (window); parent != XCB_WINDOW_NONE; parent = parentOf (parent))
    {
        if (hasWmState (parent))
            return parent;

        outermost = parent;
    }

    return outermost;
}

void X11InputFocus::setFocus (Window window)
{
    if (! open())
        return;

    // The checked request waits for the server's answer; an error is discarded, so a failed move
    // changes nothing.
    auto* error = xcb_request_check (connection, xcb_set_input_focus_checked (connection, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME));
    std::free (error);
}

X11InputFocus::ScopedServerHold::ScopedServerHold (X11InputFocus& focus)
    : connection (focus.open() ? focus.connection : nullptr)
{
    if (connection != nullptr)
        xcb_grab_server (connection);
}

X11InputFocus::ScopedServerHold::~ScopedServerHold()
{
    if (connection == nullptr)
        return;

    xcb_ungrab_server (connection);
    // XCB buffers requests, so the flush sends the ungrab at once instead of leaving the server
    // held until the next request.
    xcb_flush (connection);
}

} // namespace halvern
