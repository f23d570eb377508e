#pragma once

#include "Performance.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace Tessary
{

/** Cuts a Pattern into consecutive fragments of fragmentBeats beats, named after it with the
    suffixes " A" to " P", and repeats the list as often as the source's repeat count, so that the
    chain plays what the source played. On failure out is left exactly as it was. The fragments are
    not validated: the chain's new project is, where it is put in place. */
juce::Result splitPattern (const Performance& source, double fragmentBeats, std::vector<Performance>& out);

} // namespace Tessary
