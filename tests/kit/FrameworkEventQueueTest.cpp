// Before the X headers, whose None and Bool would replace names of its own.
#include <gtest/gtest.h>

// The framework's display and its X11 functions are declared only together with the X headers.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "kit/FrameworkEventQueue.h"
#include "support/ChildProcessEnd.h"
#include "support/FrameworkEventWake.h"
#include "support/MessageLoop.h"
#include "support/ScopedWindowManager.h"
#include "support/ServerHoldingInput.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Lets a test read the framework's connection as a host does when its socket is readable.
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <fstream>
#include <functional>
#include <memory>
#include <poll.h>
#include <sys/mman.h>
#include <thread>
#include <utility>
#include <vector>

namespace
{

/** A window that counts what reaches it. */
class RecordingWindow : public juce::Component
{
public:
    RecordingWindow()
    {
        setWantsKeyboardFocus (true);
        setOpaque (true);
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colours::darkslategrey);
        ++paints;
    }

    void mouseDown (const juce::MouseEvent&) override { ++presses; }
    void mouseUp (const juce::MouseEvent&) override { ++releases; }

    bool keyPressed (const juce::KeyPress& key) override
    {
        typed += juce::String::charToString (key.getTextCharacter());
        return true;
    }

    int paints = 0, presses = 0, releases = 0;
    juce::String typed;
};

::Display* frameworkDisplay()
{
    return juce::XWindowSystem::getInstance()->getDisplay();
}

/** Events Xlib has read from the framework's connection and not yet handed out. */
int eventsInXlibQueue()
{
    juce::XWindowSystemUtilities::ScopedXLock lock;
    return juce::X11Symbols::getInstance()->xEventsQueued (frameworkDisplay(), QueuedAlready);
}

bool socketHasMore()
{
    pollfd socket { juce::X11Symbols::getInstance()->xConnectionNumber (frameworkDisplay()), POLLIN, 0 };
    return ::poll (&socket, 1, 0) > 0;
}

/** Holds the server while the framework asks it for the pointer's position, and sends the input
    meanwhile from another thread: the framework reads the input before its answer. */
void sendWhileTheFrameworkWaits (TessaryTest::ServerHoldingInput& peer, const std::function<void()>& input)
{
    peer.hold();

    std::thread sender ([&peer, &input]
    {
        // The framework's question is on its way while this waits; it is answered after the input
        // in any case, since the server takes no request of it before being let go.
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
        input();
        peer.release();
    });

    juce::Desktop::getMousePosition();
    sender.join();
}

/** Reads and handles what the framework's connection has, as a host does when the socket shows
    something to read; no timer or message runs meanwhile. */
void readTheSocketAsAHostDoes()
{
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (juce::X11Symbols::getInstance()->xConnectionNumber (frameworkDisplay()));
}

/** Runs the message loop with the editor's timer's hand-over in every slice. */
bool runMessagesWithHandOversUntil (const std::function<bool()>& condition)
{
    return TessaryTest::runMessagesUntil ([&condition]
    {
        halvern::FrameworkEventQueue::handOverQueuedEvents();
        return condition();
    }, TessaryTest::waitDeadlineMs, 20);
}

/** A menu of one item inside the window, as the editor opens its menus; the result stays -1 until
    the menu has gone. */
std::shared_ptr<int> openMenuIn (juce::Component& window)
{
    auto result = std::make_shared<int> (-1);
    juce::PopupMenu menu;
    menu.addItem (1, "Copy");
    menu.showMenuAsync (juce::PopupMenu::Options().withParentComponent (&window)
                                                  .withTargetScreenArea (window.getScreenBounds().withSize (10, 10).translated (20, 20)),
                        [result] (int chosen) { *result = chosen; });
    return result;
}

struct Case
{
    const char* what;
    std::function<void (TessaryTest::ServerHoldingInput&, RecordingWindow&)> send;
    std::function<bool (const RecordingWindow&)> arrived;
};

class FrameworkEventQueueTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (frameworkDisplay() == nullptr)
            GTEST_SKIP() << "needs an X display";

        if (! peer.isUsable())
            GTEST_SKIP() << "needs an X server with the XTEST extension";

        // Every test installs it again: the second install must not chain to itself.
        halvern::FrameworkEventQueue::install();

        window.setBounds (120, 140, 240, 160);
        window.addToDesktop (0);
        window.setVisible (true);
        ASSERT_TRUE (TessaryTest::runMessagesUntil ([this] { return window.isShowing() && window.paints > 0; }));

        // The pointer rests on the window and the window has the keyboard before the input comes.
        // The look at the pointer asks the server too; the wake brings what it leaves queued.
        peer.movePointer (window.getScreenBounds().getCentre());
        window.grabKeyboardFocus();
        const TessaryTest::FrameworkEventWake wake;
        const auto windowHandle = (xcb_window_t) (juce::pointer_sized_uint) window.getPeer()->getNativeHandle();
        ASSERT_TRUE (TessaryTest::runMessagesUntil ([&]
        {
            wake.wakeWindow (windowHandle);
            return window.isMouseOver() && window.hasKeyboardFocus (false);
        }, TessaryTest::waitDeadlineMs, 50));
        TessaryTest::runMessagesFor (200);
    }

    TessaryTest::ServerHoldingInput peer;
    RecordingWindow window;
};

