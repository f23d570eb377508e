/*
 * Exercises SettingsStore end to end: where its settings file resolves, the exact JSON bytes and
 * file modes it writes, how it survives damaged or unusual files, legacy-file cleanup, and locking
 * within one process and across processes. Each test first creates a ScopedTemporaryHome, so the
 * store's paths land in a throwaway folder. The helpers read raw bytes, modes and folder listings
 * directly, so assertions check what is on disk rather than what the store reports. The
 * two-process test relaunches this same executable with childProcessFlag, which runs
 * runSettingsStoreChildProcess against the parent's temporary home.
 */
#include "services/InterProcessFileLock.h"
#include "services/SettingsStore.h"

#include "ScopedTemporaryHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <iterator>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>

using halvern::SettingsStore;
using halvern::testing::ScopedTemporaryHome;

namespace
{
// Must match the flag the test binary's main checks before it hands control to
// runSettingsStoreChildProcess.
constexpr const char* childProcessFlag = "--settings-store-child";

juce::File productSettingsFile (const ScopedTemporaryHome& home)
{
    // Expected path when no user-dirs file redirects the config folder:
    // HOME/.config/HALVERN/Tessary/settings.json.
    return home.getConfigFolder().getChildFile ("HALVERN/Tessary/settings.json");
}

void writeBytes (const juce::File& file, const juce::String& text)
{
    // A failing ASSERT inside a void helper returns only from the helper; the calling test keeps
    // running and is marked failed.
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithData (text.toRawUTF8(), text.getNumBytesAsUTF8()));
}

juce::String readBytes (const juce::File& file)
{
    juce::MemoryBlock data;
    // A missing or unreadable file leaves the block empty, so this yields an empty string instead
    // of failing.
    file.loadFileAsData (data);
    return data.toString();
}

int permissionsOf (const juce::File& file)
{
    struct stat info {};
    // Masks st_mode to the permission and special bits, so a private file compares equal to 0600;
    // -1 marks a failed stat and never matches an expected mode.
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? (int) (info.st_mode & 07777) : -1;
}

juce::var makeObject (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    // Returning the pointer wraps it in a var, which takes a reference on the object.
    auto* object = new juce::DynamicObject();

    for (auto& property : properties)
        object->setProperty (property.first, property.second);

    return object;
}

juce::StringArray fileNamesIn (const juce::File& folder)
{
    juce::StringArray names;

    // Hidden files are skipped, so the dot-prefixed lock file never shows up in these listings.
    for (auto& file : folder.findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, false))
        names.add (file.getFileName());

    // Case-sensitive sort, so comparisons with expected lists do not depend on directory order.
    names.sort (false);
    return names;
}

/** The lock name computed the long way: hash = hash * 101 + code point, 64-bit wrapping. */
juce::String expectedLockName (const juce::File& settingsFile)
{
    // Worked example for the path "/a": 0*101+47 = 47, then 47*101+97 = 4844, which prints as hex
    // "12ec" and gives "halvern-settings-12ec".
    uint64_t hash = 0;

    // getAndAdvance yields whole code points, so a non-ASCII character adds its code point once,
    // not each of its UTF-8 bytes.
    for (auto p = settingsFile.getFullPathName().getCharPointer(); ! p.isEmpty();)
        hash = hash * 101 + (uint64_t) p.getAndAdvance();

    char text[32];
    // %llx prints lowercase hex with no leading zeros.
    std::snprintf (text, sizeof (text), "%llx", (unsigned long long) hash);
    return "halvern-settings-" + juce::String (text);
}

juce::File lockFileOf (const juce::File& settingsFile)
{
    // Dot prefix makes the lock a hidden sibling of the settings file.
    return settingsFile.getSiblingFile ("." + expectedLockName (settingsFile) + ".lock");
}
} // namespace

/** Child side of the two-process test: increments one shared counter again and again, then
    marks its own section. Started by the test binary's main with childProcessFlag. */
