#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace halvern
{

/** A small persistent key-value store: one single-line JSON file "settings.json" per settings
    folder, one JSON object per section, shared by every owner of a section, every instance and
    every process of the user.

    Nothing is kept in memory: each operation reads the file afresh and each change writes the
    whole file back, both under a process-wide lock followed by an inter-process file lock, so
    that every single operation is one atomic read-modify-write. The settings folders are
    private to the user (created 0700, the file written 0600).
*/
class SettingsStore
{
public:
    /** An empty settings name disables the store. Without a base directory the settings name is
        split at "/" and "\" below the user application-data folder; with one it is used as one
        child path of that directory. */
    SettingsStore (juce::String settingsName, juce::File baseDirectory = {});

    juce::File getSettingsFile() const;

    juce::var getSection (const juce::Identifier& section) const;
    juce::var getProperty (const juce::Identifier& section, const juce::Identifier& key) const;
    double getDoubleProperty (const juce::Identifier& section, const juce::Identifier& key, double defaultValue) const;

    bool setSection (const juce::Identifier& section, const juce::var& value) const;
    bool setProperty (const juce::Identifier& section, const juce::Identifier& key, const juce::var& value) const;

    /** The updater must not use a settings store itself: the call would fail. */
    bool updateSection (const juce::Identifier& section, const std::function<void (juce::DynamicObject&)>& updater) const;

    /** The framework's single-line JSON of a settings root, with the one escape it writes
        wrongly (BEL as "\a") written as valid JSON. */
    static juce::String toSettingsText (const juce::var& root);

private:
    juce::var loadSettings() const;
    bool saveSettings (juce::var root) const;
    juce::String getLockName() const;
    juce::File getLockFile() const;

    /** Runs body on the loaded root with both locks held; false when the store is disabled or
        the locks cannot be taken, otherwise body's result. */
    bool withLockedSettings (const std::function<bool (juce::var& root)>& body) const;

    juce::String settingsName;
    juce::File baseDirectory;
};

} // namespace halvern
