/*
 * Tests that TimelineCompiler::compile flattens a Project's Sections, each a sequence of Patterns
 * with their own repeat counts, into one compiled timeline per Section. It also checks the
 * per-note transforms: quantize, swing, humanize, end clamping, probability, octave and a seeded
 * id hash. The helpers build minimal one-Section Projects. compileOk and compileSingle run the
 * compiler and hand back the result or its single note, recording a test failure when the shape is
 * wrong. compile reports failure through its result and leaves the caller's shared pointer as it
 * was unless it succeeds.
 */
#include "core/TimelineCompiler.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace Tessary;

namespace
{

// Every other NoteEvent field keeps its default. Tests that need duration, target, octave,
// importance or chance set them on the returned copy.
NoteEvent makeNote (const juce::String& id, double startBeat, int velocity = 96)
{
    NoteEvent note;
    note.id = id;
    note.startBeat = startBeat;
    note.velocity = velocity;
    return note;
}

// Only one voice, id 0, is declared. A test whose note uses voiceId 1 pushes that voice itself
// before compiling.
Performance makePattern (const juce::String& name, double lengthBeats, std::vector<NoteEvent> notes = {},
                         Quantization quantization = Quantization::sixteenth)
{
    Performance pattern;
    pattern.name = name;
    pattern.category = "Tests";
    pattern.lengthBeats = lengthBeats;
    pattern.quantization = quantization;
    pattern.voices.push_back ({ 0, "Voice 1" });
    pattern.notes = std::move (notes);
    return pattern;
}

// The Project's other fields, such as midiChannel, keep their defaults, which compile accepts
// here.
Project makeProject (std::vector<Performance> sequence, int sectionRepeats = 1)
{
    Section section;
    section.sequence = std::move (sequence);
    section.repeatCount = sectionRepeats;

    Project project;
    project.sections.push_back (section);
    return project;
}

// A Pattern filled to the per-Pattern limit: notes plus pedal events.
Performance makeFullPattern (const juce::String& name, int noteCount, int pedalCount)
{
    // With 256 beats, note starts (i % 1024) x 0.25 reach at most 255.75, and pedal i at i x 0.5
    // stays well inside for the 48 pedals used, so no event is clamped.
    auto pattern = makePattern (name, 256.0);

    for (int i = 0; i < noteCount; ++i)
        pattern.notes.push_back (makeNote ("n" + juce::String (i), (i % 1024) * 0.25));

    for (int i = 0; i < pedalCount; ++i)
        pattern.pedal.push_back ({ "p" + juce::String (i), i * 0.5, 0.25, 100 });

    return pattern;
}

// On failure this records a non-fatal failure carrying the compiler's message and returns null, so
// callers must check for null before dereferencing.
std::shared_ptr<const CompiledProject> compileOk (const Project& project)
{
    std::shared_ptr<const CompiledProject> compiled;
    const auto result = TimelineCompiler::compile (project, compiled);
    EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
    return compiled;
}

// Compiles a one-note Pattern and returns its compiled note.
CompiledNote compileSingle (const Performance& pattern)
{
    const auto compiled = compileOk (makeProject ({ pattern }));

    // Returning a default note after ADD_FAILURE lets the caller's own expectation fail on a value
    // instead of indexing an empty vector.
    if (compiled == nullptr || compiled->sections.size() != 1 || compiled->sections[0].notes.size() != 1)
    {
        ADD_FAILURE() << "expected one compiled note";
        return {};
    }

    return compiled->sections[0].notes[0];
}

} // namespace

