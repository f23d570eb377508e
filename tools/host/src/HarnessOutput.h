#pragma once

#include "CollectedMidiEvent.h"
#include "TempoMark.h"

#include <vector>

namespace TessaryHost::HarnessOutput
{

constexpr int ticksPerQuarterNote = 960;

/** One line per event: absolute sample, block, offset inside the block and the decoded message,
    e.g. "24576 48 0 noteon 1 60 100". */
juce::String formatAsText (const std::vector<CollectedMidiEvent>& events);

/** The tick on the file's timeline for a point on the harness's sample clock, following the
    tempo marks (sorted by sample; the first one applies from sample 0). */
double samplesToTicks (juce::int64 sample, const std::vector<TempoMark>& tempoMarks, double sampleRate);

/** A type-1 file: a conductor track with the tempo and time-signature marks, then the events.
    The timeline is the one the plug-in ran on, so transport jumps do not move events. */
juce::MidiFile makeMidiFile (const std::vector<CollectedMidiEvent>& events,
                             const std::vector<TempoMark>& tempoMarks,
                             double sampleRate);

} // namespace TessaryHost::HarnessOutput
