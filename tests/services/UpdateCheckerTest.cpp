/*
 * Tests UpdateChecker's version parsing and comparison, its recognition of local feed addresses,
 * and its startup check against a loopback HTTP server. The checker fetches the feed on a worker
 * thread and caches the result in the "updates" section of the settings store. Each fixture test
 * gets a temporary home, a fresh server and a store. It builds a checker from makeConfig, starts
 * it with checkOnStartup and waits with waitForThreadToExit before reading the status, the
 * server's request log and the stored section. localFeed reaches the server by an address the
 * checker treats as local, which skips the one-day cache rule; cachedFeed reaches the same server
 * under a spelling that keeps the rule.
 */
#include "services/SettingsStore.h"
#include "services/UpdateChecker.h"

#include "LoopbackHttpServer.h"
#include "support/MessageLoop.h"
#include "ScopedTemporaryHome.h"

#include <gtest/gtest.h>

#include <memory>

using halvern::SettingsStore;
using halvern::UpdateChecker;
using halvern::testing::LoopbackHttpServer;
using halvern::testing::ScopedTemporaryHome;
using Status = UpdateChecker::Status;
using Reply = LoopbackHttpServer::Reply;

namespace
{
// Request target the server must see; the first fixture test checks it verbatim.
constexpr const char* feedPath = "/api/updates/tessary.json";
constexpr int workerWaitMs = TessaryTest::waitDeadlineMs;

// Counts change broadcasts; callbacks arrive through the message loop, so the test pumps messages
// before reading count.
struct BroadcastCounter : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override  { ++count; }
    int count = 0;
};

juce::String feedBody (const juce::String& latest, const juce::String& download, const juce::String& notes = "https://h.example/notes")
{
    return "{\"latest_version\": \"" + latest + "\", \"download_url\": \"" + download
         + "\", \"release_notes_url\": \"" + notes + "\", \"extra\": [1]}";
}

// Negative hours give past times: -23.0 gives a timestamp 23 hours ago.
juce::String hoursFromNow (double hours)
{
    return (juce::Time::getCurrentTime() + juce::RelativeTime::hours (hours)).toISO8601 (true);
}

class UpdateCheckerTest : public ::testing::Test
{
protected:
    // Current version is 1.3.6, so a feed offering 1.3.6 is up to date and 1.4.0 is newer. The
    // last field matches the name the fixture's store is opened with.
    UpdateChecker::Config makeConfig (const juce::String& feedUrl) const
    {
        return { "tessary", "Tessary", "1.3.6", feedUrl, "HALVERN/Tessary" };
    }

    juce::String localFeed() const          { return server.getUrl (feedPath); }

    /** The same loopback server under a spelling that the local-feed rule does not name, so the
        cache rule applies while every request still goes to 127.0.0.1. */
    juce::String cachedFeed() const         { return "http://127.1:" + juce::String (server.getPort()) + feedPath; }

    // Writes the same five keys the checker stores, with update_available false. ASSERT_TRUE here
    // returns only from this helper, not from the calling test.
    void writeCache (const juce::var& lastChecked, const juce::String& latest = "1.3.6",
                     const juce::String& download = {})
    {
        auto* cache = new juce::DynamicObject();
        cache->setProperty ("last_checked_utc", lastChecked);
        cache->setProperty ("latest_version", latest);
        cache->setProperty ("download_url", download);
        cache->setProperty ("release_notes_url", "");
        cache->setProperty ("update_available", false);
        ASSERT_TRUE (store.setSection ("updates", juce::var (cache)));
    }

    static void runToEnd (UpdateChecker& checker)
    {
        checker.checkOnStartup();
        ASSERT_TRUE (checker.waitForThreadToExit (workerWaitMs));
    }

    // Declared first, so it is constructed before, and destroyed after, the server and the store.
    ScopedTemporaryHome home;
    LoopbackHttpServer server;
    SettingsStore store { "HALVERN/Tessary" };
};
} // namespace