// A tap, a key and an expose that arrive while the framework waits for an answer are in Xlib's
// queue afterwards, with nothing more on the socket: the framework never hears of them from the
// socket. They are handled at once all the same, without another event.
TEST_F (FrameworkEventQueueTest, InputReadWhileTheFrameworkWaitsForAnAnswerIsHandledWithoutAnotherEvent)
{
    const auto keyA = peer.keycodeOf ('a');
    ASSERT_NE (keyA, 0);

    const std::vector<Case> cases {
        { "a tap", [] (auto& p, auto&) { p.tapButton(); },
          [] (const auto& w) { return w.presses == 1 && w.releases == 1; } },
        { "a key", [keyA] (auto& p, auto&) { p.tapKey (keyA); },
          [] (const auto& w) { return w.typed == "a"; } },
        { "an expose", [] (auto& p, auto& w) { p.exposeArea (w.getScreenBounds().reduced (40)); },
          [] (const auto& w) { return w.paints > 0; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        window.paints = window.presses = window.releases = 0;
        window.typed.clear();
        ASSERT_FALSE (c.arrived (window));

        sendWhileTheFrameworkWaits (peer, [&] { c.send (peer, window); });

        // The state of a lost event: read, queued, and the socket quiet.
        EXPECT_GT (eventsInXlibQueue(), 0);
        EXPECT_FALSE (socketHasMore());
        EXPECT_FALSE (c.arrived (window));

        EXPECT_TRUE (TessaryTest::runMessagesUntil ([&] { return c.arrived (window); }));
        TessaryTest::runMessagesFor (100);
    }
}

// What the editor's timer calls: it hands the framework the queue at once, on the spot.
TEST_F (FrameworkEventQueueTest, HandingOverTheQueueDeliversWhatIsQueuedAtOnce)
{
    sendWhileTheFrameworkWaits (peer, [this] { peer.tapButton(); });
    ASSERT_GT (eventsInXlibQueue(), 0);

    halvern::FrameworkEventQueue::handOverQueuedEvents();

    EXPECT_EQ (window.presses, 1);
    EXPECT_EQ (window.releases, 1);
    EXPECT_EQ (eventsInXlibQueue(), 0);

    // With nothing queued it does nothing.
    halvern::FrameworkEventQueue::handOverQueuedEvents();
    TessaryTest::runMessagesFor (100);
    EXPECT_EQ (window.presses, 1);
}

/** The window's menu, open and with the pointer resting on its item for long enough that a click on
    it chooses it. */
std::shared_ptr<int> openMenuAndPointAtItsItem (RecordingWindow& window, TessaryTest::ServerHoldingInput& peer)
{
    auto result = openMenuIn (window);
    auto* menu = window.getNumChildComponents() > 0 ? window.getChildComponent (window.getNumChildComponents() - 1) : nullptr;

    if (menu == nullptr)
        return nullptr;

    peer.movePointer (menu->getScreenBounds().getCentre());
    TessaryTest::runMessagesFor (400);
    return *result == -1 ? result : nullptr;
}

// A window manager that focuses the host's own window on a click, and the host that hands the focus
// back: the plug-in reads the focus going away, then the press and the release, then the focus
// coming back. The menu under the pointer acts on the tap all the same.
TEST_F (FrameworkEventQueueTest, AFocusThatGoesAwayAndComesBackAroundATapLeavesTheMenuToActOnIt)
{
    const auto focusOfTheWindow = peer.inputFocus();
    const auto result = openMenuAndPointAtItsItem (window, peer);
    ASSERT_NE (result, nullptr);

    peer.focusWindow (XCB_WINDOW_NONE);
    readTheSocketAsAHostDoes();
    juce::Thread::sleep (30);

    peer.tapButton();
    peer.focusWindow (focusOfTheWindow);

    EXPECT_TRUE (runMessagesWithHandOversUntil ([&result] { return *result != -1; }));
    EXPECT_EQ (*result, 1) << "the tap closed the menu instead of choosing its item";
    EXPECT_TRUE (juce::Process::isForegroundProcess());
    EXPECT_TRUE (window.hasKeyboardFocus (true));
}

// A focus that stays away is still lost, a moment later: the open menu closes and the plug-in is
// no longer the active program. A focus that moves to another window of the plug-in's leaves it
// active, with the keyboard in that window.
TEST_F (FrameworkEventQueueTest, AFocusThatMovesAwayIsLostAMomentLater)
{
    const auto result = openMenuAndPointAtItsItem (window, peer);
    ASSERT_NE (result, nullptr);

    peer.focusWindow (XCB_WINDOW_NONE);

    EXPECT_TRUE (runMessagesWithHandOversUntil ([&result] { return *result != -1 && ! juce::Process::isForegroundProcess(); }));
    EXPECT_EQ (*result, 0);

    window.grabKeyboardFocus();
    ASSERT_TRUE (runMessagesWithHandOversUntil ([this] { return juce::Process::isForegroundProcess() && window.hasKeyboardFocus (false); }));

    RecordingWindow other;
    other.setBounds (420, 140, 200, 120);
    other.addToDesktop (0);
    other.setVisible (true);
    ASSERT_TRUE (TessaryTest::runMessagesUntil ([&other] { return other.isShowing() && other.paints > 0; }));

    other.grabKeyboardFocus();

    // Past the moment a focus-out waits, and it has been judged.
    const auto settled = juce::Time::getMillisecondCounter() + 500;
    EXPECT_TRUE (runMessagesWithHandOversUntil ([&] { return juce::Time::getMillisecondCounter() > settled; }));
    EXPECT_TRUE (juce::Process::isForegroundProcess());
    EXPECT_TRUE (other.hasKeyboardFocus (false));
    EXPECT_FALSE (window.hasKeyboardFocus (true));
}

/** A top-level window of another program that holds the plug-in's window, made the way a desktop
    toolkit makes one: a container for the plug-in's window, and a hidden 1 x 1 window of its own,
    outside the visible area, to which the toolkit gives the keyboard focus of the whole top-level. */
class HostToplevel
{
public:
    explicit HostToplevel (juce::Rectangle<int> bounds) : requested (bounds), connection (xcb_connect (nullptr, nullptr))
    {
        if (xcb_connection_has_error (connection) != 0)
            return;

        const auto* screen = xcb_setup_roots_iterator (xcb_get_setup (connection)).data;
        toplevel = create (screen->root, bounds);
        focusWindow = create (toplevel, { -1, -1, 1, 1 });
        container = create (toplevel, bounds.withZeroOrigin().withTrimmedTop (30));

        const char* title = "A host";
        xcb_change_property (connection, XCB_PROP_MODE_REPLACE, toplevel, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, (uint32_t) std::strlen (title), title);
        xcb_map_subwindows (connection, toplevel);
        xcb_map_window (connection, toplevel);
        sync();
    }

    ~HostToplevel()
    {
        if (toplevel != XCB_WINDOW_NONE)
            xcb_destroy_window (connection, toplevel);

        xcb_disconnect (connection);
    }

    /** Where the window is on the screen, as the server has it. */
    juce::Point<int> screenPositionOf (xcb_window_t window)
    {
        const auto* screen = xcb_setup_roots_iterator (xcb_get_setup (connection)).data;
        auto* reply = xcb_translate_coordinates_reply (connection, xcb_translate_coordinates (connection, window, screen->root, 0, 0), nullptr);
        const auto position = reply != nullptr ? juce::Point<int> (reply->dst_x, reply->dst_y) : juce::Point<int>();
        std::free (reply);
        return position;
    }

    /** Shown, and where it was asked to be, clear of the test's other windows: a window manager
        places a new window where it likes, and another window over this one takes its clicks. */
    bool isShownInPlace()
    {
        if (! isViewable())
            return false;

        if (screenPositionOf (toplevel).x >= requested.getX())
            return true;

        const uint32_t position[] = { (uint32_t) requested.getX(), (uint32_t) requested.getY() };
        xcb_configure_window (connection, toplevel, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, position);
        sync();
        return false;
    }

    bool isViewable()
    {
        auto* reply = xcb_get_window_attributes_reply (connection, xcb_get_window_attributes (connection, container), nullptr);
        const auto viewable = reply != nullptr && reply->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free (reply);
        return viewable;
    }

    /** What the toolkit does when the window manager hands it the focus of the top-level: it keeps
        the focus on its hidden window, away from the plug-in's. */
    void takeTheFocusToItsOwnWindow()
    {
        xcb_set_input_focus (connection, XCB_INPUT_FOCUS_PARENT, focusWindow, XCB_CURRENT_TIME);
        sync();
    }

    xcb_window_t toplevel = XCB_WINDOW_NONE, focusWindow = XCB_WINDOW_NONE, container = XCB_WINDOW_NONE;

private:
    juce::Rectangle<int> requested;

    xcb_window_t create (xcb_window_t parent, juce::Rectangle<int> bounds)
    {
        const auto window = xcb_generate_id (connection);
        const uint32_t background = 0x303446;
        xcb_create_window (connection, XCB_COPY_FROM_PARENT, window, parent, (int16_t) bounds.getX(), (int16_t) bounds.getY(),
                           (uint16_t) bounds.getWidth(), (uint16_t) bounds.getHeight(), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                           XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL, &background);
        return window;
    }

    void sync()
    {
        std::free (xcb_get_input_focus_reply (connection, xcb_get_input_focus (connection), nullptr));
    }

    xcb_connection_t* connection;
};

// A host whose toolkit keeps the focus of its top-level window on a hidden window of its own takes
// the focus there right after a click into the plug-in, and keeps it. The plug-in's open menu waits
// for the user all the same, and a tap on its item acts; once the focus goes to another program's
// window, the menu closes and the plug-in is no longer the active program. With a window manager and
// without one.
TEST_F (FrameworkEventQueueTest, AMenuStaysOpenWhileTheHostKeepsTheFocusOnItsOwnWindowAroundOurs)
{
    for (const auto withWindowManager : { false, true })
    {
        SCOPED_TRACE (withWindowManager ? "with a window manager" : "without a window manager");
        std::unique_ptr<TessaryTest::ScopedWindowManager> windowManager;

        if (withWindowManager)
        {
            windowManager = std::make_unique<TessaryTest::ScopedWindowManager>();

            if (! windowManager->isRunning())
            {
                ADD_FAILURE() << "needs openbox";
                continue;
            }
        }

        HostToplevel host ({ 460, 120, 320, 260 });
        ASSERT_TRUE (TessaryTest::runMessagesUntil ([&host] { return host.isShownInPlace(); }, TessaryTest::waitDeadlineMs, 50));

        RecordingWindow embedded;
        embedded.setBounds (0, 0, 280, 200);
        embedded.addToDesktop (0, (void*) (juce::pointer_sized_uint) host.container);
        embedded.setVisible (true);
        ASSERT_TRUE (TessaryTest::runMessagesUntil ([&embedded] { return embedded.isShowing() && embedded.paints > 0; }));

        const auto embeddedWindow = (xcb_window_t) (juce::pointer_sized_uint) embedded.getPeer()->getNativeHandle();

        // The framework keeps one place on the screen for the windows that hold its embedded
        // windows, and learns it anew when one of them is moved or resized: a window manager may
        // have placed this host elsewhere than the last one.
        ASSERT_TRUE (TessaryTest::runMessagesUntil ([&]
        {
            embedded.setSize (embedded.getWidth() == 280 ? 281 : 280, 200);
            return embedded.getScreenPosition() == host.screenPositionOf (embeddedWindow);
        }, TessaryTest::waitDeadlineMs, 50));

        peer.movePointer (embedded.getScreenBounds().getCentre());
        peer.focusWindow (embeddedWindow);
        ASSERT_TRUE (runMessagesWithHandOversUntil ([&embedded] { return juce::Process::isForegroundProcess() && embedded.hasKeyboardFocus (false); }));

        {
            const auto result = openMenuAndPointAtItsItem (embedded, peer);
            ASSERT_NE (result, nullptr);

            host.takeTheFocusToItsOwnWindow();

            // Well past the moment a focus-out is judged.
            const auto judged = juce::Time::getMillisecondCounter() + 600;
            runMessagesWithHandOversUntil ([&] { return *result != -1 || juce::Time::getMillisecondCounter() > judged; });
            EXPECT_EQ (*result, -1) << "the menu closed while the focus stayed in the host's window";
            EXPECT_TRUE (juce::Process::isForegroundProcess());

            // The tap itself, without a window manager: one that takes the press into a window of a
            // host that does not answer its focus messages (this test's) can leave the framework
            // without the release. Real hosts under one are measured with tools/fresh-editor-taps.sh.
            if (! withWindowManager)
            {
                peer.tapButton();
                EXPECT_TRUE (runMessagesWithHandOversUntil ([&result] { return *result != -1; }));
                EXPECT_EQ (*result, 1);
            }
            else
            {
                juce::PopupMenu::dismissAllActiveMenus();
                EXPECT_TRUE (runMessagesWithHandOversUntil ([&result] { return *result != -1; }));
            }
        }

        {
            const auto result = openMenuAndPointAtItsItem (embedded, peer);
            ASSERT_NE (result, nullptr);
            host.takeTheFocusToItsOwnWindow();
            const auto judged = juce::Time::getMillisecondCounter() + 600;
            runMessagesWithHandOversUntil ([&] { return *result != -1 || juce::Time::getMillisecondCounter() > judged; });
            ASSERT_EQ (*result, -1);

            HostToplevel otherProgram ({ 820, 120, 200, 150 });
            ASSERT_TRUE (TessaryTest::runMessagesUntil ([&otherProgram] { return otherProgram.isShownInPlace(); }, TessaryTest::waitDeadlineMs, 50));
            otherProgram.takeTheFocusToItsOwnWindow();

            EXPECT_TRUE (runMessagesWithHandOversUntil ([&result] { return *result != -1 && ! juce::Process::isForegroundProcess(); }));
            EXPECT_EQ (*result, 0);
            EXPECT_FALSE (embedded.hasKeyboardFocus (true));
        }

        // The next case, and the fixture's window, start with the plug-in active.
        window.grabKeyboardFocus();
        ASSERT_TRUE (runMessagesWithHandOversUntil ([] { return juce::Process::isForegroundProcess(); }));
    }
}

/** Where Xlib is mapped in this process. */
std::vector<std::pair<juce::pointer_sized_uint, juce::pointer_sized_uint>> xlibMappings()
{
    std::vector<std::pair<juce::pointer_sized_uint, juce::pointer_sized_uint>> ranges;
    std::ifstream maps ("/proc/self/maps");

    for (std::string line; std::getline (maps, line);)
    {
        unsigned long start = 0, end = 0;

        if (line.find ("/libX11.so") != std::string::npos && std::sscanf (line.c_str(), "%lx-%lx", &start, &end) == 2)
            ranges.emplace_back (start, end);
    }

    return ranges;
}

bool isXlibLoaded()
{
    auto* library = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);

    if (library == nullptr)
        return false;

    dlclose (library);
    return true;
}

/** A window of the framework's, shown, with the pointer on it and the keyboard in it. */
bool showFocusedWindow (RecordingWindow& window, TessaryTest::ServerHoldingInput& peer)
{
    window.setBounds (120, 140, 240, 160);
    window.addToDesktop (0);
    window.setVisible (true);

    if (! TessaryTest::runMessagesUntil ([&window] { return window.isShowing() && window.paints > 0; }))
        return false;

    halvern::FrameworkEventQueue::install();
    peer.movePointer (window.getScreenBounds().getCentre());
    window.grabKeyboardFocus();
    const TessaryTest::FrameworkEventWake wake;
    const auto handle = (xcb_window_t) (juce::pointer_sized_uint) window.getPeer()->getNativeHandle();

    return TessaryTest::runMessagesUntil ([&]
    {
        wake.wakeWindow (handle);
        return window.isMouseOver() && window.hasKeyboardFocus (false) && juce::Process::isForegroundProcess();
    }, TessaryTest::waitDeadlineMs, 50);
}

} // namespace

