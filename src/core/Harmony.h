#pragma once

#include "Project.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <vector>

namespace Tessary::Harmony
{

/** A parsed chord symbol such as "Cmaj7", "F#m7b5/C" or "Bb9:2", or the rest "R". */
struct ChordSymbol
{
    int root = 0;
    int bass = -1;
    int bars = 1;
    bool rest = false;
    juce::String quality;
    std::vector<int> intervals;
};

/** Parses text into out; on failure out holds nothing the caller should use. */
juce::Result parseChordSymbol (const juce::String& text, ChordSymbol& out);

/** The notes a sub-block plays from: a root and three lists of MIDI notes. A fixed-size value so
    the audio thread can build and copy it without allocating. Default-constructed it is the empty
    harmony (every list empty, root 60). */
struct RuntimeHarmony
{
    int rootNote = 60;
    int chordNotes[16] {};
    int chordCount = 0;
    int scaleNotes[16] {};
    int scaleCount = 0;
    int inputNotes[16] {};
    int inputCount = 0;
};

/** A named scale of the table the editor offers, intervals ascending from 0. */
struct ScaleDefinition
{
    juce::String name;
    std::vector<int> intervals;
};

/** The 20 scales, in menu order. */
const std::vector<ScaleDefinition>& scaleDefinitions();

/** The table name for an alias such as "Natural Minor", otherwise the input trimmed. */
juce::String normaliseScaleName (const juce::String& name);

/** Intervals of a scale name (aliases and surrounding blanks allowed, otherwise exact);
    empty when the table has no such scale. */
std::vector<int> scaleIntervals (const juce::String& name);

/** Harmony of the scale pitch source: one octave of the scale from the root in octave 48..59. */
RuntimeHarmony resolveScaleHarmony (const ScaleSpec& scale) noexcept;

/** Harmony of a parsed chord symbol, with sixteen scale tones from the chord's root. */
RuntimeHarmony resolveProjectChord (const ChordSymbol& chord, const ScaleSpec& scale) noexcept;

/** What audition plays while nothing is held: the project's preview chord resolved against its
    scale, or the empty harmony when the chord does not parse. Allocates (it parses), so it is made
    off the audio thread, once per project. */
RuntimeHarmony resolvePreviewChord (const Project& project);

/** Harmony for one sub-block; heldNotes holds heldCount distinct MIDI notes, ascending. Parses the
    preview chord when audition is needed; the audio thread uses the overload below. */
RuntimeHarmony resolvePitchSource (const Project& project,
                                   const std::array<int, 16>& heldNotes,
                                   int heldCount,
                                   bool auditionArmed);

/** The same, with the preview chord already resolved by resolvePreviewChord: no allocation. */
RuntimeHarmony resolvePitchSource (const Project& project,
                                   const std::array<int, 16>& heldNotes,
                                   int heldCount,
                                   bool auditionArmed,
                                   const RuntimeHarmony& previewHarmony) noexcept;

/** MIDI note 0..127 of a target under a harmony, or -1 when the target's list is empty or its
    basis is unknown. */
int mapTarget (const NoteTarget& target, int octave, const RuntimeHarmony& harmony) noexcept;

/** Chord name of a pitch-class mask (bit p = pitch class p) over a bass note, e.g. "Cmaj7/E".
    Empty when the mask holds no pitch class. */
juce::String describePitchClasses (std::uint16_t pitchClassMask, int bassNote);

} // namespace Tessary::Harmony
