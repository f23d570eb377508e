#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace halvern
{

/** A message-thread timer for objects that a host may destroy on any thread. The framework's timer
    calls its callback through a pointer it read before letting go of its lock, so stopping one from
    another thread does not wait for a call under way, and an owner destroyed meanwhile has its
    callback called on a half-destroyed object. Here the framework's timer is an object of its own:
    detach() (also run by the destructor) stops it, waits for a call under way and leaves no call
    after it; the object itself is deleted on the message thread, where no call can be under way. */
class DetachableTimer
{
public:
    explicit DetachableTimer (std::function<void()> onTick);
    ~DetachableTimer();

    void startTimer (int intervalMs);
    void stopTimer();
    bool isTimerRunning() const;

    /** Any thread: after it returns the callback is never called again. Owners call it first in
        their destructors, while everything the callback reaches still exists. */
    void detach();

private:
    class Ticker;
    Ticker* ticker;

    JUCE_DECLARE_NON_COPYABLE (DetachableTimer)
};

} // namespace halvern
