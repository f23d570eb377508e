#pragma once

#include <xcb/xcb.h>

#include <cstdlib>

namespace TessaryTest
{

/** A program that has just connected and takes the pointer and the keyboard, as a menu or a
    game does; it holds what it got until it is destroyed. Both fail while another client holds
    a grab of its own. */
class FreshGrabs
{
public:
    FreshGrabs() : connection (xcb_connect (nullptr, nullptr))
    {
        if (xcb_connection_has_error (connection) != 0)
            return;

        const auto root = xcb_setup_roots_iterator (xcb_get_setup (connection)).data->root;
        const auto pointerCookie = xcb_grab_pointer (connection, 0, root, 0, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC,
                                                     XCB_NONE, XCB_NONE, XCB_CURRENT_TIME);
        const auto keyboardCookie = xcb_grab_keyboard (connection, 0, root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC,
                                                       XCB_GRAB_MODE_ASYNC);
        pointer = statusOf (xcb_grab_pointer_reply (connection, pointerCookie, nullptr));
        keyboard = statusOf (xcb_grab_keyboard_reply (connection, keyboardCookie, nullptr));
    }

    ~FreshGrabs() { xcb_disconnect (connection); }

    bool tookBoth() const { return pointer == XCB_GRAB_STATUS_SUCCESS && keyboard == XCB_GRAB_STATUS_SUCCESS; }

    /** The server's answers (GrabSuccess 0, AlreadyGrabbed 1, ...); -1 without an answer. */
    int pointer = -1, keyboard = -1;

private:
    template <typename Reply>
    static int statusOf (Reply* reply)
    {
        const auto status = reply != nullptr ? (int) reply->status : -1;
        std::free (reply);
        return status;
    }

    xcb_connection_t* connection;
};

} // namespace TessaryTest
