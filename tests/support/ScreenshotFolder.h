#pragma once

#include <juce_core/juce_core.h>

namespace TessaryTest
{
/** Where tests leave pictures for a person to look at, in the build folder. */
juce::File screenshotFolder();
}
