// Before the X headers, whose None and Bool would replace names of its own.
#include <gtest/gtest.h>

// The framework's display and its X11 functions are declared only together with the X headers.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "kit/FrameworkEventQueue.h"
#include "support/FrameworkEventWake.h"
#include "support/MessageLoop.h"
#include "support/ServerHoldingInput.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Lets a test read the framework's connection as a host does when its socket is readable.
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <functional>
#include <memory>
#include <poll.h>
#include <thread>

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

} // namespace
