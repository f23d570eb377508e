#pragma once

#include "ServerHoldingInput.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <poll.h>
#include <set>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace TessaryTest
{

/** This process's connections to the X server: its sockets whose other end is the server's. */
inline std::set<int> xServerConnections()
{
    std::set<int> found;

    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc/self/fd"), false, "*", juce::File::findFilesAndDirectories))
    {
        const auto descriptor = entry.getFile().getFileName().getIntValue();
        sockaddr_un peer {};
        socklen_t length = sizeof (peer);

        if (::getpeername (descriptor, reinterpret_cast<sockaddr*> (&peer), &length) != 0 || peer.sun_family != AF_UNIX
            || length <= offsetof (sockaddr_un, sun_path))
            continue;

        // An abstract address starts with a zero byte; the rest reads the same.
        const auto pathLength = (size_t) length - offsetof (sockaddr_un, sun_path);
        const std::string path (peer.sun_path, pathLength);

        if (path.find (".X11-unix/X") != std::string::npos)
            found.insert (descriptor);
    }

    return found;
}

inline pid_t currentThreadId()
{
    return (pid_t) ::syscall (SYS_gettid);
}

/** The descriptor that a thread of this process waits on alone and without a time limit, as Xlib
    does for the answer to a request, or -1 when it does something else. */
inline int descriptorAwaitedBy (pid_t thread)
{
    const auto fields = juce::StringArray::fromTokens (juce::File ("/proc/self/task/" + juce::String (thread) + "/syscall").loadFileAsString(), false);

    // poll (fds, 1, -1): the descriptor set lives in the waiting thread's frame, readable here.
    if (fields.size() < 4 || fields[0] != juce::String (SYS_poll) || fields[2].getHexValue64() != 1 || (int) fields[3].getHexValue64() != -1)
        return -1;

    const auto* waited = reinterpret_cast<const pollfd*> ((juce::pointer_sized_uint) fields[1].getHexValue64());
    return waited != nullptr ? waited->fd : -1;
}

/** Sends input from another connection at the moment a thread of this process waits for the
    answer to a request on one of the given X connections: the server is held from before the
    question until after the input, so the input arrives on that connection before the answer and
    is read with it. Looks for such a moment over a few holds of the server; when none comes (the
    connection asked nothing meanwhile) the input is sent without it. The work runs on a thread of
    its own while the waiting thread goes on with what it does (a host's message loop). */
class InputDuringAnAnswer
{
public:
    using Input = std::function<void (ServerHoldingInput&)>;

    InputDuringAnAnswer (pid_t waitingThread, std::set<int> connectionsToCatch, Input inputToSend)
        : thread (waitingThread), connections (std::move (connectionsToCatch)), input (std::move (inputToSend))
    {
        worker = std::thread ([this] { run(); });
    }

    ~InputDuringAnAnswer()
    {
        if (worker.joinable())
            worker.join();
    }

    bool isFinished() const { return finished; }

    /** The input came while the thread waited for an answer on one of the connections. */
    bool caughtAnAnswer() const { return caught; }

    bool wasSent() const { return sent; }

private:
    void run()
    {
        if (peer.isUsable())
        {
            for (int attempt = 0; attempt < 20 && ! caught; ++attempt)
            {
                peer.hold();
                const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (500);

                while (! caught && std::chrono::steady_clock::now() < end)
                {
                    caught = connections.count (descriptorAwaitedBy (thread)) > 0;
                    std::this_thread::sleep_for (std::chrono::milliseconds (1));
                }

                if (caught)
                    input (peer);

                peer.release();

                if (! caught)
                    std::this_thread::sleep_for (std::chrono::milliseconds (50));
            }

            if (! caught)
                input (peer);

            sent = true;
        }

        finished = true;
    }

    const pid_t thread;
    const std::set<int> connections;
    const Input input;
    ServerHoldingInput peer;
    std::atomic<bool> caught { false }, sent { false }, finished { false };
    std::thread worker;
};

} // namespace TessaryTest