TEST (TimelineCompiler, laysOutSectionAndPatternRepeatsOutermostFirst)
{
    auto a = makePattern ("A", 3.0, { makeNote ("a", 0.0, 10) });
    a.repeatCount = 2;
    a.pedal.push_back ({ "pa", 1.0, 0.5, 90 });
    auto b = makePattern ("B", 1.5, { makeNote ("b", 0.5, 20) });

    auto project = makeProject ({ a, b }, 2);
    project.midiChannel = 5;
    const auto compiled = compileOk (project);
    ASSERT_NE (compiled, nullptr);
    ASSERT_EQ (compiled->sections.size(), 1u);

    const auto& timeline = compiled->sections[0];
    EXPECT_EQ (timeline.midiChannel, 5);
    // One Section pass is A twice (2 x 3 beats) plus B (1.5) = 7.5 beats, and the Section plays
    // twice, giving 15.
    EXPECT_DOUBLE_EQ (timeline.lengthBeats, 2.0 * (2.0 * 3.0 + 1.5));

    // A A B A A B
    const std::vector<std::pair<double, int>> expectedNotes { { 0.0, 10 }, { 3.0, 10 }, { 6.5, 20 },
                                                              { 7.5, 10 }, { 10.5, 10 }, { 14.0, 20 } };
    // The Section repeat is outermost and the Pattern repeats sit inside it. B's note at 0.5 lands
    // at 6.5, after A's two 3-beat passes, and the second Section pass starts at 7.5.
    ASSERT_EQ (timeline.notes.size(), expectedNotes.size());

    for (size_t i = 0; i < expectedNotes.size(); ++i)
    {
        EXPECT_DOUBLE_EQ (timeline.notes[i].startBeat, expectedNotes[i].first) << i;
        EXPECT_EQ (timeline.notes[i].velocity, expectedNotes[i].second) << i;
    }

    // Only A has a pedal, at 1.0. A's pass starts of 0, 3, 7.5 and 10.5 place it at 1.0, 4.0, 8.5
    // and 11.5, and its duration and value are copied unchanged.
    const std::vector<double> expectedPedals { 1.0, 4.0, 8.5, 11.5 };
    ASSERT_EQ (timeline.pedals.size(), expectedPedals.size());

    for (size_t i = 0; i < expectedPedals.size(); ++i)
    {
        EXPECT_DOUBLE_EQ (timeline.pedals[i].startBeat, expectedPedals[i]) << i;
        EXPECT_DOUBLE_EQ (timeline.pedals[i].durationBeats, 0.5);
        EXPECT_EQ (timeline.pedals[i].value, 90);
    }
}

TEST (TimelineCompiler, sortsByStartAndCopiesNoteFields)
{
    auto late = makeNote ("late", 3.0, 70);
    late.durationBeats = 7.5;   // not shortened at the Pattern end
    late.voiceId = 1;
    late.target = { TargetBasis::fixed, -5, 42, -2 };
    // Notes arrive as 3.0, 1.0, 0.0 and pedals as 2.0, 0.5. The checked output order shows that
    // compile sorts by start rather than keeping input order.
    auto pattern = makePattern ("P", 4.0, { late, makeNote ("early", 1.0, 80), makeNote ("first", 0.0, 90) });
    pattern.voices.push_back ({ 1, "Voice 2" });
    pattern.pedal = { { "p2", 2.0, 1.0, 5 }, { "p1", 0.5, 1.0, 6 } };

    const auto compiled = compileOk (makeProject ({ pattern }));
    ASSERT_NE (compiled, nullptr);
    const auto& timeline = compiled->sections[0];

    ASSERT_EQ (timeline.notes.size(), 3u);
    EXPECT_EQ (timeline.notes[0].velocity, 90);
    EXPECT_EQ (timeline.notes[1].velocity, 80);
    const auto& copied = timeline.notes[2];
    EXPECT_DOUBLE_EQ (copied.startBeat, 3.0);
    EXPECT_DOUBLE_EQ (copied.durationBeats, 7.5);
    EXPECT_EQ (copied.voiceId, 1);
    EXPECT_EQ (copied.target.basis, TargetBasis::fixed);
    EXPECT_EQ (copied.target.index, -5);
    EXPECT_EQ (copied.target.fixedMidiNote, 42);
    EXPECT_EQ (copied.target.chromaticOffset, -2);

    ASSERT_EQ (timeline.pedals.size(), 2u);
    EXPECT_EQ (timeline.pedals[0].value, 6);
    EXPECT_EQ (timeline.pedals[1].value, 5);
}

