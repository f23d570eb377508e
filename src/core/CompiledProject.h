#pragma once

#include "NoteTarget.h"

#include <cstdint>
#include <vector>

namespace Tessary
{

/** One note of a compiled timeline: layout, quantize, swing and humanize are already applied;
    the pitch is still a target, resolved against the harmony while it plays. */
struct CompiledNote
{
    double startBeat = 0.0;
    double durationBeats = 0.5;
    NoteTarget target;
    int octave = 0;
    int velocity = 96;
    int voiceId = 0;
    double probability = 1.0;
    std::uint32_t variationHash = 1;
};

/** One sustain-pedal hold of a compiled timeline. */
struct CompiledPedal
{
    double startBeat = 0.0;
    double durationBeats = 1.0;
    int value = 127;
};

/** The playing form of one Section: every repeat laid out, entries sorted by start beat. */
struct CompiledTimeline
{
    int midiChannel = 1;
    double lengthBeats = 4.0;
    std::vector<CompiledNote> notes;
    std::vector<CompiledPedal> pedals;
};

/** The playing form of a whole project: one timeline per Section, in project order.
    Shared read-only once built. */
struct CompiledProject
{
    std::vector<CompiledTimeline> sections;
};

} // namespace Tessary
