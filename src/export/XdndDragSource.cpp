/*
 * Runs the source side of an XDND drag that offers one type, text/uri-list. begin takes
 * XdndSelection and grabs the keyboard; the owning thread then calls update on each pass, which
 * queries the pointer, walks down the window tree to an XdndAware window (or its proxy), and sends
 * Enter, Leave and Position client messages. handleEvent feeds back the target's XdndStatus and
 * XdndFinished answers and Escape presses, and keeps at most one position unanswered. After the
 * button release the drag waits, under deadlines, first for the last status and then for
 * XdndFinished. Every ending goes through finish, which clears active, drops the keyboard grab and
 * calls the Ended callback at most once.
 */
#include "export/XdndDragSource.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace halvern
{

namespace
{

// The Enter message announces the lower of ourVersion and the target's XdndAware version; a window
// announcing less than oldestVersion is not treated as a drop target.
constexpr uint32_t ourVersion = 5;
constexpr uint32_t oldestVersion = 3;
// Bounds the descent in findTarget, so a deep or changing window tree costs at most this many
// pointer queries.
constexpr int deepestWindowPath = 32;
constexpr uint32_t escapeKeySym = 0xff1b;
// All five button bits of a pointer query's mask; begin records which of them are down, and the
// release is the moment none of those remain down.
constexpr uint16_t buttonMasks = XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3 | XCB_BUTTON_MASK_4
                                 | XCB_BUTTON_MASK_5;

/** The drag's steps on the file drag's trace (same switch and line form). */
void trace (const juce::String& text)
{
    // Tracing happens only when the variable is exactly "1"; unset or any other value stays
    // silent.
    const auto* value = std::getenv ("HALVERN_MIDI_DRAG_TRACE");

    if (value == nullptr || std::strcmp (value, "1") != 0)
        return;

    std::fprintf (stderr, "[Halvern MIDI drag] X11 source: %s\n", text.toRawUTF8());
    std::fflush (stderr);
}

juce::String hex (uint32_t value)
{
    return "0x" + juce::String::toHexString ((juce::int64) value);
}

// xcb replies are allocated with malloc and must be freed with free; wrapping them through own
// frees them on every return path.
template <typename Reply>
using ReplyPointer = std::unique_ptr<Reply, decltype (&std::free)>;

template <typename Reply>
ReplyPointer<Reply> own (Reply* reply)
{
    return { reply, &std::free };
}

} // namespace

XdndDragSource::XdndDragSource (xcb_connection_t& c, xcb_window_t source, xcb_window_t rootWindow)
    : connection (c), sourceWindow (source), root (rootWindow)
{
    // The order must match AtomIndex, since atoms[i] is filled by index. All intern requests go
    // out before any reply is awaited; a failed reply leaves that atom at XCB_ATOM_NONE, which
    // makes begin refuse.
    static constexpr const char* names[atomCount] = { "XdndAware", "XdndProxy", "XdndEnter", "XdndPosition",
                                                      "XdndStatus", "XdndLeave", "XdndDrop", "XdndFinished",
                                                      "XdndActionCopy", "XdndSelection", "text/uri-list" };
    xcb_intern_atom_cookie_t cookies[atomCount];

    for (int i = 0; i < atomCount; ++i)
        cookies[i] = xcb_intern_atom (&connection, 0, (uint16_t) std::strlen (names[i]), names[i]);

    for (int i = 0; i < atomCount; ++i)
        if (auto reply = own (xcb_intern_atom_reply (&connection, cookies[i], nullptr)))
            atoms[i] = reply->atom;
}

XdndDragSource::~XdndDragSource()
{
    // ended is cleared first so cancel sends Leave but calls no callback.
    if (active)
    {
        ended = nullptr;
        cancel ("ended: the file clipboard closed");
    }
}

bool XdndDragSource::begin (xcb_timestamp_t serverTime, Ended onEnded)
{
    if (active || std::any_of (std::begin (atoms), std::end (atoms), [] (xcb_atom_t a) { return a == XCB_ATOM_NONE; }))
        return false;

    const auto pointer = own (xcb_query_pointer_reply (&connection, xcb_query_pointer (&connection, root), nullptr));

    // Without a held button there is no release to wait for, so no drag starts.
    if (pointer == nullptr || (pointer->mask & buttonMasks) == 0)
    {
        trace ("not started: no mouse button is held");
        return false;
    }

    // The checked request lets xcb_request_check block for the server's verdict; the returned
    // error must be freed here.
    const auto taken = xcb_set_selection_owner_checked (&connection, sourceWindow, atoms[xdndSelection], serverTime);

    if (auto* error = xcb_request_check (&connection, taken))
    {
        std::free (error);
        trace ("not started: XdndSelection could not be taken");
        return false;
    }

    // Only one type is offered, so XdndEnter carries it and no XdndTypeList is needed.
    time = serverTime;
    heldButtons = (uint16_t) (pointer->mask & buttonMasks);
    ended = std::move (onEnded);
    // Per-drag state is reset so nothing from an earlier drag carries over.
    target = {};
    positionSent = awaitingStatus = positionPending = accepted = released = dropped = false;
    active = true;

    const auto grab = own (xcb_grab_keyboard_reply (&connection,
                                                    xcb_grab_keyboard (&connection, 0, root, XCB_CURRENT_TIME,
                                                                       XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                                                    nullptr));
    // A failed grab does not stop the drag; it only runs without Escape.
    keyboardGrabbed = grab != nullptr && grab->status == XCB_GRAB_STATUS_SUCCESS;

    // The Escape keycodes are looked up once and kept for later drags.
    if (keyboardGrabbed && escapeKeys.empty())
        findEscapeKeys();

    trace ("started buttons=" + hex (heldButtons) + " keyboard=" + (keyboardGrabbed ? "grabbed" : "not grabbed (no Escape)"));
    update();
    return true;
}

void XdndDragSource::findEscapeKeys()
{
    const auto* setup = xcb_get_setup (&connection);
    const auto count = (uint8_t) (setup->max_keycode - setup->min_keycode + 1);
    const auto mapping = own (xcb_get_keyboard_mapping_reply (&connection,
                                                              xcb_get_keyboard_mapping (&connection, setup->min_keycode, count),
                                                              nullptr));

    if (mapping == nullptr || mapping->keysyms_per_keycode == 0)
        return;

    const auto* symbols = xcb_get_keyboard_mapping_keysyms (mapping.get());
    const auto total = xcb_get_keyboard_mapping_keysyms_length (mapping.get());

    // The mapping holds keysyms_per_keycode entries per keycode in a row. With 7 per keycode and
    // min_keycode 8, a match at index 63 gives keycode 8 + 63 / 7 = 17. Every keycode carrying
    // Escape in any column is collected.
    for (int i = 0; i < total; ++i)
        if (symbols[i] == escapeKeySym)
            escapeKeys.push_back ((xcb_keycode_t) (setup->min_keycode + i / mapping->keysyms_per_keycode));
}

void XdndDragSource::update()
{
    if (! active)
        return;

    // After the release or the drop the pointer is no longer followed; only the deadline matters.
    if (released || dropped)
    {
        if (juce::Time::getMillisecondCounter() >= deadline)
            cancel (dropped ? "ended: no XdndFinished in time" : "ended: no XdndStatus in time after the release");

        return;
    }

    // Queried on the root, the reply's child is the top-level window under the pointer, or none.
    const auto pointer = own (xcb_query_pointer_reply (&connection, xcb_query_pointer (&connection, root), nullptr));

    if (pointer == nullptr)
    {
        cancel ("ended: the pointer could not be read");
        return;
    }

    // Past the release only the target's answer is awaited, which a hung target may never send:
    // the keys go back to the user at once, before the round trips that finding the target takes.
    const auto releasedNow = (pointer->mask & heldButtons) == 0;

    if (releasedNow)
    {
        trace ("released at " + juce::String (pointer->root_x) + "," + juce::String (pointer->root_y));
        releaseGrabs();
    }

    // The target is still looked up on the release pass, so the drop goes to the window under the
    // release point.
    const auto next = findTarget (pointer->child);

    // Target equality compares window and messages only, so a version change alone sends no new
    // Enter.
    if (! (next == target))
    {
        if (target.window != XCB_NONE)
        {
            send (atoms[xdndLeave], 0, 0, 0, 0);
            trace ("leave " + hex (target.window));
        }

        target = next;
        positionSent = awaitingStatus = positionPending = accepted = false;
        answeredAction = XCB_ATOM_NONE;

        if (target.window != XCB_NONE)
        {
            // The version sits in the top byte of data1 (version 4 gives 0x04000000); bit 0 stays
            // clear since only one type is offered, in data2.
            send (atoms[xdndEnter], std::min (target.version, ourVersion) << 24, atoms[uriList], 0, 0);
            trace ("enter " + hex (target.window) + (target.messages != target.window ? " proxy " + hex (target.messages) : juce::String())
                   + " version=" + juce::String (target.version));
        }
    }

    // A position goes out on the first pass over a new target and whenever the pointer has moved.
    if (target.window != XCB_NONE && (! positionSent || pointer->root_x != x || pointer->root_y != y))
    {
        x = pointer->root_x;
        y = pointer->root_y;

        // One position at a time: the next goes out when the target has answered this one.
        if (awaitingStatus)
            positionPending = true;
        else
            sendPosition();
    }

    // Handled after the position step, so decideAfterRelease sees whether the last position still
    // awaits its status.
    if (releasedNow)
    {
        released = true;
        deadline = juce::Time::getMillisecondCounter() + statusTimeoutMs;
        decideAfterRelease();
    }
}

void XdndDragSource::decideAfterRelease()
{
    if (target.window == XCB_NONE)
    {
        finish ("ended: released over no drop target");
        return;
    }

    // Not decided yet: handleEvent calls back here once the outstanding status arrives.
    if (awaitingStatus || positionPending)
        return;

    // A target that refused the last position gets Leave instead of Drop.
    if (! accepted)
    {
        send (atoms[xdndLeave], 0, 0, 0, 0);
        finish ("ended: the target refused the drop (leave sent)");
        return;
    }

    // The drop carries the time XdndSelection was taken at in begin.
    send (atoms[xdndDrop], 0, time, 0, 0);
    dropped = true;
    // The deadline restarts, now for XdndFinished.
    deadline = juce::Time::getMillisecondCounter() + finishTimeoutMs;
    trace ("drop sent to " + hex (target.window));
}

void XdndDragSource::handleEvent (const xcb_generic_event_t& event)
{
    if (! active)
        return;

    // The top bit marks events sent by another client with SendEvent, which all XDND messages are;
    // masking lets those match.
    const auto type = event.response_type & 0x7f;

    if (type == XCB_KEY_PRESS)
    {
        const auto& key = reinterpret_cast<const xcb_key_press_event_t&> (event);

        // Key presses reach here through the keyboard grab; detail is the keycode, matched against
        // those found by findEscapeKeys.
        if (std::find (escapeKeys.begin(), escapeKeys.end(), key.detail) != escapeKeys.end())
            cancel ("ended: cancelled with Escape");

        return;
    }

    if (type != XCB_CLIENT_MESSAGE)
        return;

    const auto& message = reinterpret_cast<const xcb_client_message_event_t&> (event);
    // data32[0] names the window that sent the message.
    const auto from = message.data.data32[0];

    // Answers from an earlier target, or from no target, are stale.
    if (message.format != 32 || target.window == XCB_NONE || (from != target.window && from != target.messages))
        return;

    // After the drop a status no longer changes anything; only XdndFinished is awaited.
    if (message.type == atoms[xdndStatus] && ! dropped)
    {
        awaitingStatus = false;
        // Bit 0 of data1 says whether the target accepts a drop at this position.
        const auto nowAccepted = (message.data.data32[1] & 1) != 0;
        const auto action = (xcb_atom_t) message.data.data32[4];

        if (nowAccepted != accepted || action != answeredAction)
            trace (juce::String ("status ") + (nowAccepted ? "accepts" : "refuses") + " action=" + atomName (action));

        // Any action the target takes is fine: the file is a fresh export of ours.
        accepted = nowAccepted;
        answeredAction = action;

        // A pending position goes out first, and the release decision waits for its answer.
        if (positionPending)
            sendPosition();
        else if (released)
            decideAfterRelease();
    }
    else if (message.type == atoms[xdndFinished] && dropped)
    {
        // Targets below version 5 send no success bit, so their finish counts as taken.
        const auto took = target.version < 5 || (message.data.data32[1] & 1) != 0;
        finish (juce::String ("ended: dropped, target finished ") + (took ? "and took the data" : "but refused the data")
                + " action=" + atomName (message.data.data32[2]));
    }
}

void XdndDragSource::sendPosition()
{
    // x goes in the high 16 bits and y in the low: x=100, y=50 gives 0x00640032. Casting through
    // uint16_t keeps a negative y from spilling into x's bits.
    send (atoms[xdndPosition], 0, ((uint32_t) (uint16_t) x << 16) | (uint16_t) y, time, atoms[xdndActionCopy]);
    positionSent = awaitingStatus = true;
    positionPending = false;
}

void XdndDragSource::send (xcb_atom_t type, uint32_t data1, uint32_t data2, uint32_t data3, uint32_t data4)
{
    // 32 bytes is the fixed event size xcb_send_event sends; the zeroing leaves unset fields at
    // zero.
    uint8_t buffer[32] {};
    auto& message = *reinterpret_cast<xcb_client_message_event_t*> (buffer);
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    // The event names the target window, while it is delivered to target.messages, which is the
    // proxy when there is one.
    message.window = target.window;
    message.type = type;
    message.data.data32[0] = sourceWindow;
    message.data.data32[1] = data1;
    message.data.data32[2] = data2;
    message.data.data32[3] = data3;
    message.data.data32[4] = data4;
    // With an empty event mask and no propagation, the server delivers the event to the client
    // that created the destination window; the flush sends it at once.
    xcb_send_event (&connection, 0, target.messages, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*> (buffer));
    xcb_flush (&connection);
}

void XdndDragSource::cancel (const juce::String& outcome)
{
    if (! active)
        return;

    // After Drop no Leave is sent.
    if (target.window != XCB_NONE && ! dropped)
    {
        send (atoms[xdndLeave], 0, 0, 0, 0);
        trace ("leave " + hex (target.window));
    }

    finish (outcome);
}

void XdndDragSource::releaseGrabs()
{
    if (keyboardGrabbed)
        xcb_ungrab_keyboard (&connection, XCB_CURRENT_TIME);

    // Cleared unconditionally, so a second call ungrabs nothing.
    keyboardGrabbed = false;
    xcb_flush (&connection);
}

void XdndDragSource::finish (const juce::String& outcome)
{
    // Said before the grabs go, so that whoever can grab next has the outcome in the trace.
    active = false;
    trace (outcome);
    releaseGrabs();

    // The callback is moved out and ended cleared before the call, so it runs at most once, and a
    // callback that starts a new drag through begin keeps the new callback it set.
    if (auto callback = std::move (ended))
    {
        ended = nullptr;
        callback (outcome);
    }
}

XdndDragSource::Target XdndDragSource::findTarget (xcb_window_t topLevel)
{
    // From the top-level window under the pointer down to the first XdndAware one; a window
    // manager's frame and the plug-in's own nesting sit in between.
    auto window = topLevel;

    // Each pointer query on the current window yields its child under the pointer, one level down;
    // the walk stops with no child, when the pointer is on another screen, or at the depth limit.
    for (int depth = 0; window != XCB_NONE && depth < deepestWindowPath; ++depth)
    {
        if (const auto found = awareTarget (window); found.window != XCB_NONE)
            return found;

        const auto pointer = own (xcb_query_pointer_reply (&connection, xcb_query_pointer (&connection, window), nullptr));
        window = pointer != nullptr && pointer->same_screen ? pointer->child : (xcb_window_t) XCB_NONE;
    }

    // A desktop may take drops on the root window through a proxy.
    return awareTarget (root);
}

XdndDragSource::Target XdndDragSource::awareTarget (xcb_window_t window)
{
    Target found;
    auto messages = window;

    // A proxy is used only when the proxy window's own XdndProxy names itself; otherwise messages
    // go to the window itself.
    if (const auto proxy = readWindowProperty (window, atoms[xdndProxy], XCB_ATOM_WINDOW); proxy != XCB_NONE)
        if (readWindowProperty (proxy, atoms[xdndProxy], XCB_ATOM_WINDOW) == proxy)
            messages = proxy;

    // XdndAware is read on the window that receives messages; its value is the version, and 0 when
    // absent.
    const auto version = readWindowProperty (messages, atoms[xdndAware], XCB_ATOM_ATOM);

    if (version >= oldestVersion)
    {
        found.window = window;
        found.messages = messages;
        found.version = version;
    }

    return found;
}

juce::String XdndDragSource::atomName (xcb_atom_t atom)
{
    if (atom == XCB_ATOM_NONE)
        return "None";

    // Used only for the trace, at the cost of a round trip; a failed lookup shows the number in
    // hex.
    const auto reply = own (xcb_get_atom_name_reply (&connection, xcb_get_atom_name (&connection, atom), nullptr));

    if (reply == nullptr)
        return hex (atom);

    return juce::String (xcb_get_atom_name_name (reply.get()), (size_t) xcb_get_atom_name_name_length (reply.get()));
}

uint32_t XdndDragSource::readWindowProperty (xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
{
    // Reads one 32-bit item at offset 0; any missing reply, wrong type or format or short value
    // yields 0, which callers treat as no window or version 0.
    const auto reply = own (xcb_get_property_reply (&connection, xcb_get_property (&connection, 0, window, property, type, 0, 1),
                                                    nullptr));

    if (reply == nullptr || reply->type != type || reply->format != 32 || xcb_get_property_value_length (reply.get()) < 4)
        return 0;

    return *static_cast<const uint32_t*> (xcb_get_property_value (reply.get()));
}

} // namespace halvern
