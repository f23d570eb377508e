#include "LoopbackHttpServer.h"

#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

using halvern::testing::LoopbackHttpServer;

namespace
{

/** Sends the bytes as one request and reads until the server closes the connection, so requests
    sent one after another are handled in that order. */
void exchange (int port, const std::string& request)
{
    const auto connection = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE (connection, 0);

    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    address.sin_port = htons ((uint16_t) port);

    if (::connect (connection, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0
        || ::send (connection, request.data(), request.size(), MSG_NOSIGNAL) != (ssize_t) request.size())
    {
        ::close (connection);
        FAIL() << "could not send to the server";
    }

    ::shutdown (connection, SHUT_WR);

    const auto closedByServer = TessaryTest::pollUntil ([connection]
    {
        pollfd waiting { connection, POLLIN, 0 };
        char buffer[256];
        return ::poll (&waiting, 1, 0) > 0 && ::recv (connection, buffer, sizeof (buffer), MSG_DONTWAIT) <= 0;
    });

    ::close (connection);
    EXPECT_TRUE (closedByServer);
}

std::string postWithLength (const std::string& length, const std::string& body)
{
    return "POST /broken HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + length + "\r\n\r\n" + body;
}

// A client's length is never trusted to say how much of the buffer is body: a negative one wraps
// around to a huge one, and the body would be read up to whatever zero byte follows it in memory.
TEST (LoopbackHttpServer, DropsARequestWhoseLengthIsNoPlainNumberAndReadsTheNextByTheBytes)
{
    LoopbackHttpServer server;

    for (const auto* length : { "-1", "-3", "", "12abc", "0x10", "99999999999999999999", "300000" })
    {
        SCOPED_TRACE (length);
        exchange (server.getPort(), postWithLength (length, "{}"));
    }

    // Past a header with text beyond ASCII, the body starts where its bytes do.
    const std::string body = "{\"daw\": \"Caf\xc3\xa9\"}";
    exchange (server.getPort(), "POST /whole HTTP/1.1\r\nX-Name: Caf\xc3\xa9\r\nContent-Length: "
                                    + std::to_string (body.size()) + "\r\n\r\n" + body);

    ASSERT_TRUE (server.waitForRequestCount (1, TessaryTest::waitDeadlineMs));
    const auto requests = server.getRequests();
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests.front().target, "/whole");
    EXPECT_EQ (requests.front().getHeader ("X-Name"), juce::String::fromUTF8 ("Caf\xc3\xa9"));
    EXPECT_EQ (requests.front().body, juce::String::fromUTF8 (body.c_str()));
}

} // namespace
