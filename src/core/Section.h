#pragma once

#include "Performance.h"

#include <vector>

namespace Tessary
{

/** A chain of Patterns played one after another, the whole chain repeated repeatCount times. */
struct Section
{
    juce::String name { "Section 1" };
    std::vector<Performance> sequence;
    int repeatCount = 1;
};

} // namespace Tessary
