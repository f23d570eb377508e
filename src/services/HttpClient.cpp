#include "services/HttpClient.h"

#include "services/HostNameResolver.h"

#include <curl/curl.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace halvern
{
namespace
{
bool initialiseCurlOnce()
{
    // The framework may use curl as well; a function-local static keeps our own
    // initialisation to one call per process copy.
    static const bool initialised = curl_global_init (CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return initialised;
}

struct ResponseSink
{
    juce::MemoryBlock* body = nullptr;
    size_t received = 0;
    size_t limit = 0;
    bool keep = true;
};

size_t writeResponseBytes (char* data, size_t size, size_t count, void* userData)
{
    auto& sink = *static_cast<ResponseSink*> (userData);
    const auto length = size * count;

    if (sink.keep)
    {
        if (length > sink.limit - sink.received)
            return 0; // stops the transfer with a write error

        sink.body->append (data, length);
    }

    sink.received += length;
    return length;
}

/** Everything curl allocates for one exchange, released in the right order. */
struct Transfer
{
    CURLM* multi = nullptr;
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    curl_slist* resolveList = nullptr;
    bool added = false;

    ~Transfer()
    {
        if (added)
            curl_multi_remove_handle (multi, easy);

        if (easy != nullptr)
            curl_easy_cleanup (easy);

        if (multi != nullptr)
            curl_multi_cleanup (multi);

        if (headerList != nullptr)
            curl_slist_free_all (headerList);

        if (resolveList != nullptr)
            curl_slist_free_all (resolveList);
    }
};

/** The parts of an address as curl reads it; port is 0 when none is written. */
struct UrlParts
{
    juce::String scheme, host;
    int port = 0;
};

UrlParts readUrl (const juce::String& url, unsigned int flags)
{
    UrlParts parts;

    if (auto* handle = curl_url())
    {
        if (curl_url_set (handle, CURLUPART_URL, url.toRawUTF8(), flags) == CURLUE_OK)
        {
            const auto get = [handle] (CURLUPart what)
            {
                char* part = nullptr;
                juce::String text;

                if (curl_url_get (handle, what, &part, 0) == CURLUE_OK && part != nullptr)
                    text = juce::String (juce::CharPointer_UTF8 (part));

                curl_free (part);
                return text;
            };

            parts.scheme = get (CURLUPART_SCHEME).toLowerCase();
            parts.host = get (CURLUPART_HOST).toLowerCase();
            parts.port = get (CURLUPART_PORT).getIntValue();

            if (parts.host.startsWithChar ('[') && parts.host.endsWithChar (']'))
                parts.host = parts.host.substring (1, parts.host.length() - 1);
        }

        curl_url_cleanup (handle);
    }

    return parts;
}

/** The proxy curl would take from the environment for this scheme: "<scheme>_proxy" (for https
    also in upper case; for http only in lower case), then all_proxy or ALL_PROXY. Empty: none. */
juce::String findProxyInEnvironment (const juce::String& scheme)
{
    juce::StringArray names { scheme + "_proxy" };

    if (scheme != "http")
        names.add (scheme.toUpperCase() + "_PROXY");

    names.add ("all_proxy");
    names.add ("ALL_PROXY");

    for (auto& name : names)
        if (const auto* value = std::getenv (name.toRawUTF8()))
            return juce::String (juce::CharPointer_UTF8 (value)).trim();

    return {};
}

/** "host:port:address,address" for curl's own address table; IPv6 addresses in brackets. */
juce::String resolveEntry (const UrlParts& parts, const juce::StringArray& addresses)
{
    juce::StringArray written;

    for (auto& address : addresses)
        written.add (address.containsChar (':') ? "[" + address + "]" : address);

    const auto host = parts.host.containsChar (':') ? "[" + parts.host + "]" : parts.host;
    return host + ":" + juce::String (parts.port) + ":" + written.joinIntoString (",");
}

/** Every name is looked up before curl runs (resolveNames); a lookup of curl's own could hold up
    the end of a cancelled exchange for as long as a silent name server keeps it, so none starts. */
int refuseCurlsOwnLookup (void*, void*, void*)
{
    return 1;
}

bool isLoopbackHostName (const juce::String& host)
{
    if (host == "localhost")
        return true;

    in_addr v4 {};

    if (inet_pton (AF_INET, host.toRawUTF8(), &v4) == 1)
        return (ntohl (v4.s_addr) >> 24) == 127;

    in6_addr v6 {};

    if (inet_pton (AF_INET6, host.toRawUTF8(), &v6) == 1)
        return std::memcmp (&v6, &in6addr_loopback, sizeof (v6)) == 0;

    return false;
}

/** Looks up, before curl runs, every name the exchange connects to (the host, or the proxy the
    environment names) and hands the addresses to curl. False when a lookup fails or is cancelled. */
bool resolveNames (CURL* easy, const HttpClient::Request& request, const std::atomic<bool>& cancelled,
                   curl_slist*& resolveList)
{
    auto target = readUrl (request.url, 0);

    if (target.host.isEmpty())
        return false;

    if (target.port <= 0)
        target.port = target.scheme == "https" ? 443 : 80;

    // This machine is always reached directly.
    const auto proxy = isLoopbackHostName (target.host) ? juce::String() : findProxyInEnvironment (target.scheme);
    std::vector<UrlParts> names;

    if (proxy.isEmpty())
    {
        names.push_back (target);
    }
    else
    {
        auto proxyParts = readUrl (proxy, CURLU_NON_SUPPORT_SCHEME | CURLU_GUESS_SCHEME);

        if (proxyParts.host.isEmpty())
            return false;

        if (proxyParts.port <= 0)
            proxyParts.port = proxyParts.scheme == "https" ? 443 : 1080;

        names.push_back (proxyParts);

        // Through these the client itself looks up the host it asks the proxy for.
        if (proxyParts.scheme == "socks4" || proxyParts.scheme == "socks5")
            names.push_back (target);
    }

    // Given explicitly, so curl reads no proxy of its own from the environment.
    if (curl_easy_setopt (easy, CURLOPT_PROXY, proxy.toRawUTF8()) != CURLE_OK)
        return false;

    const auto startMs = juce::Time::getMillisecondCounterHiRes();

    for (auto& name : names)
    {
        auto remainingMs = 0;

        if (request.connectionTimeoutMs > 0)
        {
            remainingMs = request.connectionTimeoutMs - (int) (juce::Time::getMillisecondCounterHiRes() - startMs);

            if (remainingMs <= 0)
                return false;
        }

        const auto addresses = HostNameResolver::resolve (name.host, cancelled, remainingMs);

        if (addresses.isEmpty())
            return false;

        auto* extended = curl_slist_append (resolveList, resolveEntry (name, addresses).toRawUTF8());

        if (extended == nullptr)
            return false;

        resolveList = extended;
    }

    return curl_easy_setopt (easy, CURLOPT_RESOLVE, resolveList) == CURLE_OK
        && curl_easy_setopt (easy, CURLOPT_RESOLVER_START_FUNCTION, refuseCurlsOwnLookup) == CURLE_OK;
}
} // namespace

HttpClient::HttpClient() = default;

HttpClient::~HttpClient() = default;

juce::String HttpClient::getHostName (const juce::String& url)
{
    // The host as written, for rules that name hosts; curl's own reading decides where a
    // connection goes (readUrl).
    auto rest = url.trim();
    const auto schemeEnd = rest.indexOf ("://");

    if (schemeEnd <= 0)
        return {};

    rest = rest.substring (schemeEnd + 3);

    auto authorityEnd = rest.length();

    for (auto stop : { '/', '?', '#' })
    {
        const auto index = rest.indexOfChar (stop);

        if (index >= 0)
            authorityEnd = juce::jmin (authorityEnd, index);
    }

    auto authority = rest.substring (0, authorityEnd);
    authority = authority.substring (authority.lastIndexOfChar ('@') + 1);

    if (authority.startsWithChar ('['))
        return authority.substring (1).upToFirstOccurrenceOf ("]", false, false).toLowerCase();

    return authority.upToFirstOccurrenceOf (":", false, false).toLowerCase();
}

bool HttpClient::isAllowedServiceUrl (const juce::String& url)
{
    const auto parts = readUrl (url, 0);

    if (parts.host.isEmpty())
        return false;

    return parts.scheme == "https" || (parts.scheme == "http" && isLoopbackHostName (parts.host));
}

HttpClient::Response HttpClient::perform (const Request& request)
{
    Response response;

    if (cancelled.load() || ! initialiseCurlOnce())
        return response;

    Transfer transfer;
    transfer.multi = curl_multi_init();
    transfer.easy = curl_easy_init();

    if (transfer.multi == nullptr || transfer.easy == nullptr)
        return response;

    ResponseSink sink;
    sink.body = &response.body;
    sink.keep = request.keepResponseBody;
    sink.limit = request.maxResponseBytes;

    auto* easy = transfer.easy;
    const auto userAgent = juce::String ("curl/") + curl_version_info (CURLVERSION_NOW)->version;
    bool ok = curl_easy_setopt (easy, CURLOPT_URL, request.url.toRawUTF8()) == CURLE_OK
           && curl_easy_setopt (easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK
           && curl_easy_setopt (easy, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK
           && curl_easy_setopt (easy, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK
           && curl_easy_setopt (easy, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1") == CURLE_OK
           && curl_easy_setopt (easy, CURLOPT_USERAGENT, userAgent.toRawUTF8()) == CURLE_OK
           && curl_easy_setopt (easy, CURLOPT_WRITEFUNCTION, writeResponseBytes) == CURLE_OK
           && curl_easy_setopt (easy, CURLOPT_WRITEDATA, &sink) == CURLE_OK;

    if (ok && request.connectionTimeoutMs > 0)
    {
        // As the framework's streams do: the connection time-out doubles as the stall limit.
        const auto seconds = (long) ((request.connectionTimeoutMs + 999) / 1000);
        ok = curl_easy_setopt (easy, CURLOPT_CONNECTTIMEOUT_MS, (long) request.connectionTimeoutMs) == CURLE_OK
          && curl_easy_setopt (easy, CURLOPT_LOW_SPEED_LIMIT, 100L) == CURLE_OK
          && curl_easy_setopt (easy, CURLOPT_LOW_SPEED_TIME, seconds) == CURLE_OK;
    }

    if (ok && request.post)
    {
        ok = curl_easy_setopt (easy, CURLOPT_POST, 1L) == CURLE_OK
          && curl_easy_setopt (easy, CURLOPT_POSTFIELDSIZE_LARGE, (curl_off_t) request.body.getSize()) == CURLE_OK
          && curl_easy_setopt (easy, CURLOPT_POSTFIELDS, request.body.getData()) == CURLE_OK;
    }

    auto headers = request.headers;

    if (request.post)
        headers.add ("Expect:"); // small bodies; never wait for a 100-continue

    for (auto& header : headers)
    {
        if (header.containsAnyOf ("\r\n"))
            return response;

        if (auto* extended = curl_slist_append (transfer.headerList, header.toRawUTF8()))
            transfer.headerList = extended;
        else
            return response;
    }

    if (ok && transfer.headerList != nullptr)
        ok = curl_easy_setopt (easy, CURLOPT_HTTPHEADER, transfer.headerList) == CURLE_OK;

    if (! ok || ! resolveNames (easy, request, cancelled, transfer.resolveList))
        return response;

    if (! ok || curl_multi_add_handle (transfer.multi, easy) != CURLM_OK)
        return response;

    transfer.added = true;

    {
        const juce::ScopedLock sl (activeTransferLock);

        if (cancelled.load())
            return response;

        activeTransfer = transfer.multi;
    }

    int running = 1;

    while (! cancelled.load())
    {
        if (curl_multi_perform (transfer.multi, &running) != CURLM_OK || running == 0)
            break;

        if (curl_multi_poll (transfer.multi, nullptr, 0, 1000, nullptr) != CURLM_OK)
            break;
    }

    {
        const juce::ScopedLock sl (activeTransferLock);
        activeTransfer = nullptr;
    }

    if (cancelled.load() || running != 0)
        return response;

    int remaining = 0;

    while (auto* message = curl_multi_info_read (transfer.multi, &remaining))
    {
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy)
        {
            if (message->data.result == CURLE_OK)
            {
                long statusCode = 0;

                if (curl_easy_getinfo (easy, CURLINFO_RESPONSE_CODE, &statusCode) == CURLE_OK)
                {
                    response.completed = true;
                    response.statusCode = (int) statusCode;
                }
            }

            break;
        }
    }

    if (! response.completed)
        response.body.reset();

    return response;
}

void HttpClient::cancel()
{
    cancelled.store (true);

    const juce::ScopedLock sl (activeTransferLock);

    if (activeTransfer != nullptr)
        curl_multi_wakeup (static_cast<CURLM*> (activeTransfer));
}

} // namespace halvern
