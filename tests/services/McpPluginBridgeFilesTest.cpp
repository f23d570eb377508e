/*
 * Checks what the bridge keeps on disk: the presence file's bytes, key order and renewal, the
 * permissions of every folder and file, and how the bridge behaves when its folders or files are
 * deleted or swapped for symbolic links. Each test builds a bridge through the fixture, then acts
 * as the outside server by planting files and links and running the message loop. Timed steps such
 * as renewal and retry follow the fixture's `nowMs` clock, not wall time, so a test advances
 * `nowMs` and then runs the loop until the bridge reacts.
 */
#include "McpBridgeFixture.h"

#include "services/PrivateFiles.h"

#include <thread>
#include <unistd.h>

using halvern::McpPluginBridge;

namespace
{

// Adds helpers for planting links, listing folders and preparing an outside folder whose contents
// must survive every test unchanged.
class McpBridgeFiles : public halvern::testing::McpBridgeFixture
{
protected:
    static void makeLink (const juce::File& link, const juce::File& target)
    {
        // A failed ASSERT in this void helper returns only from the helper, so the calling test
        // goes on running with the link missing.
        ASSERT_EQ (::symlink (target.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
    }

    // Hidden entries are listed as well, because `ignoreHiddenFiles` is not passed; this is what
    // lets a test spot a leftover dot-named staging file.
    static juce::StringArray namesIn (const juce::File& folder)
    {
        juce::StringArray names;

        for (const auto& entry : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            names.add (entry.getFileName());

        // A case-sensitive sort makes the result independent of directory order, so it can be
        // compared with a literal array.
        names.sort (false);
        return names;
    }

    /** A folder outside the bridge with one file whose bytes must never change. */
    juce::File makeOutsideFolder (const juce::String& content)
    {
        // EXPECT rather than ASSERT, because a fatal assertion cannot return from a function that
        // yields a value.
        const auto folder = outsideFolder();
        EXPECT_TRUE (folder.createDirectory());
        EXPECT_TRUE (folder.getChildFile ("victim.json").replaceWithText (content));
        return folder;
    }

    // Runs the loop without moving `nowMs`, so the bridge ticks but sees no time pass; a presence
    // read afterwards shows whether a tick alone renewed it.
    juce::var presenceAfterTicks (int milliseconds)
    {
        runMessageLoop (milliseconds);
        return readPresence();
    }
};

TEST_F (McpBridgeFiles, PresenceIsPublishedPrivatelyWithItsKeysInOrderAndRenewedEveryFiveSeconds)
{
    // The literal is split because `\xbc` followed directly by `cke` would be read as one longer
    // hex escape; the en dash and umlaut check that non-ASCII text is written as raw UTF-8.
    description.displayName = juce::String::fromUTF8 ("Tessary \xe2\x80\x93 Br\xc3\xbc" "cke");
    startBridge();

    const auto text = readBytes (presenceFile());
    // The file must use CRLF line breaks and two-space indentation, and its first key must be
    // `format`.
    EXPECT_TRUE (text.startsWith ("{\r\n  \"format\": \"halvern-mcp-instance\",\r\n"));
    // Once every CRLF pair is removed, no lone CR or LF may remain, so every line break is a full
    // CRLF.
    EXPECT_FALSE (text.replace ("\r\n", "").containsAnyOf ("\r\n"));
    EXPECT_TRUE (text.contains (juce::String::fromUTF8 ("\"displayName\": \"Tessary \xe2\x80\x93 Br\xc3\xbc" "cke\"")));

    juce::StringArray keys;

    // Only lines indented by exactly two spaces and starting with a quote are top-level keys; the
    // key is the text between the first two quotes.
    for (const auto& line : juce::StringArray::fromLines (text))
        if (line.startsWith ("  \""))
            keys.add (line.fromFirstOccurrenceOf ("\"", false, false).upToFirstOccurrenceOf ("\"", false, false));

    EXPECT_EQ (keys, juce::StringArray ({ "format", "version", "instanceId", "product", "pluginVersion", "displayName",
                                          "instanceName", "roleId", "instrumentId", "activeSectionName", "sectionCount",
                                          "writable", "readOnlyReason", "revision", "contentRevision", "updatedAtMs",
                                          "leaseUntilMs" }));

    const auto presence = readPresence();
    EXPECT_EQ ((int) presence["version"], 1);
    EXPECT_EQ (presence["instanceId"].toString(), bridge->getInstanceId());
    EXPECT_EQ (presence["product"].toString(), "Tessary");
    EXPECT_EQ (presence["activeSectionName"].toString(), "Verse");
    EXPECT_EQ ((int) presence["sectionCount"], 1);
    EXPECT_TRUE ((bool) presence["writable"]);
    EXPECT_EQ ((int) presence["revision"], 1);
    // 64 lowercase hex characters is the length of a SHA-256 digest written in hex.
    EXPECT_EQ (presence["contentRevision"].toString().length(), 64);
    EXPECT_TRUE (presence["contentRevision"].toString().containsOnly ("0123456789abcdef"));
    EXPECT_EQ ((juce::int64) presence["updatedAtMs"], startTimeMs);
    // The lease always reaches 15000 ms past the update time.
    EXPECT_EQ ((juce::int64) presence["leaseUntilMs"], startTimeMs + 15000);

    const auto id = bridge->getInstanceId();
    EXPECT_EQ (id.length(), 36);
    EXPECT_TRUE (id.containsOnly ("0123456789abcdef-"));

    // `permissionsOf` uses lstat, so a link in any of these places would report the link's own
    // mode rather than pass as 0700 or 0600.
    EXPECT_EQ (permissionsOf (instancesFolder()), 0700);
    EXPECT_EQ (permissionsOf (instanceFolder()), 0700);
    EXPECT_EQ (permissionsOf (requestsFolder()), 0700);
    EXPECT_EQ (permissionsOf (responsesFolder()), 0700);
    EXPECT_EQ (permissionsOf (presenceFile()), 0600);

    send ("get-1", makeRequest ("get-1", "get_json"));
    EXPECT_EQ (permissionsOf (responseFile ("get-1")), 0600);

    // At 4999 ms after start, 300 ms of ticks leave the presence unrenewed; one more millisecond
    // reaches the five-second period.
    nowMs += 4999;
    EXPECT_EQ ((juce::int64) presenceAfterTicks (300)["updatedAtMs"], startTimeMs);

    nowMs += 1;
    // Renewal happens on some later tick, so the test polls until the new time appears.
    EXPECT_TRUE (runUntil ([&] { return (juce::int64) readPresence()["updatedAtMs"] == nowMs; }));
    EXPECT_EQ ((juce::int64) readPresence()["leaseUntilMs"], nowMs + 15000);

    // Nothing but the published files: no staging file is left behind.
    EXPECT_EQ (namesIn (instanceFolder()), juce::StringArray ({ "presence.json", "requests", "responses" }));
    EXPECT_EQ (namesIn (responsesFolder()), juce::StringArray ("get-1.json"));

    // A staged file never matches what either side lists.
    const auto staged = halvern::PrivateFiles::makeTemporaryName ("get-1.json");
    // A dot prefix and a non-.json ending keep staged names out of listings made by either side.
    EXPECT_TRUE (staged.startsWith ("."));
    EXPECT_FALSE (staged.endsWith (".json"));

    // The folder is captured first because `instanceFolder()` needs a live bridge.
    const auto folder = instanceFolder();
    bridge.reset();
    // Destruction removes this instance's own folder but keeps the shared instances folder that
    // other bridges may use.
    EXPECT_FALSE (folder.exists());
    EXPECT_TRUE (instancesFolder().isDirectory());
}

TEST_F (McpBridgeFiles, AnEmptyDisplayNameIsMadeFromProductSectionAndIdentifier)
{
    // A whitespace-only display name is replaced: a blank or empty product becomes `Plugin`, an
    // empty section is left out, and the first 8 characters of the instance id are appended.
    const std::tuple<const char*, const char*, const char*> cases[] {
        { "Tessary", "Verse", "Tessary - Verse - " },
        { "", "Verse", "Plugin - Verse - " },
        { " ", "", "Plugin - " },
    };

    for (const auto& [product, section, prefix] : cases)
    {
        description.displayName = "  ";
        description.product = product;
        description.activeSectionName = section;
        description.sectionCount = -3;
        // Each case builds a new bridge, and the assignment destroys the previous one only after
        // the new one exists, so each case has a fresh instance id.
        startBridge();

        EXPECT_EQ (readPresence()["displayName"].toString(), prefix + bridge->getInstanceId().substring (0, 8));
        // A negative section count is published as 0.
        EXPECT_EQ ((int) readPresence()["sectionCount"], 0);
    }
}

TEST_F (McpBridgeFiles, APresenceOverItsLimitIsNotWrittenAndLeavesNothingBehind)
{
    // The display name alone has `maxPresenceBytes` characters, so the whole document is over the
    // limit whatever the other keys hold.
    description.displayName = juce::String::repeatedString ("x", (int) McpPluginBridge::maxPresenceBytes);
    startBridge();

    EXPECT_EQ (bridge->getLastError(), "MCP JSON output exceeds the 4 MB limit");
    EXPECT_FALSE (presenceFile().exists());
    // Because hidden names are listed too, this also proves that no staging file was left behind.
    EXPECT_EQ (namesIn (instanceFolder()), juce::StringArray ({ "requests", "responses" }));

    // Not initialised: the requests wait.
    writeRequest ("early", makeRequest ("early", "get_json"));
    // Without a presence the bridge counts as uninitialised, and a valid request sitting in the
    // folder gets no answer.
    runMessageLoop (300);
    EXPECT_FALSE (responseFile ("early").exists());
}

TEST_F (McpBridgeFiles, AFailedInitialisationIsRetriedAfterASecond)
{
    // A void var is not an object, so the initial export fails and no presence is written.
    exportOverride = [] { return juce::var(); };
    startBridge();

    EXPECT_EQ (bridge->getLastError(), "exportJson must return a JSON object");
    EXPECT_FALSE (presenceFile().exists());

    exportOverride = nullptr;
    // Clearing the override would let export succeed, yet 300 ms of ticks with a frozen clock
    // bring no retry; the retry waits for a full second on the injected clock.
    runMessageLoop (300);
    EXPECT_FALSE (presenceFile().exists());

    nowMs += 1000;
    EXPECT_TRUE (runUntil ([&] { return presenceFile().existsAsFile(); }));
    EXPECT_TRUE (bridge->getLastError().isEmpty());
    EXPECT_TRUE ((bool) send ("get-1", makeRequest ("get-1", "get_json"))["ok"]);
}

TEST_F (McpBridgeFiles, ABridgeMadeOffTheMessageThreadInitialisesOnItsFirstTick)
{
    std::unique_ptr<McpPluginBridge> withoutDescribe;

    // Both bridges are built on a thread that is not the message thread, so neither can publish
    // during construction.
    std::thread maker ([&]
    {
        bridge = std::make_unique<McpPluginBridge> (makeConfig());

        auto config = makeConfig();
        config.describe = nullptr;
        withoutDescribe = std::make_unique<McpPluginBridge> (std::move (config));
    });
    maker.join();

    EXPECT_FALSE (presenceFile().exists());
    // The first timer tick on the message thread performs the initialisation the constructor put
    // off.
    EXPECT_TRUE (runUntil ([&] { return presenceFile().existsAsFile(); }));

    nowMs += 5000;
    EXPECT_TRUE (runUntil ([&] { return withoutDescribe->getLastError() == "Missing MCP describe callback"; }));
    EXPECT_EQ (withoutDescribe->getLastError(), "Missing MCP describe callback");
    // A bridge lacking its describe callback reports the error and never creates its instance
    // folder.
    EXPECT_FALSE (instanceFolderOf (*withoutDescribe).exists());
}

TEST_F (McpBridgeFiles, AMissingInstanceFolderIsMadeAgainAndRequestsAreStillAnswered)
{
    startBridge();
    // Deleting the folder while the bridge runs tests that the folder is rebuilt on later ticks,
    // with 0700 permissions.
    ASSERT_TRUE (instanceFolder().deleteRecursively());

    ASSERT_TRUE (runUntil ([&] { return requestsFolder().isDirectory() && responsesFolder().isDirectory(); }));
    EXPECT_EQ (permissionsOf (instanceFolder()), 0700);
    EXPECT_EQ (permissionsOf (requestsFolder()), 0700);
    EXPECT_TRUE ((bool) send ("get-1", makeRequest ("get-1", "get_json"))["ok"]);

    nowMs += 5000;
    // The deleted presence comes back once the clock reaches the next renewal.
    EXPECT_TRUE (runUntil ([&] { return presenceFile().existsAsFile(); }));
}

TEST_F (McpBridgeFiles, ARequestThatIsALinkIsAnsweredAndOnlyTheLinkRemoved)
{
    startBridge();
    // The target holds a valid get_json request, so a refusal can only come from the file being a
    // link, not from its content.
    const auto outside = makeOutsideFolder (juce::JSON::toString (makeRequest ("linked", "get_json")));
    const auto victim = outside.getChildFile ("victim.json");
    const auto before = readBytes (victim);

    makeLink (requestsFolder().getChildFile ("linked.json"), victim);
    // `awaitResponse` also waits for the request path to disappear, which here means the link
    // itself was removed.
    const auto response = awaitResponse ("linked");

    EXPECT_EQ (response["errorCode"].toString(), "INVALID_REQUEST");
    EXPECT_EQ (response["errorMessage"].toString(), "Request files cannot be symbolic links");
    // Comparing the target's bytes shows the bridge neither wrote through the link nor deleted its
    // target.
    EXPECT_EQ (readBytes (victim), before);
}

TEST_F (McpBridgeFiles, NothingIsWrittenThroughALinkAtAResponseOrThePresence)
{
    startBridge();
    const auto outside = makeOutsideFolder ("{\"untouched\": true}");
    const auto victim = outside.getChildFile ("victim.json");

    // A link standing where a response goes counts as a published response: the request goes.
    makeLink (responseFile ("linked"), victim);
    auto changed = project.clone();
    changed.getDynamicObject()->setProperty ("name", "Changed");
    writeRequest ("linked", makeChange ("linked", "set_json", 1, "c1", changed));
    ASSERT_TRUE (runUntil ([&] { return ! requestsFolder().getChildFile ("linked.json").exists(); }));
    // The change was never applied, because the bridge took the existing response path as a sign
    // the request had already been answered.
    EXPECT_EQ (applyCount, 0);

    // A link at the presence file is refused.
    ASSERT_TRUE (presenceFile().deleteFile());
    makeLink (presenceFile(), victim);
    // Advancing five seconds triggers the renewal that meets the planted link.
    nowMs += 5000;
    EXPECT_TRUE (runUntil ([&] { return bridge->getLastError().startsWith ("MCP output path cannot be a symbolic link: "); }));

    EXPECT_EQ (readBytes (victim), "{\"untouched\": true}");
    EXPECT_TRUE (responseFile ("linked").isSymbolicLink());
    EXPECT_TRUE (presenceFile().isSymbolicLink());
    // The links remain links, and the outside folder gained no files, not even a staged one.
    EXPECT_EQ (namesIn (outside), juce::StringArray ("victim.json"));
}

TEST_F (McpBridgeFiles, ALinkInPlaceOfAFolderMakesTheBridgeWaitAndTouchesNothingOutside)
{
    startBridge();
    const auto outside = makeOutsideFolder ("{\"untouched\": true}");

    // Responses folder replaced by a link: no answer, nothing written there, presence not renewed.
    ASSERT_TRUE (responsesFolder().deleteRecursively());
    makeLink (responsesFolder(), outside);
    writeRequest ("waiting", makeRequest ("waiting", "get_json"));
    // Even with a renewal due, the presence keeps its start time because the bridge stops at the
    // bad folder before writing anything.
    nowMs += 5000;
    runMessageLoop (400);

    EXPECT_TRUE (requestsFolder().getChildFile ("waiting.json").existsAsFile());
    EXPECT_EQ (namesIn (outside), juce::StringArray ("victim.json"));
    EXPECT_EQ ((juce::int64) readPresence()["updatedAtMs"], startTimeMs);
    EXPECT_EQ (bridge->getLastError(), "MCP bridge path is not a real directory: " + responsesFolder().getFullPathName());

    // Requests folder replaced by a link: requests there are neither read nor removed.
    ASSERT_TRUE (responsesFolder().deleteFile());
    ASSERT_TRUE (requestsFolder().deleteRecursively());
    ASSERT_TRUE (outside.getChildFile ("planted.json").replaceWithText (juce::JSON::toString (makeRequest ("planted", "get_json"))));
    makeLink (requestsFolder(), outside);
    runMessageLoop (400);

    // The planted request keeps its place outside and is never answered, so nothing was read or
    // removed through the requests link.
    EXPECT_EQ (namesIn (outside), juce::StringArray ({ "planted.json", "victim.json" }));
    EXPECT_FALSE (responseFile ("planted").exists());

    // Once the link is gone the bridge makes its folder again and answers.
    ASSERT_TRUE (requestsFolder().deleteFile());
    // The bridge rebuilds the folder as a real directory once the link is gone.
    ASSERT_TRUE (runUntil ([&] { return requestsFolder().isDirectory() && ! requestsFolder().isSymbolicLink(); }));
    EXPECT_TRUE ((bool) send ("get-1", makeRequest ("get-1", "get_json"))["ok"]);
    EXPECT_EQ (readBytes (outside.getChildFile ("victim.json")), "{\"untouched\": true}");
}

TEST_F (McpBridgeFiles, DestroyingTheBridgeNeverFollowsALinkOutOfItsFolder)
{
    startBridge();
    const auto outside = makeOutsideFolder ("{\"untouched\": true}");

    // A link inside the requests folder points outside; removing the instance folder must delete
    // the link without descending into its target.
    makeLink (requestsFolder().getChildFile ("escape"), outside);
    bridge.reset();

    EXPECT_EQ (namesIn (outside), juce::StringArray ("victim.json"));

    // The whole instance folder swapped for a link: the link is left, its target untouched.
    startBridge();
    const auto moved = home.getFolder().getChildFile ("moved");
    // The real folder is moved aside and a link takes its place, so destruction finds a link where
    // it expects its own folder.
    ASSERT_TRUE (instanceFolder().moveFileTo (moved));
    makeLink (instanceFolder(), outside);
    const auto link = instanceFolder();
    bridge.reset();

    EXPECT_EQ (namesIn (outside), juce::StringArray ("victim.json"));
    EXPECT_TRUE (link.isSymbolicLink());
}

} // namespace
