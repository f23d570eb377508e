#pragma once

#include <juce_core/juce_core.h>

namespace halvern
{

/** Where the maker's web services live. The hosts are settings of ours; the paths belong to the
    services. Tests and harnesses point every later-built configuration at a local server with
    overrideOrigin, so nothing they construct reaches the real hosts. */
class ServiceHosts
{
public:
    static constexpr const char* defaultUpdateFeedOrigin = "https://api.halvern.com";
    static constexpr const char* defaultTelemetryOrigin  = "https://api.halvern.com";

    /** Environment variables that replace the default origins, e.g. "http://127.0.0.1:8080". */
    static constexpr const char* updateFeedOriginVariable = "HALVERN_UPDATE_FEED_ORIGIN";
    static constexpr const char* telemetryOriginVariable  = "HALVERN_TELEMETRY_ORIGIN";

    static constexpr const char* updateFeedPathPrefix = "/api/updates/";
    static constexpr const char* telemetryPath        = "/api/telemetry/heartbeat";

    /** The update feed of a product, e.g. ".../api/updates/tessary.json". */
    static juce::String getUpdateFeedUrl (const juce::String& productSlug);

    static juce::String getTelemetryEndpoint();

    /** Replaces both origins ("scheme://host[:port]") for the rest of the process, or restores
        the defaults when called with empty texts. */
    static void overrideOrigin (const juce::String& updateFeedOrigin, const juce::String& telemetryOrigin);

private:
    ServiceHosts() = delete;
};

} // namespace halvern
