// Another program on the display that taps or types into a plug-in hosted by another process
// (jalv.gtk3, for one) at the worst moment: while the framework inside the plug-in waits for the
// answer to a question of its own to the X server. The host's main thread runs the plug-in's
// messages; the input reaches the framework's connection before that answer and is read with it.
// For the waits of a script around it, it also reads screen pixels (from the root window: that
// sends no client an event) and wakes the plug-in's windows with a message the framework ignores.
//
// usage: tessary_tap_during_an_answer pixel X Y                        prints the pixel as RRGGBB
//        tessary_tap_during_an_answer count X Y WIDTH HEIGHT RRGGBB... prints how many pixels of the
//                                                                      area show one of the colours
//        tessary_tap_during_an_answer wake WINDOW
//        tessary_tap_during_an_answer intern NAME...                   makes the atoms (on a server
//                                                                      started with -noreset they stay)
//        tessary_tap_during_an_answer tap PID WINDOW                   a button 1 tap
//        tessary_tap_during_an_answer key PID WINDOW CHARACTER         a key tap
//
// WINDOW is the plug-in's (decimal, or hexadecimal with 0x), PID the host's. Exit status 0 once the
// input was sent, caught or not (stdout says which); 1 when it could not be sent.

#include "../support/FrameworkEventWake.h"
#include "../support/InputDuringAnAnswer.h"
#include "../support/ServerHoldingInput.h"

#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

void sync (xcb_connection_t* connection)
{
    std::free (xcb_get_input_focus_reply (connection, xcb_get_input_focus (connection), nullptr));
}

/** The screen's pixels in an area, as 0xRRGGBB; empty when the server gives none. */
std::vector<uint32_t> pixelsOf (int x, int y, int width, int height)
{
    auto* connection = xcb_connect (nullptr, nullptr);
    std::vector<uint32_t> pixels;

    if (xcb_connection_has_error (connection) == 0)
    {
        const auto* screen = xcb_setup_roots_iterator (xcb_get_setup (connection)).data;
        const xcb_visualtype_t* visual = nullptr;

        for (auto depths = xcb_screen_allowed_depths_iterator (screen); depths.rem > 0 && visual == nullptr; xcb_depth_next (&depths))
            for (auto visuals = xcb_depth_visuals_iterator (depths.data); visuals.rem > 0; xcb_visualtype_next (&visuals))
                if (visuals.data->visual_id == screen->root_visual)
                    visual = visuals.data;

        auto* image = xcb_get_image_reply (connection,
                                           xcb_get_image (connection, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, (int16_t) x, (int16_t) y,
                                                          (uint16_t) width, (uint16_t) height, ~0u),
                                           nullptr);

        // A true-colour screen of 24 or 32 bits a pixel (Xvfb's -screen WxHx24 has 32), as the
        // server's own byte order gives them.
        if (image != nullptr && visual != nullptr
            && xcb_get_image_data_length (image) >= width * height * 4)
        {
            const auto* data = xcb_get_image_data (image);
            const auto bigEndian = xcb_get_setup (connection)->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
            const auto channel = [] (uint32_t pixel, uint32_t mask)
            {
                if (mask == 0)
                    return 0u;

                while ((mask & 1) == 0)
                {
                    mask >>= 1;
                    pixel >>= 1;
                }

                return (pixel & mask) * 255 / mask;
            };

            for (int i = 0; i < width * height; ++i)
            {
                const auto* bytes = data + i * 4;
                const auto pixel = bigEndian ? (uint32_t) bytes[0] << 24 | (uint32_t) bytes[1] << 16 | (uint32_t) bytes[2] << 8 | bytes[3]
                                             : (uint32_t) bytes[3] << 24 | (uint32_t) bytes[2] << 16 | (uint32_t) bytes[1] << 8 | bytes[0];
                pixels.push_back (channel (pixel, visual->red_mask) << 16 | channel (pixel, visual->green_mask) << 8
                                  | channel (pixel, visual->blue_mask));
            }
        }

        std::free (image);
    }

    xcb_disconnect (connection);
    return pixels;
}

