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

        if (running)
            waitUntilAWindowIsManaged (end);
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
    /** openbox names itself on the root window before it handles the requests of other windows,
        and one that comes in between can go unanswered, leaving that window unmapped for good.
        A window of ours that it frames shows that the test's windows will be shown; its map is
        asked for again on each look, in case the first one was passed over. */
    static void waitUntilAWindowIsManaged (juce::uint32 end)
    {
        auto* connection = xcb_connect (nullptr, nullptr);

        if (xcb_connection_has_error (connection) == 0)
        {
            const auto* screen = xcb_setup_roots_iterator (xcb_get_setup (connection)).data;
            const auto probe = xcb_generate_id (connection);
            xcb_create_window (connection, XCB_COPY_FROM_PARENT, probe, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                               screen->root_visual, 0, nullptr);

            for (;;)
            {
                xcb_map_window (connection, probe);
                auto* tree = xcb_query_tree_reply (connection, xcb_query_tree (connection, probe), nullptr);
                const auto framed = tree != nullptr && tree->parent != screen->root;
                std::free (tree);

                if (framed || juce::Time::getMillisecondCounter() >= end)
                    break;

                juce::Thread::sleep (20);
            }

            xcb_destroy_window (connection, probe);
        }

        xcb_disconnect (connection);
    }

    juce::ChildProcess openbox;
    bool running = false;

    JUCE_DECLARE_NON_COPYABLE (ScopedWindowManager)
};

} // namespace TessaryTest
