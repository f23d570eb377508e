#pragma once

#include "MessageLoop.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace TessaryTest
{

/** Runs the message loop until the framework has seen every mouse button go up. It learns of a
    release only from the release event on one of its windows: a window removed before that event
    is read leaves it believing the button held, and it then ignores pointer entries and takes the
    next press as part of the old drag. Tests that press with xdotool wait for this before they
    take the window down. */
inline bool runMessagesUntilTheButtonsAreUp()
{
    return runMessagesUntil ([] { return ! juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown(); });
}

} // namespace TessaryTest
