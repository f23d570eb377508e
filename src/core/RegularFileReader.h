#pragma once

#include <juce_core/juce_core.h>

#include <fcntl.h>

namespace Tessary
{

/** The one way files in the plug-in's folders are read (settings, project files, bridge requests).

    Only a regular file is read. What the name leads to is checked before it is opened, so a FIFO
    (whose open would wait for a writer) or a device (which may never end, or act when opened) is
    never opened at all; the open itself does not block and cannot adopt a terminal, and the open
    descriptor is checked again in case the name was replaced in between. Reading stops one byte
    past the caller's limit, so an endless or growing file costs no more than that.
*/
class RegularFileReader
{
public:
    enum class Links
    {
        follow, // a link to a regular file is read like the file
        refuse  // a link is reported as such and never followed
    };

    enum class Outcome
    {
        ok,
        missing,    // nothing under the name (or a folder on the way is missing)
        isLink,     // a symbolic link, with Links::refuse
        notRegular, // a folder, FIFO, socket or device, or a link to one
        tooLarge,   // more bytes than the limit
        empty,      // a regular file of 0 bytes (readAll only)
        readError
    };

    /** Opens name (relative to the folder descriptor directory, or a full path with AT_FDCWD) for
        reading. Returns the descriptor, which the caller closes, or -1; outcome tells why, and
        size receives the file's size when it is given. */
    static int open (int directory, const char* name, Links links, Outcome& outcome, juce::int64* size = nullptr);

    /** The whole file into bytes, when it holds 1 to maxBytes bytes. A file whose size is known
        to be above the limit is not read at all. */
    static Outcome readAll (int directory, const char* name, Links links, size_t maxBytes, juce::MemoryBlock& bytes);
    static Outcome readAll (const juce::File& file, Links links, size_t maxBytes, juce::MemoryBlock& bytes);
};

} // namespace Tessary
