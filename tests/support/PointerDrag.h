#pragma once

#include "MessageLoop.h"
#include "PointerRelease.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace TessaryTest
{

/** Presses the left button at from, moves to to in steps with xdotool, waits there and then does
    the given ending (the release, or keys before it); returns once xdotool is done and the
    framework has seen the buttons go up. The message loop runs meanwhile. */
inline bool dragWithPointer (juce::Point<int> from, juce::Point<int> to, const juce::StringArray& ending = { "mouseup", "1" })
{
    juce::StringArray command { "xdotool", "mousemove", juce::String (from.x), juce::String (from.y), "mousedown", "1",
                                "sleep", "0.2" };

    for (int i = 1; i <= 8; ++i)
    {
        const auto step = from + (to - from) * i / 8;
        command.addArray ({ "mousemove", juce::String (step.x), juce::String (step.y), "sleep", "0.1" });
    }

    command.addArray ({ "mousemove", juce::String (to.x + 2), juce::String (to.y + 2), "sleep", "0.3" });
    command.addArray (ending);

    juce::ChildProcess pointer;

    if (! pointer.start (command))
        return false;

    return runMessagesUntil ([&pointer] { return ! pointer.isRunning(); }) && runMessagesUntilTheButtonsAreUp();
}

} // namespace TessaryTest