/** Within a small tolerance per channel: blending rounds differently from one path to another. */
bool isNear (uint32_t actual, uint32_t expected)
{
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs ((int) ((actual >> shift) & 0xff) - (int) ((expected >> shift) & 0xff)) > 3)
            return false;

    return true;
}

/** How often a thread went to sleep of its own accord: once more each time it waits again. */
long sleepsOf (pid_t process, pid_t thread)
{
    std::ifstream status ("/proc/" + std::to_string (process) + "/task/" + std::to_string (thread) + "/status");
    std::string line;

    while (std::getline (status, line))
        if (line.rfind ("voluntary_ctxt_switches:", 0) == 0)
            return std::atol (line.c_str() + std::strlen ("voluntary_ctxt_switches:"));

    return -1;
}

/** Which of the host's X connections is the plug-in framework's: with the server held, the host's
    thread waits for an answer on one of them; an event sent then to the plug-in's window (one the
    framework ignores) reaches only the framework's connection, and the thread wakes for it and
    waits on. Any other connection sleeps on until the server lets go. A hold in which the thread
    asks nothing teaches nothing; -1 when no hold of a few taught anything. */
int frameworkConnectionOf (pid_t process, xcb_window_t pluginWindow, const std::set<int>& candidates)
{
    // The host's main thread, which runs the plug-in's messages (an LV2 host's idle calls).
    const auto thread = process;
    const TessaryTest::FrameworkEventWake wake;
    auto* connection = wake.getConnection();

    if (! wake.isConnected())
        return -1;

    for (int hold = 0; hold < 20; ++hold)
    {
        xcb_grab_server (connection);
        sync (connection);
        auto found = -1;
        auto otherConnection = false;

        for (const auto end = Clock::now() + std::chrono::milliseconds (500); found < 0 && ! otherConnection && Clock::now() < end;)
        {
            const auto awaited = TessaryTest::descriptorAwaitedBy (thread, process);

            if (candidates.count (awaited) == 0)
            {
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
                continue;
            }

            const auto sleeps = sleepsOf (process, thread);
            wake.wakeWindow (pluginWindow);
            sync (connection);

            // Generous: a busy machine may take its time to run the woken thread.
            for (const auto deadline = Clock::now() + std::chrono::seconds (2); found < 0 && Clock::now() < deadline;)
            {
                if (sleepsOf (process, thread) > sleeps && TessaryTest::descriptorAwaitedBy (thread, process) == awaited)
                    found = awaited;
                else
                    std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }

            otherConnection = found < 0;
        }

        xcb_ungrab_server (connection);
        sync (connection);

        if (found >= 0)
            return found;

        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }

    return -1;
}

std::string listed (const std::set<int>& descriptors)
{
    std::string text;

    for (const auto descriptor : descriptors)
        text += (text.empty() ? "" : " ") + std::to_string (descriptor);

    return text.empty() ? "none" : text;
}

int sendDuringAnAnswer (pid_t process, xcb_window_t pluginWindow, const TessaryTest::InputDuringAnAnswer::Input& input)
{
    const auto connections = TessaryTest::xServerConnectionsOf (process);
    std::set<int> framework;

    if (! TessaryTest::canReadMemoryOf (process))
        std::printf ("note: the waits of process %d cannot be seen here (its memory is closed to this user)\n", (int) process);
    else if (connections.empty())
        std::printf ("note: process %d has no X connection that can be seen here\n", (int) process);
    else if (const auto found = frameworkConnectionOf (process, pluginWindow, connections); found >= 0)
        framework.insert (found);

    std::printf ("X connections of process %d: %s; the plug-in framework's: %s\n", (int) process, listed (connections).c_str(),
                 framework.empty() ? "not found" : listed (framework).c_str());

    const TessaryTest::InputDuringAnAnswer sender (process, process, framework, input);

    while (! sender.isFinished())
        std::this_thread::sleep_for (std::chrono::milliseconds (10));

    if (! sender.wasSent())
    {
        std::printf ("not sent: no X server with the XTEST extension\n");
        return 1;
    }

    if (sender.caughtAnAnswer())
        std::printf ("caught: the input reached the plug-in while its framework waited for an answer on descriptor %s\n",
                     listed (framework).c_str());
    else
        std::printf ("not caught: the input was sent while the plug-in's framework waited for no answer\n");

    return 0;
}

