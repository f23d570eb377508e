/*
 * Creates folders and files that only the current user may read. createFolder builds a missing
 * directory chain from the root down, each new level with mode 0700. writeNewFile opens a file
 * that must not exist yet, with mode 0600, then writes every byte, flushes it to disk and closes
 * it. A caller can write under a short hidden staging name and later rename the result over the
 * real file.
 */
#include "services/PrivateFiles.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace halvern::PrivateFiles
{

bool createFolder (const juce::File& folder)
{
    if (folder.isDirectory())
        return true;

    const auto parent = folder.getParentDirectory();

    // A root's parent is itself, which ends the recursion. Ancestors are created first, so mkdir
    // never fails because a parent is missing.
    if (parent != folder && ! createFolder (parent))
        return false;

    if (::mkdir (folder.getFullPathName().toRawUTF8(), 0700) == 0)
        return true;

    // Another process may create the folder between the check and mkdir. EEXIST counts as success
    // only when what exists is a directory and not a plain file.
    return errno == EEXIST && folder.isDirectory();
}

int createExclusive (int directory, const char* name)
{
    return ::openat (directory, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

bool writeAll (int descriptor, const void* data, size_t numBytes)
{
    auto* bytes = static_cast<const char*> (data);

    while (numBytes > 0)
    {
        const auto written = ::write (descriptor, bytes, numBytes);

        if (written < 0)
        {
            if (errno == EINTR)
                continue;

            return false;
        }

        bytes += written;
        // A short write moves on by the amount accepted: 100 bytes with 60 written leaves 40 for
        // the next pass.
        numBytes -= (size_t) written;
    }

    return true;
}

bool writeAllAndSync (int descriptor, const void* data, size_t numBytes)
{
    return writeAll (descriptor, data, numBytes) && ::fsync (descriptor) == 0;
}

bool writeNewFile (const juce::File& file, const juce::String& text)
{
    const auto descriptor = createExclusive (AT_FDCWD, file.getFullPathName().toRawUTF8());

    if (descriptor < 0)
        return false;

    const auto ok = writeAllAndSync (descriptor, text.toRawUTF8(), text.getNumBytesAsUTF8());
    // close runs even when writing failed, so the descriptor is released either way. A failing
    // close also fails the call.
    return (::close (descriptor) == 0) && ok;
}

juce::String makeTemporaryName (const juce::String& targetName)
{
    // At most 40 characters of the target's name (160 bytes) and 64 random bits: 182 bytes at
    // most, so a target whose own name is near the file system's limit can still be staged.
    return "." + targetName.substring (0, 40) + "." + juce::Uuid().toString().substring (0, 16) + ".tmp";
}

} // namespace halvern::PrivateFiles
