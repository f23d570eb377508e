/*
 * Tests the project file writer against the reader and reference files. A document read by
 * loadProjectFile and turned back into an envelope by createProjectFileVar must print, on one line
 * through JsonFormatter, to the file's exact bytes. writeProjectFileText, which streams from a
 * Project, must give the same text as that envelope. Further tests check the envelope's key order,
 * trimming and time stamp, the project ID rule, and that a refused document leaves the output
 * untouched. The last test pins every number form and escape to reference files, together with the
 * multi-line text and its measured size.
 */
#include "ProjectCodecFixtures.h"

#include "core/JsonFormatter.h"
#include "core/PerformanceLibrary.h"
#include "core/ProjectCodec.h"
#include "core/ProjectFile.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>

using namespace Tessary;

namespace
{

// The folder comes from a macro set by the build; every reference file below is read from it.
const juce::File fixtureFolder (TESSARY_PROJECT_FILE_FIXTURE_DIR);

// Every byte-for-byte comparison below uses this single-line form, the layout the fixtures are
// expected to have.
juce::String singleLine (const juce::var& value)
{
    return JsonFormatter::toString (value, JsonFormatter::Spacing::singleLine);
}

// A document that passes the writer's checks: a dashed hex ID, a non-blank name and the initial
// project as a var. savedAt is not set here; tests that need a fixed time set it themselves.
ProjectFileDocument makeDocument()
{
    ProjectFileDocument document;
    document.projectId = "3f2b8c1e-6d4a-4f7b-9c2e-1a5d7e9b0c4f";
    document.name = "Evening Study";
    document.description = "Two voices";
    document.project = ProjectCodec::toVar (PerformanceLibrary::makeInitialProject());
    return document;
}

} // namespace

TEST (ProjectFileWriter, RewritesAFileItReadByteForByte)
{
    // The fixture is a file as the writer lays it out: reading it and writing the document again
    // must give the very same bytes (key order, spacing, numbers, no line end).
    const auto file = fixtureFolder.getChildFile ("project-file-valid.json");
    ProjectFileDocument document;
    juce::String revision;
    // Only the document is needed here; the revision is read and then ignored.
    ASSERT_TRUE (loadProjectFile (file, document, revision).wasOk());

    juce::var envelope;
    ASSERT_TRUE (createProjectFileVar (document, envelope).wasOk());

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    // The raw file is turned into a String so it can be compared with the formatted envelope; any
    // difference in key order, spacing or number form fails here.
    EXPECT_EQ (singleLine (envelope), bytes.toString());
}

