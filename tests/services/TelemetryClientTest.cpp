/*
 * Tests the telemetry client against a loopback HTTP server inside a temporary home folder,
 * reading back the "telemetry" settings section through a second settings store on the same
 * folder. Most tests first store consent through a throwaway client, then build a fresh client
 * from makeConfig, fire a daily, on-open or playback trigger, and wait for the client's worker
 * thread to exit before counting requests and checking the stored dates. The playback tests pump
 * the message loop before checking, and the tests that expect no request pump it for a fixed time
 * so a wrong send has the chance to appear.
 */
#include "services/SettingsStore.h"
#include "services/TelemetryClient.h"
#include "support/MessageLoop.h"
#include "support/OutsideJson.h"

#include "LoopbackHttpServer.h"
#include "ScopedTemporaryHome.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <regex>

using halvern::SettingsStore;
using halvern::TelemetryClient;
using halvern::TelemetryConfig;
using halvern::testing::LoopbackHttpServer;
using halvern::testing::ScopedTemporaryHome;
using Reply = LoopbackHttpServer::Reply;

namespace
{
// The exact request target expected, so a test can show the heartbeat arrives at this path with
// nothing added to it.
constexpr const char* endpointPath = "/api/telemetry/heartbeat";
// One bound, shared with the test support deadline, for worker exits and for server-side waits.
constexpr int workerWaitMs = TessaryTest::waitDeadlineMs;

// Returns property names in stored order, so comparisons with a StringArray also check key order;
// a value that is not an object, such as a void section, gives an empty array.
juce::StringArray keysOf (const juce::var& object)
{
    juce::StringArray keys;

    if (auto* dynamicObject = object.getDynamicObject())
        for (auto& property : dynamicObject->getProperties())
            keys.add (property.name.toString());

    return keys;
}

// Runs the message loop until done returns true or the shared deadline passes; callers use the
// result as the outcome of the wait.
bool dispatchUntil (const std::function<bool()>& done)
{
    return TessaryTest::runMessagesUntil (done, TessaryTest::waitDeadlineMs, 20);
}

// Pumps messages for a fixed time, for cases that expect nothing to happen.
void dispatchFor (int milliseconds)
{
    TessaryTest::runMessagesFor (milliseconds);
}

class TelemetryClientTest : public ::testing::Test
{
protected:
    // A start-up delay of 0 lets attempts send at once, and the provider captures daw by value so
    // each config reports its own host; a blank host falls back to defaultDaw, which the step
    // table shows as the "Unknown" part of a key.
    TelemetryConfig makeConfig (const juce::String& format = "vst3", const juce::String& daw = "Bitwig Studio") const
    {
        TelemetryConfig config;
        config.productSlug = "tessary";
        config.productName = "Tessary";
        config.version = "1.3.6";
        config.endpoint = server.getUrl (endpointPath);
        config.settingsFolder = "HALVERN/Tessary";
        config.format = format;
        config.defaultDaw = "Unknown";
        config.dawProvider = [daw] { return daw; };
        config.consentVersion = "2026-07-10";
        config.welcomeVersion = "2026-08-26";
        config.startupDelayMs = 0;
        return config;
    }

    // An ASSERT inside a void helper ends only the helper, so the failure is recorded and the
    // calling test goes on.
    static void finishAttempt (TelemetryClient& client)
    {
        ASSERT_TRUE (client.waitForThreadToExit (workerWaitMs));
    }

    // The temporary client is destroyed at the end of the statement, so later clients read consent
    // from the settings file as a newly loaded instance would.
    void giveConsent()
    {
        TelemetryClient (makeConfig()).setTelemetryEnabled (true);
    }

    // Reads through the fixture's own store and is void until a client has written the section.
    juce::var section() const                       { return store.getSection ("telemetry"); }
    juce::String stored (const char* key) const     { return section()[key].toString(); }

    // Declared first so the temporary home exists before the server and store are built and
    // outlives both, since members are destroyed in reverse order.
    ScopedTemporaryHome home;
    LoopbackHttpServer server;
    // Uses the same folder as makeConfig so it sees what every client writes.
    SettingsStore store { "HALVERN/Tessary" };
};
} // namespace

