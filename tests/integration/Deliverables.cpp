#include "Deliverables.h"

// The paths come in on this file alone, so that the other test sources compile the same in any
// build folder and can be served from the compiler cache.
juce::File vst3Bundle()
{
    return juce::File (TESSARY_VST3_BUNDLE);
}

juce::File lv2Bundle()
{
    return juce::File (TESSARY_LV2_BUNDLE);
}
