#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>

namespace TessaryTest
{

/** For test programs run by hand as well as under ctest: the plug-in's web services never leave
    this machine (a closed port unless a test starts its own server) and nothing lands in the
    user's own home. Returns the home folder it made, to be removed afterwards; none under ctest,
    which gives one. */
inline juce::File keepTestsToThisMachine()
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

} // namespace TessaryTest