//==============================================================================
TEST_F (TelemetryClientTest, FreshInstallationShowsTheWelcomeAndSendsNothing)
{
    TelemetryClient client (makeConfig());
    EXPECT_TRUE (client.shouldShowWelcome());
    EXPECT_FALSE (client.isTelemetryEnabled());

    client.sendDailyHeartbeatIfAllowed();
    finishAttempt (client);
    client.sendHeartbeatOnOpenIfAllowed();
    finishAttempt (client);

    // 1000 samples at 100 Hz is ten seconds, twice the 500-sample threshold the table test shows
    // for that rate, so only the missing consent keeps this silent.
    client.prepareForHostPlayback (100.0);
    client.recordHostPlayback (1000, true);
    dispatchFor (800);
    finishAttempt (client);

    EXPECT_EQ (server.getRequestCount(), 0);
    EXPECT_TRUE (section().isVoid()); // no install id made without consent
}

TEST_F (TelemetryClientTest, ConsentIsStoredWithAnInstallIdThatDisablingKeeps)
{
    TelemetryClient client (makeConfig());
    client.setTelemetryEnabled (true);
    EXPECT_TRUE (client.isTelemetryEnabled());

    const auto id = stored ("install_id");
    const auto firstSeen = stored ("first_seen_at_utc");
    EXPECT_TRUE (std::regex_match (id.toStdString(), std::regex ("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}"))) << id;
    EXPECT_LT (std::abs ((juce::Time::getCurrentTime() - juce::Time::fromISO8601 (firstSeen)).inSeconds()), 60.0);
    // The exact text pins key order and the defaults: welcome and ping dates stay empty and the
    // per-host map stays null until a heartbeat succeeds.
    EXPECT_EQ (juce::JSON::toString (section(), true),
               "{\"schema\": 1, \"install_id\": \"" + id + "\", \"first_seen_at_utc\": \"" + firstSeen
                   + "\", \"telemetry_enabled\": true, \"consent_version\": \"2026-07-10\", \"internal_build\": false, "
                     "\"welcome_version\": \"\", \"last_ping_date\": \"\", \"last_ping_dates_by_host\": null}");

    // Disabling changes only the flag; the id and first-seen time remain for a later re-enable.
    client.setTelemetryEnabled (false);
    EXPECT_FALSE (client.isTelemetryEnabled());
    EXPECT_FALSE ((bool) section()["telemetry_enabled"]);
    EXPECT_EQ (stored ("install_id"), id);
    EXPECT_EQ (stored ("first_seen_at_utc"), firstSeen);

    client.setTelemetryEnabled (true);
    EXPECT_EQ (stored ("install_id"), id);
    // Changing consent never sends anything by itself.
    EXPECT_EQ (server.getRequestCount(), 0);
}

TEST_F (TelemetryClientTest, WelcomeShowsUntilItsVersionIsAcknowledged)
{
    TelemetryClient client (makeConfig());
    ASSERT_TRUE (client.shouldShowWelcome());
    // Acknowledging stores the configured welcome version without creating an install id, since
    // there is no consent yet.
    client.acknowledgeWelcome();
    EXPECT_FALSE (client.shouldShowWelcome());
    EXPECT_EQ (stored ("welcome_version"), "2026-08-26");
    EXPECT_TRUE (stored ("install_id").isEmpty());

    // A configured welcome version different from the stored one shows the welcome again.
    auto newer = makeConfig();
    newer.welcomeVersion = "2027-01-01";
    EXPECT_TRUE (TelemetryClient (newer).shouldShowWelcome());

    // With no welcome version configured the welcome never shows and acknowledging writes nothing,
    // so the stored value from above stays.
    auto none = makeConfig();
    none.welcomeVersion = {};
    TelemetryClient withoutWelcome (none);
    EXPECT_FALSE (withoutWelcome.shouldShowWelcome());
    withoutWelcome.acknowledgeWelcome();
    EXPECT_EQ (stored ("welcome_version"), "2026-08-26");
}

