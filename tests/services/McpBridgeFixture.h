#pragma once

#include "services/McpPluginBridge.h"
#include "../support/MessageLoop.h"
#include "../support/OutsideJson.h"

#include "ScopedTemporaryHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <memory>

namespace halvern::testing
{

/** One bridge with fake project callbacks and a clock the test moves, in a fresh HOME; the test
    plays the outside MCP server: it places request files in the instance folder (staged under a
    hidden name and renamed, as a careful server does) and reads the response files, while it
    runs the message loop that drives the bridge's timer. */
class McpBridgeFixture : public ::testing::Test
{
protected:
    static constexpr juce::int64 startTimeMs = 1700000000000;

    McpBridgeFixture()
    {
        project = juce::JSON::parse (R"({"name": "Demo", "sections": [{"name": "Verse", "beats": 4.0}], "channel": 1})");
    }

    ~McpBridgeFixture() override
    {
        bridge.reset();
    }

    //==============================================================================
    // The fake processor.
    McpPluginBridge::Config makeConfig()
    {
        McpPluginBridge::Config config;
        config.exportJson = [this]
        {
            ++exportCount;
            return exportOverride ? exportOverride() : project.clone();
        };
        config.validateJson = [this] (const juce::var& candidate) -> juce::Result
        {
            ++validateCount;
            const auto channel = (int) candidate["channel"];

            if (channel < 1 || channel > 16)
                return juce::Result::fail ("$.channel: must be between 1 and 16");

            return juce::Result::ok();
        };
        config.applyJson = [this] (const juce::var& candidate) -> juce::Result
        {
            ++applyCount;

            if (applyOverride)
                return applyOverride (candidate);

            publishProject (candidate.clone());
            return juce::Result::ok();
        };
        config.describe = [this] { return description; };
        config.onApplied = [this] (const juce::String& changeId) { appliedChangeIds.add (changeId); };
        config.clock = [this] { return nowMs; };

        if (namesProjects)
            config.projectIdentity = [this] { return identityOverride ? identityOverride() : publishedIdentity; };

        return config;
    }

    /** What the processor does for every change: a new project object under a new identity. */
    void publishProject (const juce::var& next)
    {
        project = next;
        publishedIdentity = std::make_shared<const int> (0);
    }

    McpPluginBridge& startBridge()
    {
        bridge = std::make_unique<McpPluginBridge> (makeConfig());
        return *bridge;
    }

    //==============================================================================
    // Folders.
    juce::File instancesFolder() const        { return McpPluginBridge::getDefaultInstancesDirectory(); }
    juce::File instanceFolder() const         { return instanceFolderOf (*bridge); }
    juce::File requestsFolder() const         { return instanceFolder().getChildFile ("requests"); }
    juce::File responsesFolder() const        { return instanceFolder().getChildFile ("responses"); }
    juce::File presenceFile() const           { return instanceFolder().getChildFile ("presence.json"); }
    juce::File outsideFolder() const          { return home.getFolder().getChildFile ("outside"); }

    juce::File instanceFolderOf (const McpPluginBridge& b) const
    {
        return instancesFolder().getChildFile (b.getInstanceId());
    }

    //==============================================================================
    // Requests.
    juce::var makeRequest (const juce::String& requestId, const juce::String& operation) const
    {
        auto* request = new juce::DynamicObject();
        request->setProperty ("format", "halvern-mcp-request");
        request->setProperty ("version", 1);
        request->setProperty ("requestId", requestId);
        request->setProperty ("instanceId", bridge->getInstanceId());
        request->setProperty ("operation", operation);
        request->setProperty ("createdAtMs", nowMs);
        request->setProperty ("expiresAtMs", nowMs + 60000);
        return request;
    }

