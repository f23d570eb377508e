#pragma once

#include "FrameworkEventWake.h"
#include "MessageLoop.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <xcb/xcb.h>

#include <cstdlib>

namespace TessaryTest
{

/** Runs the message loop until the framework has handled every event the X server sent the
    component's window before this call. Events its display connection read while it waited for a
    reply stay in its queue until more arrive, so an old focus change can land in the middle of a
    later check. From a connection of our own the pointer is put over the window (its middle, unless
    it is there already) and nudged a pixel and back (moving the window instead would move a
    pointer-root focus), and the component is waited for to report each move (the mouse source's
    position is read live from the server, so it proves nothing): events arrive in order, so
    everything before them has been handled. The nudges' own events can get stuck the same way, so
    every look also wakes the window. Scale 1 only. */
inline bool runMessagesUntilWindowEventsAreHandled (juce::Component& component)
{
    auto* peer = component.getPeer();
    const FrameworkEventWake wake;

    if (peer == nullptr || ! wake.isConnected())
        return false;

    auto* connection = wake.getConnection();
    const auto window = (xcb_window_t) (juce::pointer_sized_uint) peer->getNativeHandle();
    auto* pointer = xcb_query_pointer_reply (connection, xcb_query_pointer (connection, window), nullptr);

    if (pointer == nullptr)
        return false;

    struct MoveRecorder : juce::MouseListener
    {
        void mouseMove (const juce::MouseEvent& e) override  { last = e.getScreenPosition(); }
        void mouseEnter (const juce::MouseEvent& e) override { last = e.getScreenPosition(); }
        void mouseDrag (const juce::MouseEvent& e) override  { last = e.getScreenPosition(); }
        juce::Point<int> last { -1, -1 };
    } moves;

    component.addMouseListener (&moves, true);

    const auto pointTo = [&] (int x, int y)
    {
        xcb_warp_pointer (connection, XCB_WINDOW_NONE, window, 0, 0, 0, 0, (int16_t) x, (int16_t) y);
        xcb_flush (connection);
        const auto onScreen = peer->localToGlobal (juce::Point<int> (x, y));
        return runMessagesUntil ([&] { wake.wakeWindow (window); return moves.last == onScreen; }, waitDeadlineMs, 50);
    };

    auto x = (int) pointer->win_x, y = (int) pointer->win_y;
    auto handled = true;

    if (pointer->same_screen == 0 || ! peer->contains ({ x, y }, true))
    {
        x = peer->getBounds().getWidth() / 2;
        y = peer->getBounds().getHeight() / 2;
        handled = pointTo (x, y);
    }

    handled = pointTo (x > 0 ? x - 1 : x + 1, y) && handled;
    handled = pointTo (x, y) && handled;
    component.removeMouseListener (&moves);
    std::free (pointer);
    return handled;
}

} // namespace TessaryTest
