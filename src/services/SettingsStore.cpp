/*
 * Every public read and write runs through withLockedSettings. It takes a process-wide critical
 * section, marks the thread as busy, makes the settings folder, takes an inter-process lock on a
 * hidden file beside settings.json, reloads that file and hands the root object to a lambda.
 * Writers change the root inside the lambda and call saveSettings. saveSettings stamps the schema,
 * writes a 0600 temporary beside the target, moves it over the target, and then deletes the older
 * per-feature files. A read that fails in any way yields an empty object, so callers never see a
 * root that is not an object.
 */
#include "services/SettingsStore.h"

#include "core/RegularFileReader.h"
#include "services/BoundedJson.h"
#include "services/InterProcessFileLock.h"
#include "services/PrivateFiles.h"

namespace halvern
{
namespace
{
// Orders the threads of this process; the file lock taken afterwards orders processes.
juce::CriticalSection settingsAccessLock;

// The process-wide lock is re-entrant but the file lock is not: a settings call made from
// inside another one on the same thread would wait for itself for ever, so it fails instead.
thread_local bool insideSettingsOperation = false;

// Resets the thread's mark on every way out of withLockedSettings, including an exception thrown
// from the body.
struct OperationMark
{
    OperationMark()  { insideSettingsOperation = true; }
    ~OperationMark() { insideSettingsOperation = false; }
};

// Deleted from the settings folder after each successful save; a failed deletion is ignored.
const char* const legacyFileNames[] = { "telemetry.json", "update-check.json", "ui_scale.json" };

// Strings, arrays, numbers and void all give a null object here, so only JSON objects pass.
bool isObject (const juce::var& value)
{
    return value.getDynamicObject() != nullptr;
}
} // namespace

SettingsStore::SettingsStore (juce::String name, juce::File base)
    : settingsName (std::move (name)), baseDirectory (std::move (base))
{
}

juce::File SettingsStore::getSettingsFile() const
{
    juce::File folder;

    // A default-constructed File means no base directory was given.
    if (baseDirectory == juce::File())
    {
        folder = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);

        // Empty tokens are skipped, so "a//b\c" gives the folders a, b and c, and a leading or
        // doubled separator adds no level.
        for (auto& token : juce::StringArray::fromTokens (settingsName, "/\\", ""))
            if (token.isNotEmpty())
                folder = folder.getChildFile (token);
    }
    else
    {
        // The whole name goes to one getChildFile call; it is not split into tokens here.
        folder = baseDirectory.getChildFile (settingsName);
    }

    return folder.getChildFile ("settings.json");
}

juce::String SettingsStore::getLockName() const
{
    // The hex form of the 64-bit hash of the full settings path, so every store that resolves to
    // the same file uses the same lock name.
    return "halvern-settings-" + juce::String::toHexString (getSettingsFile().getFullPathName().hashCode64());
}

juce::File SettingsStore::getLockFile() const
{
    // Beside the settings file: private to the user like the file itself.
    return getSettingsFile().getSiblingFile ("." + getLockName() + ".lock");
}

juce::String SettingsStore::toSettingsText (const juce::var& root)
{
    // One line of text, with at most 15 decimal places for doubles.
    const auto written = juce::JSON::toString (root, true, 15);

    // Only a quick pre-check; the loop below decides pair by pair whether an "a" really follows an
    // escaping backslash.
    if (! written.contains ("\\a"))
        return written;

    // The writer's only backslashes start escapes, so each pair can be read as one; escapes are
    // ASCII, so the UTF-8 bytes are walked as they are, and gathered in a growing stream.
    const auto* bytes = written.toRawUTF8();
    const auto numBytes = written.getNumBytesAsUTF8();
    juce::MemoryOutputStream text (numBytes + 64);

    for (size_t i = 0; i < numBytes; ++i)
    {
        if (bytes[i] == '\\' && i + 1 < numBytes && bytes[i + 1] == 'a')
        {
            text.write ("\\u0007", 6);
            ++i;
        }
        else if (bytes[i] == '\\' && i + 1 < numBytes)
        {
            text.write (bytes + i, 2);
            ++i;
        }
        else
        {
            text.writeByte (bytes[i]);
        }
    }

    return text.toUTF8();
}

juce::var SettingsStore::loadSettings() const
{
    // Anything but a regular file of at most the limit (a FIFO, a link to a device, a huge file)
    // reads as a missing one: never waited on, never read without end.
    using Reader = Tessary::RegularFileReader;
    juce::MemoryBlock bytes;

    if (Reader::readAll (getSettingsFile(), Reader::Links::follow, BoundedJson::maximumBytes, bytes) == Reader::Outcome::ok)
    {
        // Whatever the parse returns is used only if it is an object; anything else falls through
        // to the empty root.
        auto root = BoundedJson::parseObject (juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize()));

        if (isObject (root))
            return root;
    }

    // Always a newly made object, so callers may add sections to it directly.
    return new juce::DynamicObject();
}

