#include "LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace halvern::testing
{
namespace
{
// Every wait is a poll or sleep of this length, so a stop is seen within about 50 ms.
constexpr int pollIntervalMs = 50;
// Requests above 256 KiB, counting head and body, are dropped unrecorded.
constexpr size_t maximumRequestBytes = 256 * 1024;

juce::String reasonPhrase (int status)
{
    switch (status)
    {
        case 200: return "OK";
        case 204: return "No Content";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 404: return "Not Found";
        case 500: return "Internal Server Error";
        // Other statuses still get a non-empty reason phrase.
        default:  return "Status";
    }
}

/** The body length a request names: a plain decimal no larger than the server reads, else -1 (the
    request is dropped unrecorded rather than its body read past what arrived). */
long long contentLengthOf (const juce::String& value)
{
    const auto digits = value.trim();

    // Nine digits at most keeps the parse far from overflow before the size check; 999999999
    // passes this test but is over the 262144-byte limit.
    if (digits.isEmpty() || digits.length() > 9 || ! digits.containsOnly ("0123456789"))
        return -1;

    const auto length = digits.getLargeIntValue();
    return length <= (long long) maximumRequestBytes ? length : -1;
}

/** Where the head of a request ends (past its blank line) in the bytes received so far, counted in
    bytes whatever the header holds; -1 while it has not all arrived. */
int headerEndIn (const juce::MemoryBlock& received)
{
    static constexpr char blankLine[] = "\r\n\r\n";
    const auto* bytes = static_cast<const char*> (received.getData());
    const auto* end = bytes + received.getSize();
    // The offset returned is just past the blank line: a head "GET / HTTP/1.1\r\n\r\n" finds the
    // blank line at 14 and gives 18.
    const auto* found = std::search (bytes, end, blankLine, blankLine + 4);
    return found != end ? (int) (found - bytes) + 4 : -1;
}

/** Received bytes as text; empty when they are no UTF-8, whose last sequence the framework's
    decoder would finish past the end of what arrived. */
juce::String textOf (const char* bytes, int size)
{
    return juce::CharPointer_UTF8::isValidString (bytes, size) ? juce::String::fromUTF8 (bytes, size) : juce::String();
}

bool sendAll (int connection, const juce::MemoryBlock& data)
{
    auto* bytes = static_cast<const char*> (data.getData());
    auto remaining = data.getSize();

    while (remaining > 0)
    {
        // MSG_NOSIGNAL keeps a peer that closed early from raising SIGPIPE. A partial send loops
        // for the rest, and an error or zero gives up.
        const auto sent = ::send (connection, bytes, remaining, MSG_NOSIGNAL);

        if (sent <= 0)
            return false;

        bytes += sent;
        remaining -= (size_t) sent;
    }

    return true;
}
} // namespace

juce::String LoopbackHttpServer::ReceivedRequest::getHeader (const juce::String& name) const
{
    // Header names match case-insensitively and the first matching line wins; a missing header
    // gives an empty string.
    for (auto& line : juce::StringArray::fromLines (headerText))
        if (line.upToFirstOccurrenceOf (":", false, false).trim().equalsIgnoreCase (name))
            return line.fromFirstOccurrenceOf (":", false, false).trim();

    return {};
}

LoopbackHttpServer::LoopbackHttpServer()
{
    // Binding to port 0 lets the system choose a free port, read back afterwards with getsockname.
    listener = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);

    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    address.sin_port = 0;

    socklen_t length = sizeof (address);

    // A failure at any step throws from the constructor, so the serving thread is started only on
    // a listening socket.
    if (listener < 0
        || ::bind (listener, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0
        || ::listen (listener, 16) != 0
        || ::getsockname (listener, reinterpret_cast<sockaddr*> (&address), &length) != 0)
        throw std::runtime_error ("cannot listen on 127.0.0.1");

    port = ntohs (address.sin_port);
    thread = std::thread ([this] { serve(); });
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    // stopping must be set before the join, since serve leaves its loop only once it sees it.
    stopping = true;
    thread.join();
    ::close (listener);
}

juce::String LoopbackHttpServer::getUrl (const juce::String& path) const
{
    return "http://127.0.0.1:" + juce::String (port) + path;
}

void LoopbackHttpServer::setReply (const Reply& newReply)
{
    const std::lock_guard<std::mutex> lock (mutex);
    reply = newReply;
}

std::vector<LoopbackHttpServer::ReceivedRequest> LoopbackHttpServer::getRequests() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return requests;
}

int LoopbackHttpServer::getRequestCount() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return (int) requests.size();
}

bool LoopbackHttpServer::waitForRequestCount (int count, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock (mutex);
    return changed.wait_for (lock, std::chrono::milliseconds (timeoutMs), [&] { return (int) requests.size() >= count; });
}

bool LoopbackHttpServer::waitForHungConnectionClosedByClient (int timeoutMs) const
{
    std::unique_lock<std::mutex> lock (mutex);
    return changed.wait_for (lock, std::chrono::milliseconds (timeoutMs), [&] { return hungConnectionClosedByClient; });
}

