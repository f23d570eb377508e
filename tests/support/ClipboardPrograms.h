#pragma once

// Other programs on the X11 clipboard, for the text transfer tests: xclip in both directions, an
// owner of the tests' own that serves any bytes (or never answers), and requestors that leave
// before their answer.

#include "MessageLoop.h"
#include "../export/X11TestClient.h"

#include <juce_core/juce_core.h>

#include <xcb/xcb.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace TessaryTest
{

/** A connection of the tests' own for a short exchange with the server. */
struct X11Connection
{
    X11Connection() : connection (xcb_connect (nullptr, nullptr)) {}
    ~X11Connection() { xcb_disconnect (connection); }

    xcb_atom_t atom (const char* name)
    {
        std::unique_ptr<xcb_intern_atom_reply_t, decltype (&std::free)> reply (
            xcb_intern_atom_reply (connection, xcb_intern_atom (connection, 0, (uint16_t) std::strlen (name), name), nullptr), &std::free);
        return reply != nullptr ? reply->atom : (xcb_atom_t) XCB_ATOM_NONE;
    }

    bool isConnected() const { return xcb_connection_has_error (connection) == 0; }

    /** A hidden 1 x 1 window; none without a connection (the server can refuse one, and a
        connection in error has no screens to read). */
    xcb_window_t makeWindow (uint32_t eventMask)
    {
        if (! isConnected())
            return XCB_WINDOW_NONE;

        const auto* screen = xcb_setup_roots_iterator (xcb_get_setup (connection)).data;
        const auto window = xcb_generate_id (connection);
        xcb_create_window (connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                           screen->root_visual, XCB_CW_EVENT_MASK, &eventMask);
        return window;
    }

    /** Returns once the server has handled everything sent so far. */
    void roundTrip()
    {
        std::free (xcb_get_input_focus_reply (connection, xcb_get_input_focus (connection), nullptr));
    }

    xcb_connection_t* connection;
};

inline bool hasXclip()
{
    const auto* display = std::getenv ("DISPLAY");
    return display != nullptr && *display != 0 && juce::File ("/usr/bin/xclip").existsAsFile();
}

/** The window that owns CLIPBOARD now, asked on a connection of its own. */
inline xcb_window_t clipboardOwner()
{
    auto* connection = xcb_connect (nullptr, nullptr);
    auto* atom = xcb_intern_atom_reply (connection, xcb_intern_atom (connection, 0, 9, "CLIPBOARD"), nullptr);
    auto* owner = atom != nullptr ? xcb_get_selection_owner_reply (connection, xcb_get_selection_owner (connection, atom->atom), nullptr)
                                  : nullptr;
    const auto result = owner != nullptr ? owner->owner : (xcb_window_t) XCB_NONE;
    std::free (owner);
    std::free (atom);
    xcb_disconnect (connection);
    return result;
}

/** Leaves the clipboard (and the primary selection) without an owner, as after a program that
    held it has gone, so that a check polled afterwards cannot be met by what an earlier test
    copied. True once the server says nobody owns the clipboard. */
inline bool clearClipboard()
{
    X11Connection x;

    if (! x.isConnected())
        return false;

    for (const auto selection : { x.atom ("CLIPBOARD"), (xcb_atom_t) XCB_ATOM_PRIMARY })
        if (selection != XCB_ATOM_NONE)
            xcb_set_selection_owner (x.connection, XCB_NONE, selection, XCB_CURRENT_TIME);

    x.roundTrip();
    return clipboardOwner() == XCB_NONE;
}

/** The clipboard's content as `xclip -o` reads it (its default target unless one is given),
    byte for byte. A clipboard that never answers gives up after a minute. */
inline std::string readClipboardWithXclip (const juce::String& target = {})
{
    juce::StringArray command { "timeout", "60", "xclip", "-o", "-selection", "clipboard" };

    if (target.isNotEmpty())
        command.addArray ({ "-t", target });

    juce::ChildProcess xclip;

    if (! xclip.start (command, juce::ChildProcess::wantStdOut))
        return "(xclip did not start)";

    std::string bytes;
    char buffer[65536];

    for (int read; (read = xclip.readProcessOutput (buffer, (int) sizeof (buffer))) > 0;)
        bytes.append (buffer, (size_t) read);

    xclip.waitForProcessToFinish (waitDeadlineMs);
    return bytes;
}

/** xclip owning the clipboard with a file's bytes (as UTF8_STRING unless a target is given),
    as long as this lives or until another program takes the clipboard. */
class XclipOwner
{
public:
    explicit XclipOwner (const juce::File& file, const juce::String& target = {})
    {
        const auto before = clipboardOwner();
        juce::StringArray command { "xclip", "-i", "-selection", "clipboard", "-quiet" };

        if (target.isNotEmpty())
            command.addArray ({ "-t", target });

        command.add (file.getFullPathName());

        // Ready once the clipboard has changed hands.
        started = process.start (command, 0)
                  && runMessagesUntil ([before] { const auto now = clipboardOwner(); return now != before && now != XCB_NONE; });
    }

    ~XclipOwner()
    {
        process.kill();
        process.waitForProcessToFinish (waitDeadlineMs);
    }

    bool isServing() const { return started; }

private:
    juce::ChildProcess process;
    bool started = false;
};

/** An owner of the tests' own that serves exactly the bytes given, of the given type, for the
    text targets, or never answers at all. */
class ClipboardBytesOwner : public X11TestClient
{
public:
    ClipboardBytesOwner (std::string bytesToServe, const std::string& typeName, bool answers = true)
        : X11TestClient ("clipboard bytes owner"), bytes (std::move (bytesToServe)), answering (answers)
    {
        type = atom (typeName);

        for (auto* name : { "CLIPBOARD", "UTF8_STRING", "TARGETS" })
            atom (name);

        xcb_set_selection_owner (connection, window, atom ("CLIPBOARD"), XCB_CURRENT_TIME);
        std::free (xcb_get_input_focus_reply (connection, xcb_get_input_focus (connection), nullptr));
        startThread();
    }

    ~ClipboardBytesOwner() override { stopThread (waitDeadlineMs); }

    std::atomic<int> requests { 0 };

private:
    void handle (const xcb_generic_event_t& event) override
    {
        if ((event.response_type & 0x7f) != XCB_SELECTION_REQUEST)
            return;

        ++requests;

        if (! answering)
            return;

        const auto& request = reinterpret_cast<const xcb_selection_request_event_t&> (event);
        xcb_selection_notify_event_t answer {};
        answer.response_type = XCB_SELECTION_NOTIFY;
        answer.time = request.time;
        answer.requestor = request.requestor;
        answer.selection = request.selection;
        answer.target = request.target;

        if (request.target == atom ("UTF8_STRING") || request.target == XCB_ATOM_STRING)
        {
            xcb_change_property (connection, XCB_PROP_MODE_REPLACE, request.requestor, request.property, type, 8,
                                 (uint32_t) bytes.size(), bytes.data());
            answer.property = request.property;
        }

        sendEvent (request.requestor, answer);
    }

    const std::string bytes;
    const bool answering;
    xcb_atom_t type = XCB_ATOM_NONE;
};

/** A program that asks for the clipboard's text with its property on a window that it destroys
    before any answer can arrive, and leaves. */
inline void askForClipboardTextAndVanish()
{
    X11Connection x;
    const auto window = x.makeWindow (0);
    xcb_convert_selection (x.connection, window, x.atom ("CLIPBOARD"), x.atom ("UTF8_STRING"), x.atom ("GONE"), XCB_CURRENT_TIME);
    xcb_destroy_window (x.connection, window);
    x.roundTrip();
}

/** A program that asks for the clipboard's text, learns it comes in pieces, asks for the first
    piece and destroys its window before it arrives. True when the answer announced pieces. */
inline bool askForPiecesAndVanish()
{
    X11Connection x;
    const auto window = x.makeWindow (XCB_EVENT_MASK_PROPERTY_CHANGE);
    const auto property = x.atom ("PIECES");
    xcb_convert_selection (x.connection, window, x.atom ("CLIPBOARD"), x.atom ("UTF8_STRING"), property, XCB_CURRENT_TIME);
    xcb_flush (x.connection);

    auto inPieces = false;
    const auto answered = pollUntil ([&]
    {
        std::unique_ptr<xcb_generic_event_t, decltype (&std::free)> event (xcb_poll_for_event (x.connection), &std::free);

        if (event == nullptr || (event->response_type & 0x7f) != XCB_SELECTION_NOTIFY)
            return false;

        std::unique_ptr<xcb_get_property_reply_t, decltype (&std::free)> reply (
            xcb_get_property_reply (x.connection, xcb_get_property (x.connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1),
                                    nullptr),
            &std::free);
        inPieces = reply != nullptr && reply->type == x.atom ("INCR");
        return true;
    });

    if (answered)
    {
        xcb_delete_property (x.connection, window, property);
        xcb_destroy_window (x.connection, window);
        x.roundTrip();
    }

    return inPieces;
}

/** A program that asks for the clipboard's text, learns it comes in pieces and then takes none
    of them: its window stays, its property is never deleted, for as long as the object lives. */
struct StalledPieceRequestor
{
    StalledPieceRequestor()
    {
        const auto window = x.makeWindow (XCB_EVENT_MASK_PROPERTY_CHANGE);
        const auto property = x.atom ("STALLED");
        xcb_convert_selection (x.connection, window, x.atom ("CLIPBOARD"), x.atom ("UTF8_STRING"), property, XCB_CURRENT_TIME);
        xcb_flush (x.connection);

        pollUntil ([&]
        {
            std::unique_ptr<xcb_generic_event_t, decltype (&std::free)> event (xcb_poll_for_event (x.connection), &std::free);

            if (event == nullptr || (event->response_type & 0x7f) != XCB_SELECTION_NOTIFY)
                return false;

            std::unique_ptr<xcb_get_property_reply_t, decltype (&std::free)> reply (
                xcb_get_property_reply (x.connection, xcb_get_property (x.connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1),
                                        nullptr),
                &std::free);
            inPieces = reply != nullptr && reply->type == x.atom ("INCR");
            return true;
        });
    }

    X11Connection x;
    bool inPieces = false;
};

} // namespace TessaryTest