TEST_F (TelemetryClientTest, HeartbeatIsPostedWithItsPayloadAndRecorded)
{
    giveConsent();
    TelemetryClient client (makeConfig());
    client.sendDailyHeartbeatIfAllowed();
    finishAttempt (client);

    const auto requests = server.getRequests();
    ASSERT_EQ (requests.size(), 1u);
    const auto& request = requests[0];
    EXPECT_EQ (request.method, "POST");
    EXPECT_EQ (request.target, endpointPath); // the id never travels in the address
    EXPECT_EQ (request.getHeader ("Content-Type"), "application/json");
    EXPECT_EQ (request.getHeader ("Accept"), "application/json");
    EXPECT_TRUE (request.body.contains ("\n"));

    const auto payload = TessaryTest::parseOutsideJson (request.body);
    ASSERT_NE (payload.getDynamicObject(), nullptr) << request.body;
    // Compared in order, so the field order of the payload is part of what the server receives.
    EXPECT_EQ (keysOf (payload), juce::StringArray ({ "schema", "product", "version", "install_id", "first_seen_at", "platform",
                                                      "os_major_version", "arch", "format", "daw", "consent_version",
                                                      "internal_build", "event_type", "event_at" }));
    EXPECT_EQ ((int) payload["schema"], 1);
    EXPECT_EQ (payload["product"].toString(), "tessary");
    EXPECT_EQ (payload["version"].toString(), "1.3.6");
    EXPECT_EQ (payload["install_id"].toString(), stored ("install_id"));
    EXPECT_EQ (payload["first_seen_at"].toString(), stored ("first_seen_at_utc"));
    // These expectations tie the test to a Linux x64 machine; the statics test shows this
    // machine's OS name maps to "Unknown".
    EXPECT_EQ (payload["platform"].toString(), "linux");
    EXPECT_EQ (payload["os_major_version"].toString(), "Unknown");
    EXPECT_EQ (payload["arch"].toString(), "x64");
    EXPECT_EQ (payload["format"].toString(), "vst3");
    EXPECT_EQ (payload["daw"].toString(), "Bitwig Studio");
    EXPECT_EQ (payload["consent_version"].toString(), "2026-07-10");
    EXPECT_FALSE ((bool) payload["internal_build"]);
    EXPECT_EQ (payload["event_type"].toString(), "daily_heartbeat");
    EXPECT_GT (juce::Time::fromISO8601 (payload["event_at"].toString()).toMilliseconds(), 0);

    // A 2xx answer records today both as the overall last ping and under the key "format:daw".
    const auto today = TelemetryClient::getTodayDateString();
    EXPECT_EQ (stored ("last_ping_date"), today);
    EXPECT_EQ (juce::JSON::toString (section()["last_ping_dates_by_host"], true), "{\"vst3:Bitwig Studio\": \"" + today + "\"}");
}

TEST_F (TelemetryClientTest, OneHeartbeatADayPerFormatAndHostUnlessTheEditorOpens)
{
    giveConsent();

    // Traced in order: the first send is made; the same format and host again is skipped; a new
    // host sends; a new format sends; an on-open send goes out despite today's record and adds no
    // key; a blank host becomes "Unknown" and sends; an empty host maps to the same key and is
    // skipped.
    struct Step { const char* format; const char* daw; bool onOpen; bool sent; };
    const Step steps[] = {
        { "vst3", "Bitwig Studio", false, true },
        { "vst3", "Bitwig Studio", false, false },
        { "vst3", "Reaper", false, true },
        { "lv2", "Bitwig Studio", false, true },
        { "vst3", "Bitwig Studio", true, true },
        { "lv2", "   ", false, true },
        { "lv2", "", false, false },
    };

    for (auto& step : steps)
    {
        const auto before = server.getRequestCount();
        // A new client per step, so only the dates stored in settings decide whether a step sends.
        TelemetryClient client (makeConfig (step.format, step.daw));

        if (step.onOpen)
            client.sendHeartbeatOnOpenIfAllowed();
        else
            client.sendDailyHeartbeatIfAllowed();

        finishAttempt (client);
        EXPECT_EQ (server.getRequestCount() - before, step.sent ? 1 : 0) << step.format << ":" << step.daw;
    }

    EXPECT_EQ (keysOf (section()["last_ping_dates_by_host"]),
               juce::StringArray ({ "vst3:Bitwig Studio", "vst3:Reaper", "lv2:Bitwig Studio", "lv2:Unknown" }));
}

TEST_F (TelemetryClientTest, OnlyA2xxAnswerCountsAsSent)
{
    giveConsent();

    // A server error, a not-found, a 199 and a redirect to a path on the same server each make
    // exactly one request and record no date.
    for (const auto& reply : { Reply::answer (500, "{}"), Reply::answer (404, {}), Reply::answer (199, {}), Reply::answer (302, {}, { "Location: " + server.getUrl ("/moved") }) })
    {
        server.setReply (reply);
        const auto before = server.getRequestCount();
        TelemetryClient client (makeConfig());
        client.sendDailyHeartbeatIfAllowed();
        finishAttempt (client);

        EXPECT_EQ (server.getRequestCount() - before, 1) << reply.status; // redirects are not followed
        EXPECT_EQ (stored ("last_ping_date"), "") << reply.status;
        EXPECT_TRUE (section()["last_ping_dates_by_host"].isVoid()) << reply.status;
    }

    // The same day, the next trigger tries again.
    server.setReply (Reply::answer (204, {}));
    // A 204 counts as sent, so success is not limited to 200, and the failed attempts left no
    // record that blocks today's retry.
    TelemetryClient client (makeConfig());
    client.sendDailyHeartbeatIfAllowed();
    finishAttempt (client);
    EXPECT_EQ (stored ("last_ping_date"), TelemetryClient::getTodayDateString());
}

