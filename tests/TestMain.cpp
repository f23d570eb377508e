#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

// The cross-process settings test relaunches this binary as its child processes
// (tests/services/SettingsStoreTest.cpp); a child does its work and leaves before gtest starts.
int runSettingsStoreChildProcess (int argc, char** argv);

namespace
{

// Run by hand as well as under ctest: the plug-in's web services never leave this machine (a
// closed port unless a test starts its own server) and nothing lands in the user's own home.
// Returns the home folder it made, to be removed afterwards (none under ctest, which gives one).
juce::File keepTestsToThisMachine()
{
    ::setenv ("HALVERN_UPDATE_FEED_ORIGIN", "http://127.0.0.1:9", 0);
    ::setenv ("HALVERN_TELEMETRY_ORIGIN", "http://127.0.0.1:9", 0);

    if (std::getenv ("TESSARY_TEST_HOME_SET") != nullptr)
        return {};

    char folder[] = "/tmp/tessary-test-home-XXXXXX";

    if (::mkdtemp (folder) == nullptr)
        return {};

    ::setenv ("HOME", folder, 1);
    return juce::File (folder);
}

} // namespace

int main (int argc, char** argv)
{
    if (argc > 1 && std::strcmp (argv[1], "--settings-store-child") == 0)
        return runSettingsStoreChildProcess (argc, argv);

    const auto madeHome = keepTestsToThisMachine();
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI framework;
    const auto result = RUN_ALL_TESTS();

    if (madeHome != juce::File())
        madeHome.deleteRecursively();

    return result;
}
