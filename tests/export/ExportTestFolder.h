#pragma once

#include <juce_core/juce_core.h>

namespace halvern::testing
{

/** A fresh folder below the system's temporary folder, removed with everything in it. */
class ExportTestFolder
{
public:
    ExportTestFolder()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile ("tessary-export-test-" + juce::Uuid().toString()))
    {
        folder.createDirectory();
    }

    ~ExportTestFolder()
    {
        folder.deleteRecursively();
    }

    const juce::File& get() const noexcept     { return folder; }
    /** The entry of that name in the folder, taken literally (a leading "~" included). */
    juce::File operator/ (const juce::String& name) const { return juce::File (folder.getFullPathName() + "/" + name); }

    /** Every entry of the folder, hidden ones too, by name. */
    juce::StringArray listNames() const
    {
        juce::StringArray names;

        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
            names.add (entry.getFile().getFileName());

        names.sort (false);
        return names;
    }

private:
    juce::File folder;

    JUCE_DECLARE_NON_COPYABLE (ExportTestFolder)
};

} // namespace halvern::testing
