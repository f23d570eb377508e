#pragma once

namespace halvern
{

/** Makes sure the X events that the framework's display connection has already read are handled
    at once. The framework handles its events when the host finds the connection's socket readable;
    but whenever the framework waits for the answer to a request of its own (a pointer position, a
    window property, a finished paint), Xlib reads every event that arrived meanwhile into its queue,
    and the socket then stays quiet. A click, key or expose that came in that moment would wait in
    the queue for the user's next move.

    Once installed, every event that Xlib puts into that queue asks the message thread to hand the
    queue to the framework's own event handling, as a readable socket would. Events that come
    while the framework is already reading cost one message that finds nothing left to do; an idle
    display costs nothing. A hand-over that finds another one running further up the stack (a host
    that runs the plug-in's messages inside a call the framework makes while handling an event)
    leaves the queue to that one.

    A focus-out alone is handed over a moment later, when it has settled, and judged by where the
    focus is then. A window manager that focuses the host's window on a click, and the host that
    gives the focus back, make one around every click: judged later, a focus that came back changes
    nothing. A host toolkit that keeps the focus of its top-level window on a hidden window of its
    own takes it there after a click into the plug-in: while the focus stays in the host's window that
    holds ours, the plug-in stays the active program, so that an open menu waits for the user. Once
    the focus goes to another window (another program's, or another of the host's), the focus-out
    reaches the framework, which then closes the menu and drops the keyboard focus as before.

    Everything kept for a display (Xlib's functions, the focus-outs read from it, the state of its
    message) goes when that display closes: the framework unloads Xlib with its last display and may
    load it at another place for the next. */
class FrameworkEventQueue
{
public:
    /** Watches the framework's display connection when that is open: at once on the message
        thread, from the message thread soon after on any other. Installing it again changes
        nothing; a display the framework opens later needs another install. */
    static void install();

    /** On the message thread: lets the framework handle whatever its display connection holds
        already read or can read without waiting, then the focus-outs that have settled. Cheap when
        there is nothing: one look at the socket (and one question to the X server while a
        focus-out waits for the focus to leave the host's window). The editor's timer calls it too,
        for events that reach the connection without passing through Xlib's queue (read while a
        large request was being written), and for the settled focus-outs. */
    static void handOverQueuedEvents();
};

} // namespace halvern
