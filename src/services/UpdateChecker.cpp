/*
 * Runs one background check of an update feed per object and publishes the outcome as a Snapshot.
 * The Snapshot is guarded by a spin lock, and each change is broadcast. checkOnStartup rejects an
 * unusable configuration, may fill the snapshot from the settings cache and stop there when the
 * cache is under 24 hours old, and otherwise starts the thread. run fetches and parses the feed,
 * compares the offered version with the running one, and writes both the snapshot and the cache.
 * Versions compare component by component as integers, and a missing component counts as zero.
 */
#include "services/UpdateChecker.h"

#include "services/BoundedJson.h"
#include "services/SettingsStore.h"

#include <limits>

namespace halvern
{
namespace
{
const juce::Identifier updatesSection ("updates");
constexpr int feedConnectionTimeoutMs = 10000;
constexpr size_t maximumFeedBytes = 256 * 1024;

juce::String getStringProperty (const juce::var& object, const char* key)
{
    const auto value = object.getProperty (key, {});
    return value.isString() ? value.toString() : juce::String();
}
} // namespace

UpdateChecker::UpdateChecker (Config configToUse)
    : juce::Thread ("UpdateChecker"),
      config (std::move (configToUse))
{
}

UpdateChecker::~UpdateChecker()
{
    // Every wait of the worker (name lookup, connection, transfer, start-up delay) ends when asked,
    // so it is waited for rather than killed: killing a thread unwinds through code that never
    // expects it and takes the host down.
    signalThreadShouldExit();
    // The exit flag is raised before the request is cancelled, so when perform returns, run finds
    // threadShouldExit set and publishes nothing.
    http.cancel();
    waitForThreadToExit (-1);
}

void UpdateChecker::checkOnStartup()
{
    // exchange lets only the first caller through, even when two threads call at once. A call that
    // is then turned away below for empty or disallowed settings has still used up the one check.
    if (startupCheckStarted.exchange (true))
        return;

    if (config.feedUrl.isEmpty() || config.currentVersion.isEmpty())
        return;

    if (! HttpClient::isAllowedServiceUrl (config.feedUrl))
        return;

    // A fresh cache ends the check here without starting the thread, though loading it may already
    // have published UpdateAvailable.
    if (! isLocalFeedUrl (config.feedUrl) && loadCacheAndShouldSkipNetwork())
        return;

    // An UpdateAvailable loaded from a stale cache stays visible while the network check runs,
    // rather than being replaced by Checking.
    if (getStatus() != Status::UpdateAvailable)
        setStatus (Status::Checking);

    startThread();
}

UpdateChecker::Status UpdateChecker::getStatus() const
{
    const juce::SpinLock::ScopedLockType sl (snapshotLock);
    return snapshot.status;
}

bool UpdateChecker::isUpdateAvailable() const
{
    return getStatus() == Status::UpdateAvailable;
}

UpdateChecker::Snapshot UpdateChecker::getSnapshot() const
{
    const juce::SpinLock::ScopedLockType sl (snapshotLock);
    return snapshot;
}

juce::String UpdateChecker::getLatestVersion() const
{
    return getSnapshot().latestVersion;
}

juce::String UpdateChecker::getDownloadUrl() const
{
    return getSnapshot().downloadUrl;
}

juce::File UpdateChecker::getSettingsFile() const
{
    return SettingsStore (config.settingsFolder).getSettingsFile();
}

// Accepts one optional leading v or V, then dot-separated runs of decimal digits. "v1.10.0" gives
// {1, 10, 0}, while "1..2", "1." and "1.2-beta" fail on an empty or non-digit part. components is
// cleared only after the empty check, and after a later failure it holds the parts read so far.
bool UpdateChecker::parseVersion (const juce::String& text, std::vector<int>& components)
{
    auto trimmed = text.trim();

    if (trimmed.startsWithChar ('v') || trimmed.startsWithChar ('V'))
        trimmed = trimmed.substring (1);

    if (trimmed.isEmpty())
        return false;

    juce::StringArray parts;
    parts.addTokens (trimmed, ".", "");

    components.clear();

    for (auto& part : parts)
    {
        if (part.isEmpty() || ! part.containsOnly ("0123456789"))
            return false;

        // A component past the 32-bit range is no version we can order.
        int64_t value = 0;

        for (auto p = part.getCharPointer(); ! p.isEmpty();)
        {
            value = value * 10 + (p.getAndAdvance() - '0');

            // The check runs after each digit, so value never exceeds 10 × INT_MAX + 9, well
            // inside int64. "2147483648" fails.
            if (value > std::numeric_limits<int>::max())
                return false;
        }

        components.push_back ((int) value);
    }

    return true;
}

// Returns 0 when either side fails to parse, so an unreadable feed version is never newer. "1.2"
// and "1.2.0" compare equal, and "1.10" beats "1.9" because 10 > 9.
int UpdateChecker::compareVersions (const juce::String& a, const juce::String& b)
{
    std::vector<int> left, right;

    if (! parseVersion (a, left) || ! parseVersion (b, right))
        return 0;

    const auto length = juce::jmax (left.size(), right.size());

    for (size_t i = 0; i < length; ++i)
    {
        const auto x = i < left.size() ? left[i] : 0;
        const auto y = i < right.size() ? right[i] : 0;

        if (x != y)
            return x > y ? 1 : -1;
    }

    return 0;
}

bool UpdateChecker::isLocalFeedUrl (const juce::String& feedUrl)
{
    const auto host = HttpClient::getHostName (feedUrl);
    return host == "localhost" || host == "127.0.0.1" || host == "::1";
}

juce::String UpdateChecker::sanitiseDownloadUrl (const juce::String& url)
{
    // The editor offers this address as a link: a feed must not make it open anything but a
    // web page over https.
    if (! url.startsWithIgnoreCase ("https://"))
        return {};

    for (auto p = url.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        // Any control character, space, DEL, double quote, angle bracket or backslash anywhere in
        // the address rejects the whole address, so what is shown and opened is one unbroken
        // token.
        if (c <= ' ' || c == 127 || c == '"' || c == '<' || c == '>' || c == '\\')
            return {};
    }

    return HttpClient::isAllowedServiceUrl (url) ? url : juce::String();
}

bool UpdateChecker::loadCacheAndShouldSkipNetwork()
{
    const auto cache = SettingsStore (config.settingsFolder).getSection (updatesSection);

    // A missing section, or one that is not an object, means nothing is cached and the network is
    // asked.
    if (cache.getDynamicObject() == nullptr)
        return false;

    const auto latestVersion = getStringProperty (cache, "latest_version");
    const auto downloadUrl = sanitiseDownloadUrl (getStringProperty (cache, "download_url"));
    const auto releaseNotesUrl = getStringProperty (cache, "release_notes_url");
    const auto lastChecked = juce::Time::fromISO8601 (getStringProperty (cache, "last_checked_utc"));

    // A cached newer version is published only with a usable download address, the same rule run
    // applies to a live feed.
    if (compareVersions (latestVersion, config.currentVersion) > 0 && downloadUrl.isNotEmpty())
        setSnapshot ({ Status::UpdateAvailable, latestVersion, downloadUrl, releaseNotesUrl });

    // A missing or unreadable timestamp parses to time zero and forces a network check.
    return lastChecked.toMilliseconds() > 0
        && (juce::Time::getCurrentTime() - lastChecked).inHours() < 24.0;
}

void UpdateChecker::run()
{
    // fallback keeps whatever the cache put in place, so a failed check leaves a cached
    // UpdateAvailable showing and only turns Checking back into Idle.
    auto fallback = getSnapshot();

    if (fallback.status == Status::Checking)
        fallback.status = Status::Idle;

    HttpClient::Request request;
    request.url = config.feedUrl;
    request.headers.add ("Accept: application/json");
    request.connectionTimeoutMs = feedConnectionTimeoutMs;
    request.maxResponseBytes = maximumFeedBytes;

    const auto response = http.perform (request);

    // Cancelled by the destructor: the object is going away, so nothing more is published.
    if (threadShouldExit())
        return;

    // An error page or a redirect is no feed: the check failed and the cache stays as it is.
    if (! response.isSuccess())
    {
        setSnapshot (fallback);
        return;
    }

    const auto feed = BoundedJson::parseObject (response.body.toString());

    if (feed.getDynamicObject() == nullptr)
    {
        setSnapshot (fallback);
        return;
    }

    Snapshot result;
    result.latestVersion = getStringProperty (feed, "latest_version");
    result.downloadUrl = sanitiseDownloadUrl (getStringProperty (feed, "download_url"));
    result.releaseNotesUrl = getStringProperty (feed, "release_notes_url");
    result.status = compareVersions (result.latestVersion, config.currentVersion) > 0 && result.downloadUrl.isNotEmpty()
                        ? Status::UpdateAvailable
                        : Status::UpToDate;

    // Any feed that parses as an object replaces both snapshot and cache, even one missing fields.
    // With no latest_version, the status is UpToDate.
    setSnapshot (result);
    saveCache (result);
}

void UpdateChecker::saveCache (const Snapshot& cached) const
{
    // Once wrapped in the var below, the object is reference-counted and owned by that var.
    auto* object = new juce::DynamicObject();
    object->setProperty ("last_checked_utc", juce::Time::getCurrentTime().toISO8601 (true));
    object->setProperty ("latest_version", cached.latestVersion);
    object->setProperty ("download_url", cached.downloadUrl);
    object->setProperty ("release_notes_url", cached.releaseNotesUrl);
    object->setProperty ("update_available", cached.status == Status::UpdateAvailable);

    // When the cache is loaded, availability is worked out again from latest_version against the
    // running version instead of reading update_available. After the newer version is installed,
    // it stops being offered.
    SettingsStore (config.settingsFolder).setSection (updatesSection, juce::var (object));
}

void UpdateChecker::setSnapshot (const Snapshot& newSnapshot)
{
    {
        const juce::SpinLock::ScopedLockType sl (snapshotLock);
        snapshot = newSnapshot;
    }

    // The broadcast goes out after the lock is released. ChangeBroadcaster delivers it later on
    // the message thread, where listeners read the state through getSnapshot.
    sendChangeMessage();
}

void UpdateChecker::setStatus (Status newStatus)
{
    {
        const juce::SpinLock::ScopedLockType sl (snapshotLock);
        snapshot.status = newStatus;
    }

    sendChangeMessage();
}

} // namespace halvern
