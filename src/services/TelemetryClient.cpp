/*
 * Sends an anonymous heartbeat from a worker thread: at most once a day per plugin format and
 * host, and also when the plugin opens if asked, and only while telemetry is enabled under the
 * current consent version. State is never cached. loadState and saveState read and rewrite the
 * whole telemetry section of a settings store each time, and run reloads it after the request so
 * that a consent change made meanwhile survives. Playback is tracked across threads:
 * recordHostPlayback only counts samples with atomics on the audio thread, and checkPlayback turns
 * a reached threshold into a heartbeat request at most once a day. heartbeatRunPending keeps a
 * second run from starting while one is pending.
 */
#include "services/TelemetryClient.h"

#include "services/SettingsStore.h"

#include <cstring>

namespace halvern
{
namespace
{
const juce::Identifier telemetrySection ("telemetry");
constexpr int playbackTimerIntervalMs = 500;
// Five seconds of continuous host playback, counted in samples once the sample rate is known.
constexpr double playbackThresholdSeconds = 5.0;

// A lock-based atomic could block the audio callback; the build fails instead of allowing that.
static_assert (std::atomic<juce::int64>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
               "the playback counter is touched on the audio thread");

juce::String getStringProperty (const juce::var& object, const char* key)
{
    const auto value = object.getProperty (key, {});
    // Values that are not strings read as empty, so a number stored under a text key is treated as
    // missing.
    return value.isString() ? value.toString() : juce::String();
}

juce::String getCurrentTimeText()
{
    return juce::Time::getCurrentTime().toISO8601 (true);
}

/** Clears the pending mark however the run ends. */
struct PendingAttempt
{
    explicit PendingAttempt (std::atomic<bool>& flagToClear) : flag (flagToClear) {}
    // Clears the flag on every return from run, including the early ones, so later requests can
    // start a new run.
    ~PendingAttempt() { flag.store (false); }

