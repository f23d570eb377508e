/*
 * Tests the Harmony module's scale table, pitch-source resolution and note-target mapping. The
 * helpers copy a RuntimeHarmony's chord, scale and input arrays into vectors, up to each list's
 * count. They also build chord-input projects and pad held notes into the 16-slot array that
 * resolvePitchSource takes. The tests check scale names and aliases, and that scale mode ignores
 * held notes. They check that chord input takes its root and chord tones from held notes or, while
 * auditioning, from the preview chord. Finally they check that mapTarget wraps indices into
 * octaves, clamps to 0..127, and returns -1 when the list it needs is empty.
 */
#include "core/Harmony.h"
#include "HarmonySlots.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

using namespace Tessary;
using namespace Tessary::Harmony;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace
{
using TessaryTest::allSlots;

// Only the first chordCount entries are copied, so comparing vectors checks the live part of the
// list and ignores whatever lies past the count.
std::vector<int> chordOf (const RuntimeHarmony& h) { return { h.chordNotes, h.chordNotes + h.chordCount }; }
std::vector<int> scaleOf (const RuntimeHarmony& h) { return { h.scaleNotes, h.scaleNotes + h.scaleCount }; }
std::vector<int> inputOf (const RuntimeHarmony& h) { return { h.inputNotes, h.inputNotes + h.inputCount }; }


Project chordInputProject (const juce::String& previewChord = "Cmaj7")
{
    Project project;
    project.pitchSource = PitchSourceMode::chordInput;
    project.previewChord = previewChord;
    return project;
}

// The held notes go into a zeroed 16-slot array and their count is passed separately; audition
// stays off unless asked for.
RuntimeHarmony resolveHeld (const Project& project, std::vector<int> held, bool audition = false)
{
    std::array<int, 16> notes {};
    std::copy (held.begin(), held.end(), notes.begin());
    return resolvePitchSource (project, notes, (int) held.size(), audition);
}

// chromaticOffset defaults to 0 and fixedMidiNote to 60; these tests give fixedMidiNote a meaning
// only with TargetBasis::fixed.
NoteTarget target (TargetBasis basis, int index, int chromaticOffset = 0, int fixedMidiNote = 60)
{
    NoteTarget t;
    t.basis = basis;
    t.index = index;
    t.chromaticOffset = chromaticOffset;
    t.fixedMidiNote = fixedMidiNote;
    return t;
}

// The 16-entry scale list expected for a held C chord: C major climbing from the resolved root 60
// to 86.
const std::vector<int> cMajorFromC4 { 60, 62, 64, 65, 67, 69, 71, 72, 74, 76, 77, 79, 81, 83, 84, 86 };

} // namespace

// scaleDefinitions holds 20 entries in a fixed order, and the loop checks that every entry's name
// looks up its own intervals through scaleIntervals.
TEST (ScaleTable, holdsTheTwentyScalesInMenuOrder)
{
    const auto& scales = scaleDefinitions();
    ASSERT_EQ (scales.size(), 20u);
    EXPECT_EQ (scales.front().name, "Major");
    EXPECT_EQ (scales[7].name, "Pent. Minor");
    EXPECT_EQ (scales.back().name, "Hungarian Min.");
    EXPECT_THAT (scales.back().intervals, ElementsAre (0, 2, 3, 6, 7, 8, 11));
    EXPECT_THAT (scales[18].intervals, ElementsAre (0, 2, 4, 6, 8, 10));

    for (const auto& scale : scales)
        EXPECT_EQ (scaleIntervals (scale.name), scale.intervals) << scale.name;
}

