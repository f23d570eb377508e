#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace TessaryTest
{

/** While alive, the process can open no further file or folder (EMFILE), as when it has used up
    its descriptors; the ones open stay usable. Process-wide: hold it only around a call. */
class NoNewDescriptors
{
public:
    NoNewDescriptors()
    {
        ::getrlimit (RLIMIT_NOFILE, &previous);

        // The lowest free descriptor becomes the limit: every lower one is taken.
        const auto lowestFree = ::open ("/dev/null", O_RDONLY | O_CLOEXEC);

        if (lowestFree < 0)
            return;

        ::close (lowestFree);
        rlimit limit = previous;
        limit.rlim_cur = (rlim_t) lowestFree;
        ::setrlimit (RLIMIT_NOFILE, &limit);
    }

    ~NoNewDescriptors()
    {
        ::setrlimit (RLIMIT_NOFILE, &previous);
    }

private:
    rlimit previous {};
};

} // namespace TessaryTest
