#pragma once

#include "services/SettingsStore.h"

#include <juce_core/juce_core.h>

namespace halvern
{

/** The folders MIDI files were last saved to through the save window, newest first, at most
    five. Nothing is kept in memory: every call reads, and recordSave rewrites, the settings file,
    so every copy, instance and process of the user shares one history. */
class MidiExportHistory
{
public:
    explicit MidiExportHistory (SettingsStore store);

    /** Puts the folder of a file that was just written first; false when the settings could not
        be written (the previous file then stays). */
    bool recordSave (const juce::File& savedFile) const;

    /** The remembered folders that still exist and can be listed, newest first. */
    juce::Array<juce::File> recentDirectories() const;

    /** The newest remembered folder, else Documents when it can be listed, else home. */
    juce::File initialDirectory() const;

private:
    SettingsStore store;
};

} // namespace halvern
