/*
 * Tests the chord-symbol parser and the pitch-class namer through tables of cases. Each parser
 * case gives an input and every field it should fill, or the exact error message it should return.
 * The naming cases build a 12-bit pitch-class mask and check the name produced for a given bass.
 * Two further tests pin down that an empty input writes nothing and that a successful parse resets
 * every field.
 */
#include "core/Harmony.h"

#include <gtest/gtest.h>

using namespace Tessary::Harmony;

namespace
{

// root and bass are pitch classes 0 to 11, and bass is -1 when there is no slash bass. intervals
// are semitones above the root and may pass 12, as 14 does in C6/9.
struct ParsedCase
{
    const char* text;
    int root;
    int bass;
    int bars;
    bool rest;
    const char* quality;
    std::vector<int> intervals;
};

struct FailedCase
{
    const char* text;
    const char* message;
};

// Sets bit n for pitch class n, so { C, E, G } gives 1 + 16 + 128 = 145, that is 0x91.
std::uint16_t maskOf (std::initializer_list<int> pitchClasses)
{
    std::uint16_t mask = 0;

    for (auto pitchClass : pitchClasses)
        mask = (std::uint16_t) (mask | (1u << pitchClass));

    return mask;
}

// Only flat names are given, so a sharp is written as the flat of the same number when building a
// case.
enum PitchClass { C = 0, Db = 1, D = 2, Eb = 3, E = 4, F = 5, Gb = 6, G = 7, Ab = 8, A = 9, Bb = 10, B = 11 };

} // namespace

TEST (ChordSymbol, parsesRootsQualitiesBassAndBars)
{
    // Spellings wrap around the octave, so Cb is 11 and B# is 0. The last slash followed by a note
    // name becomes the bass, so C6/9/E keeps 6/9 as quality and takes E as bass. A bare trailing
    // slash is ignored, spaces around the slash are allowed, and leading zeros in the bars suffix
    // are accepted. A rest can still carry a bass.
    const ParsedCase cases[] {
        { "C", 0, -1, 1, false, "", { 0, 4, 7 } },
        { "c", 0, -1, 1, false, "", { 0, 4, 7 } },
        { "Bbm7", 10, -1, 1, false, "m7", { 0, 3, 7, 10 } },
        { "Cb", 11, -1, 1, false, "", { 0, 4, 7 } },
        { "B#", 0, -1, 1, false, "", { 0, 4, 7 } },
        { "Db", 1, -1, 1, false, "", { 0, 4, 7 } },
        { "C#", 1, -1, 1, false, "", { 0, 4, 7 } },
        { "Cb5", 11, -1, 1, false, "5", { 0, 7 } },
        { "C6/9", 0, -1, 1, false, "6/9", { 0, 4, 7, 9, 14 } },
        { "C6/9/E", 0, 4, 1, false, "6/9", { 0, 4, 7, 9, 14 } },
        { "C/E", 0, 4, 1, false, "", { 0, 4, 7 } },
        { "C/", 0, -1, 1, false, "", { 0, 4, 7 } },
        { "C / E", 0, 4, 1, false, "", { 0, 4, 7 } },
        { "Cmaj7:4", 0, -1, 4, false, "maj7", { 0, 4, 7, 11 } },
        { "C/E:2", 0, 4, 2, false, "", { 0, 4, 7 } },
        { "Cmaj7:64", 0, -1, 64, false, "maj7", { 0, 4, 7, 11 } },
        { "C:0001", 0, -1, 1, false, "", { 0, 4, 7 } },
        { "R", 0, -1, 1, true, "", {} },
        { "R:2", 0, -1, 2, true, "", {} },
        { "R/E", 0, 4, 1, true, "", {} },
        { "  F#m7b5/C  ", 6, 0, 1, false, "m7b5", { 0, 3, 6, 10 } },
        { "C maj7", 0, -1, 1, false, "maj7", { 0, 4, 7, 11 } },
        { "Cmaj7#5", 0, -1, 1, false, "maj7#5", { 0, 4, 8, 11 } },
        { "Cmaj7(#5)", 0, -1, 1, false, "maj7(#5)", { 0, 4, 8, 11 } },
        { "C+", 0, -1, 1, false, "+", { 0, 4, 8 } },
        { "Caug", 0, -1, 1, false, "aug", { 0, 4, 8 } },
        { "Csus", 0, -1, 1, false, "sus", { 0, 5, 7 } },
        { "Bb9:2", 10, -1, 2, false, "9", { 0, 4, 7, 10, 14 } },
        { "Am13add11", 9, -1, 1, false, "m13add11", { 0, 3, 7, 10, 14, 17, 21 } },
        { "Ebmaj13(#11)", 3, -1, 1, false, "maj13(#11)", { 0, 4, 7, 11, 14, 18, 21 } },
        { "G7alt/Db", 7, 1, 1, false, "7alt", { 0, 4, 8, 10, 13, 15 } },
    };

    // ASSERT ends the test at the first case that fails to parse, since its field checks would
    // only compare leftover values.
    for (const auto& c : cases)
    {
        ChordSymbol symbol;
        const auto result = parseChordSymbol (c.text, symbol);
        ASSERT_TRUE (result.wasOk()) << c.text << ": " << result.getErrorMessage();
        EXPECT_EQ (symbol.root, c.root) << c.text;
        EXPECT_EQ (symbol.bass, c.bass) << c.text;
        EXPECT_EQ (symbol.bars, c.bars) << c.text;
        EXPECT_EQ (symbol.rest, c.rest) << c.text;
        EXPECT_EQ (symbol.quality, c.quality) << c.text;
        EXPECT_EQ (symbol.intervals, c.intervals) << c.text;
    }
}

