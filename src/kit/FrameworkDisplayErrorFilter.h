#pragma once

namespace halvern
{

/** Keeps the X errors that other programs can cause on the framework's display connection from
    reaching the process's X error handler. Inside a plug-in the framework installs no handler of
    its own, and the host's (or Xlib's default) may end the process; yet any program can send the
    framework's windows a selection request or a drag message that names a window which does not
    exist, and the framework's answer then fails.

    The filter sits on that one connection only (Xlib's per-display hook that turns an error from
    the wire into an event), so the host's own handler stays the process's, and the hook belongs
    to a connection that only this module uses and that goes when the framework shuts down. It
    drops the errors a peer can provoke in core requests (a window, atom, drawable or pixmap that
    is not there, a mismatch, a value, an access refused); errors in extension requests, where the
    framework looks for its own failures, and errors that mean the server failed still reach the
    handler. The first error it drops is said once on the standard error stream. */
class FrameworkDisplayErrorFilter
{
public:
    /** Puts the filter on the framework's display connection when that is open: at once on the
        message thread, from the message thread soon after on any other. Installing it again
        changes nothing. */
    static void install();
};

} // namespace halvern
