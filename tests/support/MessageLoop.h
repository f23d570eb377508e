#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace TessaryTest
{

/** Runs the message loop (timers, broadcasts, asynchronous calls) for the given time. */
inline void runMessagesFor (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

/** Runs the message loop in short slices until the condition holds or the time is up; returns
    whether it held. */
inline bool runMessagesUntil (const std::function<bool()>& condition, int timeoutMs, int sliceMs = 10)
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

} // namespace TessaryTest
