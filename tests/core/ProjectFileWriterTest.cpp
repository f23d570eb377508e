#include "ProjectCodecFixtures.h"

#include "core/JsonFormatter.h"
#include "core/PerformanceLibrary.h"
#include "core/ProjectCodec.h"
#include "core/ProjectFile.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Tessary;

namespace
{

const juce::File fixtureFolder (TESSARY_PROJECT_FILE_FIXTURE_DIR);

juce::String singleLine (const juce::var& value)
{
    return JsonFormatter::toString (value, JsonFormatter::Spacing::singleLine);
}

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
    ASSERT_TRUE (loadProjectFile (file, document, revision).wasOk());

    juce::var envelope;
    ASSERT_TRUE (createProjectFileVar (document, envelope).wasOk());

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    EXPECT_EQ (singleLine (envelope), bytes.toString());
}

TEST (ProjectFileWriter, TextStreamedFromTheProjectIsTheEnvelopesTextByteForByte)
{
    ProjectFileDocument fixture;
    juce::String revision;
    ASSERT_TRUE (loadProjectFile (fixtureFolder.getChildFile ("project-file-valid.json"), fixture, revision).wasOk());
    Project fixtureProject;
    ASSERT_TRUE (ProjectCodec::fromVar (fixture.project, fixtureProject).wasOk());

    // Text outside ASCII, escapes, awkward numbers, repeat counts; the fixture's project.
    auto full = makeDocument();
    full.name = juce::String::fromUTF8 (" Caf\xc3\xa9 \"quoted\" \\ ");
    full.description = "tab\there";
    const auto fullProject = TessaryTest::makeFullProject();

    const std::pair<ProjectFileDocument, Project> cases[] = {
        { fixture, fixtureProject },
        { full, fullProject },
    };

    for (auto [document, project] : cases)
    {
        document.savedAt = "2025-03-04T10:20:30.123+01:00";
        document.project = ProjectCodec::toVar (project);
        juce::var envelope;
        ASSERT_TRUE (createProjectFileVar (document, envelope).wasOk());

        juce::MemoryOutputStream streamed;
        ASSERT_TRUE (writeProjectFileText (document, project, streamed).wasOk());
        EXPECT_EQ (streamed.toString(), singleLine (envelope));
    }

    // The fixture rewritten from its project gives the file's own bytes.
    juce::MemoryOutputStream rewritten;
    ASSERT_TRUE (writeProjectFileText (fixture, fixtureProject, rewritten).wasOk());
    juce::MemoryBlock bytes;
    ASSERT_TRUE (fixtureFolder.getChildFile ("project-file-valid.json").loadFileAsData (bytes));
    EXPECT_EQ (rewritten.getMemoryBlock(), bytes);

    // The same refusals as the envelope's.
    auto blankName = full;
    blankName.name = "  ";
    auto badId = full;
    badId.projectId = "3f2b8c1e6d4a4f7b9c2e1a5d7e9b0c4f";
    juce::MemoryOutputStream refused;
    EXPECT_EQ (writeProjectFileText (blankName, fullProject, refused).getErrorMessage(), "Project name is missing");
    EXPECT_EQ (writeProjectFileText (badId, fullProject, refused).getErrorMessage(), "Project ID is missing or invalid");
    EXPECT_EQ (refused.getDataSize(), 0u);
}

TEST (ProjectFileWriter, WritesTheKeysInOrderTrimmedAndStampsAMissingTime)
{
    auto document = makeDocument();
    document.projectId = "  3F2B8C1E-6D4A-4F7B-9C2E-1A5D7E9B0C4F ";
    document.name = "  Evening Study \t";
    document.description = "  Two voices\n";
    document.savedAt = "   ";

    const auto before = juce::Time::getCurrentTime() - juce::RelativeTime::seconds (1);
    juce::var envelope;
    ASSERT_TRUE (createProjectFileVar (document, envelope).wasOk());

    const auto& properties = envelope.getDynamicObject()->getProperties();
    juce::StringArray keys;

    for (const auto& property : properties)
        keys.add (property.name.toString());

    EXPECT_EQ (keys.joinIntoString (","), "format,version,plugin,projectId,name,description,savedAt,project");
    EXPECT_EQ (envelope["format"].toString(), "halvern-plugin-project");
    EXPECT_TRUE (envelope["version"].isInt());
    EXPECT_EQ ((int) envelope["version"], 2);
    EXPECT_EQ (envelope["plugin"].toString(), "Tessary");
    EXPECT_EQ (envelope["projectId"].toString(), "3F2B8C1E-6D4A-4F7B-9C2E-1A5D7E9B0C4F");
    EXPECT_EQ (envelope["name"].toString(), "Evening Study");
    EXPECT_EQ (envelope["description"].toString(), "Two voices");

    // ISO 8601 with milliseconds and the zone offset, taken now.
    const auto savedAt = envelope["savedAt"].toString();
    const auto matchesForm = [] (const juce::String& text, const juce::String& form)
    {
        if (text.length() != form.length())
            return false;

        for (int i = 0; i < form.length(); ++i)
            if (form[i] == 'd' ? ! juce::CharacterFunctions::isDigit (text[i]) : text[i] != form[i])
                return false;

        return true;
    };
    const auto dateAndTime = savedAt.substring (0, 23), zone = savedAt.substring (23);
    EXPECT_TRUE (matchesForm (dateAndTime, "dddd-dd-ddTdd:dd:dd.ddd")) << savedAt;
    EXPECT_TRUE (zone == "Z" || matchesForm (zone, "+dd:dd") || matchesForm (zone, "-dd:dd")) << savedAt;
    const auto stamped = juce::Time::fromISO8601 (savedAt);
    EXPECT_GE (stamped.toMilliseconds(), before.toMilliseconds());
    EXPECT_LE (stamped.toMilliseconds(), juce::Time::getCurrentTime().toMilliseconds() + 1000);

    // A given time is kept.
    document.savedAt = " 2025-03-04T10:20:30.123+01:00 ";
    ASSERT_TRUE (createProjectFileVar (document, envelope).wasOk());
    EXPECT_EQ (envelope["savedAt"].toString(), "2025-03-04T10:20:30.123+01:00");
}

TEST (ProjectFileWriter, RefusesWhatTheReaderWouldRefuseAndLeavesTheTargetAlone)
{
    auto brokenProject = makeDocument().project.clone();
    brokenProject.getDynamicObject()->setProperty ("midiChannel", 17);

    struct Case
    {
        const char* label;
        std::function<void (ProjectFileDocument&)> edit;
        const char* message;
    };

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
