#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

namespace halvern
{

/** Name lookups that a waiting thread can give up on at any moment.

    The lookup itself runs on the C library's own helper threads (getaddrinfo_a, told to signal
    nobody), never on ours and never in our code: a thread that gives up simply stops waiting, and a
    lookup still stuck on a silent name server finishes later inside the C library, which is never
    unloaded, even after this plug-in is gone. Callers that ask for a name whose lookup is still
    under way wait for that same lookup instead of starting another, so a host that makes and
    drops instances in a loop leaves at most one lookup per name behind.
*/
class HostNameResolver
{
public:
    /** The numeric addresses of host ("127.0.0.1", "::1"), or none when the lookup failed, the time
        ran out (timeoutMs <= 0: no limit) or cancelled became true. A numeric host is returned as
        it is, at once. Polls cancelled at least every 50 ms. */
    static juce::StringArray resolve (const juce::String& host, const std::atomic<bool>& cancelled, int timeoutMs);

    /** How many lookups of host are under way (for tests: waiters share one). */
    static int getNumLookupsUnderWay (const juce::String& host);
};

} // namespace halvern
