/*
 * Checks that the built plug-ins never keep a host waiting on things outside their control. With
 * every name lookup going to a server that never answers, unloading must return within a second
 * while an update check or heartbeat is still waiting for its lookup. With a FIFO, a link to
 * /dev/zero or a 5 MiB file in place of the settings file, making an instance and opening its
 * editor must still finish. Each fixture owns a temporary home, so the settings each test plants
 * reach only its own instances.
 */
#include "Deliverables.h"

#include "../services/ScopedTemporaryHome.h"
#include "../support/MessageLoop.h"
#include "../support/Promptness.h"
#include "../support/ScopedEnvironment.h"
#include "../support/SilentNameServerFixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

using TessaryHost::PluginHarness;
using TessaryTest::ScopedEnvironment;

namespace
{
// Uses the steady clock, so a change to the system clock during the work cannot skew the measured
// milliseconds.
double millisecondsFor (const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
}

juce::File productSettingsFile (const halvern::testing::ScopedTemporaryHome& home)
{
    return home.getConfigFolder().getChildFile ("HALVERN/Tessary/settings.json");
}

/** Opens the instance's editor and closes it again, as a host does when the user clicks. */
void openAndCloseEditor (PluginHarness& harness)
{
    // The caller owns the editor returned by createEditorIfNeeded, so the reset below deletes it,
    // the way a host closes the window.
    std::unique_ptr<juce::AudioProcessorEditor> editor (harness.getInstance()->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->setVisible (true);
    // Message-loop time lets the editor show and paint before it is destroyed.
    TessaryTest::runMessagesFor (50);
    editor.reset();
}

//==============================================================================
// Under tests/support/with-silent-name-server.sh (ctest: integration_silent_name_server) every name
// lookup goes to a server on this machine that never answers.
class SilentNameServerInHost : public TessaryTest::WithSilentNameServer<::testing::TestWithParam<Deliverable>>
{
protected:
    halvern::testing::ScopedTemporaryHome home;
};

TEST_P (SilentNameServerInHost, UnloadReturnsAtOnceWhileTheUpdateCheckWaitsForItsName)
{
    // Lasts for the scope only, so the other tests see the feed origin as it was.
    const ScopedEnvironment feed ("HALVERN_UPDATE_FEED_ORIGIN", "https://updates.tessary.test");
    PluginHarness harness;

    ASSERT_TRUE (loadDeliverable (harness, GetParam()).wasOk());
    // Unloading before the plug-in's lookup has reached the server would time an unload with
    // nothing pending and prove nothing.
    ASSERT_TRUE (server->waitForQueries (1, TessaryTest::waitDeadlineMs));
    std::vector<double> unloads { millisecondsFor ([&] { harness.unload(); }) };

    // A host that makes and drops instances in a quick loop.
    for (int round = 0; round < 8; ++round)
    {
        ASSERT_TRUE (loadDeliverable (harness, GetParam()).wasOk());
        unloads.push_back (millisecondsFor ([&] { harness.unload(); }));
    }

    // Every unload, the first included, must return within 1000 ms.
    for (size_t round = 0; round < unloads.size(); ++round)
        TESSARY_EXPECT_PROMPT (unloads[round], 1000, "unload " << round);
}

TEST_P (SilentNameServerInHost, UnloadReturnsAtOnceWhileAHeartbeatWaitsForItsName)
{
    const ScopedEnvironment receiver ("HALVERN_TELEMETRY_ORIGIN", "https://telemetry.tessary.test");
    const auto settings = productSettingsFile (home);
    ASSERT_TRUE (settings.getParentDirectory().createDirectory());
    // Telemetry switched on with consent recorded, so playback leads to a heartbeat.
    ASSERT_TRUE (settings.replaceWithText ("{\"telemetry\": {\"telemetry_enabled\": true, \"consent_version\": \"2026-07-10\"}}"));

    PluginHarness harness;
    ASSERT_TRUE (loadDeliverable (harness, GetParam()).wasOk());
    // Counted after loading, so only lookups started by the playback below satisfy the wait.
    const auto queriesBefore = server->getQueryCount();

    // Five seconds of playback ask for a heartbeat without the start-up delay.
    ASSERT_TRUE (harness.prepare (48000.0, 512).wasOk());
    harness.setPlaying (true);
    // 480 blocks of 512 samples at 48000 Hz is 245760 samples, about 5.1 seconds.
    ASSERT_TRUE (harness.run (480).wasOk());
    ASSERT_TRUE (TessaryTest::runMessagesUntil ([&] { return server->getQueryCount() > queriesBefore; }));

    TESSARY_EXPECT_PROMPT (millisecondsFor ([&] { harness.unload(); }), 1000, "unload");
}

INSTANTIATE_TEST_SUITE_P (Deliverables, SilentNameServerInHost, ::testing::Values (Deliverable::vst3, Deliverable::lv2),
                          [] (const auto& test) { return nameOf (test.param); });

//==============================================================================
// What lies in the plug-in's settings folder is the user's to break: none of it may hold up the
// host, whether the instance is made, its editor opened or the update feed is local.
class HostileSettingsInHost : public ::testing::TestWithParam<Deliverable>
{
protected:
    halvern::testing::ScopedTemporaryHome home;
};

TEST_P (HostileSettingsInHost, NeitherConstructionNorTheEditorWaitsOnTheSettingsFile)
{
    const auto settings = productSettingsFile (home);
    ASSERT_TRUE (settings.getParentDirectory().createDirectory());

    // Reading a FIFO with no writer blocks on open, /dev/zero never ends, and the third file holds
    // a 5 MiB string inside a valid object.
    const std::pair<const char*, std::function<bool()>> plants[] = {
        { "FIFO", [&] { return ::mkfifo (settings.getFullPathName().toRawUTF8(), 0600) == 0; } },
        { "link to /dev/zero", [&] { return juce::File ("/dev/zero").createSymbolicLink (settings, true); } },
        { "oversized file", [&] { return settings.replaceWithText ("{\"ui\": {\"x\": \"" + juce::String::repeatedString ("x", 5 * 1024 * 1024) + "\"}}"); } },
    };

    for (const auto& [what, plant] : plants)
    {
        // mkfifo fails if the path already exists, so whatever the previous plant left is removed
        // first.
        settings.deleteFile();
        ASSERT_TRUE (plant()) << what;

        // A fresh harness for each plant, so each construction meets the planted file anew.
        PluginHarness harness;
        ASSERT_TRUE (loadDeliverable (harness, GetParam()).wasOk()) << what;
        openAndCloseEditor (harness);
        harness.unload();
    }
}

INSTANTIATE_TEST_SUITE_P (Deliverables, HostileSettingsInHost, ::testing::Values (Deliverable::vst3, Deliverable::lv2),
                          [] (const auto& test) { return nameOf (test.param); });
} // namespace
