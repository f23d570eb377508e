#include "support/LocalTestEnvironment.h"
#include "support/SanitizerReports.h"
#include "support/UnreapedChildProcesses.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <cstring>

#ifndef TESSARY_WITHOUT_CHILD_PROCESS_TESTS
// The cross-process settings test relaunches this binary as its child processes
// (tests/services/SettingsStoreTest.cpp); a child does its work and leaves before gtest starts.
int runSettingsStoreChildProcess (int argc, char** argv);

// The file clipboard tests run copies in child processes of their own (tests/export/FileClipboardTest.cpp).
int runFileClipboardChildProcess (int argc, char** argv);

// Library saves race each other in child processes of their own (tests/editor/ProjectLibraryRaceTest.cpp).
int runLibrarySaveChildProcess (int argc, char** argv);

// The text clipboard tests copy without a display in a child process (tests/export/TextClipboardTest.cpp).
int runTextClipboardChildProcess (int argc, char** argv);

// The framework's display closes and opens again in a child process (tests/kit/FrameworkEventQueueTest.cpp).
int runDisplayRestartChildProcess (int argc, char** argv);
#endif

int main (int argc, char** argv)
{
#ifndef TESSARY_WITHOUT_CHILD_PROCESS_TESTS
    if (argc > 1 && std::strcmp (argv[1], "--settings-store-child") == 0)
        return runSettingsStoreChildProcess (argc, argv);

    if (argc > 2 && std::strcmp (argv[1], "--file-clipboard-child") == 0)
        return runFileClipboardChildProcess (argc, argv);

    if (argc > 1 && std::strcmp (argv[1], "--library-save-child") == 0)
        return runLibrarySaveChildProcess (argc, argv);

    if (argc > 1 && std::strcmp (argv[1], "--text-clipboard-child") == 0)
        return runTextClipboardChildProcess (argc, argv);

    if (argc > 1 && std::strcmp (argv[1], "--display-restart-child") == 0)
        return runDisplayRestartChildProcess (argc, argv);
#endif

    const auto madeHome = TessaryTest::keepTestsToThisMachine();
    ::testing::InitGoogleTest (&argc, argv);
    TessaryTest::nameTheRunningTestWhenASanitizerStops();
    TessaryTest::failTestsThatLeaveChildProcessesUnreaped();
    juce::ScopedJuceInitialiser_GUI framework;
    const auto result = RUN_ALL_TESTS();

    if (madeHome != juce::File())
        madeHome.deleteRecursively();

    return result;
}
