#pragma once

#include "FrameworkEventWake.h"
#include "MessageLoop.h"

namespace TessaryTest
{

/** Runs the message loop until the framework has seen every mouse button go up. It learns of a
    release only from the release event on one of its windows: a window removed before that event
    is read leaves it believing the button held, and it then ignores pointer entries and takes the
    next press as part of the old drag. Tests that press with xdotool wait for this before they
    take the window down. The release event can sit unread in the framework's queue: every look
    wakes its windows. */
inline bool runMessagesUntilTheButtonsAreUp()
{
    const FrameworkEventWake wake;

    return runMessagesUntil ([&]
    {
        wake.wakeEveryWindow();
        return ! juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown();
    }, waitDeadlineMs, 50);
}

} // namespace TessaryTest
