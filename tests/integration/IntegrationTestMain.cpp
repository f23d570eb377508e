#include "../support/LocalTestEnvironment.h"
#include "../support/UnreapedChildProcesses.h"
#include "X11ScreenCapture.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

int main (int argc, char** argv)
{
    const auto madeHome = TessaryTest::keepTestsToThisMachine();
    ::testing::InitGoogleTest (&argc, argv);
    TessaryTest::failTestsThatLeaveChildProcessesUnreaped();
    // The hosting classes create plug-ins on the message thread, which this thread becomes.
    // Editors shown on a bare X server need the window-manager atoms before the framework looks.
    TessaryHost::X11ScreenCapture::provideWindowManagerAtoms();
    juce::ScopedJuceInitialiser_GUI framework;
    const auto result = RUN_ALL_TESTS();

    if (madeHome != juce::File())
        madeHome.deleteRecursively();

    return result;
}
