#pragma once

#include <juce_core/juce_core.h>

/** Starts the desktop's helper programs without a shell reading their arguments. */
namespace halvern::DesktopOpener
{

/** Runs the program (looked up on PATH) with exactly these arguments, the first being the
    program: in a session of its own, without the host's open files, and reaped here. Waits until
    it ends, so callers start programs that return at once. True when it started and ended with
    status 0. */
bool run (const juce::StringArray& arguments);

/** Opens a folder or file in the desktop's file manager (xdg-open) and returns at once: the
    opener is forked off and outlives nothing of the host. True when it could be started. */
bool openInFileManager (const juce::File& file);

} // namespace halvern::DesktopOpener