//==============================================================================
TEST (UpdateCheckerVersions, ParsingFollowsTheVersionTextRules)
{
    // Accepted text may carry one v or V prefix and surrounding whitespace. Leading zeros are
    // dropped ("01.3" gives 1, 3), and 2147483647, the largest int, still fits.
    const std::pair<const char*, std::vector<int>> valid[] = {
        { "1.3.6", { 1, 3, 6 } }, { "v1.3.6", { 1, 3, 6 } }, { "  V2 \t", { 2 } }, { "01.3", { 1, 3 } },
        { "1.10", { 1, 10 } }, { "2147483647", { 2147483647 } },
    };

    for (auto& [text, expected] : valid)
    {
        // Seeded with 99 so a pass proves parseVersion replaces the vector's contents rather than
        // appending.
        std::vector<int> components { 99 };
        EXPECT_TRUE (UpdateChecker::parseVersion (text, components)) << text;
        EXPECT_EQ (components, expected) << text;
    }

    // Rejected: nothing but whitespace or a prefix, empty components, suffixes, signs, a doubled
    // prefix, inner spaces, and any component above 2147483647.
    for (auto* text : { "", "   ", "v", "V", "1..2", "1.2.", ".1", "1.3.6-beta", "-1", "+1", "vv1", "1.a", "1 .2",
                        "2147483648", "1.99999999999" })
    {
        std::vector<int> components;
        EXPECT_FALSE (UpdateChecker::parseVersion (text, components)) << "'" << text << "'";
    }
}

TEST (UpdateCheckerVersions, ComparisonTable)
{
    struct Case { const char* a; const char* b; int expected; };
    // Missing components count as zero ("1.3" equals "1.3.0") and components compare as numbers
    // ("1.10" beats "1.9"). When either side fails to parse the result is 0, so "1.4.0" against ""
    // is 0.
    const Case cases[] = {
        { "1.3.6", "v1.3.6", 0 }, { "1.3", "1.3.0", 0 }, { "01.3", "1.3", 0 }, { "1.10", "1.9", 1 },
        { "1.9", "1.10", -1 }, { "2", "1.99.99", 1 }, { "1.3.6.1", "1.3.6", 1 }, { "1.3.6", "1.3.7", -1 },
        { "1.4.0", "", 0 }, { "1.3.6-beta", "1.0", 0 }, { "1.0", "vv1", 0 },
    };

    for (auto& c : cases)
        EXPECT_EQ (UpdateChecker::compareVersions (c.a, c.b), c.expected) << c.a << " vs " << c.b;
}

TEST (UpdateCheckerVersions, LocalFeedsAreNamedByTheirHostAsWritten)
{
    // Host names match without regard to case, a user part before @ is skipped, and the IPv6
    // loopback is given in brackets.
    for (auto* url : { "http://localhost/feed", "http://LOCALHOST:8080/feed", "https://LocalHost", "http://127.0.0.1:1/x",
                       "http://[::1]:8080/x", "https://user@localhost/x" })
        EXPECT_TRUE (UpdateChecker::isLocalFeedUrl (url)) << url;

    for (auto* url : { "https://updates.example/x", "http://127.1:80/x", "http://localhost.example/x", "http://127.0.0.2/x",
                       "http://example.com/?host=localhost" })
        EXPECT_FALSE (UpdateChecker::isLocalFeedUrl (url)) << url;
}

