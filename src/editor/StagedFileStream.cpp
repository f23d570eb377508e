#include "editor/StagedFileStream.h"

#include "services/PrivateFiles.h"

#include <cstring>
#include <fcntl.h>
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

} // namespace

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

bool StagedFileStream::commit()
{
    if (file < 0 || finished)
        return false;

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
        return false;
    }

    // Held open over the rename, the replaced file is freed by the disk worker's close instead.
    const auto replaced = openReplacedFile (folder, targetName);

    if (::renameat (folder, hiddenName.toRawUTF8(), folder, targetName.toRawUTF8()) != 0)
    {
        if (replaced >= 0)
            ::close (replaced);

        removeHiddenFile();
        return false;
    }

    committed = true;
    hiddenFileCreated = false;
    diskWorker.closeLater (replaced);

    // The rename reaches the disk with the folder; the file's bytes already have, so until then a
    // crash leaves the old file or the new one, both whole.
    diskWorker.closeLater (std::exchange (folder, -1), true);
    return true;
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
