#pragma once

#include <juce_core/juce_core.h>

namespace TessaryHost
{

/** A tempo or time-signature setting in force from a point on the harness's sample clock. */
struct TempoMark
{
    juce::int64 sample = 0;
    double bpm = 120.0;
    int numerator = 4;
    int denominator = 4;
};

} // namespace TessaryHost
