#pragma once

// A child process that has ended stays in the process table until its parent waits for it, and
// juce::ChildProcess waits only when asked whether the child still runs (or for its exit code):
// one that is only read to its end, or killed, is left there. A test that polls a program that way
// leaves thousands, and on a busy machine the next fork fails for every program on it. The check
// names the tests after which more were left than before, and fails the run.

namespace TessaryTest
{

/** Child processes of this program that have ended and were never waited for. */
int countUnreapedChildProcesses();

/** Registers the check with the test framework; call once, after InitGoogleTest. */
void failTestsThatLeaveChildProcessesUnreaped();

} // namespace TessaryTest
