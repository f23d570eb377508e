#pragma once

#include "export/TextClipboard.h"

#include <xcb/xcb.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace halvern
{

/** The text side of the clipboard thread's X11 selection, on that thread's own connection and
    window: serves the held text to other programs as UTF8_STRING, TEXT and STRING, and reads
    another program's text. Text larger than one request may carry travels in pieces (the INCR
    protocol) in both directions; a peer that stops taking part is dropped after a while, and any
    number of them costs one shared copy of the text. Errors caused by other programs (a window
    gone mid-answer) come back on the connection as values and end only that transfer.
    Clipboard thread only. */
class X11TextSelection
{
public:
    using ReadDone = std::function<void (TextClipboard::Result)>;

    /** How long a peer may keep a transfer waiting before it is dropped. */
    static constexpr int peerTimeoutMs = 5000;
    /** Pieces sent to other programs at once; more requests for large text are refused. */
    static constexpr size_t maximumSends = 64;

    ~X11TextSelection();

    /** Works on this connection and window from now on; false when its atoms cannot be had. */
    bool attach (xcb_connection_t* connection, xcb_window_t window);
    /** The connection is about to close: transfers end, a read under way fails. */
    void detach();

    /** Serves this text (UTF-8) from now on. */
    void hold (std::shared_ptr<const std::string> utf8Text);
    void release() noexcept;
    bool isHolding() const noexcept { return held != nullptr; }
    const std::shared_ptr<const std::string>& getHeld() const noexcept { return held; }

    /** The text targets, offered after TARGETS, TIMESTAMP and MULTIPLE. */
    std::vector<xcb_atom_t> targets() const;

    /** Puts the held text for the target into the requestor's property, or begins to send it
        there in pieces; false when there is no text, the target is none of the text targets or
        the requestor cannot be written to. */
    bool convert (xcb_window_t requestor, xcb_atom_t target, xcb_atom_t property);

    /** Asks the selection's owner for its text; done is called once, on this thread, with the
        text, a refusal, or noAnswer when the owner goes quiet. One read at a time. */
    void read (xcb_atom_t selection, size_t maximumBytes, ReadDone done);
    bool isReading() const noexcept { return reading.has_value(); }

    /** The property and selection notifications of the transfers; other events are ignored. */
    void handleEvent (const xcb_generic_event_t& event);
    /** Drops the transfers whose peer has gone quiet; called on every pass of the thread. */
    void expire();
    /** Transfers are under way: their events want prompt handling. */
    bool isBusy() const noexcept { return reading.has_value() || ! sends.empty(); }

private:
    struct Send
    {
        xcb_window_t requestor;
        xcb_atom_t property, type;
        std::shared_ptr<const std::string> bytes;
        size_t offset;
        juce::uint32 deadline;
    };

    struct Read
    {
        xcb_atom_t selection, target;
        size_t maximumBytes;
        ReadDone done;
        bool incremental = false;
        bool latin1 = false;
        std::string bytes;
        juce::uint32 deadline;
    };

    bool writeProperty (xcb_window_t window, xcb_atom_t property, xcb_atom_t type, uint8_t format,
                        uint32_t count, const void* data);
    bool beginSend (xcb_window_t requestor, xcb_atom_t property, xcb_atom_t type, std::shared_ptr<const std::string> bytes);
    void continueSend (xcb_window_t requestor, xcb_atom_t property);
    void endSend (size_t index);

    void askFor (xcb_atom_t target);
    void answerArrived (const xcb_selection_notify_event_t& notify);
    void pieceArrived();
    void finishRead (TextClipboard::Result result);

    xcb_connection_t* connection = nullptr;
    xcb_window_t window = 0;
    xcb_atom_t utf8Atom = 0, textAtom = 0, incrAtom = 0, readProperty = 0;
    size_t pieceSize = 0;

    std::shared_ptr<const std::string> held;
    /** The held text in ISO 8859-1, made at the first request for STRING and shared by all. */
    std::shared_ptr<const std::string> heldLatin1;
    std::vector<Send> sends;
    std::optional<Read> reading;
};

} // namespace halvern