TEST (ChordSymbol, failsWithItsMessages)
{
    // Bars must be plain digits right after the colon: a sign, letters or anything following them
    // give the malformed message, and numbers outside 1 to 64 give the range message. Quality is
    // matched case by case, so Maj7 and min are rejected though maj7 and m7 pass. The message
    // quotes what is left once the bass is taken, so C/E/G quotes only '/E'.
    const FailedCase cases[] {
        { "", "chord symbol must not be empty" },
        { "   ", "chord symbol must not be empty" },
        { "C:", "bars suffix must be a positive integer" },
        { "C:x", "bars suffix must be a positive integer" },
        { "C:+2", "bars suffix must be a positive integer" },
        { "C:-1", "bars suffix must be a positive integer" },
        { "C:2/E", "bars suffix must be a positive integer" },
        { "C:0", "bars suffix must be between 1 and 64" },
        { "C:65", "bars suffix must be between 1 and 64" },
        // Long digit strings must stay out of range rather than wrap into it.
        { "C:4294967297", "bars suffix must be between 1 and 64" },
        { "C:18446744073709551617", "bars suffix must be between 1 and 64" },
        { "C:99999999999999999999999999999999999999", "bars suffix must be between 1 and 64" },
        { "r", "invalid chord root" },
        { "H", "invalid chord root" },
        { "/E", "invalid chord root" },
        { "#", "invalid chord root" },
        { ":2", "invalid chord root" },
        { "C/Em", "unsupported chord quality '/Em'" },
        { "C/E/G", "unsupported chord quality '/E'" },
        { "CMaj7", "unsupported chord quality 'Maj7'" },
        { "Cmin", "unsupported chord quality 'min'" },
        { "C\xc3\xb8", "unsupported chord quality '\xc3\xb8'" },
    };

    for (const auto& c : cases)
    {
        ChordSymbol symbol;
        // Input and message both go through fromUTF8, so the multi-byte case reaches the parser as
        // one character and is compared as that character.
        const auto result = parseChordSymbol (juce::String::fromUTF8 (c.text), symbol);
        EXPECT_TRUE (result.failed()) << c.text;
        EXPECT_EQ (result.getErrorMessage(), juce::String::fromUTF8 (c.message)) << c.text;
    }
}

