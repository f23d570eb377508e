#pragma once

#include <juce_core/juce_core.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <map>
#include <string>

namespace TessaryTest
{

/** Another X11 program for the transfer tests: its own server connection and window, and a thread
    that hands every event to handle(). Subclasses start the thread once they are set up and stop
    it in their own destructor. */
class X11TestClient : public juce::Thread
{
public:
    /** A 1 x 1 hidden window, or with a size a mapped top-level window placed exactly there. */
    explicit X11TestClient (const juce::String& name, juce::Rectangle<int> area = {})
        : juce::Thread (name)
    {
        connection = xcb_connect (nullptr, nullptr);

        if (xcb_connection_has_error (connection) != 0)
            return;

        const auto* screen = xcb_setup_roots_iterator (xcb_get_setup (connection)).data;
        const auto visible = ! area.isEmpty();
        window = xcb_generate_id (connection);
        const uint32_t values[] = { visible ? 1u : 0u, XCB_EVENT_MASK_PROPERTY_CHANGE };
        xcb_create_window (connection, XCB_COPY_FROM_PARENT, window, screen->root, (int16_t) area.getX(), (int16_t) area.getY(),
                           (uint16_t) juce::jmax (1, area.getWidth()), (uint16_t) juce::jmax (1, area.getHeight()), 0,
                           XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);

        if (visible)
            xcb_map_window (connection, window);

        xcb_flush (connection);
    }

    ~X11TestClient() override
    {
        stopThread (TessaryTest::waitDeadlineMs);

        if (connection != nullptr)
            xcb_disconnect (connection);
    }

    bool isConnected() const { return connection != nullptr && xcb_connection_has_error (connection) == 0; }

    xcb_atom_t atom (const std::string& name)
    {
        if (const auto found = atoms.find (name); found != atoms.end())
            return found->second;

        auto* reply = xcb_intern_atom_reply (connection, xcb_intern_atom (connection, 0, (uint16_t) name.size(), name.data()), nullptr);
        const auto result = reply != nullptr ? reply->atom : (xcb_atom_t) XCB_ATOM_NONE;
        std::free (reply);
        return atoms[name] = result;
    }

    void run() override
    {
        while (! threadShouldExit())
        {
            while (auto* event = xcb_poll_for_event (connection))
            {
                handle (*event);
                std::free (event);
            }

            juce::Thread::sleep (2);
        }
    }

protected:
    virtual void handle (const xcb_generic_event_t& event) = 0;

    /** A property of our window as bytes, deleted after reading. */
    std::string takeProperty (xcb_atom_t property)
    {
        std::string bytes;
        auto* reply = xcb_get_property_reply (connection, xcb_get_property (connection, 1, window, property,
                                                                           XCB_GET_PROPERTY_TYPE_ANY, 0, 65536), nullptr);

        if (reply != nullptr)
        {
            bytes.assign (static_cast<const char*> (xcb_get_property_value (reply)), (size_t) xcb_get_property_value_length (reply));
            std::free (reply);
        }

        return bytes;
    }

    /** Sends an event to another client's window (the protocol always carries 32 bytes). */
    template <typename Event>
    void sendEvent (xcb_window_t to, const Event& event)
    {
        static_assert (sizeof (Event) <= 32);
        uint8_t buffer[32] {};
        std::memcpy (buffer, &event, sizeof (Event));
        xcb_send_event (connection, 0, to, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*> (buffer));
        xcb_flush (connection);
    }

    xcb_connection_t* connection = nullptr;
    xcb_window_t window = 0;

private:
    std::map<std::string, xcb_atom_t> atoms;
};

} // namespace TessaryTest
