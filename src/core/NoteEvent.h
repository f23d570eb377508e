#pragma once

#include "NoteTarget.h"

#include <juce_core/juce_core.h>

namespace Tessary
{

/** One authored note of a Pattern, timed in beats. */
struct NoteEvent
{
    juce::String id;
    double startBeat = 0.0;
    double durationBeats = 0.5;
    int voiceId = 0;
    int velocity = 96;
    double chance = 1.0;
    double importance = 0.5;
    int octave = 0;
    NoteTarget target;
};

} // namespace Tessary