// Two lives of the framework's display in one process that holds no Xlib of its own, as a host
// sees them when it closes its last instance of the plug-in and opens another: the framework then
// unloads Xlib and loads it again, here at another place. The first life ends with a focus-out
// read and not yet judged, and with events read while the display closes, which ask for a hand-over
// that the ending message loop never delivers. Prints what the second life found.
int runDisplayRestartChildProcess (int, char**)
{
    // Every line reaches the test, also from a life that ends in a crash.
    std::setvbuf (stdout, nullptr, _IOLBF, 0);
    TessaryTest::ServerHoldingInput peer;

    if (! peer.isUsable())
    {
        std::printf ("no display with synthesized input\n");
        return 0;
    }

    std::vector<std::pair<juce::pointer_sized_uint, juce::pointer_sized_uint>> firstXlib;

    {
        juce::ScopedJuceInitialiser_GUI framework;
        RecordingWindow window;

        if (! showFocusedWindow (window, peer))
        {
            std::printf ("the first window did not show\n");
            return 1;
        }

        // The focus goes; the framework reads the focus-out and holds it.
        peer.focusWindow (XCB_WINDOW_NONE);
        TessaryTest::runMessagesUntil ([] { return eventsInXlibQueue() == 0 && ! socketHasMore(); });

        // Read while the window and the display close, with no message loop to come.
        peer.exposeArea (window.getScreenBounds().reduced (20));
        firstXlib = xlibMappings();
    }

    const auto unloaded = ! isXlibLoaded();
    std::printf ("Xlib unloaded: %s\n", unloaded ? "yes" : "no");

    // Whatever pointed into the old Xlib now points at nothing.
    if (unloaded)
        for (const auto& [start, end] : firstXlib)
            mmap ((void*) start, end - start, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);

    juce::ScopedJuceInitialiser_GUI framework;
    RecordingWindow window;

    if (! showFocusedWindow (window, peer))
    {
        std::printf ("the second window did not show\n");
        return 1;
    }

    std::printf ("Xlib moved: %s\n", xlibMappings() != firstXlib ? "yes" : "no");

    // A tap read while the framework waits for an answer asks for a hand-over of its own.
    sendWhileTheFrameworkWaits (peer, [&peer] { peer.tapButton(); });
    const auto tapped = TessaryTest::runMessagesUntil ([&window] { return window.presses == 1; });
    std::printf ("tap handed over by a message: %s\n", tapped ? "yes" : "no");

    // What the editor's timer does: nothing from the first life is given to this one.
    TessaryTest::runMessagesFor (200);
    const auto end = juce::Time::getMillisecondCounter() + 300;
    TessaryTest::runMessagesUntil ([&end]
    {
        halvern::FrameworkEventQueue::handOverQueuedEvents();
        return juce::Time::getMillisecondCounter() > end;
    });

    std::printf ("second life still active: %s\n", juce::Process::isForegroundProcess() && window.hasKeyboardFocus (false) ? "yes" : "no");
    return 0;
}

namespace
{

TEST (FrameworkEventQueueRestart, NothingOfOneDisplayReachesTheNextOne)
{
    if (frameworkDisplay() == nullptr)
        GTEST_SKIP() << "needs an X display";

    juce::ChildProcess child;
    ASSERT_TRUE (child.start (juce::StringArray { juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(),
                                                  "--display-restart-child" }));
    const auto output = TessaryTest::readAllAndReap (child);

    if (output.contains ("no display with synthesized input"))
        GTEST_SKIP() << "needs an X server with the XTEST extension";

    // Only an Xlib that really went away shows a function of the old one being called.
    EXPECT_TRUE (output.contains ("Xlib unloaded: yes\n")) << output;
    EXPECT_TRUE (output.contains ("Xlib moved: yes\n")) << output;
    EXPECT_TRUE (output.contains ("tap handed over by a message: yes\n")) << output;
    EXPECT_TRUE (output.contains ("second life still active: yes\n")) << output;
}

} // namespace