//==============================================================================
TEST_F (UpdateCheckerTest, NewerVersionFromTheFeedIsAnnouncedAndCached)
{
    server.setReply (Reply::answer (200, feedBody ("1.4.0", "https://h.example/download")));
    UpdateChecker checker (makeConfig (localFeed()));
    BroadcastCounter listener;
    checker.addChangeListener (&listener);

    runToEnd (checker);

    const auto snapshot = checker.getSnapshot();
    EXPECT_EQ (snapshot.status, Status::UpdateAvailable);
    EXPECT_TRUE (checker.isUpdateAvailable());
    EXPECT_EQ (checker.getLatestVersion(), "1.4.0");
    EXPECT_EQ (checker.getDownloadUrl(), "https://h.example/download");
    EXPECT_EQ (snapshot.releaseNotesUrl, "https://h.example/notes");

    const auto requests = server.getRequests();
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].method, "GET");
    EXPECT_EQ (requests[0].target, feedPath);
    EXPECT_EQ (requests[0].getHeader ("Accept"), "application/json");

    const auto cache = store.getSection ("updates");
    ASSERT_NE (cache.getDynamicObject(), nullptr);
    juce::StringArray keys;

    for (auto& property : cache.getDynamicObject()->getProperties())
        keys.add (property.name.toString());

    // Exactly these keys in this order; the feed's "extra" entry is not copied.
    EXPECT_EQ (keys, juce::StringArray ({ "last_checked_utc", "latest_version", "download_url", "release_notes_url", "update_available" }));
    EXPECT_EQ (cache["latest_version"].toString(), "1.4.0");
    EXPECT_EQ (cache["download_url"].toString(), "https://h.example/download");
    EXPECT_TRUE ((bool) cache["update_available"]);
    const auto checkedAt = juce::Time::fromISO8601 (cache["last_checked_utc"].toString());
    // The check time is written as the current time, allowing a minute for slow machines.
    EXPECT_LT (std::abs ((juce::Time::getCurrentTime() - checkedAt).inSeconds()), 60.0);

    EXPECT_TRUE (TessaryTest::runMessagesUntil ([&listener] { return listener.count >= 1; }));
    EXPECT_GE (listener.count, 1);
    checker.removeChangeListener (&listener);
}

TEST_F (UpdateCheckerTest, OnlyA2xxFeedObjectCountsAsACheck)
{
    struct Case
    {
        const char* label;
        LoopbackHttpServer::Reply reply;
        Status expected;
        const char* cachedDownload;     // nullptr: nothing cached
    };

    const auto newer = feedBody ("1.4.0", "https://h.example/download");
    // A 2xx JSON object counts as a check and gives UpToDate unless the offered version is newer
    // and the download is https. Its download address is cached only when it is https; otherwise
    // "" is cached. A non-2xx status, non-JSON, a top-level array or over-deep nesting leave
    // status Idle and write no cache.
    const Case cases[] = {
        { "same version", Reply::answer (200, feedBody ("1.3.6", "https://h.example/download")), Status::UpToDate, "https://h.example/download" },
        { "invalid version", Reply::answer (200, feedBody ("1.4.0-beta", "https://h.example/download")), Status::UpToDate, "https://h.example/download" },
        { "no download address", Reply::answer (200, "{\"latest_version\": \"1.4.0\"}"), Status::UpToDate, "" },
        { "plain http download", Reply::answer (200, feedBody ("1.4.0", "http://h.example/download")), Status::UpToDate, "" },
        { "script download", Reply::answer (200, feedBody ("1.4.0", "javascript:alert(1)")), Status::UpToDate, "" },
        { "file download", Reply::answer (200, feedBody ("1.4.0", "file:///etc/passwd")), Status::UpToDate, "" },
        { "no content", Reply::answer (204, {}), Status::Idle, nullptr },
        { "server error with a feed body", Reply::answer (500, newer), Status::Idle, nullptr },
        { "not found", Reply::answer (404, "{}"), Status::Idle, nullptr },
        { "redirect", Reply::answer (302, newer, { "Location: " + server.getUrl ("/elsewhere") }), Status::Idle, nullptr },
        { "not JSON", Reply::answer (200, "<html>update</html>"), Status::Idle, nullptr },
        { "JSON array", Reply::answer (200, "[" + newer + "]"), Status::Idle, nullptr },
        { "nesting beyond the limit", Reply::answer (200, "{\"a\": " + juce::String::repeatedString ("[", 100000)), Status::Idle, nullptr },
    };

    for (auto& c : cases)
    {
        // Each case starts without a settings file, so a void section proves this case wrote
        // nothing.
        store.getSettingsFile().deleteFile();
        server.setReply (c.reply);
        const auto before = server.getRequestCount();

        UpdateChecker checker (makeConfig (localFeed()));
        runToEnd (checker);

        EXPECT_EQ (checker.getStatus(), c.expected) << c.label;
        // Exactly one request per case: the 302 is not followed to /elsewhere.
        EXPECT_EQ (server.getRequestCount(), before + 1) << c.label;

        const auto cache = store.getSection ("updates");

        if (c.cachedDownload == nullptr)
        {
            EXPECT_TRUE (cache.isVoid()) << c.label;
        }
        else
        {
            EXPECT_EQ (cache["download_url"].toString(), c.cachedDownload) << c.label;
            EXPECT_EQ (checker.getDownloadUrl(), c.cachedDownload) << c.label;
            EXPECT_FALSE ((bool) cache["update_available"]) << c.label;
        }
    }
}

