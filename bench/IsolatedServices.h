#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>

namespace TessaryBench
{

/** The processor starts its services when it is built: keep them away from the user's folders
    and the maker's servers, for the whole run. */
inline void isolateServices()
{
    struct IsolatedHome
    {
        IsolatedHome()
        {
            folder.createDirectory();
            setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
            setenv ("HALVERN_UPDATE_FEED_ORIGIN", "http://127.0.0.1:9", 1);
            setenv ("HALVERN_TELEMETRY_ORIGIN", "http://127.0.0.1:9", 1);
        }

        ~IsolatedHome() { folder.deleteRecursively(); }

        const juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                      .getNonexistentChildFile ("tessary-bench-home", {}, false);
    };

    static const IsolatedHome home;
}

} // namespace TessaryBench
