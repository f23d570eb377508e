/*
 * Tests reading a saved project file, an envelope object with format, version, plugin, projectId,
 * name, description, savedAt and the project itself. loadProjectFile fills a ProjectFileDocument
 * and a revision string only when its checks pass. The test fixture gives each test its own
 * temporary folder, where edited copies of a valid fixture, raw text, links, FIFOs and sparse
 * files are made. LoadAttempt pre-fills its outputs so that refusals can be shown to leave them
 * alone. The revision is the SHA-256 hex of the file's bytes, read through getProjectFileRevision
 * or compared through hasProjectFileRevision.
 */
#include "core/JsonFormatter.h"
#include "core/JsonInputGuard.h"
#include "core/ProjectCodec.h"
#include "core/ProjectFile.h"

#include <juce_cryptography/juce_cryptography.h>

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace Tessary;

namespace
{

// The folder comes from a macro the build defines. Fixtures are read in place and never written.
const juce::File fixtureFolder (TESSARY_PROJECT_FILE_FIXTURE_DIR);

juce::File fixture (const char* name)
{
    return fixtureFolder.getChildFile (name);
}

// sha256sum of the valid fixture, taken outside the program.
constexpr const char* validFixtureDigest = "0e2fb55d506c3336ebdf44457be4514d06970b4b80f958957654eb274c2dbf97";

// Uses EXPECT rather than ASSERT, since gtest's ASSERT cannot be used in a function that returns a
// value. On a parse error the failure is recorded and an empty var comes back.
juce::var parsedFixture (const char* name)
{
    juce::var parsed;
    const auto result = juce::JSON::parse (fixture (name).loadFileAsString(), parsed);
    EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
    return parsed;
}

// Single-line output is what writeEdited saves. It is also used to compare var trees by their
// text.
juce::String singleLine (const juce::var& value)
{
    return JsonFormatter::toString (value, JsonFormatter::Spacing::singleLine);
}

using Edit = std::function<void (juce::DynamicObject& envelope)>;

/** Sets a key of the envelope. */
Edit set (const char* key, const juce::var& value)
{
    // The key is captured as a pointer, so only string literals or other long-lived text may be
    // passed.
    return [key, value] (juce::DynamicObject& envelope) { envelope.setProperty (key, value); };
}

Edit removed (const char* key)
{
    return [key] (juce::DynamicObject& envelope) { envelope.removeProperty (key); };
}

/** Sets a key of the project object inside the envelope. */
Edit setInProject (const char* key, const juce::var& value)
{
    return [key, value] (juce::DynamicObject& envelope)
    {
        // Precondition: the envelope's "project" key holds an object, as it does in the valid
        // fixture.
        envelope.getProperty ("project").getDynamicObject()->setProperty (key, value);
    };
}

// Each test gets a fresh folder, created in SetUp and removed with all its contents in TearDown.
// Files such as edited.json can therefore be rewritten freely within one test.
class ProjectFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A name of its own: test programs run side by side share the temporary folder, and one's
        // tear-down must not take away the files the other is reading.
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getNonexistentChildFile ("tessary-project-file-test-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()), "", false);
        // An ASSERT in SetUp stops the test body from running when no folder could be made.
        ASSERT_TRUE (folder.createDirectory().wasOk());
    }

    void TearDown() override { folder.deleteRecursively(); }

    juce::File writeText (const juce::String& name, const juce::String& text)
    {
        // Writes the text as UTF-8 bytes with nothing added, replacing any earlier file of that
        // name. Empty text goes through delete-then-create, so a zero-byte file really exists on
        // disk.
        auto file = folder.getChildFile (name);

        // The framework deletes the file when asked to replace it with no data.
        if (text.isEmpty())
            EXPECT_TRUE (file.deleteFile() && file.create().wasOk() && file.getSize() == 0);
        else
            EXPECT_TRUE (file.replaceWithData (text.toRawUTF8(), text.getNumBytesAsUTF8()));

        return file;
    }

    /** The valid fixture with one edit, written as the editor writes project files. */
    juce::File writeEdited (const Edit& edit)
    {
        // clone() gives the edit a tree of its own, which it may change down into nested objects
        // such as "project" and its Sections.
        auto envelope = parsedFixture ("project-file-valid.json").clone();
        edit (*envelope.getDynamicObject());
        // Every edited variant is saved under one name, each replacing the last within a test.
        return writeText ("edited.json", singleLine (envelope));
    }

