#pragma once

#include "core/Harmony.h"

#include <vector>

namespace TessaryTest
{

/** Every slot of a resolved harmony, counted or not: resolving must zero-fill what it leaves unused,
    and two ways of resolving must agree on all of it. */
inline std::vector<int> allSlots (const Tessary::Harmony::RuntimeHarmony& h)
{
    std::vector<int> slots { h.rootNote, h.chordCount, h.scaleCount, h.inputCount };
    slots.insert (slots.end(), h.chordNotes, h.chordNotes + 16);
    slots.insert (slots.end(), h.scaleNotes, h.scaleNotes + 16);
    slots.insert (slots.end(), h.inputNotes, h.inputNotes + 16);
    return slots;
}

} // namespace TessaryTest
