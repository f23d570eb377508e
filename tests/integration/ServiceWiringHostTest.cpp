#include "BridgeRequests.h"
#include "Deliverables.h"

#include "../services/LoopbackHttpServer.h"
#include "../services/ScopedTemporaryHome.h"
#include "../support/MessageLoop.h"
#include "../support/OutsideJson.h"
#include "../support/Promptness.h"
#include "../support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

using TessaryHost::PluginHarness;
using halvern::testing::LoopbackHttpServer;
using TessaryTest::ScopedEnvironment;

namespace
{

constexpr const char* heartbeatPath = "/api/telemetry/heartbeat";
constexpr const char* currentConsentVersion = "2026-07-10";

bool runUntil (const std::function<bool()>& done, int timeoutMs = TessaryTest::waitDeadlineMs)
{
    return TessaryTest::runMessagesUntil (done, timeoutMs);
}

/** Lets the plug-in's timers run for a while. */
void pumpFor (int milliseconds)
{
    runUntil ([] { return false; }, milliseconds);
}

/** Plays the given seconds of host time in blocks of the prepared size. */
void play (PluginHarness& harness, double seconds)
{
    harness.setPlaying (true);
    const auto blocks = (int) std::ceil (seconds * harness.getSampleRate() / harness.getMaxBlockSize());
    ASSERT_TRUE (harness.run (blocks).wasOk());
}

std::vector<LoopbackHttpServer::ReceivedRequest> heartbeatsOf (const LoopbackHttpServer& server)
{
    std::vector<LoopbackHttpServer::ReceivedRequest> heartbeats;

    for (const auto& request : server.getRequests())
        if (request.target == heartbeatPath)
            heartbeats.push_back (request);

    return heartbeats;
}

/** The DAW name the plug-in should report from inside this test program: the framework's VST3
    host names itself after the program, which the plug-in cleans; under LV2 the plug-in falls
    back on the framework's description of the host process. */
juce::String expectedDawName (Deliverable deliverable)
{
    if (deliverable == Deliverable::lv2)
        return juce::PluginHostType().getHostDescription();

    return juce::File::getSpecialLocation (juce::File::currentApplicationFile)
               .getFileNameWithoutExtension()
               .retainCharacters ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 ._()+-")
               .trim();
}

/** A fresh HOME and both service origins pointed at loopback receivers of the test's own. */
class ServiceWiringFixture
{
protected:
    ServiceWiringFixture()
        : updateOrigin ("HALVERN_UPDATE_FEED_ORIGIN", updateFeed.getUrl ({})),
          telemetryOrigin ("HALVERN_TELEMETRY_ORIGIN", telemetryReceiver.getUrl ({}))
    {
    }

    juce::File settingsFile() const
    {
        return home.getConfigFolder().getChildFile ("HALVERN/Tessary/settings.json");
    }

    void storeTelemetrySection (const juce::String& sectionJson) const
    {
        ASSERT_TRUE (settingsFile().getParentDirectory().createDirectory());
        ASSERT_TRUE (settingsFile().replaceWithText ("{\"telemetry\":" + sectionJson + "}"));
    }

    void storeCurrentConsent() const
    {
        storeTelemetrySection (juce::String ("{\"schema\":1,\"telemetry_enabled\":true,\"consent_version\":\"")
                               + currentConsentVersion + "\"}");
    }

    /** The stored telemetry section; void while the settings are missing or caught half written. */
    juce::var telemetrySection() const
    {
        return TessaryTest::memberOf (TessaryTest::parseOutsideJson (settingsFile()), "telemetry");
    }

    static juce::String today()
    {
        return juce::Time::getCurrentTime().toISO8601 (true).substring (0, 10);
    }

