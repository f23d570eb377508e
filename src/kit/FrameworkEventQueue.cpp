// The framework's display and its lock are declared only together with the X headers.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "kit/FrameworkEventQueue.h"

#include "kit/FrameworkDisplay.h"
#include "kit/X11InputFocus.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The framework's plug-in wrappers call its display handling through this when a host reports the
// socket readable; so does the hand-over.
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <X11/Xproto.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <memory>
#include <utility>

namespace halvern
{

namespace
{

using WireToEvent = Bool (*) (::Display*, XEvent*, xEvent*);
using SetWireToEvent = WireToEvent (*) (::Display*, int, WireToEvent);
using PutBackEvent = int (*) (::Display*, XEvent*);
using AddExtension = XExtCodes* (*) (::Display*);
using CloseDisplayHook = int (*) (::Display*, XExtCodes*);
using SetCloseDisplay = CloseDisplayHook (*) (::Display*, int, CloseDisplayHook);

// Event codes 0 and 1 are errors and replies; every other code below 128 can be an event, of the
// core protocol or of an extension.
constexpr int firstEventCode = 2;
constexpr int eventCodeCount = 128;

// A focus-out is judged this much later. A window manager that focuses the host's own window on a
// click, with the host handing the focus back to the plug-in, makes one on every click; judged at
// once, while the focus is still away, it marks the plug-in inactive, and an open menu closes on the
// press that follows instead of acting on it.
constexpr juce::uint32 focusOutSettleMs = 100;

// Focus-outs held at most; beyond that they go to the framework at once, so that a flood of focus
// changes cannot grow anything.
constexpr size_t heldCapacity = 16;

using WaitingFlag = std::shared_ptr<std::atomic<bool>>;

/** One message at most waits in the queue at a time, however many events arrive. One that is
    dropped undelivered (with the message queue, when the framework shuts down) lets the next one be
    posted all the same. */
class HandOverMessage final : public juce::MessageManager::MessageBase
{
public:
    explicit HandOverMessage (WaitingFlag flag) : waiting (std::move (flag)) {}

    ~HandOverMessage() override
    {
        if (! delivered)
            *waiting = false;
    }

    void messageCallback() override
    {
        delivered = true;
        *waiting = false;
        FrameworkEventQueue::handOverQueuedEvents();
    }

private:
    WaitingFlag waiting;
    bool delivered = false;
};

struct HeldFocusOut
{
    XEvent event;
    juce::uint32 heldAt;
    /** Judged once already: the focus had gone to the host's own window that holds ours. */
    bool parked;
};

/** What the hand-over keeps for the one display it is installed on: Xlib's functions as loaded for
    it, what each event code was converted by before, the focus-outs read from it and the flag of
    its message. All of it goes when that display closes; a display opened later starts afresh.
    Xlib converts events with the display locked, on whichever thread reads it (the framework reads
    only on the message thread); the rest is used on the message thread. */
class DisplayHandOver
{
public:
    bool isInstalledOn (::Display* candidate)
    {
        const juce::SpinLock::ScopedLockType lock (guard);
        return display != nullptr && display == candidate;
    }

    void begin (::Display* newDisplay, PutBackEvent putBackFunction)
    {
        auto flag = std::make_shared<std::atomic<bool>> (false);

        for (auto& conversion : previousConversions)
            conversion.store (nullptr, std::memory_order_relaxed);

        lastFocus = lastWindow = 0;

        const juce::SpinLock::ScopedLockType lock (guard);
        display = newDisplay;
        putBack = putBackFunction;
        heldCount = 0;
        waiting = std::move (flag);
    }

    /** When the display closes: nothing read from it is handed to the next one. */
    void end (::Display* closing)
    {
        WaitingFlag flag;

        {
            const juce::SpinLock::ScopedLockType lock (guard);

            if (display != closing)
                return;

            display = nullptr;
            putBack = nullptr;
            heldCount = 0;
            flag = std::move (waiting);
        }

        for (auto& conversion : previousConversions)
            conversion.store (nullptr, std::memory_order_relaxed);

        focusLookup.reset();
        lastFocus = lastWindow = 0;
    }

    WireToEvent previousConversion (int code) const
    {
        return previousConversions[(size_t) (code & 0x7f)].load (std::memory_order_acquire);
    }

    void setPreviousConversion (int code, WireToEvent conversion)
    {
        previousConversions[(size_t) code].store (conversion, std::memory_order_release);
    }

    /** Takes a focus-out just read from the display, where it can be given back later. */
    bool hold (::Display* from, const XEvent& event)
    {
        const juce::SpinLock::ScopedLockType lock (guard);

        if (from != display || putBack == nullptr || heldCount == held.size())
            return false;

        held[heldCount++] = { event, juce::Time::getMillisecondCounter(), false };
        return true;
    }