TEST (TimelineCompiler, eventCountGuardIsPerSectionAndCountsRepeats)
{
    // 2048 events, each Pattern played 8 times: 16384 per Pattern in the Section.
    auto full = makeFullPattern ("Full", 2000, 48);
    full.repeatCount = 8;

    // Two Sections of exactly 32768: one through its own repeat count, one through two Patterns.
    auto atLimit = makeProject ({ full }, 2);
    // A throwaway Project's only Section supplies the Pattern twice at a Section repeat of 1: 2 x
    // 16384 = 32768.
    atLimit.sections.push_back (makeProject ({ full, full }).sections[0]);

    const auto compiled = compileOk (atLimit);
    ASSERT_NE (compiled, nullptr);
    ASSERT_EQ (compiled->sections.size(), 2u);

    for (const auto& timeline : compiled->sections)
        EXPECT_EQ (timeline.notes.size() + timeline.pedals.size(), 32768u);

    // One event more in the second Section fails, and the previous compiled project stays.
    auto overLimit = atLimit;
    // The extra Pattern makes the second Section 32769 events while the first stays at 32768. The
    // limit is therefore checked per Section, not summed over the Project.
    overLimit.sections[1].sequence.push_back (makePattern ("Extra", 1.0, { makeNote ("x", 0.0) }));

    auto kept = compiled;
    const auto result = TimelineCompiler::compile (overLimit, kept);
    EXPECT_TRUE (result.failed());
    EXPECT_EQ (result.getErrorMessage(), "Repeated section exceeds 32768 events; reduce its repeat counts or notes");
    // The shared pointer still refers to the earlier object, so the failed compile did not write
    // its output.
    EXPECT_EQ (kept, compiled);

    // The Section's own repeat count multiplies as well.
    auto repeatedTooOften = makeProject ({ full }, 3);
    std::shared_ptr<const CompiledProject> none;
    EXPECT_EQ (TimelineCompiler::compile (repeatedTooOften, none).getErrorMessage(),
               "Repeated section exceeds 32768 events; reduce its repeat counts or notes");
    EXPECT_EQ (none, nullptr);
}

TEST (TimelineCompiler, invalidProjectReturnsTheValidationMessageAndKeepsThePreviousResult)
{
    const auto valid = makeProject ({ makePattern ("P", 4.0, { makeNote ("n", 0.0) }) });
    auto previous = compileOk (valid);
    ASSERT_NE (previous, nullptr);

    auto invalid = valid;
    // Channel 0 falls outside 1..16. The message names the field by its path from the Project
    // root.
    invalid.midiChannel = 0;
    auto kept = previous;
    const auto result = TimelineCompiler::compile (invalid, kept);
    EXPECT_EQ (result.getErrorMessage(), "$.midiChannel: must be between 1 and 16");
    EXPECT_EQ (kept, previous);

    // A default project has no Sections and does not compile either.
    EXPECT_TRUE (TimelineCompiler::compile (Project {}, kept).failed());
    EXPECT_EQ (kept, previous);

    // Success replaces the reference with a new object.
    auto replaced = previous;
    EXPECT_TRUE (TimelineCompiler::compile (valid, replaced).wasOk());
    // Even the same valid Project yields a new object, so anyone still holding the old result
    // keeps it unchanged.
    EXPECT_NE (replaced, previous);
}

TEST (TimelineCompiler, quantizeSwingAndClampGiveTheDocumentedStarts)
{
    struct Case
    {
        Quantization quantization;
        double swing;
        double startBeat;
        double expected;
    };

    // Starts snap to the grid, rounding halves upward, and are then clamped below the 4-beat end.
    // For example, 3.9 on a quarter grid rounds to 4.0 and is clamped to 4.0 - 0.001 = 3.999, and
    // 0.37 on a sixteenth grid rounds down to 0.25.
    const Case cases[] {
        { Quantization::quarter, 0.0, 3.9, 3.999 },           // rounds to 4.0, clamped to the Pattern
        { Quantization::quarter, 0.0, 1.5, 2.0 },             // halves round away from zero
        { Quantization::sixteenth, 0.0, 0.125, 0.25 },
        { Quantization::sixteenth, 0.0, 0.37, 0.25 },
        { Quantization::thirtySecond, 0.0, 0.0625, 0.125 },
        { Quantization::thirtySecond, 0.0, 0.06, 0.0 },
        { Quantization::free, 0.0, 0.37, 0.37 },
        { Quantization::eighth, 0.5, 0.5, 0.58 },
        { Quantization::eighth, 0.5, 0.0, 0.0 },
        { Quantization::eighth, 0.5, 1.0, 1.0 },
        { Quantization::free, 0.5, 0.75, 0.83 },              // any start in a beat's second half swings
        { Quantization::sixteenth, 0.5, 0.74, 0.83 },         // quantized to 0.75 first, then swung
        { Quantization::sixteenth, 0.5, 0.49, 0.58 },         // quantized onto the off-beat
        { Quantization::free, 1.0, 0.49996, 0.65996 },        // just below the off-beat still counts
        { Quantization::free, 1.0, 0.4999, 0.4999 },
        { Quantization::free, 1.0, 3.9, 3.999 },              // swung past the end, clamped
    };

    // These cases fit swing moving any start in a beat's second half later by swing x 0.16 beats
    // after quantizing. At swing 0.5, 0.5 becomes 0.58. At swing 1.0, 0.49996 is accepted as on
    // the off-beat and becomes 0.65996, while 0.4999 is not moved.
    for (const auto& c : cases)
    {
        // Each case compiles its own one-note, 4-beat Pattern, so the clamp bound is always 3.999.
        auto pattern = makePattern ("P", 4.0, { makeNote ("n", c.startBeat) }, c.quantization);
        pattern.swing = c.swing;
        EXPECT_NEAR (compileSingle (pattern).startBeat, c.expected, 1e-12)
            << "quantization " << (int) c.quantization << ", swing " << c.swing << ", start " << c.startBeat;
    }
}

