#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

namespace halvern
{

/** One HTTP exchange at a time, for the background services.

    It follows no redirect, speaks only http and https, and can be cancelled from any other
    thread: a cancelled exchange ends at once, in whatever phase it is, so a worker that owns
    one never has to be killed. Cancelling is final for the object.
*/
class HttpClient
{
public:
    struct Request
    {
        juce::String url;
        juce::StringArray headers;              // "Name: value" lines
        bool post = false;
        juce::MemoryBlock body;                 // sent when post is true
        int connectionTimeoutMs = 0;            // also the stall limit of the transfer; 0 = none
        bool keepResponseBody = true;
        size_t maxResponseBytes = 1024 * 1024;  // a longer kept body fails the exchange
    };

    struct Response
    {
        bool completed = false;                 // a whole response arrived
        int statusCode = 0;
        juce::MemoryBlock body;

        bool isSuccess() const noexcept         { return completed && statusCode >= 200 && statusCode <= 299; }
    };

    HttpClient();
    ~HttpClient();

    /** Runs one exchange on the calling thread and waits for its end. */
    Response perform (const Request& request);

    /** Ends a running exchange at once and makes every later one fail without a connection. */
    void cancel();

    bool isCancelled() const noexcept           { return cancelled.load(); }

    /** The host part of an address, lower-case, without brackets, port or user. */
    static juce::String getHostName (const juce::String& url);

    /** https, or http to the loopback interface: the only addresses the services talk to. */
    static bool isAllowedServiceUrl (const juce::String& url);

private:
    std::atomic<bool> cancelled { false };
    juce::CriticalSection activeTransferLock;
    void* activeTransfer = nullptr;             // the running exchange's multi handle

    JUCE_DECLARE_NON_COPYABLE (HttpClient)
};

} // namespace halvern
