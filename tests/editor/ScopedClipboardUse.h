#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace TessaryTest
{

/** A case that copies or pastes starts with the CLIPBOARD and PRIMARY selections without an owner,
    so that nothing an earlier case (or another program on the display) left there can pass for
    what this case copied; and leaves them so again, so later cases find them as they were. */
class ScopedClipboardUse
{
public:
    ScopedClipboardUse()    { dropSelectionOwners(); }
    ~ScopedClipboardUse()   { dropSelectionOwners(); }

    /** Leaves both selections without an owner; the server has taken that when this returns. */
    static void dropSelectionOwners()
    {
        auto* connection = xcb_connect (nullptr, nullptr);

        if (xcb_connection_has_error (connection) == 0)
        {
            const char* name = "CLIPBOARD";
            auto* reply = xcb_intern_atom_reply (connection, xcb_intern_atom (connection, 0, (uint16_t) std::strlen (name), name), nullptr);

            for (const auto selection : { (xcb_atom_t) XCB_ATOM_PRIMARY, reply != nullptr ? reply->atom : (xcb_atom_t) XCB_ATOM_NONE })
                if (selection != XCB_ATOM_NONE)
                    xcb_set_selection_owner (connection, XCB_NONE, selection, XCB_CURRENT_TIME);

            std::free (reply);

            // A round trip: the server has taken the requests before this returns.
            std::free (xcb_get_input_focus_reply (connection, xcb_get_input_focus (connection), nullptr));
        }

        xcb_disconnect (connection);
    }

    ScopedClipboardUse (const ScopedClipboardUse&) = delete;
    ScopedClipboardUse& operator= (const ScopedClipboardUse&) = delete;
};

} // namespace TessaryTest