TEST (TimelineCompiler, variationHashIsSeededFnv1aOfTheId)
{
    struct Case
    {
        const char* id;
        std::uint32_t seed;
        std::uint32_t expected;
    };

    // With seed 0 the values are the standard 32-bit FNV-1a test vectors.
    const Case cases[] {
        { "a", 0, 0xe40c292cu },
        { "foobar", 0, 0xbf9cf968u },
        { "note-1", 1, 0xbca5a3e2u },
        { "note-1", 2, 0xe8b5ca2du },
        { "\xc3\xa9", 0, 0x1e9de8c1u },   // hashed as its UTF-8 bytes
    };

    for (const auto& c : cases)
    {
        // The id goes through fromUTF8 so the two-byte case reaches the compiler as one character
        // whose UTF-8 bytes are what gets hashed.
        auto pattern = makePattern ("P", 4.0, { makeNote (juce::String::fromUTF8 (c.id), 1.0) });
        // The seed enters the hash, so the same id gives different values for seeds 1 and 2.
        pattern.variationSeed = c.seed;
        const auto note = compileSingle (pattern);
        EXPECT_EQ (note.variationHash, c.expected) << c.id << " seed " << c.seed;
        EXPECT_DOUBLE_EQ (note.startBeat, 1.0);   // without humanize the start stays on the grid
    }
}

TEST (TimelineCompiler, humanizeOffsetIsRepeatableAndFollowsTheSeed)
{
    struct Case
    {
        const char* id;
        std::uint32_t seed;
        double humanize;
        double startBeat;
        double expected;
    };

    // Offsets: humanize x (2 x xorshift(hash) / (2^32 - 1) - 1) x 0.04 beats.
    const Case cases[] {
        { "note-1", 1, 1.0, 1.0, 1.0 - 0.03378285262588943 },
        { "note-1", 1, 0.5, 1.0, 1.0 - 0.5 * 0.03378285262588943 },
        { "note-1", 2, 1.0, 1.0, 1.0 - 0.0050096489966403816 },
        { "note-2", 1, 1.0, 1.0, 1.0 + 0.03574822712590644 },
        { "note-1", 1, 1.0, 0.0, 0.0 },                       // an early jitter at the start is clamped
        { "note-2", 1, 1.0, 3.75, 3.75 + 0.03574822712590644 },
        { "n", 1, 1.0, 3.75, 3.75 + 0.03239175114603521 },
    };

    // The offset depends only on the note's id, the seed and humanize. A second compile is
    // therefore compared with EXPECT_EQ, for an identical start, not a near one.
    for (const auto& c : cases)
    {
        auto pattern = makePattern ("P", 4.0, { makeNote (c.id, c.startBeat) });
        pattern.variationSeed = c.seed;
        // Humanize scales the offset linearly: 0.5 gives half of note-1's 0.0338 shift. The note-1
        // case at beat 0 would move to about -0.034 and is clamped to 0.
        pattern.humanize = c.humanize;
        const auto first = compileSingle (pattern);
        EXPECT_NEAR (first.startBeat, c.expected, 1e-12) << c.id << " seed " << c.seed;
        EXPECT_EQ (compileSingle (pattern).startBeat, first.startBeat);
    }
}

