#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace halvern
{

/** What a telemetry client sends, where to, and where it keeps its state. */
struct TelemetryConfig
{
    juce::String productSlug;
    juce::String productName;
    juce::String version;
    juce::String endpoint;          // https, or http on the loopback interface
    juce::String settingsFolder;
    juce::String format;
    juce::String defaultDaw;
    std::function<juce::String()> dawProvider;
    juce::String consentVersion;
    juce::String welcomeVersion;
    bool internalBuild = false;
    int startupDelayMs = 15000;
    int requestTimeoutMs = 10000;
};

} // namespace halvern
