/*
 * Measures, over an XCB connection of its own, how far the windows around a component's X window
 * reach: the window manager's frame plus any host window, and how much larger an embedding host's
 * holder window is. Small helpers each wrap one XCB request and hand back a reply that is freed
 * automatically. connect() reopens a broken connection and interns the two atoms until they exist,
 * so both public methods call it first. Sizes are read in device pixels and divided by the peer's
 * platform scale factor. Any failed request turns the result into an empty optional.
 */
#include "kit/HostWindowFrame.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace halvern
{

namespace
{

// XCB replies are allocated with malloc, so std::free is the deleter, and every early return still
// releases the reply.
template <typename Reply>
using ReplyPointer = std::unique_ptr<Reply, decltype (&std::free)>;

template <typename Reply>
ReplyPointer<Reply> own (Reply* reply)
{
    return { reply, &std::free };
}

xcb_atom_t findAtom (xcb_connection_t* connection, const char* name)
{
    // The 1 is only_if_exists, so a name no client has interned yet gives XCB_ATOM_NONE rather
    // than being created. A null reply maps to XCB_ATOM_NONE as well.
    const auto reply = own (xcb_intern_atom_reply (connection, xcb_intern_atom (connection, 1, (uint16_t) std::strlen (name), name), nullptr));
    return reply != nullptr ? reply->atom : (xcb_atom_t) XCB_ATOM_NONE;
}

ReplyPointer<xcb_get_property_reply_t> readProperty (xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property)
{
    // An atom that does not exist yet cannot name a property on any window, so no request is sent.
    if (property == XCB_ATOM_NONE)
        return own<xcb_get_property_reply_t> (nullptr);

    // Reads at most 16 32-bit units from offset 0 without deleting the property, which is enough
    // for the four cardinals of _NET_FRAME_EXTENTS.
    return own (xcb_get_property_reply (connection, xcb_get_property (connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 16), nullptr));
}

bool hasProperty (xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property)
{
    const auto reply = readProperty (connection, window, property);
    // The server reports a missing property with type None, which tells absence apart from an
    // empty value.
    return reply != nullptr && reply->type != XCB_ATOM_NONE;
}

/** The window's width and height. */
std::optional<juce::Point<int>> sizeOf (xcb_connection_t* connection, xcb_window_t window)
{
    const auto geometry = own (xcb_get_geometry_reply (connection, xcb_get_geometry (connection, window), nullptr));

    if (geometry == nullptr)
        return {};

    return juce::Point<int> (geometry->width, geometry->height);
}

/** The window's outer rectangle on the root window, borders included. */
std::optional<juce::Rectangle<int>> rectangleOnRoot (xcb_connection_t* connection, xcb_window_t window)
{
    const auto geometry = own (xcb_get_geometry_reply (connection, xcb_get_geometry (connection, window), nullptr));

    if (geometry == nullptr)
        return {};

    // Translating (0,0) to the root gives the corner inside the border, and subtracting the border
    // width gives the outer corner. For example, dst (100,50), border 2 and size 300x200 give
    // (98,48) with size 304x204.
    const auto position = own (xcb_translate_coordinates_reply (connection, xcb_translate_coordinates (connection, window, geometry->root, 0, 0), nullptr));

    if (position == nullptr)
        return {};

    return juce::Rectangle<int> (position->dst_x - geometry->border_width, position->dst_y - geometry->border_width,
                                 geometry->width + 2 * geometry->border_width, geometry->height + 2 * geometry->border_width);
}

/** The X window of the component's peer, or 0. */
xcb_window_t windowOf (const juce::Component& component)
{
    auto* peer = component.getPeer();
    // On an X display the peer's native handle carries the window ID, which is narrowed through
    // pointer_sized_uint to the 32-bit xcb_window_t.
    return peer != nullptr ? (xcb_window_t) (juce::pointer_sized_uint) peer->getNativeHandle() : (xcb_window_t) 0;
}

double pixelsPerUnit (const juce::Component& component)
{
    auto* peer = component.getPeer();
    // The scale is clamped to at least 0.01 so the later divisions stay positive and finite;
    // without a peer, pixels are used as they are.
    return peer != nullptr ? juce::jmax (0.01, peer->getPlatformScaleFactor()) : 1.0;
}

bool isViewable (xcb_connection_t* connection, xcb_window_t window)
{
    const auto attributes = own (xcb_get_window_attributes_reply (connection, xcb_get_window_attributes (connection, window), nullptr));
    return attributes != nullptr && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

} // namespace

HostWindowFrame::~HostWindowFrame()
{
    if (connection != nullptr)
        xcb_disconnect (connection);
}

xcb_connection_t* HostWindowFrame::connect()
{
    // A connection in error stays broken, so it is dropped and rebuilt, and the atoms are interned
    // again on the new one.
    if (connection != nullptr && xcb_connection_has_error (connection) != 0)
    {
        xcb_disconnect (connection);
        connection = nullptr;
    }

    if (connection == nullptr)
    {
        connection = xcb_connect (nullptr, nullptr);

        // xcb_connect returns an object even when it fails, so failure is detected by its error
        // state, and that object still has to be disconnected.
        if (xcb_connection_has_error (connection) != 0)
        {
            xcb_disconnect (connection);
            connection = nullptr;
            return nullptr;
        }

        wmStateAtom = frameExtentsAtom = XCB_ATOM_NONE;
    }

    // Names no window manager has used yet do not exist: looked for again until one has.
    if (wmStateAtom == XCB_ATOM_NONE)
        wmStateAtom = findAtom (connection, "WM_STATE");

    if (frameExtentsAtom == XCB_ATOM_NONE)
        frameExtentsAtom = findAtom (connection, "_NET_FRAME_EXTENTS");

    return connection;
}

std::optional<juce::BorderSize<int>> HostWindowFrame::measure (const juce::Component& component)
{
    const auto window = windowOf (component);
    // A connection is only opened when the component has a window to ask about.
    auto* x = window != 0 ? connect() : nullptr;

    if (x == nullptr || ! isViewable (x, window))
        return {};

    const auto inner = rectangleOnRoot (x, window);

    if (! inner.has_value())
        return {};

    // Up to the root's child: the window manager's frame, or the host's window itself where the
    // window manager draws no frame of its own. Only a window that a window manager manages
    // (WM_STATE on it or below its frame) has found its place and size.
    auto managed = false;
    auto topLevel = window;

    // The walk is capped at 64 levels so that a malformed tree cannot loop forever; it stops at
    // the window whose parent is the root.
    for (int level = 0; level < 64; ++level)
    {
        managed = managed || hasProperty (x, topLevel, wmStateAtom);
        const auto tree = own (xcb_query_tree_reply (x, xcb_query_tree (x, topLevel), nullptr));

        if (tree == nullptr)
            return {};

        if (tree->parent == tree->root || tree->parent == XCB_WINDOW_NONE)
            break;

        topLevel = tree->parent;
    }

    if (! managed)
        return {};

    auto outer = rectangleOnRoot (x, topLevel);

    if (! outer.has_value())
        return {};

    // A window manager that does not reparent draws its frame outside the client it names.
    if (const auto extents = readProperty (x, topLevel, frameExtentsAtom);
        extents != nullptr && extents->format == 32 && xcb_get_property_value_length (extents.get()) >= 16)
    {
        const auto* sides = static_cast<const uint32_t*> (xcb_get_property_value (extents.get()));
        // _NET_FRAME_EXTENTS stores left, right, top, bottom, while BorderSize takes top, left,
        // bottom, right, hence indices 2, 0, 3, 1. Extents {4,4,24,4} grow outer by 24 on top and
        // by 4 on each other side.
        outer = juce::BorderSize<int> ((int) sides[2], (int) sides[0], (int) sides[3], (int) sides[1]).addedTo (*outer);
    }

    const auto scale = pixelsPerUnit (component);
    // A pixel gap is divided by the scale, rounded and clamped at 0; a gap of 30 px at scale 2
    // gives 15.
    const auto side = [scale] (int pixels) { return juce::jmax (0, juce::roundToInt (pixels / scale)); };

    return juce::BorderSize<int> (side (inner->getY() - outer->getY()), side (inner->getX() - outer->getX()),
                                  side (outer->getBottom() - inner->getBottom()), side (outer->getRight() - inner->getRight()));
}

std::optional<juce::Point<int>> HostWindowFrame::measureHolderExcess (const juce::Component& component)
{
    const auto window = windowOf (component);
    auto* x = window != 0 ? connect() : nullptr;

    if (x == nullptr)
        return {};

    // Asked together, answered in one round trip: this runs four times a second on the host's
    // interface thread.
    const auto attributesCookie = xcb_get_window_attributes (x, window);
    // Without the WM_STATE atom nothing is asked, wmState stays null, and the window counts as
    // unmanaged.
    const auto asksWmState = wmStateAtom != XCB_ATOM_NONE;
    const auto wmStateCookie = asksWmState ? xcb_get_property (x, 0, window, wmStateAtom, XCB_GET_PROPERTY_TYPE_ANY, 0, 1)
                                           : xcb_get_property_cookie_t {};
    const auto treeCookie = xcb_query_tree (x, window);
    const auto innerCookie = xcb_get_geometry (x, window);

    const auto attributes = own (xcb_get_window_attributes_reply (x, attributesCookie, nullptr));
    const auto wmState = own (asksWmState ? xcb_get_property_reply (x, wmStateCookie, nullptr) : nullptr);
    const auto tree = own (xcb_query_tree_reply (x, treeCookie, nullptr));
    const auto inner = own (xcb_get_geometry_reply (x, innerCookie, nullptr));

    // A window the window manager manages is one of the desktop's, not embedded in a host's.
    if (attributes == nullptr || attributes->map_state != XCB_MAP_STATE_VIEWABLE || (wmState != nullptr && wmState->type != XCB_ATOM_NONE)
        || tree == nullptr || tree->parent == tree->root || tree->parent == XCB_WINDOW_NONE || inner == nullptr)
        return {};

    // The parent's size minus the component's own size gives the excess. A holder of 800x600
    // around an inner 780x600 at scale 1 gives (20,0); negative differences clamp to 0.
    const auto holder = sizeOf (x, tree->parent);

    if (! holder.has_value())
        return {};

    const auto scale = pixelsPerUnit (component);
    return juce::Point<int> (juce::jmax (0, juce::roundToInt ((holder->x - inner->width) / scale)),
                             juce::jmax (0, juce::roundToInt ((holder->y - inner->height) / scale)));
}

} // namespace halvern