int runSettingsStoreChildProcess (int argc, char** argv)
{
    // Expects the program, the flag, the home folder, the iteration count and the child's own
    // section name; any other argument count exits with 3.
    if (argc != 5)
        return 3;

    ::setenv ("HOME", argv[2], 1);
    const auto iterations = std::atoi (argv[3]);
    const juce::Identifier ownSection (argv[4]);
    // Built only after HOME is set, so it resolves the same settings file as the parent's store.
    const SettingsStore store ("HALVERN/Tessary");

    for (int i = 0; i < iterations; ++i)
    {
        // The read and the increment both happen inside updateSection, so another process cannot
        // write between them. A missing counter reads as void, which casts to 0.
        const auto ok = store.updateSection ("shared", [] (juce::DynamicObject& section)
        {
            section.setProperty ("counter", (int) section.getProperty ("counter") + 1);
        });

        // Exit code 2 tells a failed store call apart from bad arguments (3).
        if (! ok)
            return 2;
    }

    // Written last, so the parent can tell that this child finished every increment.
    return store.setProperty (ownSection, "done", true) ? 0 : 2;
}

//==============================================================================
TEST (SettingsStorePaths, SettingsNamesWithAnySeparatorsNameTheSameFile)
{
    const ScopedTemporaryHome home;
    const auto expected = productSettingsFile (home);

    // Leading, trailing, doubled and backslash separators all collapse to the same two folder
    // names.
    for (auto* name : { "HALVERN/Tessary", "HALVERN\\Tessary", "/HALVERN//Tessary/", "\\\\HALVERN\\/Tessary\\" })
        EXPECT_EQ (SettingsStore (name).getSettingsFile(), expected) << name;

    // Only separators: the file lies directly in the application-data folder, and the store works.
    const SettingsStore bare ("//\\");
    // A name with nothing but separators leaves no folder parts, so settings.json sits directly in
    // the config folder.
    EXPECT_EQ (bare.getSettingsFile(), home.getConfigFolder().getChildFile ("settings.json"));
    EXPECT_TRUE (bare.setProperty ("s", "k", 1));
    // New files list sections in insertion order, then "schema": 1, using ": " and ", " as
    // separators.
    EXPECT_EQ (readBytes (home.getConfigFolder().getChildFile ("settings.json")), "{\"s\": {\"k\": 1}, \"schema\": 1}");
}

TEST (SettingsStorePaths, BaseDirectoryTakesTheNameAsOneChildPath)
{
    const ScopedTemporaryHome home;
    const auto base = home.getFolder().getChildFile ("base");

    // With a base directory the name is not split on backslashes, which stay inside one folder
    // name, while a forward slash still nests folders through getChildFile.
    EXPECT_EQ (SettingsStore ("A\\B", base).getSettingsFile(), base.getChildFile ("A\\B").getChildFile ("settings.json"));
    EXPECT_EQ (SettingsStore ("A/B", base).getSettingsFile(), base.getChildFile ("A").getChildFile ("B/settings.json"));
}

TEST (SettingsStorePaths, ApplicationDataFolderComesFromUserDirsNeverFromTheEnvironment)
{
    const ScopedTemporaryHome home;
    const auto* previous = std::getenv ("XDG_CONFIG_HOME");
    const std::string previousValue = previous != nullptr ? previous : "";
    const auto decoy = home.getFolder().getChildFile ("decoy");
    // The decoy exists, so a store that honoured the variable would visibly pick it.
    ASSERT_TRUE (decoy.createDirectory());
    ::setenv ("XDG_CONFIG_HOME", decoy.getFullPathName().toRawUTF8(), 1);

    // Without a user-dirs line: ~/.config, whatever the variable says.
    EXPECT_EQ (SettingsStore ("HALVERN/Tessary").getSettingsFile(), productSettingsFile (home));

    const auto named = home.getFolder().getChildFile ("named-config");
    // The line names a folder under $HOME, which resolves to the temporary home.
    writeBytes (home.getConfigFolder().getChildFile ("user-dirs.dirs"), "XDG_CONFIG_HOME=\"$HOME/named-config\"\n");

    // The named folder counts only once it exists.
    EXPECT_EQ (SettingsStore ("HALVERN/Tessary").getSettingsFile(), productSettingsFile (home));
    // Once the named folder exists, it replaces ~/.config as the base.
    ASSERT_TRUE (named.createDirectory());
    EXPECT_EQ (SettingsStore ("HALVERN/Tessary").getSettingsFile(), named.getChildFile ("HALVERN/Tessary/settings.json"));

    // Restored by hand, because ScopedTemporaryHome puts back only HOME.
    if (previous != nullptr)
        ::setenv ("XDG_CONFIG_HOME", previousValue.c_str(), 1);
    else
        ::unsetenv ("XDG_CONFIG_HOME");
}

