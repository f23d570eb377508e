/*
 * Binds a UDP and a TCP socket on port 53 of the given address and, when both bind and a wake pipe
 * exists, runs serve on its own thread, which reads queries and answers none. Each query read
 * raises an atomic count, which the test thread reads through getQueryCount and waitForQueries.
 * The destructor writes a byte into the pipe so that serve's poll wakes and the loop ends, and
 * joins the thread before it closes any descriptor.
 */
#include "SilentNameServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

namespace TessaryTest
{
namespace
{
// Returns a bound IPv4 socket of the given type on port 53, listening if it is a stream socket, or
// -1 on any failure; a socket that fails after it is created is closed.
int bindSocket (int type, const std::string& address)
{
    const auto descriptor = ::socket (AF_INET, type | SOCK_CLOEXEC, 0);

    if (descriptor < 0)
        return -1;

    const int yes = 1;
    ::setsockopt (descriptor, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof (yes));

    sockaddr_in where {};
    where.sin_family = AF_INET;
    where.sin_port = htons (53);

    if (::inet_pton (AF_INET, address.c_str(), &where.sin_addr) != 1
        || ::bind (descriptor, reinterpret_cast<sockaddr*> (&where), sizeof (where)) != 0
        || (type == SOCK_STREAM && ::listen (descriptor, 16) != 0))
    {
        ::close (descriptor);
        return -1;
    }

    return descriptor;
}
} // namespace

std::string SilentNameServer::addressFromEnvironment()
{
    const auto* address = std::getenv ("TESSARY_SILENT_NAME_SERVER");
    return address != nullptr ? address : "";
}

SilentNameServer::SilentNameServer (const std::string& address)
{
    udp = bindSocket (SOCK_DGRAM, address);
    tcp = bindSocket (SOCK_STREAM, address);

    int wake[2];

    if (::pipe2 (wake, O_CLOEXEC) == 0)
    {
        wakeRead = wake[0];
        wakeWrite = wake[1];
    }

    // If a socket or the pipe is missing, no thread starts, so the destructor skips the wake-up
    // and only closes what was opened.
    if (isListening() && wakeRead >= 0)
        thread = std::thread ([this] { serve(); });
}

SilentNameServer::~SilentNameServer()
{
    if (thread.joinable())
    {
        const char stop = 1;
        (void) ! ::write (wakeWrite, &stop, 1);
        thread.join();
    }

    for (auto descriptor : { udp, tcp, wakeRead, wakeWrite })
        if (descriptor >= 0)
            ::close (descriptor);
}

bool SilentNameServer::waitForQueries (int count, int timeoutMs) const
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);

    while (queries.load() < count)
    {
        if (std::chrono::steady_clock::now() >= end)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    return true;
}

void SilentNameServer::serve()
{
    // Accepted connections are held open, read and never answered.
    std::vector<int> connections;

    for (;;)
    {
        std::vector<pollfd> watched { { wakeRead, POLLIN, 0 }, { udp, POLLIN, 0 }, { tcp, POLLIN, 0 } };

        for (auto connection : connections)
            watched.push_back ({ connection, POLLIN, 0 });

        if (::poll (watched.data(), (nfds_t) watched.size(), -1) < 0)
            continue;

        // The pipe is checked first, so a pending stop ends the loop even while queries are
        // waiting.
        if (watched[0].revents != 0)
            break;

        char buffer[4096];

        if (watched[1].revents & POLLIN)
            if (::recv (udp, buffer, sizeof (buffer), 0) > 0)
                ++queries;

        if (watched[2].revents & POLLIN)
            if (const auto connection = ::accept4 (tcp, nullptr, nullptr, SOCK_CLOEXEC); connection >= 0)
                connections.push_back (connection);

        // Slots from 3 on were filled from connections when the list was built, so a connection
        // accepted above does not shift them. A connection that reads 0 bytes or an error is
        // closed and removed.
        for (size_t i = 3; i < watched.size(); ++i)
        {
            if (watched[i].revents == 0)
                continue;

            // Every read that returns data counts as one query, so a TCP query that arrives in two
            // pieces counts twice.
            if (::recv (watched[i].fd, buffer, sizeof (buffer), 0) > 0)
            {
                ++queries;
                continue;
            }

            ::close (watched[i].fd);
            connections.erase (std::find (connections.begin(), connections.end(), watched[i].fd));
        }
    }

    for (auto connection : connections)
        ::close (connection);
}

} // namespace TessaryTest
