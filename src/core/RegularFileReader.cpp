/*
 * Reads a named file only when it turns out to be a regular file, in two checks around the open.
 * open first inspects the name with fstatat, then opens it without blocking and inspects the open
 * descriptor again with fstat. readAll calls open, refuses a file already larger than the limit,
 * reads into a buffer that grows up to one byte past the limit, and then sorts the result into an
 * Outcome. The bytes are kept only on ok.
 */
#include "RegularFileReader.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace Tessary
{
namespace
{
RegularFileReader::Outcome outcomeOfFailedLookup (int error)
{
    // ENOTDIR means a component of the path is not a folder, so the name leads nowhere, just as
    // with ENOENT.
    return (error == ENOENT || error == ENOTDIR) ? RegularFileReader::Outcome::missing
                                                 : RegularFileReader::Outcome::readError;
}
} // namespace

int RegularFileReader::open (int directory, const char* name, Links links, Outcome& outcome, juce::int64* size)
{
    const auto refuseLinks = links == Links::refuse;
    struct stat info {};

    // With refuse, AT_SYMLINK_NOFOLLOW makes the check describe a link itself, so the S_ISLNK test
    // below can only succeed in that mode.
    if (::fstatat (directory, name, &info, refuseLinks ? AT_SYMLINK_NOFOLLOW : 0) != 0)
    {
        outcome = outcomeOfFailedLookup (errno);
        return -1;
    }

    if (S_ISLNK (info.st_mode))
    {
        outcome = Outcome::isLink;
        return -1;
    }

    if (! S_ISREG (info.st_mode))
    {
        outcome = Outcome::notRegular;
        return -1;
    }

    // O_NONBLOCK keeps a FIFO that replaced the file after the check from stalling the open, and
    // O_NOFOLLOW turns a link that appeared meanwhile into an ELOOP failure.
    const auto flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (refuseLinks ? O_NOFOLLOW : 0);
    const auto descriptor = ::openat (directory, name, flags);

    if (descriptor < 0)
    {
        outcome = errno == ELOOP && refuseLinks ? Outcome::isLink : outcomeOfFailedLookup (errno);
        return -1;
    }

    // This check is on the descriptor itself, so it covers whatever the name pointed to when
    // openat ran.
    if (::fstat (descriptor, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        ::close (descriptor);
        outcome = Outcome::notRegular;
        return -1;
    }

    if (size != nullptr)
        *size = (juce::int64) info.st_size;

    outcome = Outcome::ok;
    return descriptor;
}

RegularFileReader::Outcome RegularFileReader::readAll (int directory, const char* name, Links links,
                                                       size_t maxBytes, juce::MemoryBlock& bytes)
{
    auto outcome = Outcome::ok;
    juce::int64 size = 0;
    const auto descriptor = open (directory, name, links, outcome, &size);

    if (descriptor < 0)
        return outcome;

    // Both sides are compared as unsigned 64-bit values, so the signed size and the size_t limit
    // are compared without a sign mismatch.
    if ((juce::uint64) size > (juce::uint64) maxBytes)
    {
        ::close (descriptor);
        return Outcome::tooLarge;
    }

    // Sized for what the file held when it was opened; it may still grow or shrink meanwhile.
    bytes.setSize ((size_t) size + 1, false);
    // The spare byte lets a file that is still the opened size end with a read of 0, with no
    // resize. If it has grown, the buffer fills and triggers the growth below.
    size_t total = 0;

    for (;;)
    {
        if (total == bytes.getSize())
        {
            // Once maxBytes + 1 bytes are in, the file is known to be too large. For example, with
            // maxBytes 16 and size 10, the buffer goes from 11 to 17; filling it stops here with
            // total 17.
            if (total > maxBytes)
                break;

            bytes.setSize (juce::jmin (maxBytes + 1, total * 2), false);
        }

        const auto count = ::read (descriptor, static_cast<char*> (bytes.getData()) + total, bytes.getSize() - total);

        // A read interrupted by a signal is retried.
        if (count < 0 && errno == EINTR)
            continue;

        if (count < 0)
            outcome = Outcome::readError;

        if (count <= 0)
            break;

        total += (size_t) count;
    }

    ::close (descriptor);

    if (outcome == Outcome::ok && total > maxBytes)
        outcome = Outcome::tooLarge;
    else if (outcome == Outcome::ok && total == 0)
        outcome = Outcome::empty;

    // On every outcome but ok the block is emptied, so a caller never sees part of a file.
    bytes.setSize (outcome == Outcome::ok ? total : 0, false);
    return outcome;
}

RegularFileReader::Outcome RegularFileReader::readAll (const juce::File& file, Links links, size_t maxBytes,
                                                       juce::MemoryBlock& bytes)
{
    if (file.getFullPathName().isEmpty())
        return Outcome::missing;

    // AT_FDCWD resolves the full path name as an ordinary path.
    return readAll (AT_FDCWD, file.getFullPathName().toRawUTF8(), links, maxBytes, bytes);
}

} // namespace Tessary