// Surrounding whitespace is trimmed and long spellings map to the menu names. A different case, a
// doubled inner space, an empty name or a name outside the table gives empty intervals, and
// normaliseScaleName then returns the input unchanged.
TEST (ScaleTable, resolvesAliasesAndBlanksButNotOtherSpellings)
{
    const std::vector<int> minor { 0, 2, 3, 5, 7, 8, 10 };

    struct Case { const char* name; std::vector<int> intervals; const char* normalised; };
    const Case cases[] {
        { "Natural Minor",      minor,                           "Minor" },
        { " Minor ",            minor,                           "Minor" },
        { "\tNatural Minor\n",  minor,                           "Minor" },
        { "Harmonic Minor",     { 0, 2, 3, 5, 7, 8, 11 },        "Harm. Minor" },
        { "Pentatonic Major",   { 0, 2, 4, 7, 9 },               "Pent. Major" },
        { "Lydian Dominant",    { 0, 2, 4, 6, 7, 9, 10 },        "Lydian Dom." },
        { "Hungarian Minor",    { 0, 2, 3, 6, 7, 8, 11 },        "Hungarian Min." },
        { "minor",              {},                              "minor" },
        { "Natural  Minor",     {},                              "Natural  Minor" },
        { "Pent. minor",        {},                              "Pent. minor" },
        { "",                   {},                              "" },
        { "Chromatic",          {},                              "Chromatic" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (scaleIntervals (c.name), c.intervals) << c.name;
        EXPECT_EQ (normaliseScaleName (c.name), juce::String (c.normalised)) << c.name;
    }
}

// In scale mode the root note is the pitch class plus 48, so root 9 gives 57. The chord, scale and
// input lists are all one octave of that scale, and the result matches resolveScaleHarmony called
// directly.
TEST (PitchSource, scaleModeUsesOneOctaveOfTheScaleForEveryList)
{
    struct Case { int root; const char* name; int rootNote; std::vector<int> notes; };
    const Case cases[] {
        { 0, "Major",       48, { 48, 50, 52, 53, 55, 57, 59 } },
        { 9, "Pent. Minor", 57, { 57, 60, 62, 64, 67 } },
        { 11, "Whole Tone", 59, { 59, 61, 63, 65, 67, 69 } },
        { 2, "Natural Minor", 50, { 50, 52, 53, 55, 57, 58, 60 } },
    };

    for (const auto& c : cases)
    {
        Project project;
        project.pitchSource = PitchSourceMode::scale;
        project.scale = { c.root, c.name };

        // Held notes and audition play no part in scale mode.
        const auto harmony = resolveHeld (project, { 61, 65 }, true);
        EXPECT_EQ (harmony.rootNote, c.rootNote) << c.name;
        EXPECT_EQ (chordOf (harmony), c.notes) << c.name;
        EXPECT_EQ (scaleOf (harmony), c.notes) << c.name;
        EXPECT_EQ (inputOf (harmony), c.notes) << c.name;
        EXPECT_EQ (allSlots (harmony), allSlots (resolveScaleHarmony (project.scale))) << c.name;
    }
}

// The lowercase "minor" is not a known name: the root still resolves to 48, but every list is
// empty.
TEST (PitchSource, unknownScaleNameLeavesOnlyFixedTargetsSounding)
{
    Project project;
    project.pitchSource = PitchSourceMode::scale;
    project.scale = { 0, "minor" };

    const auto harmony = resolveHeld (project, {});
    EXPECT_EQ (harmony.rootNote, 48);
    EXPECT_EQ (harmony.chordCount + harmony.scaleCount + harmony.inputCount, 0);

    for (const auto basis : { TargetBasis::chord, TargetBasis::scale, TargetBasis::input })
        EXPECT_EQ (mapTarget (target (basis, 0), 0, harmony), -1);

    EXPECT_EQ (mapTarget (target (TargetBasis::fixed, 0, 0, 64), 0, harmony), 64);

    // With chord input the chord comes from the held notes, but there are still no scale tones.
    project.pitchSource = PitchSourceMode::chordInput;
    const auto held = resolveHeld (project, { 60, 64, 67 });
    // The chord list holds the held notes followed by each of them one octave up.
    EXPECT_THAT (chordOf (held), ElementsAre (60, 64, 67, 72, 76, 79));
    EXPECT_EQ (held.scaleCount, 0);
}

// The root is chosen near the lowest held note. For {64, 67, 72} the root is C at 60, below the
// lowest note, and for {55, 60, 64} it is 60, so 55 comes back an octave higher as 67. The chord
// list is the adjusted notes and then the same notes one octave up. The input list stays exactly
// what was held, and chord input always fills 16 scale entries.
TEST (PitchSource, heldChordsPlaceTheRootNearTheLowestNote)
{
    struct Case { std::vector<int> held; int rootNote; std::vector<int> chord; };
    const Case cases[] {
        { { 60, 64, 67 },     60, { 60, 64, 67, 72, 76, 79 } },
        { { 64, 67, 72 },     60, { 64, 67, 72, 76, 79, 84 } },        // first inversion: root 4 below
        { { 62, 65, 69, 72 }, 62, { 62, 65, 69, 72, 74, 77, 81, 84 } },
        { { 55, 60, 64 },     60, { 60, 64, 67, 72, 76, 79 } },        // second inversion: root 5 above, G raised
        { { 61 },             61, { 61, 73 } },
    };

    for (const auto& c : cases)
    {
        const auto harmony = resolveHeld (chordInputProject(), c.held);
        EXPECT_EQ (harmony.rootNote, c.rootNote) << ::testing::PrintToString (c.held);
        EXPECT_EQ (chordOf (harmony), c.chord) << ::testing::PrintToString (c.held);
        EXPECT_EQ (inputOf (harmony), c.held);
        EXPECT_EQ (harmony.scaleCount, 16);
    }

    // With a C root the scale list starts at the root note, 60, and climbs the project's scale.
    EXPECT_EQ (scaleOf (resolveHeld (chordInputProject(), { 60, 64, 67 })), cMajorFromC4);
}

// With nine held notes the doubled second pass would give 18 tones, so only the first seven copies
// fit into the 16 chord slots.
TEST (PitchSource, heldNotesBeyondEightFillSixteenChordTones)
{
    const std::vector<int> nine { 60, 62, 64, 65, 67, 69, 71, 72, 74 };
    const auto harmony = resolveHeld (chordInputProject(), nine);

    EXPECT_EQ (harmony.rootNote, 55);   // G suspended fourth scores highest; the root lies 5 below
    EXPECT_EQ (inputOf (harmony), nine);
    // All nine from the first pass, the first seven of the second, sorted; equal tones stay.
    EXPECT_THAT (chordOf (harmony), ElementsAre (60, 62, 64, 65, 67, 69, 71, 72, 72, 74, 74, 76, 77, 79, 81, 83));

    std::array<int, 16> sixteen {};

    for (int i = 0; i < 16; ++i)
        sixteen[(size_t) i] = 40 + i;

    // The count passed is 20, but the lists stop at the array's 16 slots.
    const auto full = resolvePitchSource (chordInputProject(), sixteen, 20, false);
    EXPECT_EQ (full.inputCount, 16);
    EXPECT_EQ (full.chordCount, 16);
}

// The Cmaj7 preview resolves with root 48. For Cmaj7/E the E bass is placed below the root as 40
// and goes only into the input list, while the chord list is unchanged.
TEST (PitchSource, auditionPlaysThePreviewChordOnlyWhileNothingIsHeld)
{
    const auto audition = resolveHeld (chordInputProject ("Cmaj7"), {}, true);
    EXPECT_EQ (audition.rootNote, 48);
    EXPECT_THAT (chordOf (audition), ElementsAre (48, 52, 55, 59));
    EXPECT_THAT (inputOf (audition), ElementsAre (48, 52, 55, 59));
    EXPECT_EQ (scaleOf (audition).front(), 48);
    EXPECT_EQ (scaleOf (audition).back(), 74);

    const auto slash = resolveHeld (chordInputProject ("Cmaj7/E"), {}, true);
    EXPECT_THAT (chordOf (slash), ElementsAre (48, 52, 55, 59));
    EXPECT_THAT (inputOf (slash), ElementsAre (40, 48, 52, 55, 59));

    // A bass equal to the root adds no bass note.
    EXPECT_THAT (inputOf (resolveHeld (chordInputProject ("C/C"), {}, true)), ElementsAre (48, 52, 55));

    // Held notes win over audition.
    EXPECT_EQ (resolveHeld (chordInputProject ("Cmaj7"), { 62, 65, 69 }, true).rootNote, 62);

    // Not armed, or a chord that cannot sound: the empty harmony.
    for (const auto& harmony : { resolveHeld (chordInputProject ("Cmaj7"), {}, false),
                                 resolveHeld (chordInputProject ("R"), {}, true),
                                 resolveHeld (chordInputProject ("Hmaj7"), {}, true),
                                 resolveHeld (chordInputProject (""), {}, true) })
        EXPECT_EQ (allSlots (harmony), allSlots (RuntimeHarmony {}));
}

// With root D and bass A, the root note is 50 and the chord runs 50 + 0 up to 50 + 15 = 65, where
// it is capped. The input list starts with the bass at 45, below the root, so only 15 chord tones
// follow and the last is 50 + 14 = 64.
TEST (PitchSource, projectChordCapsTheListsAtSixteen)
{
    ChordSymbol chord;
    chord.root = 2;
    chord.bass = 9;

    for (int i = 0; i < 20; ++i)
        chord.intervals.push_back (i);

    const auto harmony = resolveProjectChord (chord, { 2, "Dorian" });
    EXPECT_EQ (harmony.rootNote, 50);
    EXPECT_EQ (harmony.chordCount, 16);
    EXPECT_EQ (harmony.chordNotes[15], 65);
    EXPECT_EQ (harmony.inputCount, 16);
    EXPECT_EQ (harmony.inputNotes[0], 45);
    EXPECT_EQ (harmony.inputNotes[15], 64);
    EXPECT_EQ (harmony.scaleNotes[0], 50);
}

// Passing the result of resolvePreviewChord as the last argument must give every slot the same
// value as resolving without it. This is checked for each project, each held set and both audition
// settings, including a scale-mode project whose scale name has surrounding spaces.
TEST (PitchSource, preResolvedPreviewGivesTheSameHarmony)
{
    const std::vector<Project> projects = [] {
        std::vector<Project> result { chordInputProject ("Cmaj7/E"), chordInputProject ("Bbm9:2"), chordInputProject ("R") };
        result.push_back (chordInputProject ("F#7"));
        result.back().scale = { 6, " Natural Minor " };
        result.push_back (result.back());
        result.back().pitchSource = PitchSourceMode::scale;
        return result;
    }();

    const std::vector<std::vector<int>> heldCases { {}, { 60, 64, 67 }, { 38, 45, 53, 60, 64, 67, 70, 74, 77 } };

    for (const auto& project : projects)
    {
        const auto preview = resolvePreviewChord (project);

        for (const auto& held : heldCases)
        {
            std::array<int, 16> notes {};
            std::copy (held.begin(), held.end(), notes.begin());

            for (const auto audition : { false, true })
            {
                const auto expected = resolvePitchSource (project, notes, (int) held.size(), audition);
                const auto harmony = resolvePitchSource (project, notes, (int) held.size(), audition, preview);
                EXPECT_EQ (allSlots (harmony), allSlots (expected)) << project.previewChord;
            }
        }
    }
}

// The default project in scale mode is C major from 48, so index 7 wraps to 60 and index -1 to 47.
// The chord case gives 52 + 12 = 64, and the input case gives 53 - 12 + 2 = 43.
TEST (NoteTargets, indicesWrapIntoNeighbouringOctaves)
{
    Project project;
    project.pitchSource = PitchSourceMode::scale;
    const auto harmony = resolveHeld (project, {});

    struct Case { TargetBasis basis; int index; int octave; int chromaticOffset; int expected; };
    const Case cases[] {
        { TargetBasis::scale, 0, 0, 0, 48 },
        { TargetBasis::scale, 7, 0, 0, 60 },
        { TargetBasis::scale, -1, 0, 0, 47 },
        { TargetBasis::scale, 14, 0, 0, 72 },
        { TargetBasis::scale, -7, 0, 0, 36 },
        { TargetBasis::scale, -8, 0, 0, 35 },
        { TargetBasis::scale, -22, 0, 0, 11 },         // -22 = -4 x 7 + 6: 59 - 48
        { TargetBasis::chord, 2, 1, 0, 64 },
        { TargetBasis::input, 3, -1, 2, 43 },
        { TargetBasis::scale, 32, 4, 2, 127 },         // clamped high
        { TargetBasis::scale, -32, -4, -2, 0 },        // clamped low
    };

    for (const auto& c : cases)
        EXPECT_EQ (mapTarget (target (c.basis, c.index, c.chromaticOffset), c.octave, harmony), c.expected)
            << "index " << c.index << " octave " << c.octave;
}

// Fixed targets add 12 per octave and the chromatic offset to fixedMidiNote: 60 + 12 - 2 = 70.
// Octave 6 reaches 130 and clamps to 127, and 3 - 12 clamps to 0. Even octaves near the int limit
// still clamp to the range.
TEST (NoteTargets, fixedTargetsClampAndUnknownBasesGiveNothing)
{
    const RuntimeHarmony empty;

    EXPECT_EQ (mapTarget (target (TargetBasis::fixed, 0, -2, 60), 1, empty), 70);
    EXPECT_EQ (mapTarget (target (TargetBasis::fixed, 0, -2, 60), 6, empty), 127);
    EXPECT_EQ (mapTarget (target (TargetBasis::fixed, 0, 0, 3), -1, empty), 0);
    EXPECT_EQ (mapTarget (target (TargetBasis::fixed, 0, 0, 60), 2000000000, empty), 127);
    EXPECT_EQ (mapTarget (target (TargetBasis::fixed, 0, 0, -2000000000), -2000000000, empty), 0);

    for (const auto basis : { TargetBasis::chord, TargetBasis::scale, TargetBasis::input })
        EXPECT_EQ (mapTarget (target (basis, 0), 0, empty), -1);

    // The default scale spec gives non-empty lists, so the -1 below comes from the unknown basis
    // value alone, while extreme indices and octaves clamp to 127 or 0.
    auto harmony = resolveScaleHarmony ({});
    EXPECT_EQ (mapTarget (target (static_cast<TargetBasis> (7), 0), 0, harmony), -1);
    EXPECT_EQ (mapTarget (target (TargetBasis::chord, 2147483647), 2147483647, harmony), 127);
    EXPECT_EQ (mapTarget (target (TargetBasis::chord, -2147483647 - 1), 0, harmony), 0);
}
