/*
 * Tests, for VST3 and LV2, the plug-in's MCP bridge as an outside server sees it through files in
 * a temporary HOME. A loaded instance creates its own folder with a presence.json under the shared
 * instances folder. It answers get, validate and set requests sent through sendBridgeRequest, and
 * its folder is removed when it is unloaded. The fixture's home member is built before each test
 * body creates its harness, so the plug-in sees the fresh HOME when it loads. The tests poll with
 * runUntil, which pumps the message loop, so folders and presence written after the load are still
 * seen.
 */
#include "BridgeRequests.h"
#include "Deliverables.h"

#include "../services/ScopedTemporaryHome.h"
#include "../support/MessageLoop.h"
#include "../support/OutsideJson.h"

#include <gtest/gtest.h>

using TessaryHost::PluginHarness;

namespace
{

/** The hosted plug-in's bridge, seen from the outside MCP server's side: the shared instances
    folder in a fresh HOME, set before the plug-in is loaded. */
class HostedMcpBridge : public ::testing::TestWithParam<Deliverable>
{
protected:
    juce::File instancesFolder() const
    {
        return home.getConfigFolder().getChildFile ("HALVERN/MCP/bridge/v1/instances");
    }

    juce::Array<juce::File> instanceFolders() const
    {
        // Only immediate subdirectories count, so plain files in the instances folder are ignored.
        return instancesFolder().findChildFiles (juce::File::findDirectories, false, "*");
    }

    // Returns false if done did not become true before timeoutMs, and the tests assert on that
    // result.
    static bool runUntil (const std::function<bool()>& done, int timeoutMs = TessaryTest::waitDeadlineMs)
    {
        return TessaryTest::runMessagesUntil (done, timeoutMs);
    }

    /** The instance's presence, void while it is missing or caught half written. */
    static juce::var presenceOf (const juce::File& instance)
    {
        return TessaryTest::parseOutsideJson (instance.getChildFile ("presence.json"));
    }

    halvern::testing::ScopedTemporaryHome home;
};

TEST_P (HostedMcpBridge, PublishesItsPresenceAnswersRequestsAndLeavesWithTheInstance)
{
    PluginHarness harness;
    ASSERT_TRUE (loadDeliverable (harness, GetParam()).wasOk());

    juce::File instance;
    juce::var presence;
    // Waits until exactly one instance folder exists and its presence parses as an object. With
    // zero or several folders, or a half-written file, both captures are reset and the wait goes
    // on.
    ASSERT_TRUE (runUntil ([&]
    {
        const auto folders = instanceFolders();
        instance = folders.size() == 1 ? folders[0] : juce::File();
        presence = folders.size() == 1 ? presenceOf (instance) : juce::var();
        return presence.getDynamicObject() != nullptr;
    }));
    // The folder's name is the instance id that every request must address.
    const auto instanceId = instance.getFileName();

    EXPECT_EQ (presence["format"].toString(), "halvern-mcp-instance");
    EXPECT_EQ (presence["instanceId"].toString(), instanceId);
    EXPECT_EQ (presence["product"].toString(), "Tessary");
    EXPECT_EQ (presence["pluginVersion"].toString(), "1.3.6");
    EXPECT_EQ (presence["displayName"].toString(), "Tessary - " + presence["instanceName"].toString());
    EXPECT_TRUE (presence["instanceName"].toString().isNotEmpty());
    EXPECT_GE ((int) presence["sectionCount"], 1);
    EXPECT_TRUE ((bool) presence["writable"]);

    // The project as the bridge reads it from the processor.
    const auto got = sendBridgeRequest (instance, makeBridgeRequest (instanceId, "get-1", "get_json"));
    ASSERT_TRUE ((bool) got["ok"]) << got["errorMessage"].toString();
    EXPECT_EQ (got["project"]["identity"]["name"].toString(), presence["instanceName"].toString());
    // The revision the get returns matches the one published in the presence.
    EXPECT_EQ ((int) got["revision"], (int) presence["revision"]);

    ASSERT_NE (got["project"].getDynamicObject(), nullptr) << juce::JSON::toString (got);
    ASSERT_NE (got["project"]["identity"].getDynamicObject(), nullptr) << juce::JSON::toString (got);

    // The processor's own validation answers a candidate it refuses.
    auto invalid = got["project"].clone();
    invalid.getDynamicObject()->setProperty ("midiChannel", 99);
    auto validate = makeBridgeRequest (instanceId, "validate-1", "validate_json");
    validate.getDynamicObject()->setProperty ("project", invalid);
    const auto refused = sendBridgeRequest (instance, validate);
    EXPECT_EQ (refused["errorCode"].toString(), "VALIDATION_FAILED");
    // The refusal names the offending field by a JSON path rooted at $.
    EXPECT_TRUE (refused["errorMessage"].toString().startsWith ("$.midiChannel: ")) << refused["errorMessage"].toString();

    // A change goes through the processor and shows in its state and in the presence.
    auto renamed = got["project"].clone();
    renamed["identity"].getDynamicObject()->setProperty ("name", "Bridge Test");
    auto change = makeBridgeRequest (instanceId, "set-1", "set_json");
    change.getDynamicObject()->setProperty ("project", renamed);
    // expectedRevision carries the revision that the get returned.
    change.getDynamicObject()->setProperty ("expectedRevision", got["revision"]);
    change.getDynamicObject()->setProperty ("changeId", "change-1");
    const auto changed = sendBridgeRequest (instance, change);
    ASSERT_TRUE ((bool) changed["ok"]) << changed["errorMessage"].toString();
    EXPECT_TRUE ((bool) changed["contentChanged"]);
    // The presence is rewritten after the change, so the test polls until displayName shows the
    // new name.
    EXPECT_TRUE (runUntil ([&] { return presenceOf (instance)["displayName"] == "Tessary - Bridge Test"; }))
        << juce::JSON::toString (presenceOf (instance));

    juce::MemoryBlock state;
    ASSERT_TRUE (harness.getPluginState (state).wasOk());
    // The saved plug-in state holds the new name as text.
    EXPECT_TRUE (state.toString().contains ("Bridge Test"));

    // Unloading removes this instance's folder but leaves the shared instances folder in place.
    harness.unload();
    EXPECT_FALSE (instance.exists());
    EXPECT_TRUE (instancesFolder().isDirectory());
}

TEST_P (HostedMcpBridge, TwoHostedInstancesKeepFoldersOfTheirOwn)
{
    PluginHarness first, second;
    ASSERT_TRUE (loadDeliverable (first, GetParam()).wasOk());
    // Each load is awaited until its folder appears, so the counts of 1 and then 2 tell the two
    // instances apart.
    ASSERT_TRUE (runUntil ([&] { return instanceFolders().size() == 1; }));
    const auto firstFolder = instanceFolders()[0];

    ASSERT_TRUE (loadDeliverable (second, GetParam()).wasOk());
    ASSERT_TRUE (runUntil ([&] { return instanceFolders().size() == 2; }));
    second.unload();
    ASSERT_TRUE (runUntil ([&] { return instanceFolders().size() == 1; }));
    // Unloading the second instance leaves exactly the first one's folder.
    EXPECT_EQ (instanceFolders()[0], firstFolder);
}

INSTANTIATE_TEST_SUITE_P (Deliverables, HostedMcpBridge, ::testing::Values (Deliverable::vst3, Deliverable::lv2),
                          [] (const auto& test) { return nameOf (test.param); });

} // namespace
