#include "services/HostNameResolver.h"
#include "services/HttpClient.h"
#include "services/SettingsStore.h"
#include "services/TelemetryClient.h"
#include "services/UpdateChecker.h"
#include "support/Promptness.h"
#include "support/SilentNameServerFixture.h"

#include "ScopedTemporaryHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

// These run only under tests/support/with-silent-name-server.sh (ctest: unit_silent_name_server),
// where every name lookup goes to a server on this machine that never answers.

using halvern::HostNameResolver;
using halvern::HttpClient;

namespace
{
class SilentNameServerTest : public TessaryTest::WithSilentNameServer<::testing::Test>
{
protected:
    /** Runs destroy and returns how long it took, in milliseconds. */
    template <typename Destroy>
    static double millisecondsFor (Destroy&& destroy)
    {
        const auto start = std::chrono::steady_clock::now();
        destroy();
        return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
    }

    halvern::testing::ScopedTemporaryHome home;
};

TEST_F (SilentNameServerTest, CancellingEndsAnExchangeWhoseNameNeverResolves)
{
    // Several clients in a row, as instances made and dropped in a loop: each ends at once, and
    // all of them wait on one lookup rather than leaving one each behind.
    const juce::String host ("feed-a.tessary.test");

    for (int round = 0; round < 5; ++round)
    {
        HttpClient client;
        HttpClient::Request request;
        request.url = "https://" + host + "/api/updates/tessary.json";
        request.connectionTimeoutMs = 4 * TessaryTest::waitDeadlineMs;   // a cancel that waited for it would hang

        HttpClient::Response response;
        std::thread worker ([&] { response = client.perform (request); });
        ASSERT_TRUE (server->waitForQueries (1, TessaryTest::waitDeadlineMs));
        std::this_thread::sleep_for (std::chrono::milliseconds (100));

        const auto elapsed = millisecondsFor ([&] { client.cancel(); worker.join(); });
        EXPECT_FALSE (response.completed);
        TESSARY_EXPECT_PROMPT (elapsed, 500, "cancelling in round " << round);
    }

    EXPECT_EQ (HostNameResolver::getNumLookupsUnderWay (host), 1);
}

TEST_F (SilentNameServerTest, LookupsGiveUpWhenTheirTimeRunsOut)
{
    std::atomic<bool> never { false };
    const auto elapsed = millisecondsFor ([&]
    {
        EXPECT_TRUE (HostNameResolver::resolve ("slow.tessary.test", never, 300).isEmpty());
    });

    EXPECT_GE (elapsed, 290.0);

    // Numeric addresses need no lookup.
    EXPECT_EQ (HostNameResolver::resolve ("127.0.0.1", never, 300), juce::StringArray ("127.0.0.1"));
    EXPECT_EQ (HostNameResolver::resolve ("::1", never, 300), juce::StringArray ("::1"));
    TESSARY_EXPECT_PROMPT (elapsed, 1000, "a lookup with 300 ms to go");
}

TEST_F (SilentNameServerTest, ServicesWaitingForANameAreDestroyedAtOnce)
{
    {
        auto checker = std::make_unique<halvern::UpdateChecker> (halvern::UpdateChecker::Config {
            "tessary", "Tessary", "1.3.6", "https://feed-b.tessary.test/api/updates/tessary.json", "HALVERN/Tessary" });
        checker->checkOnStartup();
        ASSERT_TRUE (server->waitForQueries (1, TessaryTest::waitDeadlineMs));
        TESSARY_EXPECT_PROMPT (millisecondsFor ([&] { checker.reset(); }), 1000, "destroying the update checker");
    }

    halvern::TelemetryConfig config;
    config.productSlug = "tessary";
    config.productName = "Tessary";
    config.version = "1.3.6";
    config.endpoint = "https://telemetry.tessary.test/api/telemetry/heartbeat";
    config.settingsFolder = "HALVERN/Tessary";
    config.format = "vst3";
    config.consentVersion = "2026-07-10";
    config.startupDelayMs = 0;
    config.requestTimeoutMs = 4 * TessaryTest::waitDeadlineMs;   // a destroy that waited for it would hang

    auto client = std::make_unique<halvern::TelemetryClient> (config);
    client->setTelemetryEnabled (true);
    const auto before = server->getQueryCount();
    client->sendDailyHeartbeatIfAllowed();
    ASSERT_TRUE (server->waitForQueries (before + 1, TessaryTest::waitDeadlineMs));
    TESSARY_EXPECT_PROMPT (millisecondsFor ([&] { client.reset(); }), 1000, "destroying the telemetry client");
}
} // namespace
