#include "services/HostNameResolver.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

namespace halvern
{
namespace
{
constexpr int pollIntervalMs = 50;

/** One asynchronous lookup. The C library keeps pointers into it until the lookup ends, so it is
    freed only after that, by whoever next finds it ended and unwatched; one whose owner went away
    first (the plug-in was unloaded) is left to the C library for good. */
struct Lookup
{
    std::string name;
    addrinfo hints {};
    gaicb request {};
    int waiters = 0;

    bool isUnderWay() const    { return gai_error (const_cast<gaicb*> (&request)) == EAI_INPROGRESS; }

    ~Lookup()
    {
        if (request.ar_result != nullptr)
            freeaddrinfo (request.ar_result);
    }
};

struct Registry
{
    std::mutex mutex;
    std::vector<Lookup*> lookups;
};

/** Never destroyed: lookups still under way when the plug-in goes stay reachable, not freed. */
Registry& getRegistry()
{
    static auto& registry = *new Registry();
    return registry;
}

/** Frees lookups that have ended and that nobody waits for. Called with the registry locked. */
void reclaimEndedLookups (std::vector<Lookup*>& lookups)
{
    for (auto i = lookups.begin(); i != lookups.end();)
    {
        if ((*i)->waiters == 0 && ! (*i)->isUnderWay())
        {
            delete *i;
            i = lookups.erase (i);
        }
        else
        {
            ++i;
        }
    }
}

bool isNumericAddress (const juce::String& host)
{
    in6_addr address {};
    return inet_pton (AF_INET, host.toRawUTF8(), &address) == 1 || inet_pton (AF_INET6, host.toRawUTF8(), &address) == 1;
}

juce::StringArray addressesOf (const addrinfo* results)
{
    juce::StringArray addresses;

    for (auto* entry = results; entry != nullptr; entry = entry->ai_next)
    {
        char text[INET6_ADDRSTRLEN] {};
        const void* raw = nullptr;

        if (entry->ai_family == AF_INET)
            raw = &reinterpret_cast<const sockaddr_in*> (entry->ai_addr)->sin_addr;
        else if (entry->ai_family == AF_INET6)
            raw = &reinterpret_cast<const sockaddr_in6*> (entry->ai_addr)->sin6_addr;

        if (raw != nullptr && inet_ntop (entry->ai_family, raw, text, sizeof (text)) != nullptr)
            addresses.addIfNotAlreadyThere (text);
    }

    return addresses;
}

/** Joins a lookup of the name that is still under way, or starts one. Null when none could start. */
Lookup* watchLookupOf (const std::string& name)
{
    auto& registry = getRegistry();
    const std::lock_guard<std::mutex> lock (registry.mutex);
    reclaimEndedLookups (registry.lookups);

    for (auto* lookup : registry.lookups)
    {
        if (lookup->name == name && lookup->isUnderWay())
        {
            ++lookup->waiters;
            return lookup;
        }
    }

    auto* lookup = new Lookup();
    lookup->name = name;
    lookup->hints.ai_family = AF_UNSPEC;
    lookup->hints.ai_socktype = SOCK_STREAM;
    lookup->request.ar_name = lookup->name.c_str();
    lookup->request.ar_request = &lookup->hints;

    gaicb* list[] = { &lookup->request };
    sigevent nobody {};
    nobody.sigev_notify = SIGEV_NONE;

    if (getaddrinfo_a (GAI_NOWAIT, list, 1, &nobody) != 0)
    {
        delete lookup;
        return nullptr;
    }

    lookup->waiters = 1;
    registry.lookups.push_back (lookup);
    return lookup;
}
} // namespace

juce::StringArray HostNameResolver::resolve (const juce::String& host, const std::atomic<bool>& cancelled, int timeoutMs)
{
    if (host.isEmpty() || cancelled.load())
        return {};

    if (isNumericAddress (host))
        return juce::StringArray (host);

    auto* lookup = watchLookupOf (host.toStdString());

    if (lookup == nullptr)
        return {};

    const auto startMs = juce::Time::getMillisecondCounterHiRes();
    const gaicb* list[] = { &lookup->request };

    while (! cancelled.load() && lookup->isUnderWay())
    {
        if (timeoutMs > 0 && juce::Time::getMillisecondCounterHiRes() - startMs >= timeoutMs)
            break;

        const timespec slice { 0, pollIntervalMs * 1000000L };
        gai_suspend (list, 1, &slice);
    }

    auto& registry = getRegistry();
    const std::lock_guard<std::mutex> lock (registry.mutex);
    --lookup->waiters;

    if (cancelled.load() || lookup->isUnderWay() || gai_error (&lookup->request) != 0)
        return {};

    return addressesOf (lookup->request.ar_result);
}

int HostNameResolver::getNumLookupsUnderWay (const juce::String& host)
{
    auto& registry = getRegistry();
    const std::lock_guard<std::mutex> lock (registry.mutex);
    const auto name = host.toStdString();
    return (int) std::count_if (registry.lookups.begin(), registry.lookups.end(),
                                [&name] (const Lookup* lookup) { return lookup->name == name && lookup->isUnderWay(); });
}

} // namespace halvern
