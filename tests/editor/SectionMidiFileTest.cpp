/*
 * Tests the editor's export of the active section to a MIDI file. Each case points the temporary
 * folder at a scoped directory from `ScopedTemporaryTmpdir`. The cases check that every export
 * gets a new folder under `exportsFolder()`, that the file is named after the section, and that
 * the status line reports the result. They also cover a held chord, a symbolic link in the export
 * path, a failure to make any folder, and a section name starting with "~".
 */
#include "EditorTestFixture.h"

#include "support/NoNewDescriptors.h"
#include "support/ScopedTemporaryTmpdir.h"

#include <unistd.h>

using TessaryTest::EditorFixture;

namespace
{

class SectionMidiFileTest : public EditorFixture
{
protected:
    SectionMidiFileTest()
        : exportTmp ("tessary-export-tmp")
    {
    }

    TessaryTest::ScopedTemporaryTmpdir exportTmp;
    // This is declared after `exportTmp` because members are built in declaration order, so the
    // reference binds to an already constructed member.
    const juce::File& temporary = exportTmp.folder;
};

// A missing or unreadable file leaves the block empty, so two such results would still compare
// equal.
juce::MemoryBlock contentOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}

} // namespace

TEST_F (SectionMidiFileTest, EachExportIsANewFileInANewFolder)
{
    auto project = processor->getProjectCopy();
    project.pitchSource = Tessary::PitchSourceMode::chordInput;
    ASSERT_TRUE (processor->replaceProject (project, false).wasOk());
    auto& shown = openEditor();
    const auto& section = *project.getActiveSection();

    const auto first = shown.createSectionMidiFile();
    const auto second = shown.createSectionMidiFile();

    ASSERT_TRUE (first.existsAsFile());
    ASSERT_TRUE (second.existsAsFile());
    EXPECT_NE (first.getParentDirectory(), second.getParentDirectory());
    EXPECT_EQ (first.getFileName(), section.name + ".mid");
    EXPECT_EQ (first.getParentDirectory().getParentDirectory(),
               exportTmp.exportsFolder());
    // Nothing changed between the two exports, so the bytes must match even though the folders
    // differ.
    EXPECT_EQ (contentOf (first), contentOf (second));
    EXPECT_FALSE (shown.statusIsError);
    EXPECT_EQ (shown.statusMessage, "Exported section '" + section.name + "' ("
                                         + juce::String ((int) section.sequence.size()) + " Patterns) on "
                                         + project.previewChord + " to " + first.getFileName());

    // A chord held on the input at that moment replaces the preview chord.
    processor->lowestHeldPitchClass = 9;
    // The held pitch classes are 9, 0 and 4 (A, C, E) with A lowest, which the status names as
    // "Am".
    processor->heldPitchClassMask = (std::uint16_t) ((1 << 9) | (1 << 0) | (1 << 4));
    const auto held = shown.createSectionMidiFile();
    ASSERT_TRUE (held.existsAsFile());
    EXPECT_TRUE (shown.statusMessage.contains (" on Am to ")) << shown.statusMessage;
    EXPECT_NE (contentOf (held), contentOf (first));
}

TEST_F (SectionMidiFileTest, ALinkAtTheExportFolderIsPassedByAndNoFolderIsAnError)
{
    auto& shown = openEditor();

    // Someone else's link where our export folder belongs: a fresh private folder beside it serves.
    const auto own = exportTmp.exportsFolder().getParentDirectory();
    // The link to "/" takes the path where the export folder's parent would go. The export must
    // choose a sibling whose name adds "-" and must leave the link in place.
    ASSERT_EQ (::symlink ("/", own.getFullPathName().toRawUTF8()), 0);
    const auto file = shown.createSectionMidiFile();
    ASSERT_TRUE (file.existsAsFile()) << shown.statusMessage;
    EXPECT_FALSE (shown.statusIsError);
    EXPECT_TRUE (file.getFullPathName().startsWith (own.getFullPathName() + "-")) << file.getFullPathName();
    EXPECT_TRUE (own.isSymbolicLink());

    // No folder can be made at all.
    {
        // While this guard is in scope no folder can be made, so the export returns an empty File.
        const TessaryTest::NoNewDescriptors noDescriptors;
        EXPECT_EQ (shown.createSectionMidiFile(), juce::File());
    }

    EXPECT_TRUE (shown.statusIsError);
    EXPECT_EQ (shown.statusMessage, "ERROR - Could not create temporary MIDI directory");
}

TEST_F (SectionMidiFileTest, ASectionNamedLikeAHomePathStaysInItsExportFolder)
{
    auto project = processor->getProjectCopy();
    // A leading "~" must be kept as part of the file name and not read as the home folder.
    project.sections[0].name = "~Verse";
    ASSERT_TRUE (processor->replaceProject (project, false).wasOk());
    auto& shown = openEditor();

    const auto file = shown.createSectionMidiFile();

    ASSERT_TRUE (file.existsAsFile()) << shown.statusMessage;
    EXPECT_EQ (file.getFileName(), "~Verse.mid");
    EXPECT_EQ (file.getParentDirectory().getParentDirectory(),
               exportTmp.exportsFolder());
}