//==============================================================================
TEST (SettingsStoreFile, FirstWriteCreatesPrivateFoldersAndAFileOfExactBytes)
{
    const ScopedTemporaryHome home;
    const SettingsStore store ("HALVERN/Tessary");
    const auto file = productSettingsFile (home);

    // The first write creates every missing folder level as well as the file.
    ASSERT_TRUE (store.setProperty ("ui", "scale", 1.25));

    EXPECT_EQ (readBytes (file), "{\"ui\": {\"scale\": 1.25}, \"schema\": 1}");
    // Both created folder levels are private to the owner (0700), and the file is 0600.
    EXPECT_EQ (permissionsOf (home.getConfigFolder().getChildFile ("HALVERN")), 0700);
    EXPECT_EQ (permissionsOf (file.getParentDirectory()), 0700);
    EXPECT_EQ (permissionsOf (file), 0600);

    // Rewrites keep the mode, and no temporary file is left beside the settings.
    ASSERT_TRUE (store.setProperty ("ui", "scale", 2));
    EXPECT_EQ (permissionsOf (file), 0600);
    // Only settings.json is listed; the lock file is hidden and filtered out by fileNamesIn.
    EXPECT_EQ (fileNamesIn (file.getParentDirectory()), juce::StringArray ("settings.json"));
    // The integer 2 written above reads back as 2.0.
    EXPECT_DOUBLE_EQ (store.getDoubleProperty ("ui", "scale", 0.0), 2.0);
}

TEST (SettingsStoreFile, WritingOneSectionKeepsEveryOtherPropertyInPlace)
{
    const ScopedTemporaryHome home;
    const SettingsStore store ("HALVERN/Tessary");
    const auto file = productSettingsFile (home);
    // Compact bytes are written directly, to show that the store reformats the whole file on the
    // next write.
    writeBytes (file, "{\"telemetry\":{\"install_id\":\"abc\"},\"updates\":{\"latest_version\":\"1.4\"},"
                      "\"schema\":1,\"other\":[1,true,null]}");

    ASSERT_TRUE (store.setProperty ("ui", "scale", 1.5));
    // Existing keys keep their order and values, including the non-object "other", and the new
    // section is appended at the end.
    EXPECT_EQ (readBytes (file),
               "{\"telemetry\": {\"install_id\": \"abc\"}, \"updates\": {\"latest_version\": \"1.4\"}, "
               "\"schema\": 1, \"other\": [1, true, null], \"ui\": {\"scale\": 1.5}}");

    // Replacing a section keeps its place; schema is written as 1 whatever it held.
    writeBytes (file, "{\"telemetry\":{\"a\":1},\"schema\":7,\"updates\":{}}");
    // setSection swaps the whole object, so "a" disappears, and the stale schema 7 is rewritten as
    // 1.
    ASSERT_TRUE (store.setSection ("telemetry", makeObject ({ { "b", 2 } })));
    EXPECT_EQ (readBytes (file), "{\"telemetry\": {\"b\": 2}, \"schema\": 1, \"updates\": {}}");
}

