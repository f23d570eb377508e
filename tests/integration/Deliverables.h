/*
 * Maps each Deliverable to how the harness loads it: VST3 from its bundle file, LV2 by URI with
 * the bundle's parent folder as search path; nameOf supplies test-name suffixes.
 */
#pragma once

#include "PluginHarness.h"

#include <string>

/** The two built plug-ins, as the build passes their paths in. */
enum class Deliverable
{
    vst3,
    lv2
};

inline const char* const tessaryLv2Uri = "urn:halvern:tessary";

juce::File vst3Bundle();
juce::File lv2Bundle();

inline juce::Result loadDeliverable (TessaryHost::PluginHarness& harness, Deliverable deliverable)
{
    if (deliverable == Deliverable::vst3)
        return harness.loadVst3 (vst3Bundle());

    return harness.loadLv2 (tessaryLv2Uri, juce::FileSearchPath (lv2Bundle().getParentDirectory().getFullPathName()));
}

inline std::string nameOf (Deliverable deliverable)
{
    return deliverable == Deliverable::vst3 ? "VST3" : "LV2";
}
