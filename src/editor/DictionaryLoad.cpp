/*
 * Decides how a dictionary performance goes into a Section and describes that choice.
 * rowSummaryText and planChain both rely on loadsWhole and pieceCount and both try 2-bar pieces
 * before 4-bar ones. planChain then passes the chosen piece size to splitPattern.
 */
#include "editor/DictionaryLoad.h"

#include "core/PatternSplit.h"
#include "editor/EditorTexts.h"

#include <cmath>

namespace Tessary::DictionaryLoad
{
namespace
{
constexpr int maxPatternsPerSection = 16;
constexpr double twoBars = 8.0, fourBars = 16.0;

juce::String countText (double count)
{
    return juce::String ((juce::int64) count);
}
} // namespace

bool loadsWhole (double lengthBeats)
{
    return lengthBeats <= wholeLoadLimitBeats;
}

double pieceCount (double lengthBeats, double fragmentBeats)
{
    // nextafter moves an exact multiple just below itself, so ceil adds no extra piece: 16 beats
    // over 8 gives ceil (1.99...) = 2, while 17 beats gives ceil (2.125) = 3.
    return juce::jmax (1.0, std::ceil (std::nextafter (lengthBeats, 0.0) / fragmentBeats));
}

juce::String rowSummaryText (const Tessary::Performance& performance)
{
    const auto length = performance.lengthBeats;
    const auto bars = EditorTexts::barCountText (length);

    if (loadsWhole (length))
        return performance.category + "  -  " + juce::String ((int) performance.voices.size()) + " lines  -  " + bars;

    // What a load makes of it at one repeat with room enough: 2-bar pieces, or 4-bar pieces when
    // 2-bar ones would not fit a Section.
    auto count = pieceCount (length, twoBars);

    // The Section cap is tested here without repeats; planChain counts repeats as well.
    if (count > maxPatternsPerSection)
        count = pieceCount (length, fourBars);

    return bars + " " + juce::String (juce::CharPointer_UTF8 ("\xe2\x86\x92")) + " " + countText (count) + " patterns";
}

juce::Result planChain (const Tessary::Performance& performance, int sectionPatternCount,
                        std::vector<Tessary::Performance>& chain)
{
    if (loadsWhole (performance.lengthBeats))
    {
        chain = { performance };
        return juce::Result::ok();
    }

    // The edited slot plus the free ones.
    const auto slots = juce::jmax (1, maxPatternsPerSection + 1 - sectionPatternCount);
    const auto limit = (double) juce::jmin (maxPatternsPerSection, slots);
    const auto repeats = (double) performance.repeatCount;

    // Each piece plays repeatCount times. A 40-beat performance at repeat 2 needs 2 * 5 = 10 slots
    // in 2-bar pieces, which fits a limit of 13.
    for (const auto fragment : { twoBars, fourBars })
        if (repeats * pieceCount (performance.lengthBeats, fragment) <= limit)
            return splitPattern (performance, fragment, chain);

    return juce::Result::fail ("Cannot load '" + performance.name + "': it needs "
                               + countText (repeats * pieceCount (performance.lengthBeats, fourBars))
                               + " Patterns even with 4-bar fragments, but this Section has room for only "
                               + juce::String (slots));
}

} // namespace Tessary::DictionaryLoad
