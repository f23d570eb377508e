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

// Each flush on its own costs about half a millisecond plus the time for its bytes, so a few
// stretches are enough to hide most of the flushing behind the writing.
constexpr size_t stretchBytes = 512 * 1024;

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

StagedFileStream::StagedFileStream (const juce::File& target, ProjectSaveWorker& workerToUse, size_t expectedSize)
    : worker (workerToUse), targetName (target.getFileName())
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
        // The worker may still be writing from the bytes.
        worker.waitUntilIdle();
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
        // The worker reads the bytes where they are: they move only once it has read them.
        worker.waitUntilIdle();
        capacity = juce::jmax (capacity * 2, size + numBytes);
        bytes.realloc (capacity);
    }

    std::memcpy (bytes.get() + size, data, numBytes);
    size += numBytes;

    if (size - handedOver >= stretchBytes)
        handOver (false);

    return true;
}

void StagedFileStream::finishWriting()
{
    if (file < 0 || finished)
        return;

    finished = true;
    handOver (true);
}

void StagedFileStream::handOver (bool last)
{
    const auto from = handedOver, to = size;
    handedOver = size;

    worker.post ([this, from, to, last]
    {
        if (failed)
            return;

        // Stretches are flushed as data only; the last flush also takes in the file's size.
        const auto ok = halvern::PrivateFiles::writeAll (file, bytes.get() + from, to - from) && (last ? ::fsync (file) : ::fdatasync (file)) == 0;

        if (! ok)
            failed = true;
    });
}

bool StagedFileStream::commit()
{
    if (file < 0 || committed)
        return false;

    finishWriting();
    worker.waitUntilIdle();

    const auto closed = ::close (file) == 0;
    file = -1;

    if (failed || ! closed)
    {
        removeHiddenFile();
        return false;
    }

    // Held open over the rename, the replaced file is freed by the worker's close instead.
    const auto replaced = openReplacedFile (folder, targetName);

    if (::renameat (folder, hiddenName.toRawUTF8(), folder, targetName.toRawUTF8()) != 0)
    {
        if (replaced >= 0)
            ::close (replaced);

        removeHiddenFile();
        return false;
    }

    committed = true;
    worker.closeLater (replaced);

    // The rename reaches the disk with the folder; the file's bytes already have, so until then a
    // crash leaves the old file or the new one, both whole.
    worker.closeLater (std::exchange (folder, -1), true);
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
