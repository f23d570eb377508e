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

    if (queued)
        askForHandOver();

    return queued;
}

void askForHandOversOn (::Display* display)
{
    // The message exists before the first event can ask for it.
    handOverMessage();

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
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (juce::X11Symbols::getInstance()->xConnectionNumber (display));
}

} // namespace halvern
