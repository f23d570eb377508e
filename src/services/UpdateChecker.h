#pragma once

#include "services/HttpClient.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <vector>

namespace halvern
{

/** Finds out once per plug-in instance, in the background, whether the maker's update feed
    offers a newer version, and publishes the answer as a snapshot with change broadcasts.

    A successful feed read is cached in the settings section "updates" for 24 hours across
    every instance and process; a feed on the local host is always asked. Only a 2xx answer
    whose body is a JSON object counts as a read; redirects are not followed, and a download
    address that is not https counts as empty.
*/
class UpdateChecker : public juce::ChangeBroadcaster,
                      public juce::Thread
{
public:
    struct Config
    {
        juce::String productSlug;
        juce::String productName;
        juce::String currentVersion;
        juce::String feedUrl;
        juce::String settingsFolder;
    };

    enum class Status
    {
        Idle = 0,
        Checking = 1,
        UpToDate = 2,
        UpdateAvailable = 3
    };

    struct Snapshot
    {
        Status status = Status::Idle;
        juce::String latestVersion;
        juce::String downloadUrl;
        juce::String releaseNotesUrl;
    };

    explicit UpdateChecker (Config config);
    ~UpdateChecker() override;

    /** Starts this object's one check; later calls do nothing. */
    void checkOnStartup();

    Status getStatus() const;
    bool isUpdateAvailable() const;
    Snapshot getSnapshot() const;
    juce::String getLatestVersion() const;
    juce::String getDownloadUrl() const;

    juce::File getSettingsFile() const;

    static bool parseVersion (const juce::String& text, std::vector<int>& components);
    static int compareVersions (const juce::String& a, const juce::String& b);

    /** A feed on the local host ("localhost", "127.0.0.1" or "::1" as written) skips the cache. */
    static bool isLocalFeedUrl (const juce::String& feedUrl);

    /** The address as it may be shown and opened: https only, otherwise empty. */
    static juce::String sanitiseDownloadUrl (const juce::String& url);

private:
    void run() override;
    bool loadCacheAndShouldSkipNetwork();
    void saveCache (const Snapshot& snapshot) const;
    void setSnapshot (const Snapshot& newSnapshot);
    void setStatus (Status newStatus);

    Config config;
    mutable juce::SpinLock snapshotLock;
    Snapshot snapshot;
    std::atomic<bool> startupCheckStarted { false };
    HttpClient http;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateChecker)
};

} // namespace halvern
