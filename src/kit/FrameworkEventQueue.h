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
    display costs nothing.

    A focus-out alone is handed over a moment later, when it has settled: a window manager that
    focuses the host's window on a click, and the host that gives the focus back, make one around
    every click, and the framework, judging it while the focus is away, would take the plug-in for
    inactive and close an open menu on the press that follows. Judged later, a focus that came back
    changes nothing; one that stayed away is lost as before. */
class FrameworkEventQueue
{
public:
    /** Watches the framework's display connection when that is open: at once on the message
        thread, from the message thread soon after on any other. Installing it again changes
        nothing; a display the framework opens later needs another install. */
    static void install();

    /** On the message thread: lets the framework handle whatever its display connection holds
        already read or can read without waiting, then the focus-outs that have settled. Cheap when
        there is nothing: one look at the socket. The editor's timer calls it too, for events that
        reach the connection without passing through Xlib's queue (read while a large request was
        being written), and for the settled focus-outs. */
    static void handOverQueuedEvents();
};

} // namespace halvern