    juce::var makeChange (const juce::String& requestId, const juce::String& operation, juce::int64 expectedRevision,
                          const juce::String& changeId, const juce::var& newProject = {}) const
    {
        auto request = makeRequest (requestId, operation);
        request.getDynamicObject()->setProperty ("expectedRevision", expectedRevision);
        request.getDynamicObject()->setProperty ("changeId", changeId);

        if (! newProject.isVoid())
            request.getDynamicObject()->setProperty ("project", newProject);

        return request;
    }

    static void writeFileBytes (const juce::File& file, const void* data, size_t size)
    {
        const auto staged = file.getSiblingFile ("." + file.getFileName() + ".staged");
        // The framework deletes a file it is asked to fill with nothing.
        ASSERT_TRUE (size > 0 ? staged.replaceWithData (data, size) : staged.create().wasOk());
        ASSERT_TRUE (staged.moveFileTo (file));
    }

    void writeRequestText (const juce::String& fileName, const juce::String& text) const
    {
        writeFileBytes (requestsFolder().getChildFile (fileName), text.toRawUTF8(), text.getNumBytesAsUTF8());
    }

    void writeRequest (const juce::String& requestId, const juce::var& request) const
    {
        writeRequestText (requestId + ".json", juce::JSON::toString (request));
    }

    //==============================================================================
    // The message loop and the answers.
    static void runMessageLoop (int milliseconds)
    {
        TessaryTest::runMessagesFor (milliseconds);
    }

    static bool runUntil (const std::function<bool()>& done, int timeoutMs = TessaryTest::waitDeadlineMs)
    {
        return TessaryTest::runMessagesUntil (done, timeoutMs, 5);
    }

    juce::File responseFile (const juce::String& requestId) const
    {
        return responsesFolder().getChildFile (requestId + ".json");
    }

    /** Waits for the response to appear and its request file to go; a void var on time-out or
        when what the bridge wrote is no JSON. */
    juce::var awaitResponse (const juce::String& requestId, const juce::String& requestFileName = {})
    {
        const auto request = requestsFolder().getChildFile (requestFileName.isNotEmpty() ? requestFileName : requestId + ".json");
        const auto response = responseFile (requestId);

        if (! runUntil ([&] { return response.existsAsFile() && ! request.exists(); }))
            return {};

        return TessaryTest::parseOutsideJson (response);
    }

    juce::var send (const juce::String& requestId, const juce::var& request)
    {
        writeRequest (requestId, request);
        return awaitResponse (requestId);
    }

    static juce::String readBytes (const juce::File& file)
    {
        juce::MemoryBlock data;
        file.loadFileAsData (data);
        return data.toString();
    }

    static int permissionsOf (const juce::File& file)
    {
        struct stat info {};
        return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 ? (int) (info.st_mode & 07777) : -1;
    }

    static bool isEmptyObject (const juce::var& value)
    {
        auto* object = value.getDynamicObject();
        return object != nullptr && object->getProperties().isEmpty();
    }

    /** The presence as it stands; void while it is missing or is no JSON. */
    juce::var readPresence() const
    {
        return TessaryTest::parseOutsideJson (presenceFile());
    }

    //==============================================================================
    ScopedTemporaryHome home;
    juce::int64 nowMs = startTimeMs;
    juce::var project;
    McpPluginBridge::Description description { "Tessary", "1.3.6", "Tessary - Demo", "Demo", "", "", "Verse", 1, true, "" };
    std::function<juce::var()> exportOverride;
    int exportCount = 0;
    /** Whether the fake processor names its projects; then a change must go through publishProject. */
    bool namesProjects = false;
    std::shared_ptr<const void> publishedIdentity = std::make_shared<const int> (0);
    std::function<std::shared_ptr<const void>()> identityOverride;
    std::function<juce::Result (const juce::var&)> applyOverride;
    int applyCount = 0;
    int validateCount = 0;
    juce::StringArray appliedChangeIds;
    std::unique_ptr<McpPluginBridge> bridge;
};

} // namespace halvern::testing