TEST_F (TelemetryClientTest, ConsentForAnOlderConsentTextSendsNothing)
{
    giveConsent();

    auto later = makeConfig();
    later.consentVersion = "2027-01-01";
    TelemetryClient client (later);
    // Consent given for a different consent version is not honoured, yet the stored flag is left
    // true rather than rewritten.
    EXPECT_FALSE (client.isTelemetryEnabled());
    EXPECT_TRUE ((bool) section()["telemetry_enabled"]);

    client.sendDailyHeartbeatIfAllowed();
    finishAttempt (client);
    client.sendHeartbeatOnOpenIfAllowed();
    finishAttempt (client);
    EXPECT_EQ (server.getRequestCount(), 0);

    // Without a configured consent version any stored consent counts.
    auto unversioned = makeConfig();
    unversioned.consentVersion = {};
    TelemetryClient accepting (unversioned);
    EXPECT_TRUE (accepting.isTelemetryEnabled());
    accepting.sendDailyHeartbeatIfAllowed();
    finishAttempt (accepting);
    // One request in total, since none of the earlier attempts sent anything.
    EXPECT_EQ (server.getRequestCount(), 1);
}

TEST_F (TelemetryClientTest, RevokingConsentDuringTheStartupDelaySendsNothing)
{
    giveConsent();
    auto config = makeConfig();
    // 1500 ms of delay gives time to revoke consent before the attempt sends; finishAttempt then
    // waits for the thread to end.
    config.startupDelayMs = 1500;
    TelemetryClient client (config);

    client.sendDailyHeartbeatIfAllowed();
    client.setTelemetryEnabled (false);
    finishAttempt (client);

    EXPECT_EQ (server.getRequestCount(), 0);
    EXPECT_EQ (stored ("last_ping_date"), "");
}

TEST_F (TelemetryClientTest, RequestsDuringAWaitingAttemptJoinIt)
{
    giveConsent();
    auto config = makeConfig();
    config.startupDelayMs = 500;

    {
        TelemetryClient client (config);
        // Both calls fall inside the 500 ms delay of one attempt, so the server sees one request.
        client.sendDailyHeartbeatIfAllowed();
        client.sendDailyHeartbeatIfAllowed();
        finishAttempt (client);
        EXPECT_EQ (server.getRequestCount(), 1);
    }

    // Already sent today: an on-open request while the next attempt waits lifts the daily rule.
    {
        TelemetryClient client (config);
        client.sendDailyHeartbeatIfAllowed();
        // The daily request alone would be skipped because today is already recorded; the on-open
        // request joins the waiting attempt and makes it send.
        client.sendHeartbeatOnOpenIfAllowed();
        finishAttempt (client);
        EXPECT_EQ (server.getRequestCount(), 2);
    }
}

TEST_F (TelemetryClientTest, OnOpenMarkThatMeetsNoConsentWaitsForTheNextAttempt)
{
    giveConsent();
    {
        TelemetryClient first (makeConfig());
        first.sendDailyHeartbeatIfAllowed();
        finishAttempt (first);
    }
    ASSERT_EQ (server.getRequestCount(), 1);

    // The first client sent today; this one checks that an on-open mark refused for lack of
    // consent is kept rather than dropped.
    TelemetryClient client (makeConfig());
    client.setTelemetryEnabled (false);
    client.sendHeartbeatOnOpenIfAllowed();
    finishAttempt (client);
    EXPECT_EQ (server.getRequestCount(), 1);

    client.setTelemetryEnabled (true);
    // Sends although today is recorded, because the earlier on-open mark is still pending.
    client.sendDailyHeartbeatIfAllowed();
    finishAttempt (client);
    EXPECT_EQ (server.getRequestCount(), 2);

    // The mark was used by the previous attempt, so the daily rule applies again.
    client.sendDailyHeartbeatIfAllowed();
    finishAttempt (client);
    EXPECT_EQ (server.getRequestCount(), 2);
}