    juce::File folder;
};

/** Loads into a document and revision that hold other values first, so a failure that touches them
    shows. */
struct LoadAttempt
{
    // Sentinel values go in before the call. The constructor runs the load at once, so a const
    // LoadAttempt is already the finished result.
    explicit LoadAttempt (const juce::File& file)
    {
        document.projectId = "before";
        document.name = "before";
        document.description = "before";
        document.savedAt = "before";
        document.project = "before";
        result = loadProjectFile (file, document, revision);
    }

    // True only if the load wrote nothing to any of the five document fields or to the revision,
    // which every refused load must keep.
    bool leftUntouched() const
    {
        return document.projectId == "before" && document.name == "before" && document.description == "before"
               && document.savedAt == "before" && document.project == juce::var ("before") && revision == "before";
    }

    ProjectFileDocument document;
    juce::String revision { "before" };
    juce::Result result = juce::Result::ok();
};

TEST_F (ProjectFileTest, ReadsTheValidFixture)
{
    const auto file = fixture ("project-file-valid.json");
    const LoadAttempt load (file);

    // ASSERT, because the field checks below read a document that only a successful load fills.
    ASSERT_TRUE (load.result.wasOk()) << load.result.getErrorMessage();
    EXPECT_EQ (load.document.projectId, "3f2b8c1e-6d4a-4f7b-9c2e-1a5d7e9b0c4f");
    EXPECT_EQ (load.document.name, "Evening Study");
    EXPECT_EQ (load.document.description, "Two voices over the held chord");
    EXPECT_EQ (load.document.savedAt, "2025-03-04T10:20:30.123+01:00");
    // Compared as single-line text, so the stored project var is matched by content.
    EXPECT_EQ (singleLine (load.document.project), singleLine (parsedFixture ("project-file-valid.json")["project"]));

    // The revision is the digest of the bytes on disk, the same whichever way it is asked for.
    EXPECT_EQ (load.revision, validFixtureDigest);
    // Both ways of getting the revision must agree with the digest of the file on disk.
    EXPECT_EQ (getProjectFileRevision (file), validFixtureDigest);

    Project project;
    ASSERT_TRUE (ProjectCodec::fromVar (load.document.project, project).wasOk());
    // The stored project is raw JSON. Decoding it here shows the loader keeps it in a form the
    // codec accepts.
    EXPECT_EQ (project.sections[0].sequence[0].notes.size(), 3u);
}

TEST_F (ProjectFileTest, KeepsAnOlderProjectVersionAsRead)
{
    const LoadAttempt load (fixture ("project-file-version3-project.json"));

    ASSERT_TRUE (load.result.wasOk()) << load.result.getErrorMessage();
    EXPECT_EQ (load.document.name, "Old Evening Study");
    // The document keeps the project JSON as read, old version number and old identity keys
    // included. Only decoding through ProjectCodec, below, raises it to version 7.
    EXPECT_EQ ((int) load.document.project["version"], 3);
    EXPECT_EQ (load.document.project["identity"]["role"].toString(), "Lead");

    Project project;
    ASSERT_TRUE (ProjectCodec::fromVar (load.document.project, project).wasOk());
    EXPECT_EQ (project.version, 7);
}

