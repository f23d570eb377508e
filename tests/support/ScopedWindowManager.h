#pragma once

#include "MessageLoop.h"

#include <juce_core/juce_core.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace TessaryTest
{

/** openbox on the test display for the object's life, unless a window manager runs already.
    isRunning() tells whether one runs; without openbox installed it stays false. */
class ScopedWindowManager
{
public:
    explicit ScopedWindowManager (int timeoutMs = waitDeadlineMs)
    {
        if (hasWindowManager())
        {
            running = true;
            return;
        }

        if (! juce::File ("/usr/bin/openbox").existsAsFile()
            || ! openbox.start (juce::StringArray { "/usr/bin/openbox", "--sm-disable" }, 0))
            return;

        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        while (! (running = hasWindowManager()) && juce::Time::getMillisecondCounter() < end && openbox.isRunning())
            juce::Thread::sleep (20);
    }

    ~ScopedWindowManager()
    {
        if (openbox.isRunning())
        {
            openbox.kill();
            openbox.waitForProcessToFinish (waitDeadlineMs);
        }
    }

    bool isRunning() const noexcept { return running; }

    /** A window manager announces itself on the root window (_NET_SUPPORTING_WM_CHECK). */
    static bool hasWindowManager()
    {
        auto* connection = xcb_connect (nullptr, nullptr);
        auto found = false;

        if (xcb_connection_has_error (connection) == 0)
        {
            const auto* screen = xcb_setup_roots_iterator (xcb_get_setup (connection)).data;
            const char* name = "_NET_SUPPORTING_WM_CHECK";
            auto* atom = xcb_intern_atom_reply (connection, xcb_intern_atom (connection, 1, (uint16_t) std::strlen (name), name), nullptr);

            if (atom != nullptr && atom->atom != XCB_ATOM_NONE)
            {
                auto* property = xcb_get_property_reply (connection, xcb_get_property (connection, 0, screen->root, atom->atom,
                                                                                      XCB_ATOM_WINDOW, 0, 1), nullptr);
                // A manager that was killed leaves the property behind, naming a window that is gone.
                if (property != nullptr && xcb_get_property_value_length (property) == 4)
                {
                    const auto check = *static_cast<const xcb_window_t*> (xcb_get_property_value (property));
                    auto* attributes = xcb_get_window_attributes_reply (connection, xcb_get_window_attributes (connection, check), nullptr);
                    found = attributes != nullptr;
                    std::free (attributes);
                }

                std::free (property);
            }

            std::free (atom);
        }

        xcb_disconnect (connection);
        return found;
    }

private:
    juce::ChildProcess openbox;
    bool running = false;

    JUCE_DECLARE_NON_COPYABLE (ScopedWindowManager)
};

} // namespace TessaryTest