    halvern::testing::ScopedTemporaryHome home;
    LoopbackHttpServer updateFeed;
    LoopbackHttpServer telemetryReceiver;

private:
    ScopedEnvironment updateOrigin;
    ScopedEnvironment telemetryOrigin;
};

class HostedServiceWiring : public ServiceWiringFixture,
                            public ::testing::TestWithParam<Deliverable>
{
};

juce::File onlyInstanceFolder (const juce::File& configFolder)
{
    const auto folders = configFolder.getChildFile ("HALVERN/MCP/bridge/v1/instances")
                             .findChildFiles (juce::File::findDirectories, false, "*");
    return folders.size() == 1 ? folders[0] : juce::File();
}

TEST_P (HostedServiceWiring, ValidateJsonLeavesTheProjectAndItsStateUntouched)
{
    PluginHarness harness;
    ASSERT_TRUE (loadDeliverable (harness, GetParam()).wasOk());
    ASSERT_TRUE (runUntil ([&] { return onlyInstanceFolder (home.getConfigFolder()).getChildFile ("presence.json").existsAsFile(); }));
    const auto instance = onlyInstanceFolder (home.getConfigFolder());
    const auto instanceId = instance.getFileName();

    juce::MemoryBlock before;
    ASSERT_TRUE (harness.getPluginState (before).wasOk());

    const auto got = sendBridgeRequest (instance, makeBridgeRequest (instanceId, "get-1", "get_json"));
    ASSERT_TRUE ((bool) got["ok"]) << got["errorMessage"].toString();
    ASSERT_NE (got["project"]["identity"].getDynamicObject(), nullptr) << juce::JSON::toString (got);

    // A valid candidate that differs everywhere a careless validation could leave a trace.
    auto candidate = got["project"].clone();
    candidate["identity"].getDynamicObject()->setProperty ("name", "Validated Only");
    candidate.getDynamicObject()->setProperty ("midiChannel", 9);
    auto validate = makeBridgeRequest (instanceId, "validate-1", "validate_json");
    validate.getDynamicObject()->setProperty ("project", candidate);
    const auto validated = sendBridgeRequest (instance, validate);
    ASSERT_TRUE ((bool) validated["ok"]) << validated["errorMessage"].toString();

    pumpFor (200);
    juce::MemoryBlock after;
    ASSERT_TRUE (harness.getPluginState (after).wasOk());
    EXPECT_TRUE (before == after);

    const auto again = sendBridgeRequest (instance, makeBridgeRequest (instanceId, "get-2", "get_json"));
    ASSERT_TRUE ((bool) again["ok"]);
    EXPECT_EQ ((int) again["revision"], (int) got["revision"]);
    EXPECT_EQ (juce::JSON::toString (again["project"]), juce::JSON::toString (got["project"]));
}

TEST_P (HostedServiceWiring, IsDestroyedPromptlyWhileBothServicesWaitOnSilentServers)
{
    updateFeed.setReply (LoopbackHttpServer::Reply::hanging());
    telemetryReceiver.setReply (LoopbackHttpServer::Reply::hanging());
    storeCurrentConsent();

    PluginHarness harness;
    ASSERT_TRUE (loadDeliverable (harness, GetParam()).wasOk());
    ASSERT_TRUE (updateFeed.waitForRequestCount (1, TessaryTest::waitDeadlineMs)) << "the update check did not start";
    EXPECT_EQ (updateFeed.getRequests()[0].target, "/api/updates/tessary.json");

    ASSERT_TRUE (harness.prepare (48000.0, 512).wasOk());
    play (harness, 5.5);
    ASSERT_TRUE (runUntil ([&] { return telemetryReceiver.getRequestCount() >= 1; })) << "no heartbeat under way";

    // A functional bound, far above the time a cancelled exchange takes and far below the
    // services' own waits (10 s time-outs, 5 s thread stops).
    const auto started = juce::Time::getMillisecondCounterHiRes();
    harness.unload();
    TESSARY_EXPECT_PROMPT (juce::Time::getMillisecondCounterHiRes() - started, 3000, "unload");
}

TEST_P (HostedServiceWiring, PlaybackSendsOneHeartbeatADayForEachFormatAndHost)
{
    updateFeed.setReply (LoopbackHttpServer::Reply::answer (404, {}));
    telemetryReceiver.setReply (LoopbackHttpServer::Reply::answer (200, "{}"));
    storeCurrentConsent();

    PluginHarness harness;
    ASSERT_TRUE (loadDeliverable (harness, GetParam()).wasOk());
    ASSERT_TRUE (harness.prepare (48000.0, 512).wasOk());

    // Below five seconds of playback nothing is sent, however long the plug-in's timer runs.
    play (harness, 4.5);
    pumpFor (1200);
    EXPECT_EQ (heartbeatsOf (telemetryReceiver).size(), 0u);

    // Crossing the threshold sends at once: the playback trigger skips the start-up delay.
    play (harness, 0.6);
    ASSERT_TRUE (runUntil ([&] { return ! heartbeatsOf (telemetryReceiver).empty(); }));

    const auto heartbeat = heartbeatsOf (telemetryReceiver)[0];
    const auto format = GetParam() == Deliverable::vst3 ? "vst3" : "lv2";
    const auto daw = expectedDawName (GetParam());
    EXPECT_EQ (heartbeat.method, "POST");
    EXPECT_EQ (heartbeat.getHeader ("Content-Type"), "application/json");
    const auto payload = TessaryTest::parseOutsideJson (heartbeat.body);
    EXPECT_EQ (payload["product"].toString(), "tessary");
    EXPECT_EQ (payload["version"].toString(), "1.3.6");
    EXPECT_EQ (payload["format"].toString(), format);
    EXPECT_EQ (payload["daw"].toString(), daw);
    EXPECT_EQ (payload["consent_version"].toString(), currentConsentVersion);
    EXPECT_EQ (payload["event_type"].toString(), "daily_heartbeat");
    EXPECT_EQ (payload["install_id"].toString().length(), 36);

    // Read once the ping is stored, so that both checks see the same settings.
    juce::var telemetry;
    ASSERT_TRUE (runUntil ([&]
    {
        telemetry = telemetrySection();
        return telemetry["last_ping_dates_by_host"].getDynamicObject() != nullptr;
    }));
    EXPECT_EQ (telemetry["last_ping_dates_by_host"][juce::Identifier (juce::String (format) + ":" + daw)].toString(),
               today());
    EXPECT_EQ (telemetry["install_id"].toString(), payload["install_id"].toString());

    // More playback the same day only restarts the count.
    play (harness, 6.0);
    pumpFor (1500);
    EXPECT_EQ (heartbeatsOf (telemetryReceiver).size(), 1u);

    // A second instance of the same format in the same host finds today's date for its host key.
    PluginHarness second;
    ASSERT_TRUE (loadDeliverable (second, GetParam()).wasOk());
    ASSERT_TRUE (second.prepare (48000.0, 512).wasOk());
    play (second, 5.5);
    pumpFor (1500);
    EXPECT_EQ (heartbeatsOf (telemetryReceiver).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P (Deliverables, HostedServiceWiring, ::testing::Values (Deliverable::vst3, Deliverable::lv2),
                          [] (const auto& test) { return nameOf (test.param); });

//==============================================================================
class HostedTelemetryConsent : public ServiceWiringFixture,
                               public ::testing::TestWithParam<const char*>
{
};

TEST_P (HostedTelemetryConsent, PlaybackSendsNothingWithoutCurrentConsent)
{
    telemetryReceiver.setReply (LoopbackHttpServer::Reply::answer (200, "{}"));

    if (juce::String (GetParam()).isNotEmpty())
        storeTelemetrySection (GetParam());

    PluginHarness harness;
    ASSERT_TRUE (loadDeliverable (harness, Deliverable::vst3).wasOk());
    ASSERT_TRUE (harness.prepare (48000.0, 512).wasOk());
    play (harness, 5.5);
    pumpFor (1500);
    EXPECT_EQ (heartbeatsOf (telemetryReceiver).size(), 0u);
}

INSTANTIATE_TEST_SUITE_P (StoredSections, HostedTelemetryConsent,
                          ::testing::Values ("",
                                             R"({"telemetry_enabled":false,"consent_version":"2026-07-10"})",
                                             R"({"telemetry_enabled":true,"consent_version":"2025-01-01"})",
                                             R"({"telemetry_enabled":true})"));

//==============================================================================
/** The build step that writes the LV2 description files constructs a processor; run on a copy
    of the plug-in library, it must reach no server and write nothing of ours into HOME. */
class DescriptionBuildStep : public ServiceWiringFixture,
                             public ::testing::Test
{
};

TEST_F (DescriptionBuildStep, StartsNoService)
{
    storeCurrentConsent();
    const auto settingsBefore = settingsFile().loadFileAsString();

    const juce::TemporaryFile bundleCopy;
    const auto bundle = bundleCopy.getFile();
    ASSERT_TRUE (bundle.createDirectory());
    const auto library = bundle.getChildFile ("libTessary.so");
    ASSERT_TRUE (lv2Bundle().getChildFile ("libTessary.so").copyFileTo (library));

    juce::ChildProcess helper;
    ASSERT_TRUE (helper.start (juce::StringArray { TESSARY_LV2_HELPER, library.getFullPathName() }, 0));
    ASSERT_TRUE (helper.waitForProcessToFinish (60000));
    ASSERT_EQ (helper.getExitCode(), 0u);
    EXPECT_TRUE (bundle.getChildFile ("dsp.ttl").existsAsFile());

    pumpFor (500);
    EXPECT_EQ (updateFeed.getRequestCount(), 0);
    EXPECT_EQ (telemetryReceiver.getRequestCount(), 0);
    EXPECT_EQ (settingsFile().loadFileAsString(), settingsBefore);

    // The framework's toolkit may leave a cache of its own; nothing else may appear.
    for (const auto& file : home.getFolder().findChildFiles (juce::File::findFilesAndDirectories, true, "*"))
    {
        if (! file.isAChildOf (home.getFolder().getChildFile (".cache")) && file != home.getFolder().getChildFile (".cache"))
        {
            EXPECT_TRUE (file == settingsFile() || file == settingsFile().getParentDirectory()
                         || file == settingsFile().getParentDirectory().getParentDirectory()
                         || file == home.getConfigFolder())
                << file.getFullPathName();
        }
    }

    bundle.deleteRecursively();
}

} // namespace
