#pragma once

namespace Tessary
{

/** Which note list of the resolved harmony a target's index counts in. */
enum class TargetBasis : int
{
    chord = 0,
    scale = 1,
    input = 2,
    fixed = 3
};

/** A note's pitch, told relative to the harmony and resolved at play time. */
struct NoteTarget
{
    TargetBasis basis = TargetBasis::chord;
    int index = 0;
    int fixedMidiNote = 60;
    int chromaticOffset = 0;
};

} // namespace Tessary
