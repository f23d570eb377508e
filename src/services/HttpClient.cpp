#include "services/HttpClient.h"

#include <curl/curl.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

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
    }
};

juce::String getCurlHostName (const juce::String& url, juce::String& scheme)
{
    juce::String host;

    if (auto* handle = curl_url())
    {
        if (curl_url_set (handle, CURLUPART_URL, url.toRawUTF8(), 0) == CURLUE_OK)
        {
            char* part = nullptr;

            if (curl_url_get (handle, CURLUPART_SCHEME, &part, 0) == CURLUE_OK && part != nullptr)
                scheme = juce::String (juce::CharPointer_UTF8 (part)).toLowerCase();

            curl_free (part);
            part = nullptr;

            if (curl_url_get (handle, CURLUPART_HOST, &part, 0) == CURLUE_OK && part != nullptr)
                host = juce::String (juce::CharPointer_UTF8 (part)).toLowerCase();

            curl_free (part);
        }

        curl_url_cleanup (handle);
    }

    if (host.startsWithChar ('[') && host.endsWithChar (']'))
        host = host.substring (1, host.length() - 1);

    return host;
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
} // namespace

HttpClient::HttpClient() = default;

HttpClient::~HttpClient() = default;

juce::String HttpClient::getHostName (const juce::String& url)
{
    // The host as written, for rules that name hosts; curl's own reading decides where a
    // connection goes (getCurlHostName).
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
    juce::String scheme;
    const auto host = getCurlHostName (url, scheme);

    if (host.isEmpty())
        return false;

    return scheme == "https" || (scheme == "http" && isLoopbackHostName (host));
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
