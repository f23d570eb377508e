/*
 * Tests the plain data model. It checks the defaults of the project, section, pattern, note and
 * pedal types and the fixed integer values of the enums. It also checks how a stored active
 * section index is clamped, that pitch-source texts match exactly, and that copying a Project
 * copies its nested sections, patterns and notes.
 */
#include "core/Project.h"

#include <gtest/gtest.h>

using namespace Tessary;

namespace
{

// Sections are named "Section 1" upward, like the default name, so the name check below can be
// worked out from the index.
Project projectWithSections (int count)
{
    Project project;

    for (int i = 0; i < count; ++i)
    {
        Section section;
        section.name = "Section " + juce::String (i + 1);
        project.sections.push_back (section);
    }

    return project;
}

} // namespace

TEST (Project, defaultsMatchTheDocumentedModel)
{
    const Project project;
    EXPECT_EQ (project.version, 7);
    EXPECT_EQ (project.identityName, "Main");
    EXPECT_EQ (project.midiChannel, 1);
    EXPECT_EQ (project.pitchSource, PitchSourceMode::chordInput);
    EXPECT_EQ (project.scale.root, 0);
    EXPECT_EQ (project.scale.name, "Major");
    EXPECT_EQ (project.previewChord, "Cmaj7");
    EXPECT_EQ (project.sectionPlaybackMode, SectionPlaybackMode::loopSection);
    EXPECT_TRUE (project.sections.empty());
    EXPECT_EQ (project.activeSectionIndex, 0);

    const Section section;
    EXPECT_EQ (section.name, "Section 1");
    EXPECT_EQ (section.repeatCount, 1);

    const Performance pattern;
    EXPECT_EQ (pattern.lengthBeats, 4.0);
    EXPECT_EQ (pattern.quantization, Quantization::sixteenth);
    EXPECT_EQ (pattern.density, 1.0);
    EXPECT_EQ (pattern.variationSeed, 1u);
    EXPECT_EQ (pattern.repeatCount, 1);

    const NoteEvent note;
    EXPECT_EQ (note.durationBeats, 0.5);
    EXPECT_EQ (note.velocity, 96);
    EXPECT_EQ (note.importance, 0.5);
    EXPECT_EQ (note.target.basis, TargetBasis::chord);
    EXPECT_EQ (note.target.fixedMidiNote, 60);

    EXPECT_EQ (PedalEvent().durationBeats, 1.0);
    EXPECT_EQ (PedalEvent().value, 127);
}

TEST (Project, enumeratorValuesAreStable)
{
    // Pinning the integer values catches any reordering of the enumerators.
    EXPECT_EQ ((int) PitchSourceMode::scale, 1);
    EXPECT_EQ ((int) SectionPlaybackMode::advanceSections, 1);
    EXPECT_EQ ((int) TargetBasis::input, 2);
    EXPECT_EQ ((int) TargetBasis::fixed, 3);
    EXPECT_EQ ((int) Quantization::free, 0);
    EXPECT_EQ ((int) Quantization::thirtySecond, 4);
}

TEST (Project, activeSectionIsClampedToTheSectionsPresent)
{
    // With no sections the index is -1, and both getActiveSection overloads return nullptr.
    Project empty;
    EXPECT_EQ (empty.getActiveSectionIndex(), -1);
    EXPECT_EQ (empty.getActiveSection(), nullptr);
    EXPECT_EQ (std::as_const (empty).getActiveSection(), nullptr);

    struct Case { int sections; int stored; int expected; };

    // Stored indices clamp to the sections present. With 2 sections, -3 gives 0 and 5 gives 1,
    // while in-range values are kept.
    for (const auto& c : { Case { 2, -3, 0 }, Case { 2, 5, 1 }, Case { 3, 1, 1 }, Case { 1, 0, 0 } })
    {
        auto project = projectWithSections (c.sections);
        project.activeSectionIndex = c.stored;
        EXPECT_EQ (project.getActiveSectionIndex(), c.expected) << c.sections << " " << c.stored;
        ASSERT_NE (project.getActiveSection(), nullptr);
        // Pointer equality shows that getActiveSection returns the element inside sections, not a
        // copy.
        EXPECT_EQ (project.getActiveSection(), &project.sections[(size_t) c.expected]);
        EXPECT_EQ (std::as_const (project).getActiveSection()->name, "Section " + juce::String (c.expected + 1));
    }
}

TEST (Project, pitchSourceTextsAreExact)
{
    auto mode = PitchSourceMode::scale;
    EXPECT_TRUE (parsePitchSourceMode ("chordInput", mode));
    EXPECT_EQ (mode, PitchSourceMode::chordInput);
    EXPECT_TRUE (parsePitchSourceMode ("scale", mode));
    EXPECT_EQ (mode, PitchSourceMode::scale);

    // Case, a leading blank and empty text all fail, and a failed parse leaves mode as it was.
    for (const auto* text : { "Scale", " scale", "chordinput", "" })
    {
        mode = PitchSourceMode::chordInput;
        EXPECT_FALSE (parsePitchSourceMode (text, mode)) << text;
        EXPECT_EQ (mode, PitchSourceMode::chordInput) << text;
    }
}

TEST (Project, copiesAreDeep)
{
    auto original = projectWithSections (1);
    Performance pattern;
    pattern.notes.push_back ({});
    original.sections[0].sequence.push_back (pattern);

    // Editing the copy's nested note and name must leave the original's default velocity of 96 and
    // its name as they were.
    auto copy = original;
    copy.sections[0].sequence[0].notes[0].velocity = 12;
    copy.sections[0].name = "Changed";

    EXPECT_EQ (original.sections[0].sequence[0].notes[0].velocity, 96);
    EXPECT_EQ (original.sections[0].name, "Section 1");
}
