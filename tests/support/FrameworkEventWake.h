#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace TessaryTest
{

/** Events that the framework's display connection read while it waited for a reply stay in its
    queue until more arrive, and an idle test sends nothing more. This sends the framework's windows
    an event they ignore, from a connection of its own, which makes the framework read its queue. */
class FrameworkEventWake
{
public:
    FrameworkEventWake() : connection (xcb_connect (nullptr, nullptr))
    {
        if (! isConnected())
            return;

        const char* name = "TESSARY_TEST_WAKE";
        auto* reply = xcb_intern_atom_reply (connection, xcb_intern_atom (connection, 0, (uint16_t) std::strlen (name), name), nullptr);
        wake = reply != nullptr ? reply->atom : (xcb_atom_t) XCB_ATOM_NONE;
        std::free (reply);
    }

    ~FrameworkEventWake() { xcb_disconnect (connection); }

    bool isConnected() const { return xcb_connection_has_error (connection) == 0; }

    /** The connection, for a caller's own requests to the same server. */
    xcb_connection_t* getConnection() const { return connection; }

    void wakeWindow (xcb_window_t window) const
    {
        if (! isConnected() || wake == XCB_ATOM_NONE)
            return;

        xcb_client_message_event_t event {};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = wake;
        xcb_send_event (connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*> (&event));
        xcb_flush (connection);
    }

    void wakeEveryWindow() const
    {
        for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
            wakeWindow ((xcb_window_t) (juce::pointer_sized_uint) juce::ComponentPeer::getPeer (i)->getNativeHandle());
    }

private:
    xcb_connection_t* connection;
    xcb_atom_t wake = XCB_ATOM_NONE;

    JUCE_DECLARE_NON_COPYABLE (FrameworkEventWake)
};

} // namespace TessaryTest
