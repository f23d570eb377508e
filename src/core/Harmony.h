#pragma once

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

/** Chord name of a pitch-class mask (bit p = pitch class p) over a bass note, e.g. "Cmaj7/E".
    Empty when the mask holds no pitch class. */
juce::String describePitchClasses (std::uint16_t pitchClassMask, int bassNote);

} // namespace Tessary::Harmony