TEST (SettingsStoreFile, TextIsTheFrameworksSingleLineJsonWithEveryEscapeValid)
{
    const ScopedTemporaryHome home;
    const SettingsStore store ("HALVERN/Tessary");
    // Holds a two-byte, a three-byte and a four-byte UTF-8 character.
    const auto name = juce::String (juce::CharPointer_UTF8 ("Caf\xc3\xa9 \xe2\x99\xaa \xf0\x9d\x84\x9e"));
    // Mixes the BEL control character with a backslash, a quote, a tab and a newline, each of
    // which needs escaping.
    const auto awkward = juce::String ("a") + juce::String::charToString (7) + "b\\a\"\t\n";

    ASSERT_TRUE (store.setSection ("s", makeObject ({ { "name", name }, { "awkward", awkward } })));

    EXPECT_EQ (readBytes (productSettingsFile (home)),
               "{\"s\": {\"name\": \"Caf\\u00e9 \\u266a \\ud834\\udd1e\", "
               "\"awkward\": \"a\\u0007b\\\\a\\\"\\t\\n\"}, \"schema\": 1}");
    // Both strings survive the round trip unchanged.
    EXPECT_EQ (store.getProperty ("s", "name").toString(), name);
    EXPECT_EQ (store.getProperty ("s", "awkward").toString(), awkward);
}

TEST (SettingsStoreFile, ContentThatIsNoObjectReadsEmptyAndIsReplacedByTheNextWrite)
{
    const ScopedTemporaryHome home;
    const SettingsStore store ("HALVERN/Tessary");
    const auto file = productSettingsFile (home);

    // Covers an array, a number, a truncated object, empty text, a string, null, 100000 open
    // brackets and 200 unclosed nested objects. Each one must read as having no section.
    const juce::String contents[] = { "[1, 2]", "42", "{\"s\": {\"k\": 1}", "", "\"text\"", "null",
                                      juce::String::repeatedString ("[", 100000),
                                      "{\"s\": " + juce::String::repeatedString ("{\"k\": ", 200) + "1" };

    for (auto& content : contents)
    {
        writeBytes (file, content);
        // The message is cut to 20 characters to keep failures short for the huge inputs.
        EXPECT_TRUE (store.getSection ("s").isVoid()) << content.substring (0, 20);
        EXPECT_EQ (store.getDoubleProperty ("s", "k", -1.0), -1.0);

        // The write replaces the bad content with a fresh object holding only this section and the
        // schema.
        ASSERT_TRUE (store.setProperty ("s", "k", 1));
        EXPECT_EQ (readBytes (file), "{\"s\": {\"k\": 1}, \"schema\": 1}") << content.substring (0, 20);
    }
}

TEST (SettingsStoreFile, SomethingOtherThanASmallRegularFileReadsAsMissingWithoutWaiting)
{
    const ScopedTemporaryHome home;
    const SettingsStore store ("HALVERN/Tessary");
    const auto file = productSettingsFile (home);
    ASSERT_TRUE (file.getParentDirectory().createDirectory());

    // A FIFO without a writer would block its reader for ever, /dev/zero never ends, and a file
    // past the 4 MB limit is refused before it is read; each is replaced by the next write.
    const auto oversized = "{\"s\": {\"k\": \"" + juce::String::repeatedString ("x", 4 * 1024 * 1024) + "\"}}";
    const std::function<void()> plants[] = {
        [&] { ASSERT_EQ (::mkfifo (file.getFullPathName().toRawUTF8(), 0600), 0); },
        [&] { ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (file, true)); },
        [&] { writeBytes (file, oversized); },
    };

    for (size_t i = 0; i < std::size (plants); ++i)
    {
        // Clears the path first, because mkfifo fails if something already exists there.
        file.deleteFile();
        plants[i]();

        EXPECT_TRUE (store.getSection ("s").isVoid()) << i;
        ASSERT_TRUE (store.setProperty ("s", "k", 1)) << i;
        // The write replaced the FIFO or the link with a plain file instead of writing through it.
        EXPECT_TRUE (file.existsAsFile() && ! file.isSymbolicLink()) << i;
        EXPECT_EQ (readBytes (file), "{\"s\": {\"k\": 1}, \"schema\": 1}") << i;
    }

    // A link to a regular settings file is still read through.
    const auto elsewhere = home.getFolder().getChildFile ("kept-settings.json");
    writeBytes (elsewhere, "{\"s\": {\"k\": 2}}");
    file.deleteFile();
    // A link to a regular file, unlike the links above, is followed when reading.
    ASSERT_TRUE (elsewhere.createSymbolicLink (file, true));
    EXPECT_EQ (store.getDoubleProperty ("s", "k", -1.0), 2.0);
}

