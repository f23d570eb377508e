#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace TessaryTest
{

/** How long a test waits for something that must happen (a window, a timer, a thread, a child
    process, an X server event). Generous on purpose: a loaded two-core machine under the
    sanitizers can be many times slower than a desktop, and a passing wait returns as soon as its
    condition holds. */
constexpr int waitDeadlineMs = 30000;

/** Runs the message loop (timers, broadcasts, asynchronous calls) for the given time. Only for
    letting things settle, or for checking that something does NOT happen within a short time;
    waiting for something to happen is runMessagesUntil's job. */
inline void runMessagesFor (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

/** Runs the message loop in short slices until the condition holds or the deadline passes;
    returns whether it held. */
inline bool runMessagesUntil (const std::function<bool()>& condition, int timeoutMs = waitDeadlineMs, int sliceMs = 10)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return condition();

        runMessagesFor (sliceMs);
    }

    return true;
}

/** Polls the condition without running the message loop (for waits on another thread, or off the
    message thread), until it holds or the deadline passes; returns whether it held. */
inline bool pollUntil (const std::function<bool()>& condition, int timeoutMs = waitDeadlineMs, int sliceMs = 2)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return condition();

        juce::Thread::sleep (sliceMs);
    }

    return true;
}

} // namespace TessaryTest
