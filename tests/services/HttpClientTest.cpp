/*
 * Checks the HttpClient service against a LoopbackHttpServer on this machine. It covers which URLs
 * a service may use, how the host name is read, that a redirect comes back as a response, and that
 * a body limit or a cancel ends an exchange. It also covers how a proxy from the environment is
 * used. Each test fills a Request, calls perform and reads completed, statusCode, isSuccess or
 * body, while the server counts and records what reached it.
 */
#include "services/HttpClient.h"

#include "LoopbackHttpServer.h"
#include "support/MessageLoop.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <thread>

using halvern::HttpClient;
using halvern::testing::LoopbackHttpServer;

TEST (HttpClient, ServicesTalkHttpsOrPlainHttpOnlyToThisMachine)
{
    // Any https URL passes; plain http passes only for loopback hosts, including 127.1, other
    // 127.x addresses, localhost and [::1].
    for (auto* url : { "https://api.example/x", "HTTPS://api.example:8443/x?y=1", "http://127.0.0.1:9/x", "http://127.1/x",
                       "http://localhost:80/x", "http://[::1]:80/x", "http://127.200.0.1/x" })
        EXPECT_TRUE (HttpClient::isAllowedServiceUrl (url)) << url;

    // Plain http to other hosts is refused, and so are names that merely begin with a loopback
    // name, other schemes and strings with no host.
    for (auto* url : { "http://api.example/x", "http://localhost.example/x", "http://127.0.0.1.example/x", "http://10.0.0.1/x",
                       "http://[::2]/x", "ftp://127.0.0.1/x", "file:///etc/passwd", "https://", "", "not a url",
                       "javascript:alert(1)" })
        EXPECT_FALSE (HttpClient::isAllowedServiceUrl (url)) << url;
}

TEST (HttpClient, HostNameIsTheHostAsWritten)
{
    // The host is lower-cased and taken without user info, port or IPv6 brackets, and before any
    // query, so a query naming localhost does not count.
    const std::pair<const char*, const char*> cases[] = {
        { "http://LocalHost:8080/x", "localhost" }, { "https://user:pw@Api.Example/x", "api.example" },
        { "http://[::1]:80/x", "::1" }, { "http://127.1/x", "127.1" }, { "https://h.example?q=localhost", "h.example" },
        { "no scheme", "" },
    };

    for (auto& [url, host] : cases)
        EXPECT_EQ (HttpClient::getHostName (url), host) << url;
}

TEST (HttpClient, RedirectsAreReportedNotFollowed)
{
    LoopbackHttpServer server;
    // The Location points back at the same server, so a second request would show if the redirect
    // were followed; there is just one, and 301 is no success.
    server.setReply (LoopbackHttpServer::Reply::answer (301, "moved", { "Location: " + server.getUrl ("/next") }));

    HttpClient client;
    HttpClient::Request request;
    request.url = server.getUrl ("/first");
    const auto response = client.perform (request);

    EXPECT_TRUE (response.completed);
    EXPECT_EQ (response.statusCode, 301);
    EXPECT_FALSE (response.isSuccess());
    EXPECT_EQ (server.getRequestCount(), 1);
}

TEST (HttpClient, OversizedBodyFailsAndCancellingIsFinal)
{
    LoopbackHttpServer server;
    server.setReply (LoopbackHttpServer::Reply::answer (200, juce::String::repeatedString ("x", 5000)));

    HttpClient client;
    HttpClient::Request request;
    request.url = server.getUrl ("/big");
    // A 5000-byte body over a 4096-byte limit leaves the exchange incomplete, while an 8192-byte
    // limit lets the same body through whole.
    request.maxResponseBytes = 4096;
    EXPECT_FALSE (client.perform (request).completed);

    request.maxResponseBytes = 8192;
    const auto response = client.perform (request);
    EXPECT_TRUE (response.isSuccess());
    EXPECT_EQ (response.body.getSize(), 5000u);

    // A cancel from another thread ends a hanging exchange; later ones never connect.
    server.setReply (LoopbackHttpServer::Reply::hanging());
    // The canceller waits until the hanging request is the server's third, so cancel lands during
    // that exchange and not before it.
    std::thread canceller ([&] { server.waitForRequestCount (3, TessaryTest::waitDeadlineMs); client.cancel(); });
    EXPECT_FALSE (client.perform (request).completed);
    canceller.join();
    EXPECT_TRUE (server.waitForHungConnectionClosedByClient (TessaryTest::waitDeadlineMs));

    // Cancelling is final: this perform fails without connecting, so the server's count stays at
    // 3.
    EXPECT_FALSE (client.perform (request).completed);
    EXPECT_EQ (server.getRequestCount(), 3);
}

TEST (HttpClient, AProxyFromTheEnvironmentIsLookedUpAndUsedButNeverForThisMachine)
{
    // The proxy's name is looked up like any other (here it is an address) and the request goes
    // to it as a tunnel; the target's own name is left to the proxy.
    LoopbackHttpServer proxy;
    proxy.setReply (LoopbackHttpServer::Reply::answer (403, "no"));
    // Both variables point at the loopback proxy, which refuses with 403, so the request fails
    // once it reaches the proxy.
    const TessaryTest::ScopedEnvironment httpsProxy ("https_proxy", "http://127.0.0.1:" + juce::String (proxy.getPort()));
    const TessaryTest::ScopedEnvironment httpProxy ("http_proxy", "http://127.0.0.1:" + juce::String (proxy.getPort()));

    HttpClient client;
    HttpClient::Request request;
    request.url = "https://feed.tessary.test/api/updates/tessary.json";
    request.connectionTimeoutMs = 5000;
    EXPECT_FALSE (client.perform (request).isSuccess());

    // For an https target the proxy sees a single CONNECT naming host and port 443, not the full
    // URL.
    ASSERT_EQ (proxy.getRequestCount(), 1);
    EXPECT_EQ (proxy.getRequests()[0].method, "CONNECT");
    EXPECT_EQ (proxy.getRequests()[0].target, "feed.tessary.test:443");

    // This machine is reached directly, whatever the environment says.
    LoopbackHttpServer direct;
    direct.setReply (LoopbackHttpServer::Reply::answer (200, "ok"));
    // A loopback URL goes straight to its server, and the proxy's count stays at one.
    request.url = direct.getUrl ("/x");
    EXPECT_TRUE (client.perform (request).isSuccess());
    EXPECT_EQ (direct.getRequestCount(), 1);
    EXPECT_EQ (proxy.getRequestCount(), 1);
}