int usage (const char* program)
{
    std::fprintf (stderr,
                  "usage: %s pixel X Y\n"
                  "       %s count X Y WIDTH HEIGHT RRGGBB...\n"
                  "       %s wake WINDOW\n"
                  "       %s intern NAME...\n"
                  "       %s tap PID WINDOW\n"
                  "       %s key PID WINDOW CHARACTER\n",
                  program, program, program, program, program, program);
    return 2;
}

} // namespace

int main (int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    const auto number = [argv] (int i) { return std::strtol (argv[i], nullptr, 0); };

    if (mode == "pixel" && argc == 4)
    {
        const auto pixels = pixelsOf ((int) number (2), (int) number (3), 1, 1);

        if (pixels.empty())
            return 1;

        std::printf ("%06x\n", pixels[0]);
        return 0;
    }

    if (mode == "count" && argc >= 7)
    {
        const auto pixels = pixelsOf ((int) number (2), (int) number (3), (int) number (4), (int) number (5));

        if (pixels.empty())
            return 1;

        std::vector<uint32_t> colours;

        for (int i = 6; i < argc; ++i)
            colours.push_back ((uint32_t) std::strtoul (argv[i], nullptr, 16));

        int count = 0;

        for (const auto pixel : pixels)
            for (const auto colour : colours)
                if (isNear (pixel, colour))
                {
                    ++count;
                    break;
                }

        std::printf ("%d\n", count);
        return 0;
    }

    if (mode == "wake" && argc == 3)
    {
        const TessaryTest::FrameworkEventWake wake;
        wake.wakeWindow ((xcb_window_t) std::strtoul (argv[2], nullptr, 0));
        sync (wake.getConnection());
        return wake.isConnected() ? 0 : 1;
    }

    if (mode == "intern" && argc > 2)
    {
        auto* connection = xcb_connect (nullptr, nullptr);
        auto interned = xcb_connection_has_error (connection) == 0;

        for (int i = 2; i < argc && interned; ++i)
        {
            auto* reply = xcb_intern_atom_reply (connection, xcb_intern_atom (connection, 0, (uint16_t) std::strlen (argv[i]), argv[i]), nullptr);
            interned = reply != nullptr;
            std::free (reply);
        }

        xcb_disconnect (connection);
        return interned ? 0 : 1;
    }

    if ((mode == "tap" && argc == 4) || (mode == "key" && argc == 5 && std::strlen (argv[4]) == 1))
    {
        const auto process = (pid_t) number (2);
        const auto pluginWindow = (xcb_window_t) std::strtoul (argv[3], nullptr, 0);

        if (mode == "tap")
            return sendDuringAnAnswer (process, pluginWindow, [] (auto& peer) { peer.tapButton(); });

        // Keysyms of Latin-1 characters are their codes.
        TessaryTest::ServerHoldingInput keys;
        const auto key = keys.keycodeOf ((uint32_t) (unsigned char) argv[4][0]);

        if (key == 0)
        {
            std::fprintf (stderr, "no key types '%s' without a modifier\n", argv[4]);
            return 1;
        }

        return sendDuringAnAnswer (process, pluginWindow, [key] (auto& peer) { peer.tapKey (key); });
    }

    return usage (argv[0]);
}