    std::atomic<bool>& flag;
};
} // namespace

TelemetryClient::TelemetryClient (TelemetryConfig configToUse)
    : juce::Thread ("TelemetryClient"),
      config (std::move (configToUse))
{
}

TelemetryClient::~TelemetryClient()
{
    playbackTimer.detach();

    // Every wait of the worker (name lookup, connection, transfer, start-up delay) ends when asked,
    // so it is waited for rather than killed: killing a thread unwinds through code that never
    // expects it and takes the host down.
    signalThreadShouldExit();
    http.cancel();
    // A timeout of -1 waits without limit.
    waitForThreadToExit (-1);
}

//==============================================================================
const char* TelemetryClient::getSummaryDisclosureText()
{
    return "Send anonymous system information (OS and major version, CPU, plugin format, DAW name) and one daily usage event.";
}

const juce::String& TelemetryClient::getProductName() const
{
    return config.productName;
}

bool TelemetryClient::hasCurrentConsent (const PersistentState& state) const
{
    // With no configured consent version, any stored state counts as current. Otherwise the stored
    // version must match exactly, so raising the configured version turns telemetry off until the
    // user agrees again.
    return config.consentVersion.isEmpty() || state.consentVersion == config.consentVersion;
}

bool TelemetryClient::isTelemetryEnabled() const
{
    if (config.settingsFolder.isEmpty())
        return false;

    const auto state = loadState();
    return state.telemetryEnabled && hasCurrentConsent (state);
}

void TelemetryClient::setTelemetryEnabled (bool enabled)
{
    if (config.settingsFolder.isEmpty())
        return;

    auto state = loadState();
    state.telemetryEnabled = enabled;

    // The consent version is recorded on both enabling and disabling.
    if (config.consentVersion.isNotEmpty())
        state.consentVersion = config.consentVersion;

    // An install id is created only on first enabling; disabling later keeps the existing id and
    // first-seen time.
    if (enabled && state.installId.isEmpty())
    {
        state.installId = createInstallId();
        state.firstSeenAtUtc = getCurrentTimeText();
    }

    saveState (state);
}

bool TelemetryClient::shouldShowWelcome() const
{
    if (config.settingsFolder.isEmpty() || config.welcomeVersion.isEmpty())
        return false;

    // Shown until the stored welcome version equals the configured one; changing the configured
    // version shows it again.
    return loadState().welcomeVersion != config.welcomeVersion;
}

void TelemetryClient::acknowledgeWelcome()
{
    if (config.settingsFolder.isEmpty() || config.welcomeVersion.isEmpty())
        return;

    auto state = loadState();
    state.welcomeVersion = config.welcomeVersion;
    saveState (state);
}

//==============================================================================
void TelemetryClient::prepareForHostPlayback (double sampleRate)
{
    if (sampleRate > 0.0)
    {
        // At 48000 Hz the threshold is 48000 × 5 = 240000 samples.
        const auto threshold = (juce::int64) (sampleRate * playbackThresholdSeconds);
        playbackThresholdSamples.store (threshold);
        playbackSampleCount.store (0);
        playbackThresholdReached.store (false);

        // A very low rate such as 0.1 Hz gives 0.1 × 5 = 0.5, which truncates to 0, so no timer is
        // started.
        if (threshold > 0)
            playbackTimer.startTimer (playbackTimerIntervalMs);
    }
    else
    {
        // A zero threshold makes recordHostPlayback return at once, which stops the counting.
        playbackThresholdSamples.store (0);
        playbackSampleCount.store (0);
        playbackThresholdReached.store (false);
    }
}

void TelemetryClient::recordHostPlayback (int numSamples, bool isPlaying) noexcept
{
    if (numSamples < 1 || ! isPlaying)
        return;

    const auto threshold = playbackThresholdSamples.load (std::memory_order_relaxed);

    // Once the threshold is reached, counting stops until checkPlayback consumes the flag.
    if (threshold < 1 || playbackThresholdReached.load())
        return;

    // fetch_add returns the count before this block, so only the block that crosses the threshold
    // sets the flag: 239616 + 512 = 240128 crosses 240000.
    const auto before = playbackSampleCount.fetch_add (numSamples);

    if (before < threshold && before + numSamples >= threshold)
        playbackThresholdReached.store (true);
}

void TelemetryClient::checkPlayback()
{
    // exchange consumes the flag, so one crossing leads to one check at most.
    if (! playbackThresholdReached.exchange (false))
        return;

    // The count restarts, so a later crossing needs another full threshold of playback.
    playbackSampleCount.store (0);

    // The date text with its dashes removed, read as one number such as YYYYMMDD.
    const auto today = getTodayDateString().removeCharacters ("-").getLargeIntValue();
    auto lastDay = lastPlaybackHeartbeatDay.load();

    // Only one caller can move the stored day forward, so this object asks for at most one
    // playback heartbeat per day even when checks overlap.
    if (today == lastDay || ! lastPlaybackHeartbeatDay.compare_exchange_strong (lastDay, today))
        return;

    const auto state = loadState();

    if (state.telemetryEnabled && hasCurrentConsent (state))
    {
        // The run started from here begins without the start-up delay.
        skipStartupDelay.store (true);
        sendDailyHeartbeatIfAllowed();
    }
}

//==============================================================================
bool TelemetryClient::hasRequiredConfig() const
{
    // Any missing item turns sending off without an error.
    return config.productSlug.isNotEmpty()
        && config.version.isNotEmpty()
        && config.endpoint.isNotEmpty()
        && config.settingsFolder.isNotEmpty()
        && HttpClient::isAllowedServiceUrl (config.endpoint);
}

void TelemetryClient::sendDailyHeartbeatIfAllowed()
{
    if (! hasRequiredConfig())
        return;

    // While a run is pending, further requests stop here. The flag is cleared by PendingAttempt
    // when the run ends, or just below when no thread could start.
    if (heartbeatRunPending.exchange (true))
        return;

    // Without this reset, a failed start would block every later request.
    if (! startAttemptThread())
        heartbeatRunPending.store (false);
}

bool TelemetryClient::startAttemptThread()
{
    if (startThread())
        return true;

    // The flag was clear, so the last attempt's run has returned and only its thread is still
    // finishing; starting again once it has gone keeps this request from being lost.
    return waitForThreadToExit (1000) && startThread();
}

void TelemetryClient::sendHeartbeatOnOpenIfAllowed()
{
    // Set even while a run is pending: whichever run next reaches the on-open check reads the flag
    // and clears it.
    onOpenHeartbeatRequested.store (true);
    sendDailyHeartbeatIfAllowed();
}

bool TelemetryClient::waitForStartupDelay()
{
    // A negative delay counts as zero.
    auto remaining = juce::jmax (0, config.startupDelayMs);

    while (remaining > 0)
    {
        if (threadShouldExit())
            return false;

        // Waits in slices of at most 100 ms and checks for exit between them: 250 ms becomes 100,
        // 100 and 50.
        const auto step = juce::jmin (remaining, 100);
        wait (step);
        remaining -= step;
    }

    return ! threadShouldExit();
}

void TelemetryClient::run()
{
    const PendingAttempt pending (heartbeatRunPending);

    // The skip flag is consumed, so a request from checkPlayback skips the delay only once.
    if (! skipStartupDelay.exchange (false) && ! waitForStartupDelay())
        return;

    auto state = loadState();

    if (! state.telemetryEnabled || ! hasCurrentConsent (state))
        return;

    const auto today = getTodayDateString();
    const auto daw = getCurrentDaw();
    // Read only after consent is confirmed, so a request made while telemetry is off stays
    // pending. An on-open request bypasses the daily limit.
    const auto onOpen = onOpenHeartbeatRequested.exchange (false);

    if (hasSentHeartbeatToday (state, daw) && ! onOpen)
        return;

    // An enabled state without an id gets one before sending, and it is saved so that later
    // payloads reuse it.
    if (state.installId.isEmpty())
    {
        state.installId = createInstallId();
        state.firstSeenAtUtc = getCurrentTimeText();
        saveState (state);
    }
    else if (state.firstSeenAtUtc.isEmpty())
    {
        state.firstSeenAtUtc = getCurrentTimeText();
        saveState (state);
    }

    // A failed request records nothing, so a later run retries on the same day.
    if (! sendHeartbeat (buildHeartbeatPayload (state, daw)))
        return;

    // Afresh: a consent change made during the request must survive the recording.
    auto recorded = loadState();
    recorded.lastPingDate = today;

    // A missing or non-object per-host map starts out empty.
    if (recorded.lastPingDatesByHost.getDynamicObject() == nullptr)
        recorded.lastPingDatesByHost = new juce::DynamicObject();

    // The key joins format and DAW with a colon: format text F and DAW "Unknown" give "F:Unknown".
    recorded.lastPingDatesByHost.getDynamicObject()->setProperty (getHostHeartbeatKey (daw), today);
    saveState (recorded);
}

//==============================================================================
TelemetryClient::PersistentState TelemetryClient::loadState() const
{
    PersistentState state;

    if (config.settingsFolder.isEmpty())
        return state;

    // A new store is made on each call; it holds nothing between calls.
    const auto section = SettingsStore (config.settingsFolder).getSection (telemetrySection);

    if (section.getDynamicObject() == nullptr)
        return state;

    state.installId = getStringProperty (section, "install_id");
    state.firstSeenAtUtc = getStringProperty (section, "first_seen_at_utc");
    state.telemetryEnabled = (bool) section.getProperty ("telemetry_enabled", false);
    state.consentVersion = getStringProperty (section, "consent_version");
    state.welcomeVersion = getStringProperty (section, "welcome_version");
    state.lastPingDate = getStringProperty (section, "last_ping_date");
    state.lastPingDatesByHost = section.getProperty ("last_ping_dates_by_host", {});
    return state;
}

bool TelemetryClient::saveState (const PersistentState& state) const
{
    if (config.settingsFolder.isEmpty())
        return false;

    // The whole section is rebuilt from these fields, and setSection replaces the stored one, so
    // any other key in the section is dropped.
    auto* object = new juce::DynamicObject();
    object->setProperty ("schema", 1);
    object->setProperty ("install_id", state.installId);
    object->setProperty ("first_seen_at_utc", state.firstSeenAtUtc);
    object->setProperty ("telemetry_enabled", state.telemetryEnabled);
    object->setProperty ("consent_version", state.consentVersion);
    // Written from the configuration on every save, not taken from the loaded state.
    object->setProperty ("internal_build", config.internalBuild);
    object->setProperty ("welcome_version", state.welcomeVersion);
    object->setProperty ("last_ping_date", state.lastPingDate);
    object->setProperty ("last_ping_dates_by_host", state.lastPingDatesByHost);

    return SettingsStore (config.settingsFolder).setSection (telemetrySection, juce::var (object));
}

juce::String TelemetryClient::getCurrentDaw() const
{
    const auto daw = (config.dawProvider ? config.dawProvider() : config.defaultDaw).trim();
    // A blank DAW name becomes "Unknown", so neither the host key nor the payload ever holds an
    // empty DAW.
    return daw.isNotEmpty() ? daw : juce::String ("Unknown");
}

juce::String TelemetryClient::getHostHeartbeatKey (const juce::String& daw) const
{
    return config.format + ":" + daw;
}

bool TelemetryClient::hasSentHeartbeatToday (const PersistentState& state, const juce::String& daw) const
{
    const auto date = state.lastPingDatesByHost.getProperty (getHostHeartbeatKey (daw), {});
    return date.isString() && date.toString() == getTodayDateString();
}

juce::String TelemetryClient::buildHeartbeatPayload (const PersistentState& state, const juce::String& daw) const
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("schema", 1);
    object->setProperty ("product", config.productSlug);
    object->setProperty ("version", config.version);
    object->setProperty ("install_id", state.installId);
    object->setProperty ("first_seen_at", state.firstSeenAtUtc);
    object->setProperty ("platform", getPlatformName());
    object->setProperty ("os_major_version", getOperatingSystemMajorVersion (juce::SystemStats::getOperatingSystemName()));
    object->setProperty ("arch", getArchitectureName());
    object->setProperty ("format", config.format);
    object->setProperty ("daw", daw);
    object->setProperty ("consent_version", state.consentVersion);
    object->setProperty ("internal_build", config.internalBuild);
    object->setProperty ("event_type", "daily_heartbeat");
    object->setProperty ("event_at", getCurrentTimeText());

