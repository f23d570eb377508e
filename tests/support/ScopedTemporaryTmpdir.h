#pragma once

#include "ScopedEnvironment.h"

#include <juce_core/juce_core.h>

#include <unistd.h>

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

    /** Where the Section MIDI exports of this user go in it. */
    juce::File exportsFolder() const
    {
        return folder.getChildFile ("Halvern MIDI Exports-" + juce::String ((juce::int64) ::geteuid())).getChildFile ("Tessary");
    }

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
