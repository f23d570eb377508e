/*
 * Tests two functions of the Linux save dialog. placeWindow fits a window of a given size into the
 * owner's usable screen area and sets its size limits. findHostTopLevelWindow walks up the X
 * window parents from a start window to find the host top-level window. The second test builds
 * real window chains through its own xcb connection and is skipped without an X display.
 */
#include "export/LinuxMidiSaveDialog.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
using halvern::LinuxMidiSaveDialog::placeWindow;

TEST (SaveWindowPlacement, KeepsTheWindowInsideTheOwnersScreen)
{
    // With the 720x520 request: centred on owner (400,200,1000,600), whose centre is (900,500),
    // the window lands at 540,240. The maximum size is the area less a 12-pixel margin on each
    // side, 1920-24 = 1896. At the right edge, x is clamped to 1920-12-720 = 1188. On the second
    // screen it lands at 1920+12, 32+12. With no display it goes to 0,0 with limits of 1280x800.
    const struct
    {
        const char* what;
        std::optional<juce::Rectangle<int>> userArea;
        juce::Rectangle<int> owner;
        juce::Rectangle<int> bounds;
        int minW, minH, maxW, maxH;
    } cases[] = {
        { "centred on the owner",       juce::Rectangle<int> (0, 0, 1920, 1080), { 400, 200, 1000, 600 }, { 540, 240, 720, 520 }, 560, 440, 1896, 1056 },
        { "small screen",               juce::Rectangle<int> (0, 0, 500, 400),   { 0, 0, 500, 400 },      { 12, 12, 476, 376 },  476, 376, 476, 376 },
        { "owner at the right edge",    juce::Rectangle<int> (0, 0, 1920, 1080), { 1700, 900, 200, 150 }, { 1188, 548, 720, 520 }, 560, 440, 1896, 1056 },
        { "owner at the top left",      juce::Rectangle<int> (0, 0, 1920, 1080), { 0, 0, 100, 100 },      { 12, 12, 720, 520 },  560, 440, 1896, 1056 },
        { "second screen with a panel", juce::Rectangle<int> (1920, 32, 1280, 992), { 2000, 100, 400, 300 }, { 1932, 44, 720, 520 }, 560, 440, 1256, 968 },
        { "no display",                 std::nullopt,                            { -500, -500, 100, 100 }, { 0, 0, 720, 520 },   560, 440, 1280, 800 },
    };

    for (const auto& c : cases)
    {
        const auto placement = placeWindow (c.userArea, c.owner, 720, 520);
        EXPECT_EQ (placement.bounds, c.bounds) << c.what;
        EXPECT_EQ (placement.minimumWidth, c.minW) << c.what;
        EXPECT_EQ (placement.minimumHeight, c.minH) << c.what;
        EXPECT_EQ (placement.maximumWidth, c.maxW) << c.what;
        EXPECT_EQ (placement.maximumHeight, c.maxH) << c.what;
    }
}

/** A chain of plain X windows below the root, made through a connection of the test's own. */
class WindowChain
{
public:
    WindowChain()
    {
        // Connects to the default display; on failure root and wmState stay 0 and isConnected
        // reports false.
        connection = xcb_connect (nullptr, nullptr);

        if (xcb_connection_has_error (connection) != 0)
            return;

        root = xcb_setup_roots_iterator (xcb_get_setup (connection)).data->root;
        const char* name = "WM_STATE";
        // xcb replies are allocated with malloc, so the reply is released with free.
        std::unique_ptr<xcb_intern_atom_reply_t, decltype (&std::free)> reply (
            xcb_intern_atom_reply (connection, xcb_intern_atom (connection, 0, (uint16_t) std::strlen (name), name), nullptr), &std::free);
        wmState = reply != nullptr ? reply->atom : (xcb_atom_t) XCB_ATOM_NONE;
    }

    ~WindowChain()
    {
        // Destroying the first window also destroys all its descendants in X.
        if (! windows.empty())
            xcb_destroy_window (connection, windows.front());

        xcb_flush (connection);
        xcb_disconnect (connection);
    }

    bool isConnected() const { return xcb_connection_has_error (connection) == 0; }

    /** Windows 0 (just below the root) to depth - 1, each the parent of the next. */
    void build (int depth)
    {
        auto parent = root;

        for (int i = 0; i < depth; ++i)
        {
            const auto window = xcb_generate_id (connection);
            xcb_create_window (connection, XCB_COPY_FROM_PARENT, window, parent, 0, 0, 10, 10, 0,
                               XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
            windows.push_back (window);
            parent = window;
        }

        xcb_flush (connection);
    }

    void markTopLevel (int level)
    {
        // A WM_STATE value of NormalState (1) with no icon window, which marks the window as a
        // top-level.
        const uint32_t state[2] = { 1, 0 };
        xcb_change_property (connection, XCB_PROP_MODE_REPLACE, windows[(size_t) level], wmState, wmState, 32, 2, state);
        xcb_flush (connection);
    }

    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
    xcb_atom_t wmState = 0;
    std::vector<xcb_window_t> windows;
};

TEST (SaveWindowPlacement, TransientForNamesTheHostsTopLevelWindow)
{
    // The search starts at the deepest window. It stops at the first marked window on the way up,
    // which may be the start window itself. With no mark it returns the window just below the
    // root, but it stops after 32 steps, so from level 39 it returns level 7.
    const struct { const char* what; int depth; int markedLevel; int expectedLevel; } cases[] = {
        { "the first marked window on the way up", 6, 2, 2 },
        { "a marked start window is its own host",  4, 3, 3 },
        { "unmarked: the window below the root",    5, -1, 0 },
        { "deep: the 32nd ancestor",                40, -1, 39 - 32 },
    };

    for (const auto& c : cases)
    {
        // A fresh chain per case destroys the previous case's windows. A skip here ends the whole
        // test.
        WindowChain chain;

        if (! chain.isConnected())
            GTEST_SKIP() << "no X display";

        chain.build (c.depth);

        if (c.markedLevel >= 0)
            chain.markTopLevel (c.markedLevel);

        const auto found = halvern::LinuxMidiSaveDialog::findHostTopLevelWindow (chain.connection, chain.windows.back());
        EXPECT_EQ (found, chain.windows[(size_t) c.expectedLevel]) << c.what;
    }
}

} // namespace
