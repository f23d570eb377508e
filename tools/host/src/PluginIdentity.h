#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace TessaryHost
{

/** What a host learns about a loaded plug-in: its description, buses, MIDI abilities and parameters. */
struct PluginIdentity
{
    struct Bus
    {
        juce::String name;
        juce::String channelSet;    // e.g. "Stereo"
        int numChannels = 0;
        bool enabled = false;
    };

    struct Parameter
    {
        int index = 0;
        juce::String id;            // as the format shows it: VST3 a number, LV2 a URI
        juce::String name;
        int numSteps = 0;
        bool discrete = false;
        bool automatable = false;
        float value = 0.0f;
        juce::String valueText;
        juce::StringArray valueTexts;   // one per step, for discrete parameters with few steps
    };

    juce::String name;
    juce::String manufacturer;
    juce::String version;
    juce::String category;          // VST3: the sub-categories; LV2: the class label
    juce::String format;
    juce::String fileOrIdentifier;
    juce::String identifierString;
    bool isInstrument = false;
    int uniqueId = 0;
    int deprecatedUid = 0;

    std::vector<Bus> inputBuses;
    std::vector<Bus> outputBuses;
    bool acceptsMidi = false;
    bool producesMidi = false;
    bool isMidiEffect = false;
    bool hasEditor = false;
    std::vector<Parameter> parameters;

    /** Reads everything from a live instance and the description it was created from. */
    static PluginIdentity read (juce::AudioPluginInstance& instance, const juce::PluginDescription& description);

    /** "key: value" lines; non-automatable parameters (the VST3 wrapper's MIDI CC stand-ins) are only counted. */
    juce::String toText() const;
};

} // namespace TessaryHost