    /** Keeps a judged focus-out for another look; false when there is no room (or no display). */
    bool park (::Display* from, const XEvent& event)
    {
        const juce::SpinLock::ScopedLockType lock (guard);

        if (from != display || heldCount == held.size())
            return false;

        held[heldCount++] = { event, 0, true };
        return true;
    }

    /** The focus-outs read from this display that are due for judging (settled, or parked before),
        oldest first; returns how many, and the function that gives them back. */
    size_t takeDue (::Display* from, std::array<XEvent, heldCapacity>& due, PutBackEvent& putBackFunction)
    {
        const juce::SpinLock::ScopedLockType lock (guard);

        if (from != display)
            return 0;

        const auto now = juce::Time::getMillisecondCounter();
        size_t taken = 0, kept = 0;

        for (size_t i = 0; i < heldCount; ++i)
        {
            if (held[i].parked || now - held[i].heldAt >= focusOutSettleMs)
                due[taken++] = held[i].event;
            else
                held[kept++] = held[i];
        }

        heldCount = kept;
        putBackFunction = putBack;
        return taken;
    }

    /** The flag of this display's message, or null when the event came from another display. */
    WaitingFlag waitingFlagFor (::Display* from)
    {
        const juce::SpinLock::ScopedLockType lock (guard);
        return from == display ? waiting : nullptr;
    }

    /** Where the X input focus is, seen from the window; message thread only. While the focus stays
        on the same window, the place found last is kept: a parked focus-out is looked at with each
        of the editor's ticks, and that costs one question then. */
    X11InputFocus::Place placeOfFocus (X11InputFocus::Window focus, X11InputFocus::Window window)
    {
        if (focus != lastFocus || window != lastWindow)
        {
            lastPlace = lookup().placeOf (focus, window);
            lastFocus = focus;
            lastWindow = window;
        }

        return lastPlace;
    }

    X11InputFocus::Window currentFocus()
    {
        return lookup().currentFocus();
    }

private:
    X11InputFocus& lookup()
    {
        if (focusLookup == nullptr)
            focusLookup = std::make_unique<X11InputFocus>();

        return *focusLookup;
    }

