#include "kit/WebLinkButton.h"

#include <cerrno>
#include <spawn.h>
#include <string>
#include <sys/wait.h>

extern char** environ;

namespace halvern
{
namespace
{
bool isWebAddress (const juce::String& address)
{
    return address.startsWithIgnoreCase ("https://") || address.startsWithIgnoreCase ("http://");
}
} // namespace

WebLinkButton::WebLinkButton (const juce::String& linkText, const juce::URL& address)
    : juce::HyperlinkButton (linkText, address)
{
}

void WebLinkButton::clicked()
{
    openInBrowser (getURL().toString (true));
}

void WebLinkButton::clicked (const juce::ModifierKeys&)
{
    clicked();
}

bool WebLinkButton::openInBrowser (const juce::String& address)
{
    if (! isWebAddress (address))
        return false;

    // The address reaches the opener as "$1" and is never parsed by the shell. The opener runs in
    // the background, so this shell ends at once and is reaped here: the browser outlives the
    // host without leaving a zombie behind, and the message thread waits only for the fork.
    static constexpr const char* script =
        "(xdg-open \"$1\" || x-www-browser \"$1\") </dev/null >/dev/null 2>&1 &";

    std::string shell = "/bin/sh", name = "sh", option = "-c", command = script, argument = address.toStdString();
    char* const argv[] = { name.data(), option.data(), command.data(), name.data(), argument.data(), nullptr };

    posix_spawnattr_t attributes;

    if (posix_spawnattr_init (&attributes) != 0)
        return false;

    // A session of its own, like the framework's opener: closing the host's terminal or process
    // group does not take the browser with it.
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSID);

    // The host's open files and sockets stay with the host, not with a long-lived browser.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
   #if defined (__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    posix_spawn_file_actions_addclosefrom_np (&actions, 3);
   #endif

    pid_t pid = 0;
    const auto spawned = posix_spawn (&pid, shell.c_str(), &actions, &attributes, argv, environ) == 0;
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

} // namespace halvern
