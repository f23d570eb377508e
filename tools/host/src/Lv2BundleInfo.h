#pragma once

#include <juce_core/juce_core.h>

namespace TessaryHost
{

/** What an LV2 plug-in's description files say about it, read with the framework's copy of lilv.
    The framework's own LV2 host gives no version and only one class label; this fills the gap. */
struct Lv2BundleInfo
{
    juce::String uri;
    juce::String bundle;            // URI of the bundle folder
    juce::String name;
    juce::String maintainer;
    juce::String revision;          // doap:release / doap:revision
    juce::StringArray classes;      // every rdf:type of the plug-in, full URIs
    juce::StringArray uiClasses;    // every rdf:type of its user interfaces

    /** Finds the plug-in in the given folders (LV2_PATH style, bundles are their children). */
    static juce::Result read (const juce::String& pluginUri, const juce::FileSearchPath& searchPath, Lv2BundleInfo& result);

    juce::String toText() const;
};

} // namespace TessaryHost
