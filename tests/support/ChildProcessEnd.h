#pragma once

// juce::ChildProcess waits for its child only when asked whether it still runs (or for its exit
// code). A program that is only read to its end, or only killed, stays in the process table for
// as long as the test program runs; one test that polls a program that way leaves thousands, and
// on a busy machine the next fork fails.

#include "MessageLoop.h"

#include <juce_core/juce_core.h>

namespace TessaryTest
{

/** Waits for the started program to end, killing it when it has not by the deadline. */
inline void reap (juce::ChildProcess& process, int timeoutMs = waitDeadlineMs)
{
    if (! process.waitForProcessToFinish (timeoutMs))
    {
        process.kill();
        process.waitForProcessToFinish (waitDeadlineMs);
    }
}

/** Ends the started program now if it still runs, and waits for it. */
inline void killAndReap (juce::ChildProcess& process)
{
    reap (process, 0);
}

/** Everything the started program writes, once it has ended and been waited for. */
inline juce::String readAllAndReap (juce::ChildProcess& process)
{
    const auto output = process.readAllProcessOutput();
    reap (process);
    return output;
}

/** Runs the program to its end and returns what it wrote; nothing when it cannot be started. */
inline juce::String outputOf (const juce::StringArray& command,
                              int streams = juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr)
{
    juce::ChildProcess process;
    return process.start (command, streams) ? readAllAndReap (process) : juce::String();
}

} // namespace TessaryTest
