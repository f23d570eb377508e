#pragma once

#include <juce_core/juce_core.h>

namespace Tessary
{

/** A lane of a Pattern that note events are assigned to. */
struct Voice
{
    int id = 0;
    juce::String name;
};

} // namespace Tessary
