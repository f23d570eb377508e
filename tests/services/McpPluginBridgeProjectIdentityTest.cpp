#include "McpBridgeFixture.h"

#include <limits>

using halvern::McpPluginBridge;

namespace
{

/** The fake processor names its projects, as the real one names them by its published snapshots. */
class McpBridgeProjectIdentity : public halvern::testing::McpBridgeFixture
{
protected:
    McpBridgeProjectIdentity()
    {
        namesProjects = true;
    }

    juce::var withName (const juce::String& name) const
    {
        auto copy = project.clone();
        copy.getDynamicObject()->setProperty ("name", name);
        return copy;
    }

    /** The next periodic presence, written by the timer. */
    juce::var nextPresence()
    {
        nowMs += 5000;
        EXPECT_TRUE (runUntil ([&] { return (juce::int64) readPresence()["updatedAtMs"] == nowMs; }));
        return readPresence();
    }

    juce::var getJson (const juce::String& id)
    {
        return send (id, makeRequest (id, "get_json"));
    }
};

TEST_F (McpBridgeProjectIdentity, TheSameProjectIsExportedOnceAndEachNewOneOnce)
{
    startBridge();
    EXPECT_EQ (exportCount, 1);
    const auto first = readPresence();

    for (int i = 0; i < 3; ++i)
    {
        const auto presence = nextPresence();
        EXPECT_EQ ((int) presence["revision"], 1);
        EXPECT_EQ (presence["contentRevision"].toString(), first["contentRevision"].toString());
    }

    // Both reads of a request (before it is checked and before it runs) reuse it too.
    EXPECT_EQ ((int) getJson ("get-1")["revision"], 1);
    EXPECT_EQ (exportCount, 1);

    publishProject (withName ("Edited"));
    const auto changed = nextPresence();
    EXPECT_EQ ((int) changed["revision"], 2);
    EXPECT_NE (changed["contentRevision"].toString(), first["contentRevision"].toString());
    EXPECT_EQ (exportCount, 2);

    EXPECT_EQ (getJson ("get-2")["project"]["name"].toString(), "Edited");
    nextPresence();
    EXPECT_EQ (exportCount, 2);

    // A new project of the same content is read once and counts as no change.
    publishProject (project.clone());
    EXPECT_EQ ((int) nextPresence()["revision"], 2);
    EXPECT_EQ (exportCount, 3);
}

TEST_F (McpBridgeProjectIdentity, PresenceAndResponsesAreThoseOfABridgeThatExportsEveryTime)
{
    struct Run
    {
        juce::StringArray files;
        int exports = 0;
    };

    const auto original = project.clone();

    const auto run = [&] (bool named)
    {
        Run result;
        namesProjects = named;
        nowMs = startTimeMs;
        exportCount = 0;
        publishProject (original.clone());
        startBridge();

        const auto keep = [&] (const juce::File& file)
        {
            result.files.add (readBytes (file).replace (bridge->getInstanceId(), "<instance>"));
        };

        const auto request = [&] (const juce::String& id, const juce::var& body)
        {
            send (id, body);
            keep (responseFile (id));
            keep (presenceFile());
        };

        keep (presenceFile());
        request ("get-1", makeRequest ("get-1", "get_json"));

        publishProject (withName ("Edited elsewhere"));
        nextPresence();
        keep (presenceFile());

        request ("set-1", makeChange ("set-1", "set_json", 2, "c1", withName ("From the client")));
        request ("set-2", makeChange ("set-2", "set_json", 3, "c2", project.clone()));
        request ("undo-1", makeChange ("undo-1", "undo", 3, "c3"));
        request ("get-2", makeRequest ("get-2", "get_json"));

        nextPresence();
        keep (presenceFile());

        result.exports = exportCount;
        bridge.reset();
        return result;
    };

    const auto everyTime = run (false);
    const auto named = run (true);

    ASSERT_EQ (named.files.size(), everyTime.files.size());

    for (int i = 0; i < named.files.size(); ++i)
        EXPECT_EQ (named.files[i], everyTime.files[i]) << "file " << i;

    // Start, the change made elsewhere, the client's change and its undo; set-2 applied nothing.
    EXPECT_EQ (named.exports, 4);
    EXPECT_GT (everyTime.exports, named.exports);
}

TEST_F (McpBridgeProjectIdentity, OnlyTheSameObjectUnderTheSameOwnerCountsAsTheSameProject)
{
    // Aliases stand in for what an allocator may do: a new project where a freed one was.
    const auto owner = std::make_shared<std::pair<int, int>> (0, 0);
    const std::shared_ptr<const void> first (owner, &owner->first);
    std::shared_ptr<const void> identity = first;
    identityOverride = [&] { return identity; };

    startBridge();
    ASSERT_EQ (exportCount, 1);

    struct Case
    {
        const char* name;
        std::shared_ptr<const void> identity;
        int exports;
    };

    const Case cases[] {
        { "the same object", first, 0 },
        { "another owner at the same address", std::shared_ptr<const void> (std::make_shared<int> (0), &owner->first), 1 },
        { "the same owner, another object", std::shared_ptr<const void> (owner, &owner->second), 1 },
        { "no identity", nullptr, 1 },
        { "no identity again", nullptr, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        identity = c.identity;
        const auto before = exportCount;
        nextPresence();
        EXPECT_EQ (exportCount - before, c.exports);
    }
}

TEST_F (McpBridgeProjectIdentity, AReadDuringWhichAnotherProjectWasPublishedIsNotKeptForTheFirst)
{
    startBridge();
    const auto one = withName ("One");
    const auto two = withName ("Two");
    publishProject (one);
    const auto namingOne = publishedIdentity;

    // Another thread publishes "Two" while the presence exports: the export already gives it.
    exportOverride = [&]
    {
        exportOverride = nullptr;
        publishProject (two);
        return two.clone();
    };

    const auto presence = nextPresence();
    EXPECT_EQ (exportCount, 2);

    // "One" comes back as the very object it was (an undo does that): it must be read as "One".
    project = one;
    publishedIdentity = namingOne;
    const auto response = getJson ("get-1");
    EXPECT_EQ (response["project"]["name"].toString(), "One");
    EXPECT_NE (response["contentRevision"].toString(), presence["contentRevision"].toString());
}

TEST_F (McpBridgeProjectIdentity, AProjectThatCannotBeReadIsNotExportedAgainUntilAnotherIsPublished)
{
    startBridge();
    const auto original = project.clone();
    const auto written = readBytes (presenceFile());

    auto tooLarge = project.clone();
    tooLarge.getDynamicObject()->setProperty ("padding", juce::String::repeatedString ("x", (int) McpPluginBridge::maxCanonicalProjectBytes));
    publishProject (tooLarge);
    nowMs += 5000;

    // The failed presence is due again on every tick; requests read the project as well.
    const auto response = getJson ("get-1");
    EXPECT_EQ (response["errorCode"].toString(), "MESSAGE_TOO_LARGE");
    EXPECT_EQ (getJson ("get-2")["errorMessage"].toString(), "Exported project exceeds the 4 MB limit");
    EXPECT_EQ (bridge->getLastError(), "Exported project exceeds the 4 MB limit");
    EXPECT_EQ (exportCount, 2);
    EXPECT_EQ (readBytes (presenceFile()), written);

    publishProject (original.clone());
    EXPECT_TRUE (runUntil ([&] { return (juce::int64) readPresence()["updatedAtMs"] == nowMs; }));
    EXPECT_EQ ((int) readPresence()["revision"], 1);
    EXPECT_EQ (exportCount, 3);
}

} // namespace
