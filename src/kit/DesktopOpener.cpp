#include "kit/DesktopOpener.h"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace halvern::DesktopOpener
{

bool run (const juce::StringArray& arguments)
{
    if (arguments.isEmpty() || arguments[0].isEmpty())
        return false;

    std::vector<std::string> storage;

    for (const auto& argument : arguments)
        storage.push_back (argument.toStdString());

    std::vector<char*> argv;

    for (auto& argument : storage)
        argv.push_back (argument.data());

    argv.push_back (nullptr);

    posix_spawnattr_t attributes;

    if (posix_spawnattr_init (&attributes) != 0)
        return false;

    // A session of its own: closing the host's terminal or process group does not take the
    // program with it.
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSID);

    // The host's open files and sockets stay with the host, and its terminal output stays clean.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);
   #if defined (__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    posix_spawn_file_actions_addclosefrom_np (&actions, 3);
   #endif

    pid_t pid = 0;
    const auto spawned = posix_spawnp (&pid, argv[0], &actions, &attributes, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy (&actions);
    posix_spawnattr_destroy (&attributes);

    if (! spawned)
        return false;

    int status = 0;

    while (waitpid (pid, &status, 0) < 0 && errno == EINTR)
    {
    }

    return WIFEXITED (status) && WEXITSTATUS (status) == 0;
}

bool openInFileManager (const juce::File& file)
{
    // setsid forks the opener off and returns at once, so the file manager never holds up the
    // message thread and the opener is reaped by the system, not left as a zombie of the host.
    return run ({ "setsid", "--fork", "xdg-open", file.getFullPathName() });
}

} // namespace halvern::DesktopOpener