TEST_F (TelemetryClientTest, RecordingKeepsAConsentChangeMadeDuringTheRequest)
{
    giveConsent();
    // The reply is held back 1500 ms so consent can be revoked while the request is in flight.
    server.setReply (Reply::answer (200, "{}", {}, 1500));
    TelemetryClient client (makeConfig());

    client.sendDailyHeartbeatIfAllowed();
    ASSERT_TRUE (server.waitForRequestCount (1, workerWaitMs));
    client.setTelemetryEnabled (false);
    finishAttempt (client);

    // Recording the successful send writes the date but leaves the revoked flag as it is.
    EXPECT_FALSE ((bool) section()["telemetry_enabled"]);
    EXPECT_EQ (stored ("last_ping_date"), TelemetryClient::getTodayDateString());
}

TEST_F (TelemetryClientTest, FiveSecondsOfPlaybackSendWithoutTheStartupDelayOnceADay)
{
    giveConsent();
    auto config = makeConfig();
    // Playback-started attempts must skip this delay for the test to see any request.
    config.startupDelayMs = 600000; // a run that waited would never answer within the test

    TelemetryClient client (config);
    client.prepareForHostPlayback (48000.0);

    // At 48000 Hz five seconds is 240000 samples; 468 blocks of 512 give 239616, 384 short.
    for (int block = 0; block < 468; ++block)    // 239616 samples: just short of five seconds
        client.recordHostPlayback (512, true);

    client.recordHostPlayback (100000, false);  // a stopped transport never counts
    dispatchFor (700);
    EXPECT_EQ (server.getRequestCount(), 0);

    // One more block gives 240128, past the threshold, and the request follows without the
    // start-up delay.
    client.recordHostPlayback (512, true);
    EXPECT_TRUE (dispatchUntil ([&] { return server.getRequestCount() == 1; }));
    finishAttempt (client);

    // Playback goes on: the count restarts, but this client has acted for today.
    for (int block = 0; block < 1000; ++block)
        client.recordHostPlayback (512, true);

    // 512000 more samples would cross the threshold again, yet this client has already acted for
    // today.
    dispatchFor (1200);
    finishAttempt (client);
    EXPECT_EQ (server.getRequestCount(), 1);

    // Another instance starts an attempt, which the once-a-day rule then ends.
    TelemetryClient other (config);
    other.prepareForHostPlayback (48000.0);
    // Exactly 240000 samples reach the threshold and start an attempt, but this format and host
    // were recorded today, so nothing is sent.
    other.recordHostPlayback (240000, true);
    dispatchFor (1200);
    finishAttempt (other);
    EXPECT_EQ (server.getRequestCount(), 1);
}

TEST_F (TelemetryClientTest, PlaybackThresholdTable)
{
    giveConsent();

    struct Case { const char* label; double sampleRate; std::vector<std::pair<int, bool>> blocks; bool triggers; };
    // At 100 Hz the threshold is 500 samples: 499 plus 1 reaches it; 10000 at once crosses it; 499
    // falls short; stopped blocks and empty or negative blocks add nothing; a rate of 0 blocks any
    // trigger.
    const Case cases[] = {
        { "reaches the threshold exactly", 100.0, { { 499, true }, { 1, true } }, true },
        { "one block crosses it", 100.0, { { 10000, true } }, true },
        { "one sample short", 100.0, { { 499, true } }, false },
        { "stopped transport", 100.0, { { 10000, false } }, false },
        { "empty and negative blocks", 100.0, { { 0, true }, { -600, true } }, false },
        { "no sample rate", 0.0, { { 10000, true } }, false },
    };

    for (auto& c : cases)
    {
        // The label doubles as the host name so each case has its own daily record.
        auto config = makeConfig ("vst3", c.label);   // a host of its own: no daily rule between cases
        config.startupDelayMs = 600000;
        const auto before = server.getRequestCount();

        TelemetryClient client (config);
        client.prepareForHostPlayback (100.0);
        // The second call replaces the first rate, so the zero case shows a valid earlier rate
        // does not survive.
        client.prepareForHostPlayback (c.sampleRate);

        for (auto& [samples, playing] : c.blocks)
            client.recordHostPlayback (samples, playing);

        if (c.triggers)
            EXPECT_TRUE (dispatchUntil ([&] { return server.getRequestCount() > before; })) << c.label;
        else
            dispatchFor (700);

        finishAttempt (client);
        EXPECT_EQ (server.getRequestCount() - before, c.triggers ? 1 : 0) << c.label;
    }
}