TEST (ProjectFileWriter, TextStreamedFromTheProjectIsTheEnvelopesTextByteForByte)
{
    // The fixture is decoded into a Project as well, because the streaming writer takes a Project
    // rather than a var.
    ProjectFileDocument fixture;
    juce::String revision;
    ASSERT_TRUE (loadProjectFile (fixtureFolder.getChildFile ("project-file-valid.json"), fixture, revision).wasOk());
    Project fixtureProject;
    ASSERT_TRUE (ProjectCodec::fromVar (fixture.project, fixtureProject).wasOk());

    // Text outside ASCII, escapes, awkward numbers, repeat counts; the fixture's project.
    auto full = makeDocument();
    // Quotes, a backslash and non-ASCII text with blanks at both ends; the writer trims names, so
    // both output paths must trim and escape this one alike.
    full.name = juce::String::fromUTF8 (" Caf\xc3\xa9 \"quoted\" \\ ");
    full.description = "tab\there";
    const auto fullProject = TessaryTest::makeFullProject();

    // Each pair holds a document and the Project its project var should come from. The loop
    // replaces the var with ProjectCodec::toVar of that Project, so both writers see the same
    // data.
    const std::pair<ProjectFileDocument, Project> cases[] = {
        { fixture, fixtureProject },
        { full, fullProject },
    };

    // The structured binding is by value, so each pass edits its own copies and the fixture
    // document stays as loaded for the rewrite check after the loop.
    for (auto [document, project] : cases)
    {
        // A fixed time keeps the two outputs comparable; a blank time would make each writer stamp
        // the current time on its own, and the two stamps could differ by milliseconds.
        document.savedAt = "2025-03-04T10:20:30.123+01:00";
        document.project = ProjectCodec::toVar (project);
        juce::var envelope;
        ASSERT_TRUE (createProjectFileVar (document, envelope).wasOk());

        juce::MemoryOutputStream streamed;
        ASSERT_TRUE (writeProjectFileText (document, project, streamed).wasOk());
        // The envelope goes through a var and the formatter, while writeProjectFileText streams
        // straight from the Project; the two paths must agree byte for byte.
        EXPECT_EQ (streamed.toString(), singleLine (envelope));
    }

    // The fixture rewritten from its project gives the file's own bytes.
    juce::MemoryOutputStream rewritten;
    // fixture still holds its loaded time and project var, because the loop changed only copies,
    // so this output must equal the file itself.
    ASSERT_TRUE (writeProjectFileText (fixture, fixtureProject, rewritten).wasOk());
    juce::MemoryBlock bytes;
    ASSERT_TRUE (fixtureFolder.getChildFile ("project-file-valid.json").loadFileAsData (bytes));
    EXPECT_EQ (rewritten.getMemoryBlock(), bytes);

    // The same refusals as the envelope's.
    auto blankName = full;
    blankName.name = "  ";
    auto badId = full;
    badId.projectId = "3f2b8c1e6d4a4f7b9c2e1a5d7e9b0c4f";
    // One stream takes both refused calls. A size of zero afterwards shows that neither call wrote
    // any partial text before failing.
    juce::MemoryOutputStream refused;
    EXPECT_EQ (writeProjectFileText (blankName, fullProject, refused).getErrorMessage(), "Project name is missing");
    EXPECT_EQ (writeProjectFileText (badId, fullProject, refused).getErrorMessage(), "Project ID is missing or invalid");
    EXPECT_EQ (refused.getDataSize(), 0u);
}

TEST (ProjectFileWriter, WritesTheKeysInOrderTrimmedAndStampsAMissingTime)
{
    auto document = makeDocument();
    // Uppercase with surrounding blanks: the writer trims the ID and keeps its case, as the checks
    // below show.
    document.projectId = "  3F2B8C1E-6D4A-4F7B-9C2E-1A5D7E9B0C4F ";
    document.name = "  Evening Study \t";
    document.description = "  Two voices\n";
    // Blanks only count as no time after trimming, so the writer stamps the current time.
    document.savedAt = "   ";

    // The accepted window begins a second before the call and, further down, ends a second after
    // it, so clock rounding cannot fail the check.
    const auto before = juce::Time::getCurrentTime() - juce::RelativeTime::seconds (1);
    juce::var envelope;
    ASSERT_TRUE (createProjectFileVar (document, envelope).wasOk());

    // The property set keeps insertion order, so listing the names shows the order in which the
    // writer set the keys, which is also the order they are printed.
    const auto& properties = envelope.getDynamicObject()->getProperties();
    juce::StringArray keys;

    for (const auto& property : properties)
        keys.add (property.name.toString());

    EXPECT_EQ (keys.joinIntoString (","), "format,version,plugin,projectId,name,description,savedAt,project");
    EXPECT_EQ (envelope["format"].toString(), "halvern-plugin-project");
    EXPECT_TRUE (envelope["version"].isInt());
    // isInt makes sure the version is stored as an integer, not merely equal to 2 after
    // conversion.
    EXPECT_EQ ((int) envelope["version"], 2);
    EXPECT_EQ (envelope["plugin"].toString(), "Tessary");
    EXPECT_EQ (envelope["projectId"].toString(), "3F2B8C1E-6D4A-4F7B-9C2E-1A5D7E9B0C4F");
    EXPECT_EQ (envelope["name"].toString(), "Evening Study");
    EXPECT_EQ (envelope["description"].toString(), "Two voices");

    // ISO 8601 with milliseconds and the zone offset, taken now.
    const auto savedAt = envelope["savedAt"].toString();
    // 'd' in the form matches any digit and every other character must match exactly, after the
    // lengths agree; for example "12:34" matches "dd:dd" but "1:234" does not.
    const auto matchesForm = [] (const juce::String& text, const juce::String& form)
    {
        if (text.length() != form.length())
            return false;

        for (int i = 0; i < form.length(); ++i)
            if (form[i] == 'd' ? ! juce::CharacterFunctions::isDigit (text[i]) : text[i] != form[i])
                return false;

        return true;
    };
    // The form "dddd-dd-ddTdd:dd:dd.ddd" has 23 characters, so the date, time and milliseconds end
    // there; the rest must be Z or a signed hours:minutes offset.
    const auto dateAndTime = savedAt.substring (0, 23), zone = savedAt.substring (23);
    EXPECT_TRUE (matchesForm (dateAndTime, "dddd-dd-ddTdd:dd:dd.ddd")) << savedAt;
    EXPECT_TRUE (zone == "Z" || matchesForm (zone, "+dd:dd") || matchesForm (zone, "-dd:dd")) << savedAt;
    const auto stamped = juce::Time::fromISO8601 (savedAt);
    EXPECT_GE (stamped.toMilliseconds(), before.toMilliseconds());
    EXPECT_LE (stamped.toMilliseconds(), juce::Time::getCurrentTime().toMilliseconds() + 1000);

    // A given time is kept.
    document.savedAt = " 2025-03-04T10:20:30.123+01:00 ";
    // The same envelope var is reused; the writer replaces its whole contents.
    ASSERT_TRUE (createProjectFileVar (document, envelope).wasOk());
    // Only the blanks are trimmed; the given offset is kept as written and not converted.
    EXPECT_EQ (envelope["savedAt"].toString(), "2025-03-04T10:20:30.123+01:00");
}

