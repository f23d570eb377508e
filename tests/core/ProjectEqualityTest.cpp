/*
 * Checks that a Project's == and != agree with the JSON text the codec writes, and that
 * projectsEqual can leave chosen fields out. The first test copies a full fixture project and
 * applies one change from a fixed list. It then requires equality, in both directions, exactly
 * when ProjectCodec::toJson gives the same text for both copies, and checks that NaN and infinity
 * compare alike. The second test runs projectsEqual with each combination of its two leave-out
 * flags against changes to single fields.
 */
#include "core/ProjectEquality.h"

#include "ProjectCodecFixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using namespace Tessary;

namespace
{

// A labelled edit applied to a copy of the base project. The label is streamed into each failure
// message, so a failing entry can be told apart.
struct Change
{
    const char* label;
    std::function<void (Project&)> apply;
};

// Both helpers assume a first Section whose sequence holds a first Pattern with at least one note.
// The fixture project supplies these, and the list below also reaches a second note, a second
// voice and a first pedal event.
Performance& firstPattern (Project& p) { return p.sections[0].sequence[0]; }
NoteEvent& firstNote (Project& p)      { return firstPattern (p).notes[0]; }

/** One change to every field the codec writes, and a few that only look like changes. */
const std::vector<Change>& changes()
{
    // Built once on first call and kept for the whole run. An entry need not change the JSON text,
    // because the test only requires that equality follows the text. Entries such as the last two,
    // which may leave the text as it was, check that equality never reports a difference the codec
    // would not write.
    static const std::vector<Change> list {
        { "version",              [] (Project& p) { p.version = 6; } },
        { "instance name",        [] (Project& p) { p.identityName = "Other"; } },
        { "MIDI channel",         [] (Project& p) { p.midiChannel = 2; } },
        { "pitch source",         [] (Project& p) { p.pitchSource = PitchSourceMode::chordInput; } },
        { "scale root",           [] (Project& p) { p.scale.root = 0; } },
        { "scale name",           [] (Project& p) { p.scale.name = "Major"; } },
        { "preview chord",        [] (Project& p) { p.previewChord = "C"; } },
        { "playback mode",        [] (Project& p) { p.sectionPlaybackMode = SectionPlaybackMode::loopSection; } },
        { "active Section",       [] (Project& p) { p.activeSectionIndex = 0; } },
        { "Section added",        [] (Project& p) { p.sections.push_back (p.sections.back()); } },
        { "Section name",         [] (Project& p) { p.sections[1].name = "Renamed"; } },
        { "Section repeats",      [] (Project& p) { p.sections[1].repeatCount = 2; } },
        { "Pattern removed",      [] (Project& p) { p.sections[0].sequence.pop_back(); } },
        { "Pattern name",         [] (Project& p) { firstPattern (p).name = "x"; } },
        { "Pattern category",     [] (Project& p) { firstPattern (p).category = "x"; } },
        { "Pattern length",       [] (Project& p) { firstPattern (p).lengthBeats = 4.0; } },
        { "Pattern repeats",      [] (Project& p) { firstPattern (p).repeatCount = 1; } },
        { "quantization",         [] (Project& p) { firstPattern (p).quantization = Quantization::quarter; } },
        { "voice id",             [] (Project& p) { firstPattern (p).voices[0].id = 1; } },
        { "voice name",           [] (Project& p) { firstPattern (p).voices[1].name = "padded voice"; } },
        { "swing",                [] (Project& p) { firstPattern (p).swing = std::nextafter (0.1, 1.0); } },
        { "density",              [] (Project& p) { firstPattern (p).density = 1.0; } },
        { "register offset",      [] (Project& p) { firstPattern (p).registerOffset = 0; } },
        { "spread",               [] (Project& p) { firstPattern (p).spread = 0.5; } },
        { "humanize",             [] (Project& p) { firstPattern (p).humanize = 0.0; } },
        { "variation seed",       [] (Project& p) { firstPattern (p).variationSeed = 1; } },
        { "note order",           [] (Project& p) { std::swap (firstPattern (p).notes[0], firstPattern (p).notes[1]); } },
        { "note id",              [] (Project& p) { firstNote (p).id = "other"; } },
        { "note start",           [] (Project& p) { firstNote (p).startBeat = 0.0; } },
        { "note duration",        [] (Project& p) { firstNote (p).durationBeats = 1.0; } },
        { "note voice",           [] (Project& p) { firstNote (p).voiceId = 0; } },
        { "note velocity",        [] (Project& p) { firstNote (p).velocity = 126; } },
        { "note chance",          [] (Project& p) { firstNote (p).chance = 0.5; } },
        { "note importance",      [] (Project& p) { firstNote (p).importance = 0.5; } },
        { "note octave",          [] (Project& p) { firstNote (p).octave = 0; } },
        { "target basis",         [] (Project& p) { firstNote (p).target.basis = TargetBasis::chord; } },
        { "target index",         [] (Project& p) { firstNote (p).target.index = 0; } },
        { "fixed MIDI note",      [] (Project& p) { firstNote (p).target.fixedMidiNote = 60; } },
        { "chromatic offset",     [] (Project& p) { firstNote (p).target.chromaticOffset = 0; } },
        { "pedal id",             [] (Project& p) { firstPattern (p).pedal[0].id = "q"; } },
        { "pedal start",          [] (Project& p) { firstPattern (p).pedal[0].startBeat = 2.0; } },
        { "pedal duration",       [] (Project& p) { firstPattern (p).pedal[0].durationBeats = 1.0; } },
        { "pedal value",          [] (Project& p) { firstPattern (p).pedal[0].value = 127; } },
        { "pedal removed",        [] (Project& p) { firstPattern (p).pedal.clear(); } },
        // Zero and negative zero are written differently.
        { "negative zero",        [] (Project& p) { firstPattern (p).notes[1].startBeat = -0.0; } },
        { "the same values again", [] (Project& p) { firstPattern (p).swing = 0.05 * 2.0; firstNote (p).id = juce::String ("note\n") + "with line"; } },
        { "nothing",              [] (Project&) {} },
    };

    return list;
}

} // namespace

