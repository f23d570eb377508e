#pragma once

#include "ServerHoldingInput.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/unix_diag.h>
#include <map>
#include <memory>
#include <poll.h>
#include <set>
#include <string>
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

/** The X connections of another process, told by their other ends as the kernel's socket
    diagnostics report them: the server's end of each is bound to its socket. Seeing another
    process's descriptors takes the right to trace it (root has it). */
inline std::set<int> xServerConnectionsOf (pid_t process)
{
    std::map<uint32_t, uint32_t> peerOf;
    std::map<uint32_t, std::string> nameOf;
    const auto diagnostics = ::socket (AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);

    if (diagnostics < 0)
        return {};

    struct
    {
        nlmsghdr header;
        unix_diag_req request;
    } question {};

    question.header.nlmsg_len = sizeof (question);
    question.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    question.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    question.request.sdiag_family = AF_UNIX;
    question.request.udiag_states = ~0u;
    question.request.udiag_show = UDIAG_SHOW_NAME | UDIAG_SHOW_PEER;

    auto done = ::send (diagnostics, &question, sizeof (question), 0) != (ssize_t) sizeof (question);

    while (! done)
    {
        alignas (nlmsghdr) char buffer[32768];
        const auto length = ::recv (diagnostics, buffer, sizeof (buffer), 0);
        done = length <= 0;

        for (size_t offset = 0; ! done && offset + sizeof (nlmsghdr) <= (size_t) length;)
        {
            const auto* message = reinterpret_cast<const nlmsghdr*> (buffer + offset);
            done = message->nlmsg_type == NLMSG_DONE || message->nlmsg_type == NLMSG_ERROR
                || message->nlmsg_len < NLMSG_LENGTH (sizeof (unix_diag_msg)) || offset + message->nlmsg_len > (size_t) length;

            if (done)
                break;

            const auto* socketInfo = static_cast<const unix_diag_msg*> (NLMSG_DATA (message));
            const auto* attributes = reinterpret_cast<const char*> (message) + NLMSG_LENGTH (sizeof (unix_diag_msg));
            const auto attributesLength = message->nlmsg_len - NLMSG_LENGTH (sizeof (unix_diag_msg));

            for (size_t at = 0; at + sizeof (rtattr) <= attributesLength;)
            {
                const auto* attribute = reinterpret_cast<const rtattr*> (attributes + at);

                if (attribute->rta_len < sizeof (rtattr) || at + attribute->rta_len > attributesLength)
                    break;

                const auto* data = reinterpret_cast<const char*> (attribute) + RTA_LENGTH (0);
                const auto dataLength = attribute->rta_len - RTA_LENGTH (0);

                if (attribute->rta_type == UNIX_DIAG_PEER && dataLength >= sizeof (uint32_t))
                    std::memcpy (&peerOf[socketInfo->udiag_ino], data, sizeof (uint32_t));
                else if (attribute->rta_type == UNIX_DIAG_NAME)
                    nameOf[socketInfo->udiag_ino] = std::string (data, dataLength);

                at += RTA_ALIGN (attribute->rta_len);
            }

            offset += NLMSG_ALIGN (message->nlmsg_len);
        }
    }

    ::close (diagnostics);

    std::set<int> found;
    const juce::File descriptors ("/proc/" + juce::String (process) + "/fd");

    for (const auto& entry : juce::RangedDirectoryIterator (descriptors, false, "*", juce::File::findFilesAndDirectories))
    {
        char target[64] {};
        const auto path = entry.getFile().getFullPathName();

        if (::readlink (path.toRawUTF8(), target, sizeof (target) - 1) <= 0)
            continue;

        unsigned long inode = 0;

        if (std::sscanf (target, "socket:[%lu]", &inode) != 1)
            continue;

        const auto peer = peerOf.find ((uint32_t) inode);

        if (peer != peerOf.end() && nameOf[peer->second].find (".X11-unix/X") != std::string::npos)
            found.insert (entry.getFile().getFileName().getIntValue());
    }

    return found;
}

inline pid_t currentThreadId()
{
    return (pid_t) ::syscall (SYS_gettid);
}

/** Another process's memory can be read here: its waits can be seen, not only its system calls. */
inline bool canReadMemoryOf (pid_t process)
{
    if (process == ::getpid())
        return true;

    const auto memory = ::open (("/proc/" + std::to_string (process) + "/mem").c_str(), O_RDONLY | O_CLOEXEC);

    if (memory < 0)
        return false;

    ::close (memory);
    return true;
}

/** The descriptor that a thread waits on alone and without a time limit, as Xlib does for the
    answer to a request, or -1 when it does something else. The thread is this process's unless
    another process is named. */
inline int descriptorAwaitedBy (pid_t thread, pid_t process = ::getpid())
{
    const auto self = process == ::getpid();
    const auto task = (self ? juce::String ("/proc/self") : "/proc/" + juce::String (process)) + "/task/" + juce::String (thread);
    const auto fields = juce::StringArray::fromTokens (juce::File (task + "/syscall").loadFileAsString(), false);

    // poll (fds, 1, -1): the descriptor set lives in the waiting thread's frame.
    if (fields.size() < 4 || fields[0] != juce::String (SYS_poll) || fields[2].getHexValue64() != 1 || (int) fields[3].getHexValue64() != -1)
        return -1;

    const auto address = (juce::pointer_sized_uint) fields[1].getHexValue64();

    if (address == 0)
        return -1;

    if (self)
        return reinterpret_cast<const pollfd*> (address)->fd;

    // Another process's frame is read through its memory file.
    const auto memory = ::open (("/proc/" + std::to_string (process) + "/mem").c_str(), O_RDONLY | O_CLOEXEC);

    if (memory < 0)
        return -1;

    pollfd waited {};
    const auto got = ::pread (memory, &waited, sizeof (waited), (off_t) address);
    ::close (memory);
    return got == (ssize_t) sizeof (waited) ? waited.fd : -1;
}

/** Sends input from another connection at the moment a thread of this process (or of another)
    waits for the answer to a request on one of the given X connections: the server is held from
    before the question until after the input, so the input arrives on that connection before the
    answer and is read with it. Looks for such a moment over a few holds of the server; when none
    comes (the connection asked nothing meanwhile, or the other process's waits cannot be seen)
    the input is sent without it. The work runs on a thread of its own while the waiting thread
    goes on with what it does (a host's message loop). */
class InputDuringAnAnswer
{
public:
    using Input = std::function<void (ServerHoldingInput&)>;

    InputDuringAnAnswer (pid_t waitingThread, std::set<int> connectionsToCatch, Input inputToSend)
        : InputDuringAnAnswer (::getpid(), waitingThread, std::move (connectionsToCatch), std::move (inputToSend))
    {
    }

    /** The thread and the connections are another process's. */
    InputDuringAnAnswer (pid_t process, pid_t waitingThread, std::set<int> connectionsToCatch, Input inputToSend)
        : owner (process), thread (waitingThread), connections (std::move (connectionsToCatch)), input (std::move (inputToSend))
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
            const auto attempts = canReadMemoryOf (owner) && ! connections.empty() ? 20 : 0;

            for (int attempt = 0; attempt < attempts && ! caught; ++attempt)
            {
                peer.hold();
                const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (500);

                while (! caught && std::chrono::steady_clock::now() < end)
                {
                    caught = connections.count (descriptorAwaitedBy (thread, owner)) > 0;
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

    const pid_t owner, thread;
    const std::set<int> connections;
    const Input input;
    ServerHoldingInput peer;
    std::atomic<bool> caught { false }, sent { false }, finished { false };
    std::thread worker;
};

} // namespace TessaryTest