// Each case edits the valid fixture in a way the loader must still accept. It then checks the
// stored field, and that the revision is the hash of the edited file rather than of the fixture.
TEST_F (ProjectFileTest, AcceptsEnvelopeVariants)
{
    struct Case
    {
        const char* what;
        Edit edit;
        std::function<void (const ProjectFileDocument&)> check;
    };

    // Trimming removes spaces, tabs and newlines but keeps letter case. projectId accepts any hex
    // digits in dashed form, savedAt is not parsed as a time, unknown envelope keys are ignored,
    // and an old project version is passed through.
    const Case cases[] = {
        { "projectId in upper case with blanks is stored trimmed, case kept",
          set ("projectId", "  3F2B8C1E-6D4A-4F7B-9C2E-1A5D7E9B0C4F \t"),
          [] (auto& d) { EXPECT_EQ (d.projectId, "3F2B8C1E-6D4A-4F7B-9C2E-1A5D7E9B0C4F"); } },
        { "the all-zero UUID, no version or variant required",
          set ("projectId", "00000000-0000-0000-0000-000000000000"),
          [] (auto& d) { EXPECT_EQ (d.projectId, "00000000-0000-0000-0000-000000000000"); } },
        { "name, description and savedAt are stored trimmed",
          [] (juce::DynamicObject& e)
          {
              e.setProperty ("name", " Evening Study\n");
              e.setProperty ("description", "  notes  ");
              e.setProperty ("savedAt", " 2025-03-04T10:20:30.123+01:00 ");
          },
          [] (auto& d)
          {
              EXPECT_EQ (d.name, "Evening Study");
              EXPECT_EQ (d.description, "notes");
              EXPECT_EQ (d.savedAt, "2025-03-04T10:20:30.123+01:00");
          } },
        { "an empty description", set ("description", ""), [] (auto& d) { EXPECT_EQ (d.description, ""); } },
        { "savedAt in any form", set ("savedAt", "yesterday"), [] (auto& d) { EXPECT_EQ (d.savedAt, "yesterday"); } },
        { "an extra key", set ("tags", juce::Array<juce::var> { "calm" }), [] (auto& d) { EXPECT_EQ (d.name, "Evening Study"); } },
        { "a version 1 project object",
          [] (juce::DynamicObject& e)
          {
              auto* project = e.getProperty ("project").getDynamicObject();
              project->setProperty ("version", 1);
              project->removeProperty ("pitchSource");
              project->removeProperty ("sectionPlaybackMode");
              auto* identity = project->getProperty ("identity").getDynamicObject();
              identity->setProperty ("role", "Lead");
              identity->setProperty ("instrument", "Piano");
          },
          [] (auto& d) { EXPECT_EQ ((int) d.project["version"], 1); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto file = writeEdited (c.edit);
        const LoadAttempt load (file);
        ASSERT_TRUE (load.result.wasOk()) << load.result.getErrorMessage();
        c.check (load.document);
        // juce::SHA256 of a File hashes its content, so this is the digest of the bytes just
        // written.
        EXPECT_EQ (load.revision, juce::SHA256 (file).toHexString());
    }
}

// Each case breaks one rule (the last breaks two) and expects the loader's exact message. Every
// refusal must leave the LoadAttempt's outputs untouched.
TEST_F (ProjectFileTest, RefusesBrokenEnvelopesWithTheirMessagesAndChangesNothing)
{
    struct Case
    {
        const char* what;
        Edit edit;
        const char* message;
    };

    auto sequenceEmptied = [] (juce::DynamicObject& e)
    {
        // A var copy of an object shares the same DynamicObject, so setting the property through
        // these lookups edits the envelope itself.
        e.getProperty ("project")["sections"][0].getDynamicObject()->setProperty ("sequence", juce::Array<juce::var>());
    };

    // Format and plugin are matched with letter case, and version is judged by type as well as
    // value: a double, text and another integer all fail. Description may be empty but must be
    // text. Project content errors come back with a JSON path, and the last case shows plugin is
    // checked before name.
    const Case cases[] = {
        { "format in other letter case", set ("format", "HALVERN-Plugin-Project"), "Not an HALVERN project" },
        { "format missing", removed ("format"), "Not an HALVERN project" },
        { "version 2.0", set ("version", 2.0), "Unsupported project version" },
        { "version 3", set ("version", 3), "Unsupported project version" },
        { "version missing", removed ("version"), "Unsupported project version" },
        { "version as text", set ("version", "2"), "Unsupported project version" },
        { "another plugin", set ("plugin", "Other"), "Project belongs to another plugin" },
        { "plugin in other letter case", set ("plugin", "tessary"), "Project belongs to another plugin" },
        { "projectId of 32 digits without dashes", set ("projectId", "3f2b8c1e6d4a4f7b9c2e1a5d7e9b0c4f"), "Project ID is missing or invalid" },
        { "projectId with a non-hex digit", set ("projectId", "3f2b8c1e-6d4a-4f7b-9c2e-1a5d7e9b0c4g"), "Project ID is missing or invalid" },
        { "projectId with dashes in other places", set ("projectId", "3f2b8c1e6-d4a-4f7b-9c2e-1a5d7e9b0c4f"), "Project ID is missing or invalid" },
        { "projectId in braces", set ("projectId", "{3f2b8c1e-6d4a-4f7b-9c2e-1a5d7e9b0c4f}"), "Project ID is missing or invalid" },
        { "projectId missing", removed ("projectId"), "Project ID is missing or invalid" },
        { "projectId as a number", set ("projectId", 12345), "Project ID is missing or invalid" },
        { "name of three blanks", set ("name", "   "), "Project name is missing" },
        { "name missing", removed ("name"), "Project name is missing" },
        { "name as a number", set ("name", 7), "Project name is missing" },
        { "description missing", removed ("description"), "Project description is invalid" },
        { "description as null", set ("description", juce::var()), "Project description is invalid" },
        { "savedAt blank", set ("savedAt", " "), "Project timestamp is missing" },
        { "savedAt missing", removed ("savedAt"), "Project timestamp is missing" },
        { "project missing", removed ("project"), "Project data is missing" },
        { "project as text", set ("project", "{}"), "Project data is missing" },
        // The framework's isObject() holds for arrays too: an array is still no project object.
        { "project as an array", set ("project", juce::Array<juce::var> { 1 }), "Project data is missing" },
        { "project as an empty array", set ("project", juce::Array<juce::var>()), "Project data is missing" },
        { "project with an empty first Section", sequenceEmptied, "$.sections[0].sequence: must contain 1 to 16 patterns" },
        { "project breaking a limit", setInProject ("midiChannel", 17), "$.midiChannel: must be between 1 and 16" },
        { "the first broken key wins",
          [] (juce::DynamicObject& e)
          {
              e.setProperty ("plugin", "Other");
              e.removeProperty ("name");
          },
          "Project belongs to another plugin" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const LoadAttempt load (writeEdited (c.edit));
        // Compared as std::string so gtest prints both texts on a mismatch.
        EXPECT_EQ (load.result.getErrorMessage().toStdString(), juce::String (c.message).toStdString());
        EXPECT_TRUE (load.leftUntouched());
    }
}

TEST_F (ProjectFileTest, RefusesTextThatIsNoEnvelope)
{
    const auto notJson = juce::String ("{\"format\": ");
    juce::var ignored;
    // The expected message is whatever JUCE's own parser reports for this text, so the loader must
    // pass the parser's message through unchanged.
    const auto parserMessage = juce::JSON::parse (notJson, ignored).getErrorMessage();
    ASSERT_TRUE (parserMessage.isNotEmpty());

    // Within the size limit, and deep enough to exhaust the stack of the recursive parser if it
    // ever saw it. (The valid fixture itself nests nine levels: its notes' targets.)
    const auto deep = juce::String::repeatedString ("[", 1000000);

    struct Case
    {
        const char* what;
        juce::String text;
        juce::String message;
    };

    // An empty file is refused as unreadable. A top-level array, even one holding an envelope-like
    // object, is no envelope. The deep text must be refused by the input guard before the parser
    // sees it.
    const Case cases[] = {
        { "an empty file", {}, "Could not read project file" },
        { "text that is not JSON", notJson, parserMessage },
        { "an array", "[{\"format\": \"halvern-plugin-project\"}]", "Invalid project file" },
        { "an empty array", "[]", "Invalid project file" },
        { "nesting too deep for the parser", deep, JsonInputGuard::tooDeepMessage },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // All cases share one file name, and writeText replaces it each time.
        const LoadAttempt load (writeText ("text.json", c.text));
        EXPECT_EQ (load.result.getErrorMessage().toStdString(), juce::String (c.message).toStdString());
        EXPECT_TRUE (load.leftUntouched());
    }
}

TEST_F (ProjectFileTest, RefusesAFileLargerThanTheParserMayBeGivenBeforeReadingIt)
{
    // The byte ceiling is read from the guard rather than repeated here, so the test follows any
    // change to it.
    const auto limit = JsonInputGuard::projectLimits (1, 1).maxBytes;

    // Valid envelope text, padded with blanks past the limit: only its size can fail it.
    auto text = fixture ("project-file-valid.json").loadFileAsString();
    // Spaces are one byte each in UTF-8, so the file holds limit + 1 bytes. A 2000-byte fixture
    // with a 10000-byte limit takes 8001 spaces.
    const auto padded = text + juce::String::repeatedString (" ", (int) (limit - (size_t) text.getNumBytesAsUTF8()) + 1);
    const LoadAttempt tooLarge (writeText ("large.json", padded));
    EXPECT_EQ (tooLarge.result.getErrorMessage(), JsonInputGuard::tooLargeMessage);
    EXPECT_TRUE (tooLarge.leftUntouched());

    // Dropping one space leaves exactly limit bytes, which must load: the limit is inclusive.
    const LoadAttempt atLimit (writeText ("large.json", padded.dropLastCharacters (1)));
    EXPECT_TRUE (atLimit.result.wasOk()) << atLimit.result.getErrorMessage();
}

// Anything but a regular file, reached directly or through a link, is refused with the
// unreadable-file message.
TEST_F (ProjectFileTest, ReadsOnlyRegularFiles)
{
    const auto valid = fixture ("project-file-valid.json");
    const auto link = folder.getChildFile ("link.json");
    // A link from the temporary folder to the fixture, which the load must follow.
    ASSERT_EQ (::symlink (valid.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);

    const auto dangling = folder.getChildFile ("dangling.json");
    // A link whose target is never created.
    ASSERT_EQ (::symlink (folder.getChildFile ("gone.json").getFullPathName().toRawUTF8(), dangling.getFullPathName().toRawUTF8()), 0);

    // Opening a FIFO without a writer would block forever; /dev/zero would never end.
    const auto fifo = folder.getChildFile ("fifo.json");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    const auto subfolder = folder.getChildFile ("folder.json");
    // A directory with a .json name, so the extension cannot decide.
    ASSERT_TRUE (subfolder.createDirectory().wasOk());

    // A file chosen through a link is read: the link leads to a regular file.
    const LoadAttempt throughLink (link);
    EXPECT_TRUE (throughLink.result.wasOk()) << throughLink.result.getErrorMessage();
    EXPECT_EQ (throughLink.revision, validFixtureDigest);

    // A missing file, a dangling link, a FIFO, a directory and an endless device must each be
    // refused without hanging.
    for (const auto& file : { folder.getChildFile ("missing.json"), dangling, fifo, subfolder, juce::File ("/dev/zero") })
    {
        SCOPED_TRACE (file.getFullPathName());
        const LoadAttempt load (file);
        EXPECT_EQ (load.result.getErrorMessage(), "Could not read project file");
        EXPECT_TRUE (load.leftUntouched());
    }
}

TEST_F (ProjectFileTest, RevisionIsTheDigestOfTheBytes)
{
    // Sixty-four zeros is the revision expected for paths that exist but cannot be read as a
    // regular file.
    const auto zeros = juce::String::repeatedString ("0", 64);

    // The fixture's text rewritten into the temporary folder: same bytes, same digest.
    auto file = writeText ("edited.json", fixture ("project-file-valid.json").loadFileAsString());
    EXPECT_EQ (getProjectFileRevision (file), validFixtureDigest);

    // One byte changed: the description's first letter.
    auto text = file.loadFileAsString();
    file = writeText ("edited.json", text.replaceFirstOccurrenceOf ("Two voices", "two voices"));
    const auto changed = getProjectFileRevision (file);
    EXPECT_NE (changed, validFixtureDigest);
    // A SHA-256 digest is 32 bytes, so its hex form has 64 characters, all lower case.
    EXPECT_EQ (changed.length(), 64);
    EXPECT_TRUE (changed.containsOnly ("0123456789abcdef"));

    // Larger than the stream's buffer and not a whole number of hash blocks.
    juce::MemoryBlock bytes (300001);
    // The seed is fixed, so the same bytes come each run and a failure can be repeated.
    juce::Random random (7);

    for (size_t i = 0; i < bytes.getSize(); ++i)
        bytes[i] = (char) random.nextInt (256);

    const auto large = folder.getChildFile ("large.bin");
    ASSERT_TRUE (large.replaceWithData (bytes.getData(), bytes.getSize()));
    // The expected digest is computed in memory from the same bytes, independent of how the file
    // is streamed.
    EXPECT_EQ (getProjectFileRevision (large), juce::SHA256 (bytes).toHexString());

    // The SHA-256 digest of zero bytes: an empty file is hashed, not refused.
    EXPECT_EQ (getProjectFileRevision (writeText ("empty.json", {})),
               "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");

    // Nothing there: empty. Something there that is no readable regular file: zeros.
    EXPECT_EQ (getProjectFileRevision (folder.getChildFile ("missing.json")), "");
    // A directory yields an empty revision like a missing path, unlike the FIFO and the device
    // below.
    EXPECT_EQ (getProjectFileRevision (folder), "");

    const auto fifo = folder.getChildFile ("fifo.json");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    // A FIFO or an endless device gives zeros rather than blocking or reading forever.
    EXPECT_EQ (getProjectFileRevision (fifo), zeros);
    EXPECT_EQ (getProjectFileRevision (juce::File ("/dev/zero")), zeros);
}

TEST_F (ProjectFileTest, RevisionOfAFileThatCannotBeOpenedIsZeros)
{
    const auto file = writeText ("locked.json", "{}");
    // Removes all permissions from the file.
    ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), 0), 0);

    // If access() still reports it readable, as for a superuser, the file cannot be made
    // unopenable here, so the test is skipped.
    if (::access (file.getFullPathName().toRawUTF8(), R_OK) == 0)
        GTEST_SKIP() << "running with rights that read any file";

    EXPECT_EQ (getProjectFileRevision (file), juce::String::repeatedString ("0", 64));

    const LoadAttempt load (file);
    // Loading the same file is refused with the unreadable-file message.
    EXPECT_EQ (load.result.getErrorMessage(), "Could not read project file");
}

// hasProjectFileRevision must answer without reading more than loading would. A wrong size or a
// file that is not regular must settle it without hashing.
TEST_F (ProjectFileTest, RevisionCheckReadsOnlyWhatLoadingWouldRead)
{
    const auto saved = fixture ("project-file-valid.json").loadFileAsString();
    const auto file = writeText ("current.json", saved);
    // ASSERT, since the other cases only mean something if a matching file is recognised.
    ASSERT_TRUE (hasProjectFileRevision (file, validFixtureDigest));

    const auto fifo = folder.getChildFile ("fifo.json");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    // Sparse: its size alone must settle it, for reading it whole would take minutes.
    const auto huge = writeText ("huge.json", saved);

    // (off_t) 1 << 40 is 1 TiB. truncate extends the file with a hole after the saved text, so its
    // start matches the fixture byte for byte.
    if (::truncate (huge.getFullPathName().toRawUTF8(), (off_t) 1 << 40) != 0)
        GTEST_SKIP() << "the file system here takes no terabyte-sized sparse file";

    struct Case
    {
        const char* what;
        juce::File file;
        juce::String revision;
        bool matches;
    };

    // Only the first case can fail by digest alone. The others differ in size or kind and must be
    // refused before any hashing.
    const Case cases[] = {
        { "another revision", file, juce::String::repeatedString ("0", 64), false },
        { "one byte more", writeText ("longer.json", saved + " "), validFixtureDigest, false },
        { "missing", folder.getChildFile ("missing.json"), validFixtureDigest, false },
        { "a FIFO, never opened", fifo, validFixtureDigest, false },
        { "a terabyte beginning with the same bytes", huge, validFixtureDigest, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (hasProjectFileRevision (c.file, c.revision), c.matches) << c.what;
}

// A valid id is the dashed 8-4-4-4-12 hex form, in either letter case, after surrounding blanks
// are trimmed. An empty string is refused.
TEST (ProjectIds, AreDashedUuidsInEitherCaseAfterTrimming)
{
    const std::pair<const char*, bool> ids[] = {
        { "3f2b8c1e-6d4a-4f7b-9c2e-1a5d7e9b0c4f", true },
        { " 3F2B8C1E-6D4A-4F7B-9C2E-1A5D7E9B0C4F\t", true },
        { "3f2b8c1e6d4a4f7b9c2e1a5d7e9b0c4f", false },
        { "3f2b8c1e-6d4a-4f7b-9c2e-1a5d7e9b0c4g", false },
        { "3f2b8c1e-6d4a4-f7b-9c2e-1a5d7e9b0c4f", false },
        { "", false },
    };

    for (const auto& [id, valid] : ids)
        EXPECT_EQ (isValidProjectId (id), valid) << id;
}

} // namespace