TEST (ProjectEquality, ProjectsAreEqualExactlyWhereTheirJsonTextsAre)
{
    // The base is never changed by the loop, so every entry starts from the same state.
    auto base = TessaryTest::makeFullProject();
    // Pins swing to a known value for the swing entries. nextafter gives the next double above
    // 0.1, the smallest change a double can carry. 0.05 * 2.0 yields the same double as 0.1,
    // because doubling is exact.
    firstPattern (base).swing = 0.1;

    for (const auto& change : changes())
    {
        // A fresh copy for each entry, so one entry's edit never carries into the next.
        auto changed = base;
        change.apply (changed);
        // The reference answer: whether the codec would write identical text for the two projects.
        const auto sameText = ProjectCodec::toJson (base) == ProjectCodec::toJson (changed);

        // Equality must be symmetric and != must be its exact negation, so all three forms are
        // checked against the same answer.
        EXPECT_EQ (base == changed, sameText) << change.label;
        EXPECT_EQ (changed == base, sameText) << change.label;
        EXPECT_EQ (base != changed, ! sameText) << change.label;
    }

    // Every non-finite number is written as null, so they are all alike.
    auto notANumber = base, infinite = base;
    // Both copies set the same note field, so the only difference between them is which non-finite
    // value it holds.
    firstNote (notANumber).chance = std::numeric_limits<double>::quiet_NaN();
    firstNote (infinite).chance = std::numeric_limits<double>::infinity();
    // ASSERT, because the next two checks mean nothing if the codec wrote the two values
    // differently.
    ASSERT_EQ (ProjectCodec::toJson (notANumber), ProjectCodec::toJson (infinite));
    EXPECT_TRUE (notANumber == infinite);
    // The null written for chance must still count as a change against the base.
    EXPECT_FALSE (notANumber == base);
}

// Each case changes one field. The expected flags say whether leaving out the active Section or
// leaving out names hides that change.
TEST (ProjectEquality, ComparisonsLeaveOutWhatTheyAreAskedTo)
{
    const auto base = TessaryTest::makeFullProject();

    // The two bools are the expected results of projectsEqual with only the matching leave-out
    // flag set.
    struct Case
    {
        const char* label;
        std::function<void (Project&)> apply;
        bool equalIgnoringActiveSection;
        bool equalIgnoringNames;
    };

    // The Section name case edits index 2, so the fixture must hold at least three Sections.
    const Case cases[] = {
        { "active Section", [] (Project& p) { p.activeSectionIndex = 0; },                        true,  false },
        { "instance name",  [] (Project& p) { p.identityName = "Other"; },                        false, true },
        { "Section name",   [] (Project& p) { p.sections[2].name = "Other"; },                    false, true },
        // A Pattern's name is part of what plays (it is what the dictionary and the strips show).
        { "Pattern name",   [] (Project& p) { firstPattern (p).name = "Other"; },                 false, false },
        { "note velocity",  [] (Project& p) { firstNote (p).velocity = 1; },                      false, false },
    };

    for (const auto& c : cases)
    {
        auto changed = base;
        c.apply (changed);

        // With default options everything is compared, so every case must count as a difference.
        EXPECT_FALSE (projectsEqual (base, changed)) << c.label;
        // The option braces follow the Case fields' order. The first flag leaves out the active
        // Section index; the second leaves out the instance and Section names.
        EXPECT_EQ (projectsEqual (base, changed, { true, false }), c.equalIgnoringActiveSection) << c.label;
        EXPECT_EQ (projectsEqual (base, changed, { false, true }), c.equalIgnoringNames) << c.label;
        // With both flags set, a change is hidden if either flag alone hides it. Each case touches
        // a single field, so no case needs both.
        EXPECT_EQ (projectsEqual (base, changed, { true, true }), c.equalIgnoringActiveSection || c.equalIgnoringNames) << c.label;
    }
}
