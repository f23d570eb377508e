/*
 * Builds service URLs from an origin chosen in this order: an override set in the process, then an
 * environment variable, then the built-in default, with a fixed path appended. One spin lock
 * guards both overrides, and every URL read takes it, so overrideOrigin may run while other
 * threads build URLs.
 */
#include "services/ServiceHosts.h"

namespace halvern
{
namespace
{
juce::SpinLock originLock;
juce::String updateFeedOriginOverride;
juce::String telemetryOriginOverride;

// An installation (or a test run) can point the services elsewhere without a rebuild; the
// variable names the origin only, never a path.
juce::String originFromEnvironment (const char* variableName)
{
    return juce::SystemStats::getEnvironmentVariable (variableName, {}).trim().trimCharactersAtEnd ("/");
}

juce::String chooseOrigin (const juce::String& overridden, const char* variableName, const char* fallback)
{
    // An empty override counts as none, so overrideOrigin with empty texts falls back to the
    // environment or the default.
    if (overridden.isNotEmpty())
        return overridden;

    if (const auto fromEnvironment = originFromEnvironment (variableName); fromEnvironment.isNotEmpty())
        return fromEnvironment;

    return fallback;
}
} // namespace

juce::String ServiceHosts::getUpdateFeedUrl (const juce::String& productSlug)
{
    const juce::SpinLock::ScopedLockType sl (originLock);
    return chooseOrigin (updateFeedOriginOverride, updateFeedOriginVariable, defaultUpdateFeedOrigin)
         + updateFeedPathPrefix + productSlug + ".json";
}

juce::String ServiceHosts::getTelemetryEndpoint()
{
    const juce::SpinLock::ScopedLockType sl (originLock);
    return chooseOrigin (telemetryOriginOverride, telemetryOriginVariable, defaultTelemetryOrigin) + telemetryPath;
}

void ServiceHosts::overrideOrigin (const juce::String& updateFeedOrigin, const juce::String& telemetryOrigin)
{
    const juce::SpinLock::ScopedLockType sl (originLock);
    // Trimmed like the environment value, so an override with a trailing slash still joins its
    // path cleanly.
    updateFeedOriginOverride = updateFeedOrigin.trimCharactersAtEnd ("/");
    telemetryOriginOverride = telemetryOrigin.trimCharactersAtEnd ("/");
}

} // namespace halvern
