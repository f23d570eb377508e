#include "services/InterProcessFileLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace halvern
{
namespace
{
bool lockDescriptor (int fd)
{
    struct flock request {};
    request.l_type = F_WRLCK;
    request.l_whence = SEEK_SET;

    for (;;)
    {
        if (::fcntl (fd, F_OFD_SETLKW, &request) == 0)
            return true;

        if (errno == EINTR)
            continue;

        if (errno != EINVAL)
            return false;

        // Kernels without open-file-description locks: flock has the same ownership.
        while (::flock (fd, LOCK_EX) != 0)
            if (errno != EINTR)
                return false;

        return true;
    }
}
} // namespace

InterProcessFileLock::InterProcessFileLock (juce::File file)
    : lockFile (std::move (file))
{
}

InterProcessFileLock::~InterProcessFileLock()
{
    exit();
}

bool InterProcessFileLock::enter()
{
    if (descriptor >= 0)
        return true;

    // Never waits in the open, and takes only a regular file for its lock.
    const auto fd = ::open (lockFile.getFullPathName().toRawUTF8(),
                            O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600);

    if (fd < 0)
        return false;

    struct stat info {};

    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        ::close (fd);
        return false;
    }

    if (! lockDescriptor (fd))
    {
        ::close (fd);
        return false;
    }

    descriptor = fd;
    return true;
}

void InterProcessFileLock::exit()
{
    if (descriptor < 0)
        return;

    // Closing the only descriptor of this open file description releases its lock.
    ::close (descriptor);
    descriptor = -1;
}

} // namespace halvern