    // Compact, single-line JSON, with at most 15 decimal places for doubles.
    return juce::JSON::toString (juce::var (object), false, 15);
}

bool TelemetryClient::sendHeartbeat (const juce::String& body)
{
    HttpClient::Request request;
    request.url = config.endpoint;
    request.post = true;
    request.body.append (body.toRawUTF8(), body.getNumBytesAsUTF8());
    request.headers.add ("Accept: application/json");
    request.headers.add ("Content-Type: application/json");
    request.connectionTimeoutMs = config.requestTimeoutMs;
    // Only whether the request succeeded matters, so the response body is not kept.
    request.keepResponseBody = false;

    return http.perform (request).isSuccess();
}

//==============================================================================
juce::String TelemetryClient::createInstallId()
{
    return juce::Uuid().toDashedString();
}

juce::String TelemetryClient::getTodayDateString()
{
    // The first ten characters of the ISO text, which are its YYYY-MM-DD date.
    return getCurrentTimeText().substring (0, 10);
}

juce::String TelemetryClient::getPlatformName()
{
    return "linux";
}

juce::String TelemetryClient::getArchitectureName()
{
    return "x64";
}

juce::String TelemetryClient::getOperatingSystemMajorVersion (const juce::String& osName)
{
    // The text after a prefix, up to the first dot, is accepted only if it is one to four digits
    // with no leading zero; otherwise the next prefix is tried, and "Unknown" is returned when
    // none match.
    for (auto* prefix : { "Windows ", "Mac OSX ", "iOS " })
    {
        if (! osName.startsWith (prefix))
            continue;

        const auto major = osName.substring ((int) std::strlen (prefix)).upToFirstOccurrenceOf (".", false, false);

        if (major.isNotEmpty() && major.length() <= 4 && major.containsOnly ("0123456789") && ! major.startsWithChar ('0'))
            return major;
    }

    return "Unknown";
}

} // namespace halvern
