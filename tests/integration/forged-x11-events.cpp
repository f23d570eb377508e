// Another program on the display that sends the forged events of ForgedX11Events.h to a plug-in's
// window in a host of any kind and to the framework's message window of the same connection, then
// asks that message window for an answer twice over. Exit status 0 once both answers came; 1 when
// a window is missing or an answer does not come within a minute (the host is gone or stuck).
//
// usage: tessary_forged_x11_events PLUGIN_WINDOW   (decimal, or hexadecimal with 0x)

#include "../support/ForgedX11Events.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

int main (int argc, char** argv)
{
    namespace Forged = TessaryTest::ForgedX11Events;

    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s PLUGIN_WINDOW\n", argv[0]);
        return 2;
    }

    Forged::Forger forger;
    const auto pluginWindow = (xcb_window_t) std::strtoul (argv[1], nullptr, 0);
    const auto messageWindow = forger.isConnected() ? Forged::messageWindowOfClientOf (forger.connection, pluginWindow)
                                                    : (xcb_window_t) XCB_WINDOW_NONE;

    if (messageWindow == XCB_WINDOW_NONE)
    {
        std::fprintf (stderr, "no message window of the connection that made window %s\n", argv[1]);
        return 1;
    }

    const auto sent = forger.sendAll (messageWindow, pluginWindow);

    // The host has read back the errors of every answer before the first by the time it gives the
    // second.
    for (int answer = 0; answer < 2; ++answer)
    {
        forger.askForAnswer (messageWindow);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes (1);

        while (! forger.hasAnswer())
        {
            if (std::chrono::steady_clock::now() > deadline)
            {
                std::fprintf (stderr, "no answer from the host after %d forged events\n", sent);
                return 1;
            }

            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
    }

    std::printf ("%d forged events answered\n", sent);
    return 0;
}