void LoopbackHttpServer::serve()
{
    while (! stopping)
    {
        pollfd waiting { listener, POLLIN, 0 };

        // A timeout or error just loops back to check stopping.
        if (::poll (&waiting, 1, pollIntervalMs) <= 0)
            continue;

        const auto connection = ::accept4 (listener, nullptr, nullptr, SOCK_CLOEXEC);

        if (connection >= 0)
        {
            // Connections are handled one after another on this thread, so a hanging reply holds
            // off later connections until its client closes or the server stops.
            handleConnection (connection);
            ::close (connection);
        }
    }
}

void LoopbackHttpServer::handleConnection (int connection)
{
    juce::MemoryBlock received;
    int headerEnd = -1;
    size_t contentLength = 0;

    for (;;)
    {
        // The loop ends once the head and contentLength body bytes have arrived; while headerEnd
        // is still -1 this test cannot pass.
        if (headerEnd >= 0 && received.getSize() >= (size_t) headerEnd + contentLength)
            break;

        // A stop, an oversized request, a closed connection or a bad Content-Length each drop the
        // connection without recording it.
        if (stopping || received.getSize() > maximumRequestBytes)
            return;

        pollfd waiting { connection, POLLIN, 0 };

        if (::poll (&waiting, 1, pollIntervalMs) <= 0)
            continue;

        char buffer[4096];
        const auto count = ::recv (connection, buffer, sizeof (buffer), 0);

        if (count <= 0)
            return;

        received.append (buffer, (size_t) count);

        // The head is parsed once, when the blank line first appears, and without that blank line;
        // a later Content-Length line overrides an earlier one.
        if (headerEnd < 0 && (headerEnd = headerEndIn (received)) >= 0)
        {
            const auto head = textOf (static_cast<const char*> (received.getData()), headerEnd - 4);

            for (auto& line : juce::StringArray::fromLines (head))
            {
                if (line.upToFirstOccurrenceOf (":", false, false).trim().equalsIgnoreCase ("Content-Length"))
                {
                    const auto length = contentLengthOf (line.fromFirstOccurrenceOf (":", false, false));

                    if (length < 0)
                        return;

                    contentLength = (size_t) length;
                }
            }
        }
    }

    const auto head = textOf (static_cast<const char*> (received.getData()), headerEnd - 4);
    const auto requestLine = head.upToFirstOccurrenceOf ("\r\n", false, false);

    ReceivedRequest request;
    request.method = requestLine.upToFirstOccurrenceOf (" ", false, false);
    // The target is what lies between the first and last spaces of the request line, so "CONNECT
    // feed.tessary.test:443 HTTP/1.1" gives "feed.tessary.test:443".
    request.target = requestLine.fromFirstOccurrenceOf (" ", false, false).upToLastOccurrenceOf (" ", false, false);
    request.headerText = head.fromFirstOccurrenceOf ("\r\n", false, false);
    // Bytes past the declared length are left out of the body.
    request.body = textOf (static_cast<const char*> (received.getData()) + headerEnd, (int) contentLength);

    Reply answer;

    {
        // The reply is copied and the request recorded under one lock, so a reply set after this
        // point affects only later connections.
        const std::lock_guard<std::mutex> lock (mutex);
        answer = reply;
        requests.push_back (request);
    }

    changed.notify_all();

    // A hanging reply sends nothing and reads until the client closes, then sets the flag that
    // waitForHungConnectionClosedByClient waits on; anything the client sends meanwhile is read
    // and dropped.
    if (answer.hang)
    {
        while (! stopping)
        {
            pollfd waiting { connection, POLLIN, 0 };

            if (::poll (&waiting, 1, pollIntervalMs) <= 0)
                continue;

            char buffer[256];

            if (::recv (connection, buffer, sizeof (buffer), 0) <= 0)
            {
                {
                    const std::lock_guard<std::mutex> lock (mutex);
                    hungConnectionClosedByClient = true;
                }

                changed.notify_all();
                return;
            }
        }

        return;
    }

    // The delay runs in poll-interval sleeps so a stop cuts it short; 120 ms sleeps three times,
    // 150 ms in all.
    for (int waited = 0; waited < answer.delayMs && ! stopping; waited += pollIntervalMs)
        std::this_thread::sleep_for (std::chrono::milliseconds (pollIntervalMs));

    juce::MemoryOutputStream response;
    // Content-Length counts the body's UTF-8 bytes, and Connection: close matches serve closing
    // each connection after one reply.
    response << "HTTP/1.1 " << answer.status << " " << reasonPhrase (answer.status) << "\r\n"
             << "Content-Type: application/json\r\n"
             << "Content-Length: " << (int) answer.body.getNumBytesAsUTF8() << "\r\n"
             << "Connection: close\r\n";

    for (auto& header : answer.extraHeaders)
        response << header << "\r\n";

    response << "\r\n" << answer.body;
    // The result of the send is not checked; serve closes the connection either way.
    sendAll (connection, response.getMemoryBlock());
}

} // namespace halvern::testing
