/*
 * Checks InterProcessFileLock, an exclusive lock taken on a file, using isHeldElsewhere to probe
 * the lock through an open file description of its own. The tests show that two lock objects in
 * one process exclude each other and that closing another descriptor of the file keeps the lock.
 * They also show that destruction releases it, and that a file in a missing folder or a directory
 * cannot be locked.
 */
#include "services/InterProcessFileLock.h"

#include "ScopedTemporaryHome.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <thread>

using halvern::InterProcessFileLock;
using halvern::testing::ScopedTemporaryHome;

namespace
{
/** Tries, without waiting, to take the file's lock through a description of its own. */
bool isHeldElsewhere (const juce::File& lockFile)
{
    const auto fd = ::open (lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CLOEXEC);

    // A file that cannot be opened counts as not held.
    if (fd < 0)
        return false;

    struct flock request {};
    request.l_type = F_WRLCK;
    request.l_whence = SEEK_SET;
    // Open file description locks conflict even inside one process, so a refusal with EAGAIN or
    // EACCES means another holder; a lock the probe itself gets goes away with the close.
    const auto held = ::fcntl (fd, F_OFD_SETLK, &request) != 0 && (errno == EAGAIN || errno == EACCES);
    ::close (fd);
    return held;
}
} // namespace

TEST (InterProcessFileLock, TwoLockObjectsOfOneProcessExcludeEachOther)
{
    const ScopedTemporaryHome home;
    const auto file = home.getFolder().getChildFile ("test.lock");

    InterProcessFileLock first (file), second (file);
    ASSERT_TRUE (first.enter());
    EXPECT_TRUE (isHeldElsewhere (file));

    std::atomic<bool> secondEntered { false };
    // enter blocks, so the second lock waits on its own thread and must still be waiting after 300
    // ms.
    std::thread waiter ([&] { secondEntered = second.enter(); });

    juce::Thread::sleep (300);
    EXPECT_FALSE (secondEntered.load());

    first.exit();
    waiter.join();
    EXPECT_TRUE (secondEntered.load());
    EXPECT_TRUE (isHeldElsewhere (file));

    second.exit();
    EXPECT_FALSE (isHeldElsewhere (file));
}

TEST (InterProcessFileLock, ClosingAnotherDescriptorOfTheFileKeepsTheLock)
{
    // The framework's record locks belong to the process and vanish when any of its
    // descriptors of the file is closed; these must not.
    const ScopedTemporaryHome home;
    const auto file = home.getFolder().getChildFile ("test.lock");

    InterProcessFileLock lock (file);
    ASSERT_TRUE (lock.enter());

    // The file is opened and closed both directly and through a JUCE read, each closing a separate
    // descriptor of it.
    const auto other = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE (other, 0);
    ::close (other);
    file.loadFileAsString();

    EXPECT_TRUE (isHeldElsewhere (file));
}

TEST (InterProcessFileLock, DestructionReleasesAndAnUnopenableFileFails)
{
    const ScopedTemporaryHome home;
    const auto file = home.getFolder().getChildFile ("test.lock");

    {
        InterProcessFileLock lock (file);
        ASSERT_TRUE (lock.enter());
        EXPECT_TRUE (lock.isHeld());
    }

    EXPECT_FALSE (isHeldElsewhere (file));

    // A lock file in a folder that does not exist makes enter fail and leaves nothing held; a
    // directory fails the same way.
    InterProcessFileLock inMissingFolder (home.getFolder().getChildFile ("missing/test.lock"));
    EXPECT_FALSE (inMissingFolder.enter());
    EXPECT_FALSE (inMissingFolder.isHeld());

    ASSERT_TRUE (home.getFolder().getChildFile ("folder.lock").createDirectory());
    InterProcessFileLock onFolder (home.getFolder().getChildFile ("folder.lock"));
    EXPECT_FALSE (onFolder.enter());
}
