#pragma once

#include "ScopedEnvironment.h"

#include <juce_core/juce_core.h>

namespace TessaryTest
{

/** A new empty folder that TMPDIR names for the object's life; removed with everything in it. */
class ScopedTemporaryTmpdir
{
public:
    explicit ScopedTemporaryTmpdir (const juce::String& prefix)
        : folder (makeFolder (prefix)), tmpdir ("TMPDIR", folder.getFullPathName())
    {
    }

    ~ScopedTemporaryTmpdir()
    {
        folder.deleteRecursively();
    }

    const juce::File folder;

private:
    static juce::File makeFolder (const juce::String& prefix)
    {
        auto created = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile (prefix, "", false);
        created.createDirectory();
        return created;
    }

    ScopedEnvironment tmpdir;

    JUCE_DECLARE_NON_COPYABLE (ScopedTemporaryTmpdir)
};

} // namespace TessaryTest
