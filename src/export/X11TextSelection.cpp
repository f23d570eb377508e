/*
 * Serves and reads text through the X11 selection protocol, on the connection and window given to
 * attach. As owner, convert answers a requestor with the held UTF-8 text or its Latin-1 form. Text
 * up to pieceSize goes in one property write; anything larger goes as an INCR transfer that
 * handleEvent advances each time the requestor deletes the property. As reader, read asks for
 * UTF8_STRING, falls back to STRING when refused, and takes the answer whole or in INCR pieces,
 * always ending in finishRead. Only one read runs at a time. expire ends any read or send whose
 * peer stays silent past peerTimeoutMs.
 */
#include "export/X11TextSelection.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace halvern
{

namespace
{

using Outcome = TextClipboard::Outcome;

juce::uint32 now()
{
    return juce::Time::getMillisecondCounter();
}

// The difference is taken as a signed 32-bit value so the millisecond counter may wrap. For
// example, deadline 0xFFFFFFF0 and now 0x10 give +0x20, which counts as passed.
bool hasPassed (juce::uint32 deadline)
{
    return (juce::int32) (now() - deadline) > 0;
}

xcb_atom_t internAtom (xcb_connection_t* connection, const char* name)
{
    // only_if_exists is 0, so a missing name is created. The result is XCB_ATOM_NONE only when the
    // reply fails.
    const auto cookie = xcb_intern_atom (connection, 0, (uint16_t) std::strlen (name), name);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype (&std::free)> reply (xcb_intern_atom_reply (connection, cookie, nullptr),
                                                                          &std::free);
    return reply != nullptr ? reply->atom : (xcb_atom_t) XCB_ATOM_NONE;
}

/** What a property held when it was read. */
struct PropertyValue
{
    xcb_atom_t type = XCB_ATOM_NONE;
    uint8_t format = 0;
    std::string bytes;
    bool more = false;   // the property holds more than was read
};

std::optional<PropertyValue> fetchProperty (xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                                           bool deleteIt, size_t maximumBytes)
{
    // One 32-bit unit past the allowance: a property that fills it is larger than allowed.
    const auto units = (uint32_t) std::min<size_t> (maximumBytes / 4 + 2, 0x3fffffff);
    // The length is counted in 32-bit units. For the 4194304-byte project limit that is 1048578
    // units, and the 0x3fffffff cap keeps the count in bytes within 32 bits.
    const auto cookie = xcb_get_property (connection, deleteIt ? 1 : 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, units);
    std::unique_ptr<xcb_get_property_reply_t, decltype (&std::free)> reply (xcb_get_property_reply (connection, cookie, nullptr),
                                                                           &std::free);

    // A missing reply, from an X error or a broken connection, gives nullopt, and callers report
    // it as noAnswer.
    if (reply == nullptr)
        return std::nullopt;

    PropertyValue value;
    value.type = reply->type;
    value.format = reply->format;
    value.more = reply->bytes_after != 0;
    // The value length counts items of format bits, so it is scaled to bytes. A missing property
    // has format 0 and yields no bytes.
    value.bytes.assign (static_cast<const char*> (xcb_get_property_value (reply.get())),
                        (size_t) xcb_get_property_value_length (reply.get()) * (reply->format / 8));
    return value;
}

} // namespace

// Detaching reports any pending read as noAnswer, so its callback is not lost.
X11TextSelection::~X11TextSelection()
{
    detach();
}

bool X11TextSelection::attach (xcb_connection_t* newConnection, xcb_window_t newWindow)
{
    // The previous connection's read is finished and its sends dropped before anything from the
    // new connection is stored.
    detach();
    connection = newConnection;
    window = newWindow;

    utf8Atom = internAtom (connection, "UTF8_STRING");
    textAtom = internAtom (connection, "TEXT");
    incrAtom = internAtom (connection, "INCR");
    // Owners write their answers into this property on our own window.
    readProperty = internAtom (connection, "_HALVERN_CLIPBOARD_TEXT");

    // What one request may carry on any server, whatever extension a requestor lacks: larger text
    // goes in pieces of this size.
    const auto requestBytes = (size_t) xcb_get_setup (connection)->maximum_request_length * 4;
    // maximum_request_length is given in 4-byte units, and 1024 bytes are left for the request's
    // own fields, with 4096 as a floor. For example, 65535 units give 262140 bytes, so pieces of
    // 261116.
    pieceSize = std::max<size_t> (4096, requestBytes > 1024 ? requestBytes - 1024 : 0);

    // The connection and window stay set even when this returns false.
    return utf8Atom != XCB_ATOM_NONE && textAtom != XCB_ATOM_NONE && incrAtom != XCB_ATOM_NONE
           && readProperty != XCB_ATOM_NONE;
}

// The pending read is answered before the connection is cleared. Sends in progress are dropped
// without telling their requestors, and the held text stays.
void X11TextSelection::detach()
{
    if (reading.has_value())
        finishRead (TextClipboard::failure (Outcome::noAnswer));

    sends.clear();
    connection = nullptr;
    window = 0;
}

// New text makes the cached Latin-1 form stale, so it is dropped and rebuilt on the next STRING
// request.
void X11TextSelection::hold (std::shared_ptr<const std::string> utf8Text)
{
    held = std::move (utf8Text);
    heldLatin1.reset();
}

void X11TextSelection::release() noexcept
{
    held.reset();
    heldLatin1.reset();
}

std::vector<xcb_atom_t> X11TextSelection::targets() const
{
    return { utf8Atom, (xcb_atom_t) XCB_ATOM_STRING, textAtom };
}

//==============================================================================
bool X11TextSelection::writeProperty (xcb_window_t target, xcb_atom_t property, xcb_atom_t type, uint8_t format,
                                      uint32_t count, const void* data)
{
    // The request is checked so that an error from a vanished requestor window comes back here as
    // false, not as a stray event.
    const auto cookie = xcb_change_property_checked (connection, XCB_PROP_MODE_REPLACE, target, property, type, format, count, data);

    if (auto* error = xcb_request_check (connection, cookie))
    {
        std::free (error);
        return false;
    }

    return xcb_connection_has_error (connection) == 0;
}

// Returns true only when the answer was written whole or an INCR transfer was started.
bool X11TextSelection::convert (xcb_window_t requestor, xcb_atom_t target, xcb_atom_t property)
{
    // Our own window asks nothing of us; a request naming it is forged.
    if (held == nullptr || connection == nullptr || requestor == window)
        return false;

    std::shared_ptr<const std::string> bytes;
    xcb_atom_t type = XCB_ATOM_NONE;

    // A request for TEXT is answered with UTF8_STRING as the property type.
    if (target == utf8Atom || target == textAtom)
    {
        bytes = held;
        type = utf8Atom;
    }
    else if (target == XCB_ATOM_STRING)
    {
        // The Latin-1 form is built on the first STRING request and then reused until hold or
        // release.
        if (heldLatin1 == nullptr)
            heldLatin1 = std::make_shared<const std::string> (TextClipboard::toLatin1 (*held));

        bytes = heldLatin1;
        type = XCB_ATOM_STRING;
    }
    else
    {
        return false;
    }

    if (bytes->size() <= pieceSize)
        return writeProperty (requestor, property, type, 8, (uint32_t) bytes->size(), bytes->data());

    return beginSend (requestor, property, type, std::move (bytes));
}

bool X11TextSelection::beginSend (xcb_window_t requestor, xcb_atom_t property, xcb_atom_t type,
                                  std::shared_ptr<const std::string> bytes)
{
    // A later request into the same property takes the place of the earlier one.
    for (auto i = sends.size(); i-- > 0;)
        if (sends[i].requestor == requestor && sends[i].property == property)
            sends.erase (sends.begin() + (std::ptrdiff_t) i);

    // Timed-out transfers are dropped first, so they do not count against maximumSends.
    expire();

    if (sends.size() >= maximumSends)
        return false;

    // The requestor's deletions of the property are the cues for the next pieces.
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    const auto selected = xcb_change_window_attributes_checked (connection, requestor, XCB_CW_EVENT_MASK, &mask);

    if (auto* error = xcb_request_check (connection, selected))
    {
        std::free (error);
        return false;
    }

    // The INCR announcement carries a size clamped to 32 bits. The pieces, not this number, decide
    // how much is sent.
    const auto size = (uint32_t) std::min<size_t> (bytes->size(), 0xffffffffu);

    if (! writeProperty (requestor, property, incrAtom, 32, 1, &size))
        return false;

    // The offset starts at 0, and the deadline is renewed with each piece.
    sends.push_back ({ requestor, property, type, std::move (bytes), 0, now() + (juce::uint32) peerTimeoutMs });
    return true;
}

// Called for every property deletion on another window; deletions that match no send are ignored.
void X11TextSelection::continueSend (xcb_window_t requestor, xcb_atom_t property)
{
    const auto found = std::find_if (sends.begin(), sends.end(), [&] (const Send& send)
    {
        return send.requestor == requestor && send.property == property;
    });

    if (found == sends.end())
        return;

    const auto index = (size_t) (found - sends.begin());
    auto& send = *found;
    // For 10000 bytes in 4096-byte pieces the writes are 4096, 4096, 1808 and then 0, and the
    // empty write ends the transfer.
    const auto count = std::min (pieceSize, send.bytes->size() - send.offset);

    // A piece of nothing ends the transfer.
    if (! writeProperty (requestor, property, send.type, 8, (uint32_t) count, send.bytes->data() + send.offset) || count == 0)
    {
        endSend (index);
        return;
    }

    // The offset advances only after a successful write.
    send.offset += count;
    send.deadline = now() + (juce::uint32) peerTimeoutMs;
}

void X11TextSelection::endSend (size_t index)
{
    // The requestor is read before the erase invalidates the reference.
    const auto requestor = sends[index].requestor;
    sends.erase (sends.begin() + (std::ptrdiff_t) index);

    // Other programs' property changes are of no more interest once their transfers are over. An
    // error (the window is gone) comes back as an event, which is ignored.
    if (connection != nullptr
        && std::none_of (sends.begin(), sends.end(), [requestor] (const Send& send) { return send.requestor == requestor; }))
    {
        const uint32_t mask = XCB_EVENT_MASK_NO_EVENT;
        xcb_change_window_attributes (connection, requestor, XCB_CW_EVENT_MASK, &mask);
        xcb_flush (connection);
    }
}

//==============================================================================
void X11TextSelection::read (xcb_atom_t selection, size_t maximumBytes, ReadDone done)
{
    // In these two cases done is called at once, before read returns.
    if (connection == nullptr || reading.has_value())
    {
        done (TextClipboard::failure (connection == nullptr ? Outcome::noDisplay : Outcome::noAnswer));
        return;
    }

    // The read starts with UTF8_STRING as its target, both flags false and no bytes; askFor sets
    // the deadline.
    reading = Read { selection, utf8Atom, maximumBytes, std::move (done), false, false, {}, 0 };
    // Whatever an earlier read left in the property is cleared, so it cannot be taken for this
    // answer.
    xcb_delete_property (connection, window, readProperty);
    askFor (utf8Atom);
}

void X11TextSelection::askFor (xcb_atom_t target)
{
    reading->target = target;
    reading->deadline = now() + (juce::uint32) peerTimeoutMs;
    xcb_convert_selection (connection, window, reading->selection, target, readProperty, XCB_CURRENT_TIME);
    xcb_flush (connection);
}

void X11TextSelection::handleEvent (const xcb_generic_event_t& event)
{
    // The top bit marks events delivered through SendEvent, which is how selection owners send
    // SelectionNotify, so it is masked off.
    const auto type = event.response_type & 0x7f;

    if (type == XCB_SELECTION_NOTIFY)
    {
        const auto& notify = reinterpret_cast<const xcb_selection_notify_event_t&> (event);

        // Notifications for another selection or target, or any arriving after an INCR transfer
        // has begun, are ignored.
        if (reading.has_value() && ! reading->incremental && notify.requestor == window
            && notify.selection == reading->selection && notify.target == reading->target)
            answerArrived (notify);
    }
    else if (type == XCB_PROPERTY_NOTIFY)
    {
        const auto& notify = reinterpret_cast<const xcb_property_notify_event_t&> (event);

        if (notify.window == window)
        {
            if (notify.atom == readProperty && notify.state == XCB_PROPERTY_NEW_VALUE && reading.has_value() && reading->incremental)
                pieceArrived();
        }
        else if (notify.state == XCB_PROPERTY_DELETE)
        {
            // Deletions on any other window may be a requestor asking for its next piece.
            continueSend (notify.window, notify.atom);
        }
    }
}

void X11TextSelection::answerArrived (const xcb_selection_notify_event_t& notify)
{
    // A property other than ours, or none at all, means the owner refused the conversion.
    if (notify.property != readProperty)
    {
        // Refused: STRING is the older form of text that some programs offer instead.
        if (notify.property == XCB_ATOM_NONE && reading->target == utf8Atom)
            askFor (XCB_ATOM_STRING);
        else
            finishRead (TextClipboard::failure (Outcome::noText));

        return;
    }

    const auto value = fetchProperty (connection, window, readProperty, false, reading->maximumBytes);

    // The property is deleted in every case: for a transfer in pieces that asks for the first one.
    xcb_delete_property (connection, window, readProperty);
    xcb_flush (connection);

    if (! value.has_value())
    {
        finishRead (TextClipboard::failure (Outcome::noAnswer));
        return;
    }

    // The INCR value is only a size hint. The pieces follow as new values of the property, which
    // pieceArrived reads.
    if (value->type == incrAtom)
    {
        reading->incremental = true;
        reading->deadline = now() + (juce::uint32) peerTimeoutMs;
        return;
    }

    if (value->more || value->bytes.size() > reading->maximumBytes)
    {
        finishRead (TextClipboard::failure (Outcome::tooLarge));
        return;
    }

    // Only 8-bit UTF8_STRING or STRING data counts as text.
    if (value->format != 8 || (value->type != utf8Atom && value->type != XCB_ATOM_STRING))
    {
        finishRead (TextClipboard::failure (Outcome::noText));
        return;
    }

    finishRead (TextClipboard::fromClipboardBytes (value->bytes, value->type == XCB_ATOM_STRING, reading->maximumBytes));
}

void X11TextSelection::pieceArrived()
{
    // This is the room left under the limit. For example, a limit of 100 with 60 bytes held leaves
    // 40, and the min keeps it from wrapping below zero.
    const auto allowance = reading->maximumBytes - std::min (reading->maximumBytes, reading->bytes.size());

    // Deleting the property as it is read asks the owner for the next piece.
    const auto value = fetchProperty (connection, window, readProperty, true, allowance);

    if (! value.has_value())
    {
        finishRead (TextClipboard::failure (Outcome::noAnswer));
        return;
    }

    // An empty piece with nothing after it ends the transfer.
    if (value->bytes.empty() && ! value->more)
    {
        finishRead (TextClipboard::fromClipboardBytes (reading->bytes, reading->latin1, reading->maximumBytes));
        return;
    }

    if (value->more || value->bytes.size() > allowance)
    {
        // A get-property request deletes only when nothing remains unread, so an oversized piece
        // must be deleted here.
        xcb_delete_property (connection, window, readProperty);
        xcb_flush (connection);
        finishRead (TextClipboard::failure (Outcome::tooLarge));
        return;
    }

    const auto isText = value->format == 8 && (value->type == utf8Atom || value->type == XCB_ATOM_STRING);

    // Every piece of one transfer must have the same type as the first.
    if (! isText || (! reading->bytes.empty() && reading->latin1 != (value->type == XCB_ATOM_STRING)))
    {
        finishRead (TextClipboard::failure (Outcome::noText));
        return;
    }

    reading->latin1 = value->type == XCB_ATOM_STRING;
    reading->bytes += value->bytes;
    reading->deadline = now() + (juce::uint32) peerTimeoutMs;
}

// reading is cleared before done runs, so done may start a new read.
void X11TextSelection::finishRead (TextClipboard::Result result)
{
    auto done = std::move (reading->done);
    reading.reset();

    if (done != nullptr)
        done (std::move (result));
}

void X11TextSelection::expire()
{
    if (reading.has_value() && hasPassed (reading->deadline))
        finishRead (TextClipboard::failure (Outcome::noAnswer));

    // The loop runs backwards because endSend erases entries as it goes.
    for (auto i = sends.size(); i-- > 0;)
        if (hasPassed (sends[i].deadline))
            endSend (i);
}

} // namespace halvern
