#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace TessaryHost
{

/** The factory a VST3 module exports, read through the SDK's own interfaces
    (ModuleEntry, GetPluginFactory, IPluginFactory2) without building any class. */
struct Vst3FactoryInfo
{
    struct ClassInfo
    {
        juce::MemoryBlock classId;      // the 16 bytes of the TUID as the module gives them
        juce::String category;
        juce::String name;
        juce::String subCategories;
        juce::String vendor;
        juce::String version;
        juce::String sdkVersion;
        int cardinality = 0;
        juce::uint32 classFlags = 0;

        juce::String classIdAsHex() const;
    };

    juce::File library;
    juce::String vendor;
    juce::String url;
    juce::String email;
    juce::int32 flags = 0;
    std::vector<ClassInfo> classes;

    /** Opens the shared library inside a .vst3 bundle (Contents/<arch>-linux/<name>.so). */
    static juce::Result read (const juce::File& bundle, Vst3FactoryInfo& result);

    juce::String toText() const;
};

} // namespace TessaryHost