TEST (SettingsStoreFile, SetSectionRejectsEverythingButObjectsAndTouchesNothing)
{
    const ScopedTemporaryHome home;
    const SettingsStore store ("HALVERN/Tessary");
    const auto file = productSettingsFile (home);
    juce::Array<juce::var> array { 1, 2 };
    // One of each non-object kind: string, int, double, void, bool and array.
    const juce::var values[] = { "text", 3, 2.5, juce::var(), true, juce::var (array) };

    for (auto& value : values)
        EXPECT_FALSE (store.setSection ("s", value)) << juce::JSON::toString (value);

    // Rejected before anything is created; not even the config folder appears.
    EXPECT_FALSE (home.getConfigFolder().exists());

    writeBytes (file, "{\"s\":{\"k\":1}}");

    for (auto& value : values)
        EXPECT_FALSE (store.setSection ("s", value));

    // The existing bytes are left exactly as they were, not reformatted.
    EXPECT_EQ (readBytes (file), "{\"s\":{\"k\":1}}");
}

TEST (SettingsStoreFile, DoublePropertyConvertsOnlyNumbers)
{
    const ScopedTemporaryHome home;
    const SettingsStore store ("HALVERN/Tessary");
    writeBytes (productSettingsFile (home),
                "{\"ui\": {\"int\": 2, \"double\": 1.5, \"big\": 5000000000, \"bool\": true, "
                "\"digits\": \"2\", \"null\": null, \"object\": {}}}");

    // Only numbers convert. 5000000000 does not fit in 32 bits, so it checks 64-bit integers. The
    // bool, the numeric string, null, the object and the missing key all return the fallback -1.
    const std::pair<const char*, double> cases[] = { { "int", 2.0 }, { "double", 1.5 }, { "big", 5.0e9 },
                                                     { "bool", -1.0 }, { "digits", -1.0 }, { "null", -1.0 },
                                                     { "object", -1.0 }, { "missing", -1.0 } };

    for (auto& [key, expected] : cases)
        EXPECT_DOUBLE_EQ (store.getDoubleProperty ("ui", key, -1.0), expected) << key;
}

TEST (SettingsStoreFile, SectionThatIsNoObjectIsReplacedByANewOne)
{
    const ScopedTemporaryHome home;
    const SettingsStore store ("HALVERN/Tessary");
    const auto file = productSettingsFile (home);

    writeBytes (file, "{\"s\": 5, \"t\": [1]}");
    // A section stored as a number or an array reads as void.
    EXPECT_TRUE (store.getSection ("s").isVoid());
    EXPECT_TRUE (store.getSection ("t").isVoid());

    ASSERT_TRUE (store.setProperty ("s", "k", 1));
    // The updater receives a fresh empty object instead of the stored array.
    ASSERT_TRUE (store.updateSection ("t", [] (juce::DynamicObject& section)
    {
        EXPECT_EQ (section.getProperties().size(), 0);
        section.setProperty ("n", "x");
    }));

    // Both sections stay in their old places, and schema is appended because the file had none.
    EXPECT_EQ (readBytes (file), "{\"s\": {\"k\": 1}, \"t\": {\"n\": \"x\"}, \"schema\": 1}");
}

