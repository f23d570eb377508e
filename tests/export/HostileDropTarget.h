#pragma once

#include "support/ForgedX11Events.h"
#include "support/MessageLoop.h"   // before the client, which waits with its deadline
#include "X11TestClient.h"

#include <atomic>
#include <initializer_list>

namespace TessaryTest
{

/** A top-level window that says it takes drops and then hangs the way a broken or busy program
    does: the source never gets the answer it waits for. relent() gives that answer at last, so
    a drag can end without waiting out its time limits. */
class HostileDropTarget : public X11TestClient
{
public:
    enum class Fault
    {
        silent,        // never answers a position
        wrongIds,      // accepts every position, in the name of a window that is not the target
        neverFinishes  // accepts, takes the dropped data and never says it is done
    };

    HostileDropTarget (juce::Rectangle<int> area, Fault faultToShow) : X11TestClient ("hostile drop target", area), fault (faultToShow)
    {
        if (! isConnected())
            return;

        // Every atom now: the map that keeps them is not to be written once the thread reads it.
        for (auto* name : { "XdndAware", "XdndEnter", "XdndPosition", "XdndStatus", "XdndDrop", "XdndFinished",
                            "XdndActionCopy", "XdndSelection", "text/uri-list", "DROPPED_FILES" })
            atom (name);

        const auto* screen = xcb_setup_roots_iterator (xcb_get_setup (connection)).data;
        otherWindow = xcb_generate_id (connection);
        xcb_create_window (connection, XCB_COPY_FROM_PARENT, otherWindow, screen->root, 0, 0, 1, 1, 0,
                           XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);

        const uint32_t version = 5;
        xcb_change_property (connection, XCB_PROP_MODE_REPLACE, window, atom ("XdndAware"), XCB_ATOM_ATOM, 32, 1, &version);
        xcb_flush (connection);
        ready = true;
        startThread();
    }

    ~HostileDropTarget() override { stopThread (waitDeadlineMs); }

    /** From now on answers as a sound target would: a drop taken is finished, every position
        refused, and the answer the source waits for now is sent. */
    void relent()
    {
        relented = true;

        if (drops.load() > 0)
            finishDrop();
        else
            send (atom ("XdndStatus"), { window, 0, 0, 0, XCB_ATOM_NONE });
    }

    juce::String getReceived() const
    {
        const juce::ScopedLock lock (receivedLock);
        return received;
    }

    bool ready = false;

private:
    void send (xcb_atom_t type, std::initializer_list<uint32_t> data)
    {
        sendEvent (source.load(), ForgedX11Events::clientMessage (source.load(), type, data));
    }

    void finishDrop() { send (atom ("XdndFinished"), { window, 1, atom ("XdndActionCopy") }); }

    void handle (const xcb_generic_event_t& event) override
    {
        const auto type = event.response_type & 0x7f;

        if (type == XCB_SELECTION_NOTIFY)
        {
            const auto& notify = reinterpret_cast<const xcb_selection_notify_event_t&> (event);

            if (notify.property != XCB_ATOM_NONE)
            {
                const auto bytes = takeProperty (notify.property);
                const juce::ScopedLock lock (receivedLock);
                received = juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
            }

            return;
        }

        if (type != XCB_CLIENT_MESSAGE)
            return;

        const auto& message = reinterpret_cast<const xcb_client_message_event_t&> (event);
        const auto* data = message.data.data32;

        if (message.type == atom ("XdndEnter"))
        {
            source = data[0];
        }
        else if (message.type == atom ("XdndPosition"))
        {
            if (relented)
                send (atom ("XdndStatus"), { window, 0, 0, 0, XCB_ATOM_NONE });
            else if (fault == Fault::wrongIds)
                send (atom ("XdndStatus"), { otherWindow, 1, 0, 0, atom ("XdndActionCopy") });
            else if (fault == Fault::neverFinishes)
                send (atom ("XdndStatus"), { window, 1, 0, 0, atom ("XdndActionCopy") });
        }
        else if (message.type == atom ("XdndDrop"))
        {
            ++drops;
            xcb_convert_selection (connection, window, atom ("XdndSelection"), atom ("text/uri-list"), atom ("DROPPED_FILES"),
                                   data[2]);
            xcb_flush (connection);

            if (relented)
                finishDrop();
        }
    }

    const Fault fault;
    xcb_window_t otherWindow = 0;
    std::atomic<xcb_window_t> source { 0 };
    std::atomic<int> drops { 0 };
    std::atomic<bool> relented { false };
    juce::CriticalSection receivedLock;
    juce::String received;
};

} // namespace TessaryTest
