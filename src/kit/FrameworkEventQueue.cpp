// The framework's display and its lock are declared only together with the X headers.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "kit/FrameworkEventQueue.h"

#include "kit/FrameworkDisplay.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The framework's plug-in wrappers call its display handling through this when a host reports the
// socket readable; so does the hand-over.
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <X11/Xproto.h>

#include <array>
#include <atomic>
#include <cstddef>

namespace halvern
{

namespace
{

using WireToEvent = Bool (*) (::Display*, XEvent*, xEvent*);
using SetWireToEvent = WireToEvent (*) (::Display*, int, WireToEvent);

// Event codes 0 and 1 are errors and replies; every other code below 128 can be an event, of the
// core protocol or of an extension.
constexpr int firstEventCode = 2;
constexpr int eventCodeCount = 128;

/** One message at most waits in the queue at a time, however many events arrive. */
class HandOverMessage final : public juce::MessageManager::MessageBase
{
public:
    void messageCallback() override
    {
        waiting = false;
        FrameworkEventQueue::handOverQueuedEvents();
    }

    std::atomic<bool> waiting { false };
};

// A focus-out is judged this much later. A window manager that focuses the host's own window on a
// click, with the host handing the focus back to the plug-in, makes one on every click; judged at
// once, while the focus is still away, it marks the plug-in inactive, and an open menu closes on the
// press that follows instead of acting on it.
constexpr juce::uint32 focusOutSettleMs = 100;

/** Focus-outs taken from the queue as they are read, given back once they have settled. Held under
    Xlib's lock, given back on the message thread. */
class HeldFocusOuts
{
public:
    bool hold (const XEvent& event)
    {
        const juce::SpinLock::ScopedLockType lock (guard);

        if (count == held.size())
            return false;

        held[count++] = { event, juce::Time::getMillisecondCounter() };
        return true;
    }

    static constexpr size_t capacity = 16;

    /** The settled ones, oldest first, into the given array; returns how many. */
    size_t takeSettled (std::array<XEvent, capacity>& settled)
    {
        const juce::SpinLock::ScopedLockType lock (guard);
        const auto now = juce::Time::getMillisecondCounter();
        size_t taken = 0, kept = 0;

        for (size_t i = 0; i < count; ++i)
        {
            if (now - held[i].heldAt >= focusOutSettleMs)
                settled[taken++] = held[i].event;
            else
                held[kept++] = held[i];
        }

        count = kept;
        return taken;
    }

private:
    struct Held
    {
        XEvent event;
        juce::uint32 heldAt;
    };

    juce::SpinLock guard;
    std::array<Held, capacity> held {};
    size_t count = 0;
};

HeldFocusOuts& heldFocusOuts()
{
    static HeldFocusOuts held;
    return held;
}

using PutBackEvent = int (*) (::Display*, XEvent*);

PutBackEvent putBackEvent()
{
    static const auto function = reinterpret_cast<PutBackEvent> (FrameworkDisplay::findXlibFunction ("XPutBackEvent"));
    return function;
}

void handOver (::Display* display)
{
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (juce::X11Symbols::getInstance()->xConnectionNumber (display));
}

/** Gives the framework the focus-outs that have settled, at the head of its queue. Judged now, one
    whose window has the focus back again changes nothing. */
void handOverSettledFocusOuts (::Display* display)
{
    std::array<XEvent, HeldFocusOuts::capacity> settled;
    const auto count = heldFocusOuts().takeSettled (settled);

    if (count == 0)
        return;

    {
        const juce::XWindowSystemUtilities::ScopedXLock lock;

        for (auto i = count; i > 0; --i)
            putBackEvent() (display, &settled[i - 1]);
    }

    handOver (display);

    // The framework has one flag for the whole plug-in: a window that lost the focus clears it even
    // where another of its windows has taken the focus since (and been told so, before this).
    if (juce::Process::isForegroundProcess())
        return;

    for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
    {
        auto* peer = juce::ComponentPeer::getPeer (i);

        if (! peer->isFocused())
            continue;

        XEvent focusIn {};
        focusIn.xfocus.type = FocusIn;
        focusIn.xfocus.send_event = True;
        focusIn.xfocus.display = display;
        focusIn.xfocus.window = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();
        focusIn.xfocus.mode = NotifyNormal;
        focusIn.xfocus.detail = NotifyNonlinear;

        {
            const juce::XWindowSystemUtilities::ScopedXLock lock;
            putBackEvent() (display, &focusIn);
        }

        handOver (display);
        return;
    }
}

// What each event code was converted by before: Xlib's or an extension's conversion. Written on
// the message thread with the display locked, read wherever Xlib converts an event (under the
// same lock).
std::array<std::atomic<WireToEvent>, eventCodeCount> previousConversions {};

juce::MessageManager::MessageBase::Ptr& handOverMessage()
{
    static juce::MessageManager::MessageBase::Ptr message (new HandOverMessage());
    return message;
}

void askForHandOver()
{
    auto* message = static_cast<HandOverMessage*> (handOverMessage().get());

    if (! message->waiting.exchange (true))
        if (! message->post())
            message->waiting = false;
}

/** Xlib calls this as it puts an event from the wire into its queue, wherever that happens: also
    inside a request that waits for its reply, after which the socket shows nothing more to read. */
Bool convertAndAskForHandOver (::Display* display, XEvent* event, xEvent* wire)
{
    const auto previous = previousConversions[(size_t) (wire->u.u.type & 0x7f)].load (std::memory_order_acquire);
    const auto queued = previous != nullptr ? previous (display, event, wire) : False;

    if (! queued)
        return False;

    // Held only where they can be given back.
    if (event->type == FocusOut && putBackEvent() != nullptr && heldFocusOuts().hold (*event))
        return False;

    askForHandOver();
    return True;
}

void askForHandOversOn (::Display* display)
{
    // The message and Xlib's function exist before the first event can ask for them.
    handOverMessage();
    putBackEvent();

    if (const auto setWireToEvent = reinterpret_cast<SetWireToEvent> (FrameworkDisplay::findXlibFunction ("XESetWireToEvent")))
        for (int code = firstEventCode; code < eventCodeCount; ++code)
            if (const auto replaced = setWireToEvent (display, code, convertAndAskForHandOver); replaced != convertAndAskForHandOver)
                previousConversions[(size_t) code].store (replaced, std::memory_order_release);
}

} // namespace

void FrameworkEventQueue::install()
{
    FrameworkDisplay::changeOnMessageThread (askForHandOversOn);
}

void FrameworkEventQueue::handOverQueuedEvents()
{
    if (! juce::MessageManager::existsAndIsCurrentThread())
        return;

    if (auto* display = FrameworkDisplay::get())
    {
        handOver (display);
        handOverSettledFocusOuts (display);
    }
}

} // namespace halvern