TEST (SettingsStoreFile, UpdateSectionChangesTheStoredObject)
{
    const ScopedTemporaryHome home;
    const SettingsStore store ("Halvern/MidiExport");

    for (int i = 0; i < 3; ++i)
    {
        ASSERT_TRUE (store.updateSection ("midiExport", [] (juce::DynamicObject& section)
        {
            section.setProperty ("count", (int) section.getProperty ("count") + 1);
        }));
    }

    EXPECT_EQ ((int) store.getProperty ("midiExport", "count"), 3);
    // A null updater is refused.
    EXPECT_FALSE (store.updateSection ("midiExport", nullptr));
}

TEST (SettingsStoreFile, SuccessfulWriteRemovesTheLegacyFiles)
{
    const ScopedTemporaryHome home;

    // Both products' folders are cleaned, so the legacy cleanup is not tied to one settings name.
    for (auto* name : { "HALVERN/Tessary", "Halvern/MidiExport" })
    {
        const SettingsStore store (name);
        const auto folder = store.getSettingsFile().getParentDirectory();

        for (auto* legacy : { "telemetry.json", "update-check.json", "ui_scale.json" })
            writeBytes (folder.getChildFile (legacy), "{}");

        ASSERT_TRUE (store.setProperty ("s", "k", 1));
        // Only settings.json remains after the successful write.
        EXPECT_EQ (fileNamesIn (folder), juce::StringArray ("settings.json")) << name;
    }
}

TEST (SettingsStoreFile, FailedReplacementReportsFalseAndKeepsTheLegacyFiles)
{
    const ScopedTemporaryHome home;
    const SettingsStore store ("HALVERN/Tessary");
    const auto file = productSettingsFile (home);
    // A folder at the settings path that still holds a file cannot be replaced, so the write
    // fails.
    writeBytes (file.getChildFile ("keeps-the-folder"), "x"); // nothing replaces a folder that holds files
    writeBytes (file.getSiblingFile ("telemetry.json"), "{}");

    // Legacy files are removed only after a successful write, so a failed write leaves them in
    // place.
    EXPECT_FALSE (store.setProperty ("s", "k", 1));
    EXPECT_TRUE (file.getSiblingFile ("telemetry.json").existsAsFile());
    EXPECT_EQ (fileNamesIn (file.getParentDirectory()), juce::StringArray ("settings.json", "telemetry.json"));
}

TEST (SettingsStoreFile, EmptySettingsNameDisablesTheStore)
{
    const ScopedTemporaryHome home;
    const SettingsStore store ("");

    EXPECT_TRUE (store.getSection ("s").isVoid());
    EXPECT_EQ (store.getDoubleProperty ("s", "k", 4.0), 4.0);
    EXPECT_FALSE (store.setSection ("s", makeObject ({ { "k", 1 } })));
    EXPECT_FALSE (store.setProperty ("s", "k", 1));
    EXPECT_FALSE (store.updateSection ("s", [] (juce::DynamicObject&) {}));
    // A disabled store creates no folders at all.
    EXPECT_FALSE (home.getConfigFolder().exists());
}

//==============================================================================
TEST (SettingsStoreLocking, LockFileLiesBesideTheSettingsNamedByThePathHash)
{
    const ScopedTemporaryHome home;
    const SettingsStore store ("HALVERN/Tessary");
    ASSERT_TRUE (store.setProperty ("s", "k", 1));

    const auto folder = store.getSettingsFile().getParentDirectory();
    const auto locks = folder.findChildFiles (juce::File::findFiles, false, ".halvern-settings-*.lock");
    ASSERT_EQ (locks.size(), 1);
    // The lock name matches the path-hash formula in expectedLockName.
    EXPECT_EQ (locks[0], lockFileOf (store.getSettingsFile()));
    EXPECT_EQ (permissionsOf (locks[0]), 0600);
}