TEST_F (UpdateCheckerTest, CacheYoungerThanADaySkipsTheRequest)
{
    server.setReply (Reply::answer (200, feedBody ("1.3.6", "https://h.example/download")));

    struct Case { const char* label; juce::var lastChecked; bool requested; };
    // A check under 24 hours old, or one in the future, skips the request. Empty, unparsable or
    // non-string timestamps count as no check at all.
    const Case cases[] = {
        { "23 hours ago", hoursFromNow (-23.0), false },
        { "in the future", hoursFromNow (2.0), false },
        { "24 hours and a minute ago", hoursFromNow (-24.0 - 1.0 / 60.0), true },
        { "25 hours ago", hoursFromNow (-25.0), true },
        { "empty", "", true },
        { "unparsable", "yesterday", true },
        { "not a string", 12345, true },
    };

    for (auto& c : cases)
    {
        writeCache (c.lastChecked);
        const auto before = server.getRequestCount();

        UpdateChecker checker (makeConfig (cachedFeed()));
        runToEnd (checker);

        EXPECT_EQ (server.getRequestCount() - before, c.requested ? 1 : 0) << c.label;
        // A skipped check leaves Idle because the cached 1.3.6 is not newer than 1.3.6; a made
        // check gets UpToDate from the feed.
        EXPECT_EQ (checker.getStatus(), c.requested ? Status::UpToDate : Status::Idle) << c.label;
    }

    // A settings file with no "updates" section, or one that is not an object, is treated as never
    // checked.
    for (auto* content : { "{}", "{\"updates\": 5}" })
    {
        store.getSettingsFile().replaceWithText (content);
        const auto before = server.getRequestCount();

        UpdateChecker checker (makeConfig (cachedFeed()));
        runToEnd (checker);
        EXPECT_EQ (server.getRequestCount() - before, 1) << content;
    }
}

TEST_F (UpdateCheckerTest, LocalFeedIsAskedWhateverTheCacheSays)
{
    // One hour old: this would skip the request for cachedFeed.
    writeCache (hoursFromNow (-1.0));
    server.setReply (Reply::answer (200, feedBody ("1.3.6", "https://h.example/download")));

    UpdateChecker checker (makeConfig (localFeed()));
    runToEnd (checker);
    EXPECT_EQ (server.getRequestCount(), 1);
}

