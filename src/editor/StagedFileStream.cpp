#include "editor/StagedFileStream.h"

#include "services/PrivateFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace Tessary::ProjectFiles
{
namespace
{

// A flush costs about half a millisecond plus the time for its bytes: small stretches keep the
// last one short, and a worker that falls behind takes several stretches in one flush.
constexpr size_t stretchBytes = 256 * 1024;

/** The regular file a rename is about to replace, opened without following a link and without
    waiting on a pipe; -1 when there is none or it cannot be read. */
int openReplacedFile (int folder, const juce::String& name)
{
    const auto descriptor = ::openat (folder, name.toRawUTF8(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat status;

    if (descriptor >= 0 && (::fstat (descriptor, &status) != 0 || ! S_ISREG (status.st_mode)))
    {
        ::close (descriptor);
        return -1;
    }

    return descriptor;
}

StagedFileStream::Identity identityOf (const struct stat& status)
{
    return StagedFileStream::Identity { status.st_dev, status.st_ino, status.st_size, status.st_mtim, status.st_ctim };
}

/** The folder's lock over the last step of a library save, so that no other save, in this process
    or another, renames between one save's check and its rename. It is held for two system calls,
    so a wait is short unless the holder has stopped: after a second, or on a file system without
    such locks, the step goes on unlocked. */
class FolderLock
{
public:
    explicit FolderLock (int folderToLock)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + 1000;

        for (;;)
        {
            if (::flock (folderToLock, LOCK_EX | LOCK_NB) == 0)
            {
                folder = folderToLock;
                return;
            }

            if ((errno != EWOULDBLOCK && errno != EINTR) || juce::Time::getMillisecondCounter() >= deadline)
                return;

            ::usleep (200);
        }
    }

    ~FolderLock()
    {
        if (folder >= 0)
            ::flock (folder, LOCK_UN);
    }

private:
    int folder = -1;

    JUCE_DECLARE_NON_COPYABLE (FolderLock)
};

} // namespace

std::optional<StagedFileStream::Identity> StagedFileStream::Identity::of (const juce::File& file)
{
    struct stat status;

    if (::stat (file.getFullPathName().toRawUTF8(), &status) != 0)
        return std::nullopt;

    return identityOf (status);
}

bool StagedFileStream::Identity::operator== (const Identity& other) const noexcept
{
    const auto same = [] (const struct timespec& a, const struct timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; };

    return device == other.device && inode == other.inode && size == other.size && same (modified, other.modified)
           && same (changed, other.changed);
}

StagedFileStream::StagedFileStream (const juce::File& target, ProjectSaveWorker& diskWorkerToUse, ProjectSaveWorker& hashWorkerToUse,
                                    size_t expectedSize)
    : diskWorker (diskWorkerToUse), hashWorker (hashWorkerToUse), targetName (target.getFileName())
{
    if (targetName.isEmpty())
        return;

    folder = ::open (target.getParentDirectory().getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    if (folder < 0)
        return;

    hiddenName = halvern::PrivateFiles::makeTemporaryName (targetName);

    // A document of the user's: the usual permissions (the umask decides), not a private file.
    file = ::openat (folder, hiddenName.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);

    if (file < 0)
        return;

    hiddenFileCreated = true;
    capacity = juce::jmax (expectedSize, (size_t) 4096);
    bytes.malloc (capacity);
}

StagedFileStream::~StagedFileStream()
{
    if (! committed)
    {
        // The workers may still be reading the bytes.
        waitForWorkers();
        removeHiddenFile();
    }

    if (folder >= 0)
        ::close (folder);
}

bool StagedFileStream::write (const void* data, size_t numBytes)
{
    if (file < 0 || finished)
        return false;

    if (numBytes > capacity - size)
    {
        // The workers read the bytes where they are: they move only once both have read them.
        waitForWorkers();
        capacity = juce::jmax (capacity * 2, size + numBytes);
        bytes.realloc (capacity);
    }

    std::memcpy (bytes.get() + size, data, numBytes);
    size += numBytes;

    if (size - handedOverToDisk.load (std::memory_order_relaxed) >= stretchBytes)
        handOver (false);

    return true;
}

void StagedFileStream::handOver (bool last)
{
    handedOverToDisk.store (size, std::memory_order_release);

    // Each job writes whatever has been handed over by the time it runs: a worker behind the
    // writer catches up in one write and one flush instead of one per stretch.
    diskWorker.post ([this, last]
    {
        if (failed)
            return;

        const auto end = handedOverToDisk.load (std::memory_order_acquire);
        auto ok = true;

        if (end > writtenToDisk)
        {
            // Stretches are flushed as data only; the last flush also takes in the file's size.
            ok = halvern::PrivateFiles::writeAll (file, bytes.get() + writtenToDisk, end - writtenToDisk)
              && (last || ::fdatasync (file) == 0);
            writtenToDisk = end;
        }

        if (! ok || (last && ::fsync (file) != 0))
            failed = true;
    });

    if (! last)
        hashWorker.post ([this, to = size] { hash.advance (bytes.get(), to); });
}

void StagedFileStream::waitForWorkers()
{
    diskWorker.waitUntilIdle();
    hashWorker.waitUntilIdle();
}

StagedFileStream::Outcome StagedFileStream::commit (const std::optional<Identity>& replacing)
{
    if (file < 0 || finished)
        return Outcome::failed;

    finished = true;
    handOver (true);

    // The last stretch is hashed here while the disk worker writes it.
    hashWorker.waitUntilIdle();
    sha256 = hash.finish (bytes.get(), size);
    diskWorker.waitUntilIdle();

    const auto closed = ::close (file) == 0;
    file = -1;

    if (failed || ! closed)
    {
        removeHiddenFile();
        return Outcome::failed;
    }

    // Held open over the rename, the replaced file is freed by the disk worker's close instead.
    const auto replaced = replacing.has_value() ? openReplacedFile (folder, targetName) : -1;
    const auto placed = placeFile (replacing);

    if (placed != Outcome::committed)
    {
        if (replaced >= 0)
            ::close (replaced);

        removeHiddenFile();
        return placed;
    }

    committed = true;
    hiddenFileCreated = false;
    diskWorker.closeLater (replaced);

    // The rename reaches the disk with the folder; the file's bytes already have, so until then a
    // crash leaves the old file or the new one, both whole.
    diskWorker.closeLater (std::exchange (folder, -1), true);
    return Outcome::committed;
}

StagedFileStream::Outcome StagedFileStream::placeFile (const std::optional<Identity>& replacing)
{
    const FolderLock lock (folder);
    const auto* hidden = hiddenName.toRawUTF8();
    const auto* target = targetName.toRawUTF8();

    if (! replacing.has_value())
    {
        // Checking first and renaming after would replace a file made in between.
        if (::renameat2 (folder, hidden, folder, target, RENAME_NOREPLACE) == 0)
            return Outcome::committed;

        if (errno == EEXIST)
            return Outcome::nameTaken;

        if (errno != EINVAL && errno != ENOSYS)
            return Outcome::failed;

        // A file system without that rename: a hard link is made only where no name stands either,
        // and the hidden name then goes.
        if (::linkat (folder, hidden, folder, target, 0) != 0)
            return errno == EEXIST ? Outcome::nameTaken : Outcome::failed;

        ::unlinkat (folder, hidden, 0);
        return Outcome::committed;
    }

    struct stat status;

    if (::fstatat (folder, target, &status, 0) != 0 || identityOf (status) != *replacing)
        return Outcome::targetChanged;

    return ::renameat (folder, hidden, folder, target) == 0 ? Outcome::committed : Outcome::failed;
}

void StagedFileStream::removeHiddenFile()
{
    if (file >= 0)
    {
        ::close (file);
        file = -1;
    }

    if (hiddenFileCreated && folder >= 0)
        ::unlinkat (folder, hiddenName.toRawUTF8(), 0);

    hiddenFileCreated = false;
}

} // namespace Tessary::ProjectFiles