TEST_F (TelemetryClientTest, DestroyingTheClientCancelsItsAttempt)
{
    giveConsent();
    // The server takes the request and never answers, so only the client can end the exchange.
    server.setReply (Reply::hanging());

    auto client = std::make_unique<TelemetryClient> (makeConfig());
    client->sendDailyHeartbeatIfAllowed();
    ASSERT_TRUE (server.waitForRequestCount (1, workerWaitMs));
    client.reset();
    // Destroying the client closes the hung connection and leaves no ping date.
    EXPECT_TRUE (server.waitForHungConnectionClosedByClient (workerWaitMs));
    EXPECT_EQ (stored ("last_ping_date"), "");

    // Also while the attempt waits out its start-up delay: it ends without sending.
    auto config = makeConfig();
    config.startupDelayMs = 600000;
    client = std::make_unique<TelemetryClient> (config);
    client->sendDailyHeartbeatIfAllowed();
    EXPECT_TRUE (client->isThreadRunning());
    client.reset();
    // Still one request: the attempt waiting out its delay ended without sending.
    EXPECT_EQ (server.getRequestCount(), 1);
}

TEST_F (TelemetryClientTest, IncompleteConfigurationStartsNoAttempt)
{
    giveConsent();

    auto noFolder = makeConfig();
    noFolder.settingsFolder = {};
    TelemetryClient withoutSettings (noFolder);
    // Without a settings folder consent and the welcome read as off, and the writes below leave
    // the settings file byte for byte unchanged.
    EXPECT_FALSE (withoutSettings.isTelemetryEnabled());
    EXPECT_FALSE (withoutSettings.shouldShowWelcome());
    const auto before = store.getSettingsFile().loadFileAsString();
    withoutSettings.setTelemetryEnabled (false);
    withoutSettings.acknowledgeWelcome();
    EXPECT_EQ (store.getSettingsFile().loadFileAsString(), before);

    // A missing folder, product, version or endpoint, a plain http address to another machine, and
    // an ftp address each stop any worker thread from starting.
    std::vector<TelemetryConfig> configs { noFolder, makeConfig(), makeConfig(), makeConfig(), makeConfig(), makeConfig() };
    configs[1].productSlug = {};
    configs[2].version = {};
    configs[3].endpoint = {};
    configs[4].endpoint = "http://telemetry.example/api/telemetry/heartbeat"; // plain http leaves this machine
    configs[5].endpoint = "ftp://127.0.0.1/api/telemetry/heartbeat";

    for (auto& config : configs)
    {
        TelemetryClient client (config);
        client.sendDailyHeartbeatIfAllowed();
        client.sendHeartbeatOnOpenIfAllowed();
        EXPECT_FALSE (client.isThreadRunning()) << config.endpoint;
    }

    // Consent and welcome still work without an endpoint.
    TelemetryClient noEndpoint (configs[3]);
    // Consent is still written for a config that lacks only its endpoint.
    noEndpoint.setTelemetryEnabled (false);
    EXPECT_FALSE ((bool) section()["telemetry_enabled"]);
    EXPECT_EQ (server.getRequestCount(), 0);
}

TEST (TelemetryClientStatics, OperatingSystemMajorVersionTable)
{
    // Only the digits after a known prefix count: a leading zero, a five-digit number, a missing
    // number, a trailing letter or an unknown prefix all give "Unknown"; "11.0.22631" keeps just
    // 11.
    const std::pair<const char*, const char*> cases[] = {
        { "Windows 10", "10" }, { "Mac OSX 14.2", "14" }, { "iOS 17.1", "17" }, { "Windows 11.0.22631", "11" },
        { "Mac OSX 014", "Unknown" }, { "Windows 12345", "Unknown" }, { "Windows", "Unknown" }, { "Windows ", "Unknown" },
        { "Linux", "Unknown" }, { "Windows 1a", "Unknown" }, { "", "Unknown" },
    };

    for (auto& [name, expected] : cases)
        EXPECT_EQ (TelemetryClient::getOperatingSystemMajorVersion (name), expected) << name;

    // The test machine's own OS name gives "Unknown", matching the payload check above.
    EXPECT_EQ (TelemetryClient::getOperatingSystemMajorVersion (juce::SystemStats::getOperatingSystemName()), "Unknown");
    // Today's date is the current time formatted as year-month-day.
    EXPECT_EQ (TelemetryClient::getTodayDateString(), juce::Time::getCurrentTime().formatted ("%Y-%m-%d"));
}