TEST (SettingsStoreLocking, LockThatCannotBeTakenFailsEveryOperation)
{
    const ScopedTemporaryHome home;
    const SettingsStore store ("HALVERN/Tessary");
    const auto file = store.getSettingsFile();
    writeBytes (file, "{\"s\":{\"k\":1}}");
    // A directory at the lock path stops the lock from being taken. Reads then return void or the
    // fallback instead of reading the file unlocked.
    ASSERT_TRUE (lockFileOf (file).createDirectory());

    EXPECT_TRUE (store.getSection ("s").isVoid());
    EXPECT_EQ (store.getDoubleProperty ("s", "k", 9.0), 9.0);
    EXPECT_FALSE (store.setProperty ("s", "k", 2));
    EXPECT_FALSE (store.updateSection ("s", [] (juce::DynamicObject&) {}));
    // The file keeps its original compact bytes, which shows that nothing was written.
    EXPECT_EQ (readBytes (file), "{\"s\":{\"k\":1}}");
}

TEST (SettingsStoreLocking, SettingsCallFromInsideAnUpdaterFailsInsteadOfWaitingForItself)
{
    const ScopedTemporaryHome home;
    const SettingsStore store ("HALVERN/Tessary");
    bool innerResult = true;

    EXPECT_TRUE (store.updateSection ("s", [&] (juce::DynamicObject& section)
    {
        // The nested store names a different file and still fails, so the refusal does not depend
        // on which file is locked.
        innerResult = SettingsStore ("Halvern/MidiExport").setProperty ("x", "y", 1);
        section.setProperty ("k", 1);
    }));

    // The outer update still succeeds after the nested call is refused.
    EXPECT_FALSE (innerResult);
    EXPECT_EQ ((int) store.getProperty ("s", "k"), 1);
}

TEST (SettingsStoreLocking, OperationWaitsWhileAnotherCopyInThisProcessHoldsTheFileLock)
{
    // A second plug-in binary in the same host has its own process-wide lock; only the file
    // lock keeps it out, so it must hold against another lock object of this very process.
    const ScopedTemporaryHome home;
    const SettingsStore store ("HALVERN/Tessary");
    ASSERT_TRUE (store.setProperty ("s", "k", 1));

    // A second lock object in this process on the same lock file stands in for another binary's
    // copy.
    halvern::InterProcessFileLock otherCopy (lockFileOf (store.getSettingsFile()));
    ASSERT_TRUE (otherCopy.enter());

    std::atomic<bool> written { false };
    std::thread writer ([&] { written = store.setProperty ("s", "k", 2); });

    // After 300 ms the writer must still be blocked; a slow thread start can only make this check
    // pass, never fail.
    juce::Thread::sleep (300);
    EXPECT_FALSE (written.load());
    EXPECT_EQ (readBytes (store.getSettingsFile()), "{\"s\": {\"k\": 1}, \"schema\": 1}");

    otherCopy.exit();
    writer.join();
    // Releasing the other lock lets the waiting write go through.
    EXPECT_TRUE (written.load());
    EXPECT_EQ ((int) store.getProperty ("s", "k"), 2);
}

TEST (SettingsStoreLocking, TwoProcessesIncrementingOneValueLoseNoUpdate)
{
    const ScopedTemporaryHome home;
    constexpr int iterations = 300;
    // The test binary relaunches itself as both children.
    const auto executable = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();

    juce::ChildProcess first, second;
    const auto arguments = [&] (const char* section)
    {
        return juce::StringArray { executable, childProcessFlag, home.getFolder().getFullPathName(),
                                   juce::String (iterations), section };
    };

    // Stream flags of 0 mean the children's output is not captured.
    ASSERT_TRUE (first.start (arguments ("first"), 0));
    ASSERT_TRUE (second.start (arguments ("second"), 0));
    ASSERT_TRUE (first.waitForProcessToFinish (120000));
    ASSERT_TRUE (second.waitForProcessToFinish (120000));
    EXPECT_EQ (first.getExitCode(), 0u);
    EXPECT_EQ (second.getExitCode(), 0u);

    const SettingsStore store ("HALVERN/Tessary");
    // Each child adds iterations, so any lost read-modify-write would leave fewer than 600.
    EXPECT_EQ ((int) store.getProperty ("shared", "counter"), 2 * iterations);
    EXPECT_TRUE ((bool) store.getProperty ("first", "done"));
    EXPECT_TRUE ((bool) store.getProperty ("second", "done"));
}