TEST (ProjectFileWriter, RefusesWhatTheReaderWouldRefuseAndLeavesTheTargetAlone)
{
    // clone copies the var first, so the out-of-range channel is set only on this copy.
    auto brokenProject = makeDocument().project.clone();
    brokenProject.getDynamicObject()->setProperty ("midiChannel", 17);

    struct Case
    {
        const char* label;
        std::function<void (ProjectFileDocument&)> edit;
        const char* message;
    };

    // Each case breaks one field of an otherwise valid document. ID and name faults report plain
    // texts, while faults inside the project carry a JSON path starting at $.
    const Case cases[] = {
        { "empty id", [] (auto& d) { d.projectId = ""; }, "Project ID is missing or invalid" },
        { "id without dashes", [] (auto& d) { d.projectId = "3f2b8c1e6d4a4f7b9c2e1a5d7e9b0c4f"; }, "Project ID is missing or invalid" },
        { "id with a non-hex digit", [] (auto& d) { d.projectId = "3f2b8c1e-6d4a-4f7b-9c2e-1a5d7e9b0c4g"; }, "Project ID is missing or invalid" },
        { "blank name", [] (auto& d) { d.name = "   "; }, "Project name is missing" },
        { "project not an object", [] (auto& d) { d.project = juce::var ("text"); }, "$: expected an object" },
        { "project out of range", [brokenProject] (auto& d) { d.project = brokenProject; }, "$.midiChannel: must be between 1 and 16" },
    };

    for (const auto& c : cases)
    {
        auto document = makeDocument();
        c.edit (document);
        // A sentinel: after a refusal it must still hold this text, which shows the writer assigns
        // the envelope only on success.
        juce::var envelope ("untouched");
        const auto result = createProjectFileVar (document, envelope);
        EXPECT_EQ (result.getErrorMessage(), c.message) << c.label;
        EXPECT_EQ (envelope, juce::var ("untouched")) << c.label;
    }
}