// An input that is empty after trimming fails before any field of the output is written.
TEST (ChordSymbol, emptyInputLeavesTheOutputUntouched)
{
    ChordSymbol symbol;
    symbol.root = 5;
    symbol.quality = "m7";
    EXPECT_TRUE (parseChordSymbol ("  ", symbol).failed());
    EXPECT_EQ (symbol.root, 5);
    EXPECT_EQ (symbol.quality, "m7");
}

// A successful parse starts from the defaults (root 0, bass -1, bars 1, empty quality and
// intervals), whatever an earlier parse left there.
TEST (ChordSymbol, reparsingResetsEarlierFields)
{
    ChordSymbol symbol;
    ASSERT_TRUE (parseChordSymbol ("F#m7/A:3", symbol).wasOk());
    ASSERT_TRUE (parseChordSymbol ("R", symbol).wasOk());
    EXPECT_TRUE (symbol.rest);
    EXPECT_EQ (symbol.root, 0);
    EXPECT_EQ (symbol.bass, -1);
    EXPECT_EQ (symbol.bars, 1);
    EXPECT_TRUE (symbol.quality.isEmpty());
    EXPECT_TRUE (symbol.intervals.empty());
}

// A name comes from the mask and the bass alone, and a bass other than the root adds a slash, as
// in C/E. Sets outside the simple shapes are expected to name a chord inside them: C, E, Gb names
// C, and C, E, G, Bb, Eb names C7. C, D, G reads as Gsus4 over C, and G, B, D, F over B reads as
// Bdim. Names use sharps, so Db major is C# and a bass of Eb prints as D#.
TEST (ChordNaming, namesTheListedSets)
{
    struct Case { std::initializer_list<int> pitchClasses; int bass; const char* name; };

    const Case cases[] {
        { { C, E, G }, C, "C" },
        { { C, E, G }, E, "C/E" },
        { { C, Eb, G }, C, "Cm" },
        { { C, E, G, B }, C, "Cmaj7" },
        { { C, E, G, Bb }, C, "C7" },
        { { C, Eb, G, Bb }, C, "Cm7" },
        { { C, Eb, Gb, A }, C, "Cdim7" },
        { { C, Eb, Gb, Bb }, C, "Cm7b5" },
        { { C, E, Ab }, C, "Caug" },
        { { C, Eb, Gb }, C, "Cdim" },
        { { C, F, G }, C, "Csus4" },
        { { C, G }, C, "C5" },
        { { C }, C, "C" },
        { { C, D, G }, C, "Gsus4/C" },
        { { C, D, E, G }, C, "Csus2" },
        { { C, E, Gb }, C, "C" },
        { { G, B, D, F }, B, "Bdim" },
        { { C, E, G, Bb, Eb }, C, "C7" },
        { { D, F, A, C }, D, "Dm7" },
        { { A }, Eb, "A/D#" },
        // MIDI notes count by their pitch class: 64 is E, -8 is E too.
        { { C, E, G }, 64, "C/E" },
        { { C, E, G }, -8, "C/E" },
        { { Db, F, Ab }, Db, "C#" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (describePitchClasses (maskOf (c.pitchClasses), c.bass), c.name)
            << c.name << " over bass " << c.bass;
}

// An empty mask gives no name whatever the bass.
TEST (ChordNaming, setsWithoutPitchClassesHaveNoName)
{
    EXPECT_EQ (describePitchClasses (0, 0), "");
    EXPECT_EQ (describePitchClasses (0, 7), "");
    // Bits above pitch class 11 carry no note.
    EXPECT_EQ (describePitchClasses (0xf000, 3), "");
    // High bits mixed with real notes leave the name as the notes alone would give it.
    EXPECT_EQ (describePitchClasses ((std::uint16_t) (0xf000 | maskOf ({ C, E, G })), C), "C");
}
