#pragma once

// What any program on the display can send to another's windows: selection requests and
// drag-and-drop messages naming windows that never existed or are already gone, or a property
// atom nobody interned. The framework answers them on its own connection, where each such answer
// fails with an X error. xcb only, so that a small program can send them into another host too.

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

namespace TessaryTest::ForgedX11Events
{

template <typename Reply>
using ReplyPointer = std::unique_ptr<Reply, decltype (&std::free)>;

template <typename Reply>
ReplyPointer<Reply> own (Reply* reply) { return { reply, &std::free }; }

inline xcb_atom_t atom (xcb_connection_t* connection, const char* name)
{
    const auto reply = own (xcb_intern_atom_reply (connection, xcb_intern_atom (connection, 0, (uint16_t) std::strlen (name), name), nullptr));
    return reply != nullptr ? reply->atom : (xcb_atom_t) XCB_ATOM_NONE;
}

/** The part of a window's id that names the connection that made it. */
inline uint32_t clientOf (xcb_connection_t* connection, xcb_window_t window)
{
    return window & ~xcb_get_setup (connection)->resource_id_mask;
}

inline std::vector<xcb_window_t> childrenOf (xcb_connection_t* connection, xcb_window_t window)
{
    const auto tree = own (xcb_query_tree_reply (connection, xcb_query_tree (connection, window), nullptr));

    if (tree == nullptr)
        return {};

    const auto* children = xcb_query_tree_children (tree.get());
    return { children, children + xcb_query_tree_children_length (tree.get()) };
}

/** The first window below the container (breadth first) that another connection made: the
    plug-in's own window inside the host's; none when there is none. */
inline xcb_window_t foreignWindowInside (xcb_connection_t* connection, xcb_window_t container)
{
    std::vector<xcb_window_t> level { container };

    while (! level.empty())
    {
        std::vector<xcb_window_t> next;

        for (const auto window : level)
            for (const auto child : childrenOf (connection, window))
            {
                if (clientOf (connection, child) != clientOf (connection, container))
                    return child;

                next.push_back (child);
            }

        level = std::move (next);
    }

    return XCB_WINDOW_NONE;
}

/** The framework's hidden message window of the connection that made the given window: the
    unmapped 1 x 1 input-only window that connection keeps at the root; none when there is none. */
inline xcb_window_t messageWindowOfClientOf (xcb_connection_t* connection, xcb_window_t window)
{
    const auto* screen = xcb_setup_roots_iterator (xcb_get_setup (connection)).data;

    for (const auto child : childrenOf (connection, screen->root))
    {
        if (clientOf (connection, child) != clientOf (connection, window))
            continue;

        const auto attributes = own (xcb_get_window_attributes_reply (connection, xcb_get_window_attributes (connection, child), nullptr));
        const auto geometry = own (xcb_get_geometry_reply (connection, xcb_get_geometry (connection, child), nullptr));

        if (attributes != nullptr && geometry != nullptr && attributes->_class == XCB_WINDOW_CLASS_INPUT_ONLY
            && attributes->map_state == XCB_MAP_STATE_UNMAPPED && geometry->width == 1 && geometry->height == 1)
            return child;
    }

    return XCB_WINDOW_NONE;
}

inline void send (xcb_connection_t* connection, xcb_window_t destination, const void* event)
{
    char wire[32] {};
    std::memcpy (wire, event, sizeof (wire));
    xcb_send_event (connection, 0, destination, XCB_EVENT_MASK_NO_EVENT, wire);
}

inline void requestSelection (xcb_connection_t* connection, xcb_window_t owner, xcb_atom_t selection, xcb_atom_t target,
                              xcb_window_t requestor, xcb_atom_t property)
{
    xcb_selection_request_event_t request {};
    request.response_type = XCB_SELECTION_REQUEST;
    request.time = XCB_CURRENT_TIME;
    request.owner = owner;
    request.requestor = requestor;
    request.selection = selection;
    request.target = target;
    request.property = property;
    send (connection, owner, &request);
}

/** A client message of 32-bit items, as the drag-and-drop protocol sends them. */
inline xcb_client_message_event_t clientMessage (xcb_window_t window, xcb_atom_t type, std::initializer_list<uint32_t> data)
{
    xcb_client_message_event_t message {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = type;
    std::copy (data.begin(), data.end(), message.data.data32);
    return message;
}

inline void sendDragMessage (xcb_connection_t* connection, xcb_window_t target, xcb_atom_t type, std::initializer_list<uint32_t> data)
{
    const auto message = clientMessage (target, type, data);
    send (connection, target, &message);
}

/** A program that forges them: its own connection, and one window of its own that asks the
    framework's message window for an answer, which proves that everything sent before it has
    been handled. */
class Forger
{
public:
    Forger() : connection (xcb_connect (nullptr, nullptr))
    {
        if (xcb_connection_has_error (connection) == 0)
        {
            window = makeWindow();
            answerProperty = atom (connection, "FORGED_ANSWER");
            wakeType = atom (connection, "TESSARY_TEST_WAKE");
        }
    }

    ~Forger() { xcb_disconnect (connection); }

    bool isConnected() const { return xcb_connection_has_error (connection) == 0; }

    /** Sends every forged event to the two windows (either may be none) and returns how many
        were sent. The requestors and the drag sources are a window id never made and a window
        destroyed before; the one requestor that exists is this program's own window. */
    int sendAll (xcb_window_t messageWindow, xcb_window_t pluginWindow)
    {
        if (! isConnected())
            return 0;

        const auto neverMade = xcb_generate_id (connection);
        const auto destroyed = makeWindow();
        xcb_destroy_window (connection, destroyed);
        // Atoms are counted up from 1; nothing on a test display comes near this one.
        const xcb_atom_t neverInterned = 0x1ffffff0;
        int sent = 0;

        for (const auto owner : { messageWindow, pluginWindow })
        {
            if (owner == XCB_WINDOW_NONE)
                continue;

            for (const auto selection : { atom (connection, "CLIPBOARD"), (xcb_atom_t) XCB_ATOM_PRIMARY })
            {
                for (const auto target : { atom (connection, "UTF8_STRING"), atom (connection, "TARGETS") })
                {
                    for (const auto requestor : { neverMade, destroyed })
                    {
                        requestSelection (connection, owner, selection, target, requestor, answerProperty);
                        ++sent;
                    }

                    // A requestor that exists, with a property that does not.
                    requestSelection (connection, owner, selection, target, window, neverInterned);
                    ++sent;
                }
            }
        }

        if (pluginWindow != XCB_WINDOW_NONE)
        {
            const auto uriList = atom (connection, "text/uri-list");
            const auto copy = atom (connection, "XdndActionCopy");
            const auto position = (uint32_t) (40 << 16 | 40);

            for (const auto source : { neverMade, destroyed })
            {
                // Version 3, the newest the framework takes; the second time the types are said
                // to be listed on the source window.
                for (const uint32_t typesOnSource : { 0u, 1u })
                {
                    sendDragMessage (connection, pluginWindow, atom (connection, "XdndEnter"), { source, 3u << 24 | typesOnSource, uriList, 0, 0 });
                    sendDragMessage (connection, pluginWindow, atom (connection, "XdndPosition"), { source, 0, position, XCB_CURRENT_TIME, copy });
                    sendDragMessage (connection, pluginWindow, atom (connection, "XdndLeave"), { source, 0, 0, 0, 0 });
                    sent += 3;
                }
            }
        }

        xcb_flush (connection);
        return sent;
    }

    /** Asks the message window for its targets, as an honest program would. */
    void askForAnswer (xcb_window_t messageWindow)
    {
        askedWindow = messageWindow;
        requestSelection (connection, messageWindow, atom (connection, "CLIPBOARD"), atom (connection, "TARGETS"), window,
                          answerProperty);
        xcb_flush (connection);
    }

    /** Whether the answer has arrived; does not wait. The forged requests that name this
        program's own window are answered too, into the property nobody interned or into none:
        only an answer into the property asked for here is the honest one. Until it has come, each
        look also sends the window asked an event it ignores: the framework leaves what its display
        connection read while it waited for a reply in its queue until more arrives, and an idle
        display sends nothing more. */
    bool hasAnswer()
    {
        while (auto* event = xcb_poll_for_event (connection))
        {
            const auto type = event->response_type & 0x7f;
            const auto& notify = *reinterpret_cast<const xcb_selection_notify_event_t*> (event);
            const auto isHonestAnswer = type == XCB_SELECTION_NOTIFY && notify.requestor == window
                                        && notify.property == answerProperty && answerProperty != XCB_ATOM_NONE;
            std::free (event);

            if (isHonestAnswer)
                return true;
        }

        wakeAskedWindow();
        return false;
    }

    xcb_connection_t* const connection;

private:
    void wakeAskedWindow()
    {
        if (askedWindow == XCB_WINDOW_NONE || wakeType == XCB_ATOM_NONE)
            return;

        const auto wake = clientMessage (askedWindow, wakeType, {});
        send (connection, askedWindow, &wake);
        xcb_flush (connection);
    }

    xcb_window_t makeWindow()
    {
        const auto* screen = xcb_setup_roots_iterator (xcb_get_setup (connection)).data;
        const auto made = xcb_generate_id (connection);
        xcb_create_window (connection, XCB_COPY_FROM_PARENT, made, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                           screen->root_visual, 0, nullptr);
        return made;
    }

    xcb_window_t window = XCB_WINDOW_NONE;
    xcb_atom_t answerProperty = XCB_ATOM_NONE;
    xcb_window_t askedWindow = XCB_WINDOW_NONE;
    xcb_atom_t wakeType = XCB_ATOM_NONE;
};

} // namespace TessaryTest::ForgedX11Events
