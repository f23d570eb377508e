#pragma once

#include "services/DetachableTimer.h"
#include "services/HttpClient.h"
#include "services/TelemetryConfig.h"

#include <juce_events/juce_events.h>

#include <atomic>

namespace halvern
{

/** Sends anonymous usage heartbeats to the maker's receiver, only while the user has agreed to
    the current consent text, at most once a local day per plug-in format and host (plus one at
    each editor opening), and keeps its state in the settings section "telemetry".

    Playback is counted lock-free on the audio thread; a 500 ms timer on the message thread acts
    on it. Each accepted request runs one attempt on the worker thread: the start-up delay, the
    consent check, the once-a-day rule, one POST. Only a 2xx answer counts as sent; redirects are
    not followed. The install id travels only in the POST body.
*/
class TelemetryClient : public juce::Thread
{
public:
    struct PersistentState
    {
        juce::String installId;
        juce::String firstSeenAtUtc;
        bool telemetryEnabled = false;
        juce::String consentVersion;
        juce::String welcomeVersion;
        juce::String lastPingDate;
        juce::var lastPingDatesByHost;
    };

    explicit TelemetryClient (TelemetryConfig config);
    ~TelemetryClient() override;

    void prepareForHostPlayback (double sampleRate);

    /** Audio thread: no lock, no allocation, no system call. */
    void recordHostPlayback (int numSamples, bool isPlaying) noexcept;

    void sendDailyHeartbeatIfAllowed();
    void sendHeartbeatOnOpenIfAllowed();

    bool isTelemetryEnabled() const;
    void setTelemetryEnabled (bool enabled);
    bool shouldShowWelcome() const;
    void acknowledgeWelcome();

    static const char* getSummaryDisclosureText();
    const juce::String& getProductName() const;

    static juce::String createInstallId();
    static juce::String getTodayDateString();
    static juce::String getPlatformName();
    static juce::String getArchitectureName();
    static juce::String getOperatingSystemMajorVersion (const juce::String& osName);

private:
    void run() override;
    void checkPlayback();

    bool hasRequiredConfig() const;
    bool startAttemptThread();
    bool waitForStartupDelay();
    bool hasCurrentConsent (const PersistentState& state) const;
    PersistentState loadState() const;
    bool saveState (const PersistentState& state) const;
    juce::String getCurrentDaw() const;
    juce::String getHostHeartbeatKey (const juce::String& daw) const;
    bool hasSentHeartbeatToday (const PersistentState& state, const juce::String& daw) const;
    juce::String buildHeartbeatPayload (const PersistentState& state, const juce::String& daw) const;
    bool sendHeartbeat (const juce::String& body);

    TelemetryConfig config;
    std::atomic<bool> heartbeatRunPending { false };
    std::atomic<bool> onOpenHeartbeatRequested { false };
    std::atomic<bool> skipStartupDelay { false };
    std::atomic<juce::int64> playbackSampleCount { 0 };
    std::atomic<juce::int64> playbackThresholdSamples { 0 };   // written only outside block processing
    std::atomic<bool> playbackThresholdReached { false };
    std::atomic<juce::int64> lastPlaybackHeartbeatDay { -1 };
    HttpClient http;
    DetachableTimer playbackTimer { [this] { checkPlayback(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TelemetryClient)
};

} // namespace halvern
