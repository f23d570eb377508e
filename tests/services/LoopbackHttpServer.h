#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace halvern::testing
{

/** A small HTTP/1.1 server on 127.0.0.1 (a free port) that stands in for the maker's web
    services in tests. It answers one connection at a time with the configured reply, records
    every request, and can hang without answering until the client gives up or it is destroyed.
    A request whose Content-Length is no plain number within what it reads is dropped unrecorded. */
class LoopbackHttpServer
{
public:
    struct Reply
    {
        int status = 200;
        juce::String body;
        juce::StringArray extraHeaders;     // "Name: value"
        bool hang = false;                  // never answer; hold the connection open
        int delayMs = 0;                    // wait before answering

        static Reply answer (int status, juce::String body, juce::StringArray extraHeaders = {}, int delayMs = 0)
        {
            Reply reply;
            reply.status = status;
            reply.body = std::move (body);
            reply.extraHeaders = std::move (extraHeaders);
            reply.delayMs = delayMs;
            return reply;
        }

        static Reply hanging()
        {
            Reply reply;
            reply.hang = true;
            return reply;
        }
    };

    struct ReceivedRequest
    {
        juce::String method;
        juce::String target;
        juce::String headerText;            // every header line, "\r\n" separated
        juce::String body;                  // empty when it was no UTF-8

        juce::String getHeader (const juce::String& name) const;
    };

    LoopbackHttpServer();
    ~LoopbackHttpServer();

    int getPort() const noexcept            { return port; }

    /** "http://127.0.0.1:PORT" followed by the path. */
    juce::String getUrl (const juce::String& path) const;

    void setReply (const Reply& reply);

    std::vector<ReceivedRequest> getRequests() const;
    int getRequestCount() const;
    bool waitForRequestCount (int count, int timeoutMs) const;

    /** True once a client closed a connection that the server was holding open unanswered. */
    bool waitForHungConnectionClosedByClient (int timeoutMs) const;

private:
    void serve();
    void handleConnection (int connection);

    int listener = -1;
    int port = 0;
    std::atomic<bool> stopping { false };
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    Reply reply;
    std::vector<ReceivedRequest> requests;
    bool hungConnectionClosedByClient = false;
    std::thread thread;
};

} // namespace halvern::testing
