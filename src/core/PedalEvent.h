#pragma once

#include <juce_core/juce_core.h>

namespace Tessary
{

/** A sustain-pedal (controller 64) hold of a Pattern, timed in beats. */
struct PedalEvent
{
    juce::String id;
    double startBeat = 0.0;
    double durationBeats = 1.0;
    int value = 127;
};

} // namespace Tessary
