#pragma once

#include "NoteEvent.h"
#include "PedalEvent.h"
#include "Voice.h"

#include <cstdint>
#include <vector>

namespace Tessary
{

/** Start grid applied when a Pattern is compiled. */
enum class Quantization : int
{
    free = 0,
    quarter = 1,
    eighth = 2,
    sixteenth = 3,
    thirtySecond = 4
};

/** One Pattern: an authored performance of notes and pedal events on a few voices. */
struct Performance
{
    juce::String name;
    juce::String category;
    double lengthBeats = 4.0;
    Quantization quantization = Quantization::sixteenth;
    std::vector<Voice> voices;
    std::vector<NoteEvent> notes;
    std::vector<PedalEvent> pedal;

    // Modifiers: stored as plain members, written together under one JSON object.
    double swing = 0.0;
    double density = 1.0;
    int registerOffset = 0;
    double spread = 0.0;
    double humanize = 0.0;
    std::uint32_t variationSeed = 1;

    int repeatCount = 1;
};

} // namespace Tessary