bool SettingsStore::saveSettings (juce::var root) const
{
    auto* object = root.getDynamicObject();

    // Only an object root can be saved; arrays or plain values are refused before anything touches
    // the disk.
    if (object == nullptr)
        return false;

    const auto file = getSettingsFile();
    const auto folder = file.getParentDirectory();

    if (! PrivateFiles::createFolder (folder))
        return false;

    // Stamped on every save, overwriting whatever schema value the root held.
    object->setProperty ("schema", 1);

    // The temporary sits in the target's folder, so the rename below stays on the same file
    // system. Its destructor removes the temporary if the move never happens.
    const juce::TemporaryFile temporary (file);

    if (! PrivateFiles::writeNewFile (temporary.getFile(), toSettingsText (root)))
        return false;

    // The legacy files are removed only after the new file is in place, so a failed save leaves
    // them untouched.
    if (! temporary.overwriteTargetFileWithTemporary())
        return false;

    for (auto* name : legacyFileNames)
        folder.getChildFile (name).deleteFile();

    return true;
}

bool SettingsStore::withLockedSettings (const std::function<bool (juce::var& root)>& body) const
{
    // Fails at once on a disabled store or a nested call on the same thread, rather than waiting
    // on a file lock this thread already holds.
    if (settingsName.isEmpty() || insideSettingsOperation)
        return false;

    // Destructors run in reverse order: the file lock is released first, then the mark, then this
    // lock.
    const juce::ScopedLock processLock (settingsAccessLock);
    const OperationMark mark;

    // The lock file lives in the settings folder, so even a reader creates that folder.
    if (! PrivateFiles::createFolder (getSettingsFile().getParentDirectory()))
        return false;

    InterProcessFileLock fileLock (getLockFile());

    if (! fileLock.enter())
        return false;

    // loadSettings always returns an object, so the bodies below can dereference getDynamicObject
    // without a check.
    auto root = loadSettings();
    return body (root);
}

juce::var SettingsStore::getSection (const juce::Identifier& section) const
{
    juce::var result;

    // The body's return value is ignored. result stays void when the store is disabled, the lock
    // fails, or the section is missing or is not an object.
    withLockedSettings ([&] (juce::var& root)
    {
        const auto value = root.getProperty (section, {});

        if (isObject (value))
            result = value;

        return true;
    });

    return result;
}

juce::var SettingsStore::getProperty (const juce::Identifier& section, const juce::Identifier& key) const
{
    const auto sectionValue = getSection (section);

    if (auto* object = sectionValue.getDynamicObject())
        return object->getProperty (key);

    return {};
}

double SettingsStore::getDoubleProperty (const juce::Identifier& section, const juce::Identifier& key, double defaultValue) const
{
    const auto value = getProperty (section, key);

    // Booleans and strings do not count: a stored "1.5" string yields defaultValue.
    if (value.isDouble() || value.isInt() || value.isInt64())
        return static_cast<double> (value);

    return defaultValue;
}

bool SettingsStore::setSection (const juce::Identifier& section, const juce::var& value) const
{
    // Non-objects are refused before any lock is taken, so a section can never be stored as a
    // plain value.
    if (! isObject (value))
        return false;

    return withLockedSettings ([&] (juce::var& root)
    {
        // Replaces the whole section; keys that value lacks are dropped from the file.
        root.getDynamicObject()->setProperty (section, value);
        return saveSettings (root);
    });
}

bool SettingsStore::setProperty (const juce::Identifier& section, const juce::Identifier& key, const juce::var& value) const
{
    return withLockedSettings ([&] (juce::var& root)
    {
        auto* rootObject = root.getDynamicObject();
        auto sectionValue = rootObject->getProperty (section);

        // A missing or non-object section is replaced with an empty one and attached to the root
        // before the key is set.
        if (! isObject (sectionValue))
        {
            sectionValue = new juce::DynamicObject();
            rootObject->setProperty (section, sectionValue);
        }

        // sectionValue shares its object with the root, so setting the key here also changes the
        // root that is saved.
        sectionValue.getDynamicObject()->setProperty (key, value);
        return saveSettings (root);
    });
}

bool SettingsStore::updateSection (const juce::Identifier& section,
                                   const std::function<void (juce::DynamicObject&)>& updater) const
{
    if (! updater)
        return false;

    return withLockedSettings ([&] (juce::var& root)
    {
        auto* rootObject = root.getDynamicObject();
        auto sectionValue = rootObject->getProperty (section);

        // A fresh object is attached only at the setProperty below, after the updater has filled
        // it.
        if (! isObject (sectionValue))
            sectionValue = new juce::DynamicObject();

        // Runs with both locks held; any store call made from inside it fails because of the
        // thread mark.
        updater (*sectionValue.getDynamicObject());
        rootObject->setProperty (section, sectionValue);
        return saveSettings (root);
    });
}

} // namespace halvern
