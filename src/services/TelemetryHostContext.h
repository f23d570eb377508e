#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace halvern
{

/** Captures the VST3 host's application name, cleaned for the telemetry DAW field.

    The processor hands this object to the VST3 wrapper as its client extensions; under other
    wrappers nothing calls it and the name stays empty.
*/
class TelemetryHostContext : public juce::VST3ClientExtensions
{
public:
    TelemetryHostContext() = default;
    ~TelemetryHostContext() override;

    /** Asks the host context for IHostApplication and keeps its cleaned name, or an empty one
        when the host gives no usable name. */
    void setIHostApplication (Steinberg::FUnknown* host) override;

    juce::String getHostName() const;

private:
    juce::CriticalSection hostNameLock;
    juce::String hostName;

    JUCE_DECLARE_NON_COPYABLE (TelemetryHostContext)
};

} // namespace halvern