TEST (ProjectFileWriter, ProjectIdRule)
{
    struct Case
    {
        const char* text;
        bool valid;
    };

    // Only the shape counts: 8-4-4-4-12 hex digits in either case, with blanks around them
    // allowed. A missing dash, one digit too few or too many, a dash in the wrong place, braces
    // and empty text all fail.
    const Case cases[] = {
        { "3f2b8c1e-6d4a-4f7b-9c2e-1a5d7e9b0c4f", true },
        { " 3F2B8C1E-6D4A-4F7B-9C2E-1A5D7E9B0C4F\t", true },
        { "00000000-0000-0000-0000-000000000000", true },
        { "3f2b8c1e6d4a4f7b9c2e1a5d7e9b0c4f", false },
        { "3f2b8c1e-6d4a-4f7b-9c2e-1a5d7e9b0c4", false },
        { "3f2b8c1e-6d4a-4f7b-9c2e-1a5d7e9b0c4f0", false },
        { "3f2b8c1e-6d4a4-f7b-9c2e-1a5d7e9b0c4f", false },
        { "{3f2b8c1e-6d4a-4f7b-9c2e-1a5d7e9b0c}", false },
        { "", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (isValidProjectId (c.text), c.valid) << c.text;
}

namespace
{

/** A valid project whose texts hold every number form the writer has (whole, short, 15 places,
    16 and 17 digits, scientific, below the reader's exponent range, both zeros) and every kind of
    character a string can hold (plain runs longer than any buffer, each escape, control
    characters, DEL, UTF-8 of two to four bytes, a lone surrogate, a value beyond Unicode). */
Project makeEveryFormProject()
{
    auto project = TessaryTest::makeFullProject();

    juce::String everyCharacter;
    everyCharacter << "plain ASCII run / \"quoted\" back\\slash \b\f\t\r\n"
                   << juce::String::charToString (1) << juce::String::charToString (7)
                   << juce::String::charToString (0x1f) << juce::String::charToString (0x7f)
                   << juce::String::fromUTF8 ("\xc3\xa9\xe2\x99\xab\xf0\x9f\x8e\xb9")
                   << juce::String::charToString (0xd800) << juce::String::charToString (0xdfff)
                   << juce::String::charToString (0x110000) << " end.";

    // A pattern added to section 1. Its length of 256 beats leaves room for every start below, the
    // largest of which is one step under 256.
    Performance numbers = TessaryTest::makePattern ("Numbers");
    numbers.lengthBeats = 256.0;
    // Only voices 0 and 5 exist, and the notes below alternate between them by index.
    numbers.voices = { TessaryTest::makeVoice (0, juce::String::repeatedString (everyCharacter, 37)),
                       TessaryTest::makeVoice (5, juce::String::repeatedString ("v", 700)) };
    numbers.notes.clear();

    // The starts cover both zeros, values near the smallest normal and subnormal doubles, rounding
    // results such as 0.1 + 0.2, and values one step below whole numbers through std::nextafter.
    const double starts[] {
        0.0, -0.0, 1.0e-5, 9.5e-6, 1.0000000000000002e-5, 2.5e-9, 1.0e-300, 4.9e-324, 2.2250738585072014e-308,
        1.5e-310, 0.0001, 0.000123456789, 0.0123456789012345678, 0.1, 0.1 + 0.2, 1.0 / 3.0, 2.0 / 3.0, 0.1 * 7.0,
        1.0 - 1.0e-9, std::nextafter (1.0, 0.0), 1.0, 1.5, 3.0 + 1.0 / 3.0, 7.999999999999999, 8.1, 9.1,
        std::nextafter (10.0, 0.0), 12.345, 16.0, 63.99, 64.1, 99.7, 100.0 / 7.0, 127.5, 200.123456789,
        std::nextafter (256.0, 0.0), 255.75,
    };
    const double durations[] { 256.0, 4.9e-324, 1.0 / 7.0, 0.25, 1.0e-7, 99.99999999999999, 0.30000000000000004 };
    const double units[] { 0.0, 1.0, 0.5, 0.75, 0.1 * 3.0, 1.0e-7, 1.0e-20, 0.9999999999999999, 0.123456789012345678, 0.875 };

    // Durations and units are shorter arrays indexed modulo their sizes, so each start meets a
    // different mix. Every fifth note takes the full character string as its id; the index suffix
    // keeps all ids unique.
    for (size_t i = 0; i < std::size (starts); ++i)
    {
        auto note = TessaryTest::makeNote (i % 5 == 0 ? everyCharacter + juce::String ((int) i) : "n" + juce::String ((int) i),
                                           starts[i], i % 2 == 0 ? 0 : 5);
        note.durationBeats = durations[i % std::size (durations)];
        note.chance = units[i % std::size (units)];
        note.importance = units[(i + 3) % std::size (units)];
        // Each derived field stays in range: velocity 1..127 and octave -4..4. For i = 20,
        // velocity is 140 % 127 + 1 = 14 and octave is 20 % 9 - 4 = -2.
        note.velocity = 1 + (int) (i * 7 % 127);
        note.octave = (int) (i % 9) - 4;
        // The three numbers range over -32..32, 0..127 and -2..2 in turn.
        note.target = { TargetBasis::chord, (int) (i % 65) - 32, (int) (i * 13 % 128), (int) (i % 5) - 2 };
        numbers.notes.push_back (note);
    }

    PedalEvent pedal;
    pedal.id = everyCharacter;
    pedal.startBeat = 0.1 + 0.2;
    pedal.durationBeats = 1.0e-300;
    pedal.value = 127;
    numbers.pedal = { pedal };
    numbers.swing = 1.0e-5;
    numbers.density = 0.30000000000000004;
    numbers.spread = std::nextafter (1.0, 0.0);
    numbers.humanize = 4.9e-324;

    // At most 40 characters, trimmed, because section names must be trimmed and non-empty to
    // validate.
    project.sections[1].name = everyCharacter.substring (0, 40).trim();
    project.sections[1].sequence.push_back (numbers);
    return project;
}

} // namespace

TEST (ProjectFileWriter, SavedBytesStayThoseOfTheReferenceFiles)
{
    // The reference files hold the bytes the writer has always given for this project: any change
    // to number forms, escapes or layout shows here, in the file text and in the multi-line text
    // that comparisons and the size limit use.
    const auto project = makeEveryFormProject();
    // Validating first means a failed byte comparison below cannot come from an invalid project.
    ASSERT_TRUE (ProjectCodec::validate (project).wasOk()) << ProjectCodec::validate (project).getErrorMessage();

    auto document = makeDocument();
    document.name = " Every \"form\" \\ " + juce::String::fromUTF8 ("\xf0\x9f\x8e\xb9");
    // A CR LF pair inside the description checks that both characters are escaped.
    document.description = "line\r\nbreak";
    document.savedAt = "2025-03-04T10:20:30.123+01:00";

    juce::MemoryOutputStream streamed;
    ASSERT_TRUE (writeProjectFileText (document, project, streamed).wasOk());

    juce::MemoryBlock fileBytes, multiLineBytes;
    ASSERT_TRUE (fixtureFolder.getChildFile ("project-file-every-form.json").loadFileAsData (fileBytes));
    ASSERT_TRUE (fixtureFolder.getChildFile ("project-every-form-multiline.json").loadFileAsData (multiLineBytes));

    // The comparison is of raw blocks, so every byte counts, including any trailing newline.
    EXPECT_TRUE (streamed.getMemoryBlock() == fileBytes);

    const auto multiLine = ProjectCodec::toJson (project);
    // toJson's text is turned back into UTF-8 bytes for comparison with the multi-line reference.
    EXPECT_TRUE (juce::MemoryBlock (multiLine.toRawUTF8(), multiLine.getNumBytesAsUTF8()) == multiLineBytes);

    // The size the limit is checked against is that of the reference text, bytes and characters.
    const auto size = ProjectCodec::measureText (project);
    EXPECT_EQ (size.bytes, multiLineBytes.getSize());
    // characters is compared with the String length of the decoded reference, which counts code
    // points rather than bytes.
    EXPECT_EQ ((int) size.characters, juce::String::fromUTF8 ((const char*) multiLineBytes.getData(), (int) multiLineBytes.getSize()).length());

    // The file loads, and its project written again gives the same file (a value beyond Unicode
    // was written as U+FFFD and stays that).
    const auto file = juce::File::createTempFile (".json");
    ASSERT_TRUE (file.replaceWithData (fileBytes.getData(), fileBytes.getSize()));
    ProjectFileDocument loaded;
    juce::String revision;
    const auto read = loadProjectFile (file, loaded, revision);
    file.deleteFile();
    ASSERT_TRUE (read.wasOk()) << read.getErrorMessage();
    Project reloaded;
    ASSERT_TRUE (ProjectCodec::fromVar (loaded.project, reloaded).wasOk());

    juce::MemoryOutputStream again;
    ASSERT_TRUE (writeProjectFileText (loaded, reloaded, again).wasOk());
    // Reading and then writing gives back the reference, so saving a loaded file changes none of
    // its bytes.
    EXPECT_TRUE (again.getMemoryBlock() == fileBytes);
}
