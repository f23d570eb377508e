#pragma once

struct _XDisplay;

namespace halvern
{

/** The framework's own X display connection, for the hooks that the kit puts on it. */
class FrameworkDisplay
{
public:
    /** The connection, or null while the framework has none open. */
    static _XDisplay* get();

    /** Xlib's function of that name as the framework loaded it, or null: nothing new is loaded. */
    static void* findXlibFunction (const char* name);

    /** Calls the change with the connection, locked against the framework's other threads: at once
        on the message thread, from the message thread soon after on any other (a processor can be
        built on a host thread). Nothing is called while the framework has no connection open. */
    static void changeOnMessageThread (void (*change) (_XDisplay*));
};

} // namespace halvern
