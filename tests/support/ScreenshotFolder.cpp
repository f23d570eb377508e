#include "ScreenshotFolder.h"

// The path comes in on this file alone, so that the other test sources compile the same in any
// build folder and can be served from the compiler cache.
juce::File TessaryTest::screenshotFolder()
{
    return juce::File (TESSARY_SCREENSHOT_DIR);
}
