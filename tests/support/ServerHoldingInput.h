#pragma once

#include <juce_graphics/juce_graphics.h>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdint>
#include <cstdlib>

namespace TessaryTest
{

/** Another program on the display that can hold the server while it sends input: real pointer and
    key events (XTEST) and an expose (a window of its own mapped over another and taken away). Input
    sent while the server is held reaches the other clients at once, but requests of theirs wait
    until it lets go: a client that asked the server something meanwhile reads the input before its
    answer. */
class ServerHoldingInput
{
public:
    ServerHoldingInput() : connection (xcb_connect (nullptr, nullptr))
    {
        if (xcb_connection_has_error (connection) != 0)
            return;

        root = xcb_setup_roots_iterator (xcb_get_setup (connection)).data->root;
        auto* version = xcb_test_get_version_reply (connection, xcb_test_get_version (connection, 2, 2), nullptr);
        hasInput = version != nullptr;
        std::free (version);
    }

    ~ServerHoldingInput()
    {
        if (holding)
            release();

        xcb_disconnect (connection);
    }

    /** Connected, and the server takes synthesized input. */
    bool isUsable() const { return xcb_connection_has_error (connection) == 0 && hasInput; }

    /** Holds the server for this connection alone; returns once the server has done so. */
    void hold()
    {
        xcb_grab_server (connection);
        holding = true;
        sync();
    }

    /** Lets the server go; returns once the server has done so. */
    void release()
    {
        xcb_ungrab_server (connection);
        holding = false;
        sync();
    }

    void movePointer (juce::Point<int> onScreen)
    {
        xcb_test_fake_input (connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, (int16_t) onScreen.x, (int16_t) onScreen.y, 0);
        sync();
    }

    /** A press and a release back to back, as a touchpad tap sends them. */
    void tapButton (uint8_t button = 1)
    {
        xcb_test_fake_input (connection, XCB_BUTTON_PRESS, button, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
        xcb_test_fake_input (connection, XCB_BUTTON_RELEASE, button, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
        sync();
    }

    void tapKey (xcb_keycode_t key)
    {
        xcb_test_fake_input (connection, XCB_KEY_PRESS, key, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
        xcb_test_fake_input (connection, XCB_KEY_RELEASE, key, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
        sync();
    }

    /** Covers the area of the screen with a window of its own and takes it away again: the windows
        below get exposes for it. */
    void exposeArea (juce::Rectangle<int> onScreen)
    {
        const auto cover = xcb_generate_id (connection);
        const uint32_t overrideRedirect = 1;
        xcb_create_window (connection, XCB_COPY_FROM_PARENT, cover, root, (int16_t) onScreen.getX(), (int16_t) onScreen.getY(),
                           (uint16_t) onScreen.getWidth(), (uint16_t) onScreen.getHeight(), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                           XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, &overrideRedirect);
        xcb_map_window (connection, cover);
        xcb_destroy_window (connection, cover);
        sync();
    }

    /** The window that has the keyboard focus now. */
    xcb_window_t inputFocus()
    {
        auto* reply = xcb_get_input_focus_reply (connection, xcb_get_input_focus (connection), nullptr);
        const auto focus = reply != nullptr ? reply->focus : (xcb_window_t) XCB_WINDOW_NONE;
        std::free (reply);
        return focus;
    }

    /** Gives the keyboard focus to the window (the screen's root for none of anyone's), as a window
        manager or a host does. */
    void focusWindow (xcb_window_t window)
    {
        xcb_set_input_focus (connection, XCB_INPUT_FOCUS_PARENT, window == XCB_WINDOW_NONE ? root : window, XCB_CURRENT_TIME);
        sync();
    }

    /** The key that types the given keysym without a modifier, or 0. */
    xcb_keycode_t keycodeOf (uint32_t keysym)
    {
        const auto* setup = xcb_get_setup (connection);
        const auto count = (uint8_t) (setup->max_keycode - setup->min_keycode + 1);
        auto* mapping = xcb_get_keyboard_mapping_reply (connection, xcb_get_keyboard_mapping (connection, setup->min_keycode, count), nullptr);
        xcb_keycode_t found = 0;

        if (mapping != nullptr)
        {
            const auto* keysyms = xcb_get_keyboard_mapping_keysyms (mapping);
            const auto perKey = (int) mapping->keysyms_per_keycode;

            for (int key = 0; key < (int) count && found == 0 && perKey > 0; ++key)
                if (keysyms[key * perKey] == keysym)
                    found = (xcb_keycode_t) (setup->min_keycode + key);
        }

        std::free (mapping);
        return found;
    }

private:
    void sync()
    {
        std::free (xcb_get_input_focus_reply (connection, xcb_get_input_focus (connection), nullptr));
    }

    xcb_connection_t* connection;
    xcb_window_t root = XCB_WINDOW_NONE;
    bool hasInput = false;
    bool holding = false;

    JUCE_DECLARE_NON_COPYABLE (ServerHoldingInput)
};

} // namespace TessaryTest
