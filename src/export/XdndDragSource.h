#pragma once

#include <juce_core/juce_core.h>

#include <xcb/xcb.h>

#include <functional>
#include <vector>

namespace halvern
{

/** The source side of an X11 drag and drop (XDND) of a URI list, on a connection and a window of
    the file clipboard's thread, which polls the connection and hands the drag its events.

    This replaces the framework's X11 drag source: in 7.0.5 it drops only when the target answers
    Copy or Private, so a target that answers Move (every Qt program, since the framework's windows
    offer Move) got XdndLeave instead of the drop. Here every target that accepts the drop gets it,
    whatever action it answers with; Copy is offered.

    The press that starts a drag has already grabbed the pointer for the plug-in's window (another
    connection; the server ends that grab at the release), so no second client can grab it: the
    pointer is followed by querying it on every update. The keyboard is grabbed while the button
    is held, for Escape, and released at the release: the wait for the target's answer that may
    follow holds no grab, so a target that never answers cannot keep the user's keys. One thread
    only.
*/
class XdndDragSource
{
public:
    /** Why a drag ended, in words for the trace. */
    using Ended = std::function<void (const juce::String& outcome)>;

    XdndDragSource (xcb_connection_t& connection, xcb_window_t sourceWindow, xcb_window_t root);

    /** Ends a running drag without calling its callback (the target is told to leave). */
    ~XdndDragSource();

    /** Takes XdndSelection at the given server time and starts following the pointer. False when
        no mouse button is held or the selection cannot be taken; ended is then never called. */
    bool begin (xcb_timestamp_t time, Ended ended);

    bool isActive() const noexcept { return active; }

    xcb_atom_t selection() const noexcept { return atoms[xdndSelection]; }

    /** Looks at a client message or key press; the drag's own are handled here. */
    void handleEvent (const xcb_generic_event_t& event);

    /** Follows the pointer and the deadlines. Called on every pass while the drag is active. */
    void update();

    /** Ends the drag now: the target is told to leave, any grab still held is released. */
    void cancel (const juce::String& outcome);

    /** How long a target may take to answer the last position after the release, and to say it
        has the data after the drop. */
    static constexpr juce::uint32 statusTimeoutMs = 10000;
    static constexpr juce::uint32 finishTimeoutMs = 10000;

private:
    enum AtomIndex
    {
        xdndAware,
        xdndProxy,
        xdndEnter,
        xdndPosition,
        xdndStatus,
        xdndLeave,
        xdndDrop,
        xdndFinished,
        xdndActionCopy,
        xdndSelection,
        uriList,
        atomCount
    };

    struct Target
    {
        xcb_window_t window = XCB_NONE;    // the XdndAware window under the pointer
        xcb_window_t messages = XCB_NONE;  // where messages go: the window or its proxy
        uint32_t version = 0;

        bool operator== (const Target& other) const noexcept { return window == other.window && messages == other.messages; }
    };

    Target findTarget (xcb_window_t topLevel);
    Target awareTarget (xcb_window_t window);
    uint32_t readWindowProperty (xcb_window_t window, xcb_atom_t property, xcb_atom_t type);
    juce::String atomName (xcb_atom_t atom);

    void send (xcb_atom_t type, uint32_t data1, uint32_t data2, uint32_t data3, uint32_t data4);
    void sendPosition();
    void decideAfterRelease();
    void finish (const juce::String& outcome);
    void releaseGrabs();
    void findEscapeKeys();

    xcb_connection_t& connection;
    const xcb_window_t sourceWindow, root;
    xcb_atom_t atoms[atomCount] {};
    std::vector<xcb_keycode_t> escapeKeys;

    Ended ended;
    xcb_timestamp_t time = XCB_CURRENT_TIME;
    uint16_t heldButtons = 0;
    bool active = false, keyboardGrabbed = false;

    Target target;
    int16_t x = 0, y = 0;
    bool positionSent = false, awaitingStatus = false, positionPending = false, accepted = false;
    bool released = false, dropped = false;
    xcb_atom_t answeredAction = XCB_ATOM_NONE;
    juce::uint32 deadline = 0;
};

} // namespace halvern