TEST_F (UpdateCheckerTest, CachedUpdateIsAnnouncedAtOnceAndSurvivesAFailedRequest)
{
    // Thirty hours old, so the worker asks the server, and the 500 reply fails.
    writeCache (hoursFromNow (-30.0), "1.5.0", "https://h.example/cached");
    server.setReply (Reply::answer (500, {}));

    UpdateChecker checker (makeConfig (cachedFeed()));
    checker.checkOnStartup();
    // Read right after checkOnStartup returns: the cached newer version is announced without
    // waiting for the worker.
    EXPECT_EQ (checker.getStatus(), Status::UpdateAvailable); // before the worker has answered
    EXPECT_EQ (checker.getLatestVersion(), "1.5.0");

    ASSERT_TRUE (checker.waitForThreadToExit (workerWaitMs));
    EXPECT_EQ (server.getRequestCount(), 1);
    EXPECT_EQ (checker.getStatus(), Status::UpdateAvailable);
    EXPECT_EQ (checker.getDownloadUrl(), "https://h.example/cached");
    // The failed request leaves both the announcement and the stored cache as they were.
    EXPECT_EQ (store.getProperty ("updates", "latest_version").toString(), "1.5.0");

    // A fresh cache announces without asking; one with an address that is not https does not announce.
    writeCache (hoursFromNow (-1.0), "1.5.0", "https://h.example/cached");
    UpdateChecker fresh (makeConfig (cachedFeed()));
    fresh.checkOnStartup();
    EXPECT_EQ (fresh.getStatus(), Status::UpdateAvailable);
    // A fresh cache starts no worker.
    EXPECT_FALSE (fresh.isThreadRunning());

    writeCache (hoursFromNow (-1.0), "1.5.0", "http://h.example/cached");
    UpdateChecker insecure (makeConfig (cachedFeed()));
    insecure.checkOnStartup();
    EXPECT_EQ (insecure.getStatus(), Status::Idle);
    // Still one request: neither the fresh nor the insecure checker contacted the server.
    EXPECT_EQ (server.getRequestCount(), 1);
}

TEST_F (UpdateCheckerTest, OneCheckPerObjectAndNoneWithoutAUsableConfiguration)
{
    server.setReply (Reply::answer (200, feedBody ("1.3.6", "https://h.example/download")));
    UpdateChecker checker (makeConfig (localFeed()));
    runToEnd (checker);
    // A second start on the same object sends nothing.
    checker.checkOnStartup();
    ASSERT_TRUE (checker.waitForThreadToExit (workerWaitMs));
    EXPECT_EQ (server.getRequestCount(), 1);

    auto noVersion = makeConfig (localFeed());
    noVersion.currentVersion = {};

    // Feeds must be https unless they are on this machine; none of these is ever contacted.
    for (const auto& config : { makeConfig (""), noVersion, makeConfig ("http://updates.example/feed.json"),
                                makeConfig ("ftp://127.0.0.1/feed.json"), makeConfig ("not a url") })
    {
        UpdateChecker unusable (config);
        unusable.checkOnStartup();
        // Called twice so that repeated starts are shown to stay idle as well.
        unusable.checkOnStartup();
        EXPECT_FALSE (unusable.isThreadRunning()) << config.feedUrl;
        EXPECT_EQ (unusable.getStatus(), Status::Idle) << config.feedUrl;
    }

    EXPECT_EQ (server.getRequestCount(), 1);
}

TEST_F (UpdateCheckerTest, DestroyingTheCheckerCancelsAHangingRequest)
{
    // The server accepts the request and never replies.
    server.setReply (LoopbackHttpServer::Reply::hanging());
    auto checker = std::make_unique<UpdateChecker> (makeConfig (localFeed()));
    checker->checkOnStartup();
    ASSERT_TRUE (server.waitForRequestCount (1, workerWaitMs));
    // Status while the worker is still waiting for the reply.
    EXPECT_EQ (checker->getStatus(), Status::Checking);

    // Destroys the checker while its request is still waiting for a reply.
    checker.reset();

    // The worker closed its connection itself: it was cancelled, not killed, and wrote nothing.
    EXPECT_TRUE (server.waitForHungConnectionClosedByClient (workerWaitMs));
    EXPECT_TRUE (store.getSection ("updates").isVoid());
}
