#pragma once

#include <juce_core/juce_core.h>

namespace halvern
{

/** An exclusive lock on a lock file, shared with every process of the user.

    Unlike the framework's inter-process lock, which uses record locks that belong to the whole
    process, this one belongs to its own open file description: two objects in one process
    (two plug-in binaries loaded by one host, each with its own copy of this code) exclude each
    other, and closing some other descriptor of the same file does not release it.
*/
class InterProcessFileLock
{
public:
    explicit InterProcessFileLock (juce::File lockFile);
    ~InterProcessFileLock();

    /** Waits without a time limit until the lock is held. False when the lock file cannot be
        opened or created (mode 0600) or the lock cannot be taken. */
    bool enter();

    void exit();

    bool isHeld() const noexcept        { return descriptor >= 0; }

private:
    juce::File lockFile;
    int descriptor = -1;

    JUCE_DECLARE_NON_COPYABLE (InterProcessFileLock)
};

} // namespace halvern
