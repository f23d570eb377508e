// How soon after the button that dragged a file out of the plug-in goes up another program can
// take the keyboard and the pointer, while the drop target hangs: 0 it never answers, 1 it answers
// for a window that is not the target, 2 it takes the drop and never says it is done. Goal: within
// 0.2 s (before, the drag kept the keyboard for the 10 s it waits for the answer).
//
// The release is the moment the X server reports the button up, polled from a connection of our
// own; the time runs until a freshly connected client's grabs of both succeed. Each iteration is
// a whole drag with xdotool under openbox (about 2 s); the mean and the largest figure are given.
// Needs an X display, xdotool and openbox: xvfb-run -a build/bench/tessary_bench
// --benchmark_filter=FileDrag

#include "IsolatedServices.h"

#include "export/FileDragController.h"
#include "export/FileDragSource.h"
#include "export/FreshGrabs.h"
#include "export/HostileDropTarget.h"
#include "support/PointerDrag.h"
#include "support/ScopedWindowManager.h"

#include <benchmark/benchmark.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace
{

using Clock = std::chrono::steady_clock;

/** Watches the pointer from a connection of its own: once a held button goes up, a fresh client
    tries both grabs until they succeed. */
class ReleaseToGrabWatch
{
public:
    ReleaseToGrabWatch() : watcher ([this] { watch(); }) {}

    ~ReleaseToGrabWatch()
    {
        stop = true;
        watcher.join();
    }

    /** Seconds from the release to both grabs; negative until both have happened. */
    double seconds() const
    {
        return grabbed ? std::chrono::duration<double> (grabbedAt - releasedAt).count() : -1.0;
    }

private:
    void watch()
    {
        auto* connection = xcb_connect (nullptr, nullptr);

        // A server that takes no more clients gives a connection without a setup: no release is
        // seen, and the iteration reports that the grabs were not taken.
        if (xcb_connection_has_error (connection) != 0)
        {
            xcb_disconnect (connection);
            return;
        }

        const auto root = xcb_setup_roots_iterator (xcb_get_setup (connection)).data->root;
        constexpr uint16_t buttons = XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3;
        auto seenHeld = false;

        while (! stop)
        {
            auto* pointer = xcb_query_pointer_reply (connection, xcb_query_pointer (connection, root), nullptr);
            const auto held = pointer != nullptr && (pointer->mask & buttons) != 0;
            std::free (pointer);

            if (held)
            {
                seenHeld = true;
            }
            else if (seenHeld)
            {
                releasedAt = Clock::now();
                break;
            }

            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }

        xcb_disconnect (connection);

        while (! stop)
        {
            if (TessaryTest::FreshGrabs().tookBoth())
            {
                grabbedAt = Clock::now();
                grabbed = true;
                return;
            }
        }
    }

    std::atomic<bool> stop { false }, grabbed { false };
    Clock::time_point releasedAt, grabbedAt;
    std::thread watcher;
};

void fileDragReleaseToGrabs (benchmark::State& state)
{
    if (std::getenv ("DISPLAY") == nullptr || ! juce::File ("/usr/bin/xdotool").existsAsFile())
    {
        state.SkipWithError ("needs an X display and xdotool");
        return;
    }

    TessaryBench::isolateServices();
    const juce::ScopedJuceInitialiser_GUI framework;
    TessaryTest::ScopedWindowManager windowManager;

    if (! windowManager.isRunning())
    {
        state.SkipWithError ("needs openbox");
        return;
    }

    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("drag-release", {}, false);
    folder.createDirectory();
    const auto file = folder.getChildFile ("Section 1.mid");
    file.replaceWithText ("MThd and more");

    TessaryTest::FileDragSource source (file);
    source.setBounds (100, 100, 200, 200);
    source.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    source.setVisible (true);
    TessaryTest::runMessagesFor (300);

    const auto fault = (TessaryTest::HostileDropTarget::Fault) state.range (0);
    auto slowest = 0.0;

    for (auto _ : state)
    {
        TessaryTest::HostileDropTarget target ({ 1560, 200, 300, 300 }, fault);
        ReleaseToGrabWatch watch;

        TessaryTest::dragWithPointer ({ 200, 200 }, { 1710, 350 });
        TessaryTest::runMessagesUntil ([&watch] { return watch.seconds() >= 0.0; });

        const auto seconds = watch.seconds();

        if (seconds < 0.0)
        {
            state.SkipWithError ("the grabs were not taken");
            break;
        }

        state.SetIterationTime (seconds);
        slowest = std::max (slowest, seconds);

        target.relent();
        TessaryTest::runMessagesUntil ([] { return ! halvern::FileDragController::isNativeDragActive(); });
    }

    state.counters["max_ms"] = slowest * 1000.0;
    source.removeFromDesktop();
    TessaryTest::runMessagesFor (100);
    folder.deleteRecursively();
}

} // namespace

BENCHMARK (fileDragReleaseToGrabs)->DenseRange (0, 2)->Iterations (5)->UseManualTime()->Unit (benchmark::kMillisecond);
