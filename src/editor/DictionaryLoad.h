#pragma once

#include "core/Performance.h"

#include <juce_core/juce_core.h>

#include <vector>

/** How a dictionary performance goes into a Section: whole, or cut into 2-bar or 4-bar Patterns.
    The row's summary and the load share these rules, so a row never promises what a load does
    not do. */
namespace Tessary::DictionaryLoad
{

/** Performances up to this length load whole; the margin keeps a length computed as 16 beats
    from being cut. */
constexpr double wholeLoadLimitBeats = 16.000000001;

bool loadsWhole (double lengthBeats);

/** Pieces of fragmentBeats that cover the length, at least 1; a whole multiple gives that
    multiple. A double, so that no length can overflow it. */
double pieceCount (double lengthBeats, double fragmentBeats);

/** The row's second line: "4 bars → 8 patterns" for a performance that is cut, else its
    category, lines and length. */
juce::String rowSummaryText (const Tessary::Performance& performance);

/** The chain that takes the place of the edited Pattern in a Section of sectionPatternCount
    Patterns. On failure the chain is left alone and the message says why. */
juce::Result planChain (const Tessary::Performance& performance, int sectionPatternCount,
                        std::vector<Tessary::Performance>& chain);

} // namespace Tessary::DictionaryLoad