    juce::SpinLock guard;
    ::Display* display = nullptr;
    PutBackEvent putBack = nullptr;
    std::array<HeldFocusOut, heldCapacity> held {};
    size_t heldCount = 0;
    WaitingFlag waiting;
    std::array<std::atomic<WireToEvent>, eventCodeCount> previousConversions {};
    std::unique_ptr<X11InputFocus> focusLookup;
    X11InputFocus::Window lastFocus = 0, lastWindow = 0;
    X11InputFocus::Place lastPlace = X11InputFocus::Place::nowhere;
};

DisplayHandOver& displayHandOver()
{
    static DisplayHandOver state;
    return state;
}

void handOver (::Display* display)
{
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (juce::X11Symbols::getInstance()->xConnectionNumber (display));
}

void askForHandOver (::Display* display)
{
    const auto waiting = displayHandOver().waitingFlagFor (display);

    if (waiting != nullptr && ! waiting->exchange (true))
        (new HandOverMessage (waiting))->post();
}

juce::ComponentPeer* peerWithWindow (::Window window)
{
    for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
        if (auto* peer = juce::ComponentPeer::getPeer (i); (::Window) (juce::pointer_sized_uint) peer->getNativeHandle() == window)
            return peer;

    return nullptr;
}

/** Gives the framework the focus-outs that have settled, at the head of its queue, judged by where
    the focus is now. One whose window has the focus back changes nothing. One that went to the host's
    own window that holds ours (a toolkit that keeps the focus on a hidden window of its own) is kept
    and looked at again with each hand-over, until the focus comes back or really leaves: to another
    program, or another of the host's windows. */
void handOverSettledFocusOuts (::Display* display)
{
    auto& state = displayHandOver();
    std::array<XEvent, heldCapacity> due;
    PutBackEvent putBack = nullptr;
    const auto count = state.takeDue (display, due, putBack);

    if (count == 0 || putBack == nullptr)
        return;

    const auto focusNow = state.currentFocus();
    std::array<XEvent, heldCapacity> lost;
    size_t lostCount = 0;

    for (size_t i = 0; i < count; ++i)
    {
        const auto window = due[i].xfocus.window;

        // A window that has gone takes its focus-out with it.
        if (peerWithWindow (window) == nullptr)
            continue;

        const auto place = state.placeOfFocus (focusNow, (X11InputFocus::Window) window);

        if (place == X11InputFocus::Place::window)
            continue;

        if (place == X11InputFocus::Place::host && state.park (display, due[i]))
            continue;

        lost[lostCount++] = due[i];
    }

    if (lostCount == 0)
        return;

    {
        const juce::XWindowSystemUtilities::ScopedXLock lock;

        for (auto i = lostCount; i > 0; --i)
            putBack (display, &lost[i - 1]);
    }

    handOver (display);

    // The framework has one flag for the whole plug-in: a window that lost the focus clears it even
    // where another of its windows has taken the focus since (and been told so, before this), or
    // where the focus is in the host's window that holds another of ours.
    if (juce::Process::isForegroundProcess())
        return;

    for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
    {
        auto* peer = juce::ComponentPeer::getPeer (i);
        const auto window = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();

        if (! peer->isFocused() && state.placeOfFocus (focusNow, (X11InputFocus::Window) window) != X11InputFocus::Place::host)
            continue;

        XEvent focusIn {};
        focusIn.xfocus.type = FocusIn;
        focusIn.xfocus.send_event = True;
        focusIn.xfocus.display = display;
        focusIn.xfocus.window = window;
        focusIn.xfocus.mode = NotifyNormal;
        focusIn.xfocus.detail = NotifyNonlinear;

        {
            const juce::XWindowSystemUtilities::ScopedXLock lock;
            putBack (display, &focusIn);
        }

        handOver (display);
        return;
    }
}

/** Xlib calls this as it puts an event from the wire into its queue, wherever that happens: also
    inside a request that waits for its reply, after which the socket shows nothing more to read. */
Bool convertAndAskForHandOver (::Display* display, XEvent* event, xEvent* wire)
{
    auto& state = displayHandOver();
    const auto previous = state.previousConversion (wire->u.u.type);
    const auto queued = previous != nullptr ? previous (display, event, wire) : False;

    if (! queued)
        return False;

    if (event->type == FocusOut && state.hold (display, *event))
        return False;

    askForHandOver (display);
    return True;
}

int forgetClosingDisplay (::Display* display, XExtCodes*)
{
    displayHandOver().end (display);
    return 0;
}

void askForHandOversOn (::Display* display)
{
    auto& state = displayHandOver();

    if (state.isInstalledOn (display))
        return;

    // Looked up for this display: the framework loads Xlib again for a display it opens after
    // closing its last one, and the library may then lie elsewhere.
    const auto setWireToEvent = reinterpret_cast<SetWireToEvent> (FrameworkDisplay::findXlibFunction ("XESetWireToEvent"));
    const auto putBack = reinterpret_cast<PutBackEvent> (FrameworkDisplay::findXlibFunction ("XPutBackEvent"));
    const auto addExtension = reinterpret_cast<AddExtension> (FrameworkDisplay::findXlibFunction ("XAddExtension"));
    const auto setCloseDisplay = reinterpret_cast<SetCloseDisplay> (FrameworkDisplay::findXlibFunction ("XESetCloseDisplay"));

    // Without word of the display's closing nothing may be kept for it.
    if (setWireToEvent == nullptr || putBack == nullptr || addExtension == nullptr || setCloseDisplay == nullptr)
        return;

    auto* codes = addExtension (display);

    if (codes == nullptr)
        return;

    setCloseDisplay (display, codes->extension, forgetClosingDisplay);
    state.begin (display, putBack);

    for (int code = firstEventCode; code < eventCodeCount; ++code)
        if (const auto replaced = setWireToEvent (display, code, convertAndAskForHandOver); replaced != convertAndAskForHandOver)
            state.setPreviousConversion (code, replaced);
}

// Message thread only: whether a hand-over is running further up the stack, and whether one was
// asked for meanwhile.
bool handingOver = false;
bool askedWhileHandingOver = false;

} // namespace

void FrameworkEventQueue::install()
{
    FrameworkDisplay::changeOnMessageThread (askForHandOversOn);
}

void FrameworkEventQueue::handOverQueuedEvents()
{
    if (! juce::MessageManager::existsAndIsCurrentThread())
        return;

    // A host that runs the plug-in's messages inside a call the framework makes while handling an
    // event (a resize, for one) would otherwise come back here for each event left in the queue,
    // one level deeper each time. The hand-over running further up reads the rest.
    if (handingOver)
    {
        askedWhileHandingOver = true;
        return;
    }

    auto* display = FrameworkDisplay::get();

    if (display == nullptr)
        return;

    {
        const juce::ScopedValueSetter<bool> running (handingOver, true);
        handOver (display);
        handOverSettledFocusOuts (display);
    }

    if (std::exchange (askedWhileHandingOver, false))
        askForHandOver (display);
}

} // namespace halvern
