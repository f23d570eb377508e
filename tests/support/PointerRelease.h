#pragma once

#include "MessageLoop.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <xcb/xcb.h>

#include <cstring>

namespace TessaryTest
{

/** Runs the message loop until the framework has seen every mouse button go up. It learns of a
    release only from the release event on one of its windows: a window removed before that event
    is read leaves it believing the button held, and it then ignores pointer entries and takes the
    next press as part of the old drag. Tests that press with xdotool wait for this before they
    take the window down.

    Events that the framework's display connection read while it waited for a reply stay in its
    queue until more arrive, and an idle test sends nothing more: on each look the framework's
    windows get an event they ignore, which makes it read its queue. */
inline bool runMessagesUntilTheButtonsAreUp()
{
    auto* connection = xcb_connect (nullptr, nullptr);
    const auto connected = xcb_connection_has_error (connection) == 0;
    xcb_atom_t wake = XCB_ATOM_NONE;

    if (connected)
    {
        const char* name = "TESSARY_TEST_WAKE";
        auto* reply = xcb_intern_atom_reply (connection, xcb_intern_atom (connection, 0, (uint16_t) std::strlen (name), name), nullptr);
        wake = reply != nullptr ? reply->atom : (xcb_atom_t) XCB_ATOM_NONE;
        std::free (reply);
    }

    const auto released = runMessagesUntil ([&]
    {
        if (connected && wake != XCB_ATOM_NONE)
        {
            for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
            {
                xcb_client_message_event_t event {};
                event.response_type = XCB_CLIENT_MESSAGE;
                event.format = 32;
                event.window = (xcb_window_t) (juce::pointer_sized_uint) juce::ComponentPeer::getPeer (i)->getNativeHandle();
                event.type = wake;
                xcb_send_event (connection, 0, event.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*> (&event));
            }

            xcb_flush (connection);
        }

        return ! juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown();
    }, waitDeadlineMs, 50);

    xcb_disconnect (connection);
    return released;
}

} // namespace TessaryTest
