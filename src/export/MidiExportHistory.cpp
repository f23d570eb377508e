/*
 * Keeps the recently used export folders in one settings section, as an array of path strings
 * ordered newest first and capped at five. recordSave rewrites that array inside the store's
 * update callback. recentDirectories filters the array as it reads it, and initialDirectory falls
 * back from it to Documents and then home. Entries are checked again on every read and write, so
 * folders that have gone or can no longer be listed drop out.
 */
#include "export/MidiExportHistory.h"

#include <unistd.h>

namespace halvern
{
namespace
{
const juce::Identifier sectionName ("midiExport");
const juce::Identifier recentKey ("recentDirectories");
constexpr int maximumEntries = 5;

// Listing a directory needs both read and search permission, hence R_OK and X_OK, checked for the
// current process.
bool canList (const juce::File& folder)
{
    return folder.isDirectory() && ::access (folder.getFullPathName().toRawUTF8(), R_OK | X_OK) == 0;
}

// Non-string and relative entries are rejected before the file system is touched.
bool isValidEntry (const juce::var& entry)
{
    if (! entry.isString())
        return false;

    const auto path = entry.toString();
    return juce::File::isAbsolutePath (path) && canList (juce::File (path));
}
} // namespace

MidiExportHistory::MidiExportHistory (SettingsStore settingsStore)
    : store (std::move (settingsStore))
{
}

bool MidiExportHistory::recordSave (const juce::File& savedFile) const
{
    // The new folder is put first without the existence check that older entries get.
    const auto newFolder = savedFile.getParentDirectory().getFullPathName();

    return store.updateSection (sectionName, [&newFolder] (juce::DynamicObject& section)
    {
        juce::Array<juce::var> entries;
        juce::StringArray texts;
        entries.add (newFolder);
        texts.add (newFolder);

        // A missing or non-array property leaves only the new folder.
        if (const auto* stored = section.getProperty (recentKey).getArray())
        {
            for (const auto& entry : *stored)
            {
                // Example: stored [A,B,C,D,E] and a save into C gives [C,A,B,D,E]; a save into F
                // gives [F,A,B,C,D], and E drops off.
                if (entries.size() >= maximumEntries)
                    break;

                if (entry.isString() && ! texts.contains (entry.toString()) && isValidEntry (entry))
                {
                    entries.add (entry);
                    texts.add (entry.toString());
                }
            }
        }

        section.setProperty (recentKey, entries);
    });
}

juce::Array<juce::File> MidiExportHistory::recentDirectories() const
{
    juce::Array<juce::File> folders;
    const auto stored = store.getProperty (sectionName, recentKey);

    // Duplicates are removed by File comparison; entries that fail the check are skipped and do
    // not count toward the five.
    if (const auto* entries = stored.getArray())
        for (const auto& entry : *entries)
            if (folders.size() < maximumEntries && isValidEntry (entry))
                folders.addIfNotAlreadyThere (juce::File (entry.toString()));

    return folders;
}

juce::File MidiExportHistory::initialDirectory() const
{
    const auto recent = recentDirectories();

    if (! recent.isEmpty())
        return recent.getFirst();

    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);

    if (canList (documents))
        return documents;

    return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}

} // namespace halvern
