#include "services/ServiceHosts.h"

namespace halvern
{
namespace
{
juce::SpinLock originLock;
juce::String updateFeedOriginOverride;
juce::String telemetryOriginOverride;

juce::String chooseOrigin (const juce::String& overridden, const char* fallback)
{
    return overridden.isNotEmpty() ? overridden : juce::String (fallback);
}
} // namespace

juce::String ServiceHosts::getUpdateFeedUrl (const juce::String& productSlug)
{
    const juce::SpinLock::ScopedLockType sl (originLock);
    return chooseOrigin (updateFeedOriginOverride, defaultUpdateFeedOrigin)
         + updateFeedPathPrefix + productSlug + ".json";
}

juce::String ServiceHosts::getTelemetryEndpoint()
{
    const juce::SpinLock::ScopedLockType sl (originLock);
    return chooseOrigin (telemetryOriginOverride, defaultTelemetryOrigin) + telemetryPath;
}

void ServiceHosts::overrideOrigin (const juce::String& updateFeedOrigin, const juce::String& telemetryOrigin)
{
    const juce::SpinLock::ScopedLockType sl (originLock);
    updateFeedOriginOverride = updateFeedOrigin.trimCharactersAtEnd ("/");
    telemetryOriginOverride = telemetryOrigin.trimCharactersAtEnd ("/");
}

} // namespace halvern
