#include "kit/HostWindowFrame.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace halvern::HostWindowFrame
{

namespace
{

template <typename Reply>
using ReplyPointer = std::unique_ptr<Reply, decltype (&std::free)>;

template <typename Reply>
ReplyPointer<Reply> own (Reply* reply)
{
    return { reply, &std::free };
}

struct Connection
{
    Connection() : connection (xcb_connect (nullptr, nullptr)) {}
    ~Connection()   { xcb_disconnect (connection); }

    bool isOpen() const     { return xcb_connection_has_error (connection) == 0; }

    xcb_connection_t* connection;

    JUCE_DECLARE_NON_COPYABLE (Connection)
};

xcb_atom_t findAtom (xcb_connection_t* connection, const char* name)
{
    const auto reply = own (xcb_intern_atom_reply (connection, xcb_intern_atom (connection, 1, (uint16_t) std::strlen (name), name), nullptr));
    return reply != nullptr ? reply->atom : (xcb_atom_t) XCB_ATOM_NONE;
}

ReplyPointer<xcb_get_property_reply_t> readProperty (xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property)
{
    if (property == XCB_ATOM_NONE)
        return own<xcb_get_property_reply_t> (nullptr);

    return own (xcb_get_property_reply (connection, xcb_get_property (connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 16), nullptr));
}

bool hasProperty (xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property)
{
    const auto reply = readProperty (connection, window, property);
    return reply != nullptr && reply->type != XCB_ATOM_NONE;
}

/** The window's outer rectangle on the root window, borders included. */
std::optional<juce::Rectangle<int>> rectangleOnRoot (xcb_connection_t* connection, xcb_window_t window)
{
    const auto geometry = own (xcb_get_geometry_reply (connection, xcb_get_geometry (connection, window), nullptr));

    if (geometry == nullptr)
        return {};

    const auto position = own (xcb_translate_coordinates_reply (connection, xcb_translate_coordinates (connection, window, geometry->root, 0, 0), nullptr));

    if (position == nullptr)
        return {};

    return juce::Rectangle<int> (position->dst_x - geometry->border_width, position->dst_y - geometry->border_width,
                                 geometry->width + 2 * geometry->border_width, geometry->height + 2 * geometry->border_width);
}

} // namespace

std::optional<juce::BorderSize<int>> measure (const juce::Component& component)
{
    auto* peer = component.getPeer();

    if (peer == nullptr || peer->getNativeHandle() == nullptr)
        return {};

    const Connection x;

    if (! x.isOpen())
        return {};

    auto* connection = x.connection;
    const auto window = (xcb_window_t) (juce::pointer_sized_uint) peer->getNativeHandle();

    const auto attributes = own (xcb_get_window_attributes_reply (connection, xcb_get_window_attributes (connection, window), nullptr));

    if (attributes == nullptr || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
        return {};

    const auto inner = rectangleOnRoot (connection, window);

    if (! inner.has_value())
        return {};

    // Up to the root's child: the window manager's frame, or the host's window itself where the
    // window manager draws no frame of its own. Only a window that a window manager manages
    // (WM_STATE on it or below its frame) has found its place and size.
    const auto wmState = findAtom (connection, "WM_STATE");
    auto managed = false;
    auto topLevel = window;

    for (int level = 0; level < 64; ++level)
    {
        managed = managed || hasProperty (connection, topLevel, wmState);
        const auto tree = own (xcb_query_tree_reply (connection, xcb_query_tree (connection, topLevel), nullptr));

        if (tree == nullptr)
            return {};

        if (tree->parent == tree->root || tree->parent == XCB_WINDOW_NONE)
            break;

        topLevel = tree->parent;
    }

    if (! managed)
        return {};

    auto outer = rectangleOnRoot (connection, topLevel);

    if (! outer.has_value())
        return {};

    // A window manager that does not reparent draws its frame outside the client it names.
    if (const auto extents = readProperty (connection, topLevel, findAtom (connection, "_NET_FRAME_EXTENTS"));
        extents != nullptr && extents->format == 32 && xcb_get_property_value_length (extents.get()) >= 16)
    {
        const auto* sides = static_cast<const uint32_t*> (xcb_get_property_value (extents.get()));
        outer = juce::BorderSize<int> ((int) sides[2], (int) sides[0], (int) sides[3], (int) sides[1]).addedTo (*outer);
    }

    const auto scale = juce::jmax (0.01, peer->getPlatformScaleFactor());
    const auto side = [scale] (int pixels) { return juce::jmax (0, juce::roundToInt (pixels / scale)); };

    return juce::BorderSize<int> (side (inner->getY() - outer->getY()), side (inner->getX() - outer->getX()),
                                  side (outer->getBottom() - inner->getBottom()), side (outer->getRight() - inner->getRight()));
}

} // namespace halvern::HostWindowFrame