TEST (TimelineCompiler, probabilityAndOctaveCombineNoteAndPatternValues)
{
    struct Case
    {
        double importance;
        double density;
        double chance;
        double expected;
    };

    // These cases fit probability = chance x (density + 0.35 x importance), capped at 1. The first
    // gives 1 x (1 + 0.175) = 1.175, which is capped to 1, and the second gives 0.5 x (0 + 0.35) =
    // 0.175.
    const Case cases[] {
        { 0.5, 1.0, 1.0, 1.0 },     // 1.175, clamped
        { 1.0, 0.0, 0.5, 0.175 },
        { 0.0, 0.5, 0.5, 0.25 },
        { 0.2, 0.0, 1.0, 0.07 },
        { 1.0, 1.0, 0.0, 0.0 },
    };

    for (const auto& c : cases)
    {
        auto note = makeNote ("n", 0.0);
        note.importance = c.importance;
        note.chance = c.chance;
        auto pattern = makePattern ("P", 4.0, { note });
        pattern.density = c.density;
        EXPECT_NEAR (compileSingle (pattern).probability, c.expected, 1e-12)
            << c.importance << " " << c.density << " " << c.chance;
    }

    // Each tuple is Pattern registerOffset, note octave, expected. The cases fit their sum held
    // within -6..6: -3 + -4 = -7 gives -6, 3 + 4 = 7 gives 6, and 2 + -1 = 1 is kept.
    const std::tuple<int, int, int> octaves[] { { -3, -4, -6 }, { 3, 4, 6 }, { 2, -1, 1 }, { 0, -4, -4 } };

    for (const auto& [registerOffset, octave, expected] : octaves)
    {
        auto note = makeNote ("n", 0.0);
        note.octave = octave;
        auto pattern = makePattern ("P", 4.0, { note });
        pattern.registerOffset = registerOffset;
        EXPECT_EQ (compileSingle (pattern).octave, expected) << registerOffset << " " << octave;
    }
}

TEST (TimelineCompiler, pedalEventsKeepTheirExactStarts)
{
    auto pattern = makePattern ("P", 4.0, {}, Quantization::quarter);
    pattern.swing = 1.0;
    pattern.humanize = 1.0;
    pattern.pedal.push_back ({ "p", 0.53, 2.0, 64 });

    // A note at 0.53 on a quarter grid would move to 0.5, and swing and humanize would shift it
    // further. The pedal must land at the 2-beat Before Pattern's end plus exactly 0.53.
    const auto compiled = compileOk (makeProject ({ makePattern ("Before", 2.0), pattern }));
    ASSERT_NE (compiled, nullptr);
    ASSERT_EQ (compiled->sections[0].pedals.size(), 1u);
    EXPECT_DOUBLE_EQ (compiled->sections[0].pedals[0].startBeat, 2.53);
}

TEST (TimelineCompiler, patternShorterThanTheEndMarginKeepsItsNotesInside)
{
    // Clamping to (length - 0.001) would move these notes before the Pattern's own start,
    // into the Pattern before it.
    auto tiny = makePattern ("Tiny", 0.0005, { makeNote ("a", 0.0), makeNote ("b", 0.0004) }, Quantization::free);
    tiny.humanize = 1.0;
    tiny.repeatCount = 2;

    const auto compiled = compileOk (makeProject ({ makePattern ("Before", 1.0, { makeNote ("x", 0.0) }), tiny }));
    ASSERT_NE (compiled, nullptr);
    const auto& timeline = compiled->sections[0];
    // Before contributes one note and Tiny played twice contributes four.
    ASSERT_EQ (timeline.notes.size(), 5u);

    EXPECT_DOUBLE_EQ (timeline.notes[0].startBeat, 0.0);

    // Both of Tiny's first-pass notes, b at 0.0004 included, land on the Pattern's start at beat
    // 1.0. With a length under the 0.001 margin, the clamp keeps them at the Pattern's start
    // instead of letting humanize or the end margin move them.
    for (size_t i = 1; i < 3; ++i)
        EXPECT_DOUBLE_EQ (timeline.notes[i].startBeat, 1.0);

    // The second pass starts 0.0005 later, at 1.0005, and both notes again sit on that start.
    for (size_t i = 3; i < 5; ++i)
        EXPECT_DOUBLE_EQ (timeline.notes[i].startBeat, 1.0005);

    // No start may lie before beat 0 or at or past the Section's end, here 1.001.
    for (const auto& note : timeline.notes)
    {
        EXPECT_GE (note.startBeat, 0.0);
        EXPECT_LT (note.startBeat, timeline.lengthBeats);
    }
}
