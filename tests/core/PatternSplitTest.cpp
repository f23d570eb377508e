/*
 * Checks splitPattern, which cuts one source Pattern into a chain of fragments of a given beat
 * length, names each with a letter suffix and lists the whole pass once per repeat of the source.
 * The tests build sources with sourceOf and compare the returned chain entry by entry: fragment
 * lengths, names, repeat counts, which fragment each note and pedal event lands in and at what
 * start, and the settings every fragment inherits. Failing calls must hand back a message and
 * leave the caller's chain exactly as it was, which untouchedChain and isUntouched detect. Long
 * names are checked against shortenedOneByOne, a direct model of the trimming rule.
 */
#include "ProjectCodecFixtures.h"

#include "core/PatternSplit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Tessary;
using namespace TessaryTest;

namespace
{

// Non-finite values for the refusal cases, used both as fragment lengths and as source lengths.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// The fixture pattern's notes are cleared, so a fragment holds events only when a test adds them
// and only length, repeat count and name shape the result.
Performance sourceOf (double lengthBeats, int repeatCount, const juce::String& name = "Riff")
{
    auto source = makePattern (name);
    source.notes.clear();
    source.lengthBeats = lengthBeats;
    source.repeatCount = repeatCount;
    return source;
}

/** A chain that a failed split must leave exactly as it was. */
std::vector<Performance> untouchedChain()
{
    return { makePattern ("Kept A"), makePattern ("Kept B") };
}

// Checks the count, both names and the first entry's note count, so a chain that was cleared,
// appended to, reordered or replaced fails.
bool isUntouched (const std::vector<Performance>& chain)
{
    return chain.size() == 2 && chain[0].name == "Kept A" && chain[1].name == "Kept B"
           && chain[0].notes.size() == 2;
}

TEST (PatternSplit, CutsIntoFragmentsAndRepeatsTheList)
{
    // suffixes holds one letter per chain entry across all passes; lengths covers only the first
    // pass and is indexed modulo its size for the later ones.
    struct Case
    {
        double lengthBeats;
        double fragmentBeats;
        int repeatCount;
        const char* suffixes; // one letter per chain entry
        std::vector<double> lengths; // of the first pass
    };

    // Worked cases: 10 beats at 4 gives fragments of 4, 4 and 2; 4.5 at 4 leaves a 0.5 tail; 64 at
    // 8 repeated twice gives 8 fragments and 16 entries; 3 beats with repeat 8 stays one fragment
    // copied 8 times.
    const Case cases[] = {
        { 8,   8, 1, "A",                { 8 } },
        { 4,   8, 1, "A",                { 4 } },
        { 10,  4, 1, "ABC",              { 4, 4, 2 } },
        { 12,  4, 1, "ABC",              { 4, 4, 4 } },      // a whole multiple gives that multiple
        { 4.5, 4, 1, "AB",               { 4, 0.5 } },
        { 128, 8, 1, "ABCDEFGHIJKLMNOP", std::vector<double> (16, 8.0) },
        { 64,  8, 2, "ABCDEFGHABCDEFGH", std::vector<double> (8, 8.0) }, // 16 / 2 = 8 fragments, just fits
        { 12,  4, 2, "ABCABC",           { 4, 4, 4 } },
        { 3,   4, 8, "AAAAAAAA",         { 3 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.lengthBeats) + " / " + juce::String (c.fragmentBeats) + " x " + juce::String (c.repeatCount));
        std::vector<Performance> chain;
        // The chain starts empty, so every entry checked below was written by the split.
        ASSERT_TRUE (splitPattern (sourceOf (c.lengthBeats, c.repeatCount), c.fragmentBeats, chain).wasOk());

        const juce::String suffixes (c.suffixes);
        ASSERT_EQ ((int) chain.size(), suffixes.length());

        for (size_t i = 0; i < chain.size(); ++i)
        {
            // The letter restarts each pass: 12 beats at 4 with repeat 2 gives Riff A, B, C, A, B,
            // C.
            EXPECT_EQ (chain[i].name, "Riff " + suffixes.substring ((int) i, (int) i + 1));
            EXPECT_EQ (chain[i].lengthBeats, c.lengths[i % c.lengths.size()]);
            // Repetition is expressed by copying fragments into the chain, so each entry plays
            // once even when the source's repeat count was 8.
            EXPECT_EQ (chain[i].repeatCount, 1);
        }
    }
}

TEST (PatternSplit, RefusesWhatCannotBeSplitAndLeavesTheOutputAlone)
{
    const auto fragmentMessage = "Pattern fragment length must be positive and finite";
    const auto lengthMessage = "Pattern length must be positive and finite";
    const auto divideMessage = "Pattern could not be divided into fragments";

    struct Case
    {
        double lengthBeats;
        double fragmentBeats;
        int repeatCount;
        const char* message;
    };

    // The fragment length is checked first, so a NaN source with a zero fragment still reports the
    // fragment. The accepted and refused cases together put the edge at 16 chain entries (128 at 8
    // fits, 128 at 4 and 17 at 1 do not) and at repeat counts 1 to 8. The tiny fragments give
    // 4e300 fragments, an infinite count, and 3e9, which is beyond an int.
    const Case cases[] = {
        // The fragment is looked at before the source.
        { 4,   0,         1, fragmentMessage },
        { 4,   -1,        1, fragmentMessage },
        { 4,   nan,       1, fragmentMessage },
        { 4,   infinity,  1, fragmentMessage },
        { 4,   -infinity, 1, fragmentMessage },
        { nan, 0,         1, fragmentMessage },
        { 0,        4, 1, lengthMessage },
        { -4,       4, 1, lengthMessage },
        { nan,      4, 1, lengthMessage },
        { infinity, 4, 1, lengthMessage },
        { 128, 4, 1, divideMessage }, // 32 fragments
        { 64,  8, 3, divideMessage }, // 16 / 3 = 5 < 8
        { 4,   8, 0, divideMessage }, // the repeat count is checked even for one fragment
        { 4,   8, 9, divideMessage },
        { 4,   8, -1, divideMessage },
        // Tiny fragments: the count is far beyond an int (or infinite) and must fail as a number,
        // not wrap into "one fragment" when converted.
        { 4, 1.0e-300,                                1, divideMessage },
        { 4, std::numeric_limits<double>::denorm_min(), 1, divideMessage },
        { 4, 4.0 / 3.0e9,                             1, divideMessage },
        { 17, 1,                                      1, divideMessage },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.lengthBeats) + " / " + juce::String (c.fragmentBeats) + " x " + juce::String (c.repeatCount));
        // A fresh two-entry chain per case, so a write by an earlier case cannot mask one by this
        // case.
        auto chain = untouchedChain();
        const auto result = splitPattern (sourceOf (c.lengthBeats, c.repeatCount), c.fragmentBeats, chain);
        // Compared as std::string so a mismatch prints both messages.
        EXPECT_EQ (result.getErrorMessage().toStdString(), std::string (c.message));
        EXPECT_TRUE (isUntouched (chain));
    }
}

TEST (PatternSplit, PlacesEventsByTheirStart)
{
    // 10 beats cut at 4 gives fragments starting at 0, 4 and 8, the last 2 beats long; repeat 2
    // doubles the pass to 6 entries.
    auto source = sourceOf (10, 2);
    source.voices.push_back (makeVoice (3, "Bass"));
    source.quantization = Quantization::eighth;
    source.swing = 0.25;
    source.humanize = 0.5;
    source.registerOffset = -1;
    source.variationSeed = 99;

    auto note = [] (const char* id, double start, double duration)
    {
        auto n = makeNote (id, start, 3);
        n.durationBeats = duration;
        n.velocity = 70;
        n.octave = 2;
        n.target.basis = TargetBasis::scale;
        n.target.index = 5;
        return n;
    };

    // Source order, deliberately not sorted by time.
    source.notes = { note ("late", 9.5, 0.5), note ("edge", 4.0, 1.0), note ("long", 3.99, 2.0),
                     note ("first", 0.0, 0.25), note ("before", -1.0, 0.5), note ("after", 12.0, 0.5) };

    // Starts at 7.99, so it belongs to the second fragment at 3.99 and keeps its 3 beats past that
    // fragment's end.
    PedalEvent pedal;
    pedal.id = "hold";
    pedal.startBeat = 7.99;
    pedal.durationBeats = 3.0;
    pedal.value = 100;
    source.pedal = { pedal };

    std::vector<Performance> chain;
    ASSERT_TRUE (splitPattern (source, 4, chain).wasOk());
    ASSERT_EQ (chain.size(), 6u);

    auto startsOf = [] (const Performance& p)
    {
        std::vector<std::pair<juce::String, double>> starts;

        for (const auto& n : p.notes)
            starts.emplace_back (n.id, n.startBeat);

        return starts;
    };

    using Starts = std::vector<std::pair<juce::String, double>>;
    // A note may last past its fragment's end; events outside the Pattern go to the first or last.
    EXPECT_EQ (startsOf (chain[0]), (Starts { { "long", 3.99 }, { "first", 0.0 }, { "before", -1.0 } }));
    // "edge" starts exactly at 4.0 and opens the second fragment at 0, so a fragment takes starts
    // from its own start up to, but not including, its end.
    EXPECT_EQ (startsOf (chain[1]), (Starts { { "edge", 0.0 } }));
    // "late" at 9.5 moves to 1.5; "after" at 12 lies past the 10-beat end and goes to the last
    // fragment shifted by the same 8 beats, giving 4.0, just as "before" at -1 stays at -1 in the
    // first.
    EXPECT_EQ (startsOf (chain[2]), (Starts { { "late", 1.5 }, { "after", 4.0 } }));

    // "long" starts at 3.99 and keeps its 2-beat duration although it sounds past beat 4.
    EXPECT_EQ (chain[0].notes[0].durationBeats, 2.0);
    EXPECT_EQ (chain[2].notes[0].voiceId, 3);
    EXPECT_EQ (chain[2].notes[0].velocity, 70);
    EXPECT_EQ (chain[2].notes[0].octave, 2);
    EXPECT_EQ (chain[2].notes[0].target.basis, TargetBasis::scale);
    EXPECT_EQ (chain[2].notes[0].target.index, 5);

    ASSERT_TRUE (chain[0].pedal.empty());
    ASSERT_EQ (chain[1].pedal.size(), 1u);
    // 7.99 minus 4 is not exactly 3.99 in binary floating point, hence the tolerance.
    EXPECT_NEAR (chain[1].pedal[0].startBeat, 3.99, 1.0e-12);
    EXPECT_EQ (chain[1].pedal[0].durationBeats, 3.0);
    EXPECT_EQ (chain[1].pedal[0].value, 100);
    EXPECT_TRUE (chain[2].pedal.empty());

    for (size_t i = 0; i < chain.size(); ++i)
    {
        SCOPED_TRACE (i);
        const auto& fragment = chain[i];
        // Every fragment carries the source's settings and its whole voice list, the fixture's
        // voice plus Bass.
        EXPECT_EQ (fragment.category, source.category);
        EXPECT_EQ (fragment.quantization, Quantization::eighth);
        EXPECT_EQ (fragment.voices.size(), 2u);
        EXPECT_EQ (fragment.swing, 0.25);
        EXPECT_EQ (fragment.humanize, 0.5);
        EXPECT_EQ (fragment.registerOffset, -1);
        EXPECT_EQ (fragment.variationSeed, 99u);

        // The second pass is the first again, events included.
        EXPECT_EQ (startsOf (fragment), startsOf (chain[i % 3]));
        EXPECT_EQ (fragment.pedal.size(), chain[i % 3].pedal.size());
    }
}

/** The shortening exactly as stated: drop one character, trim the end, until it fits. */
juce::String shortenedOneByOne (juce::String base, const juce::String& suffix)
{
    // Drops one character at a time, trims trailing white space and stops once base and suffix fit
    // in 256 UTF-8 bytes, or base is empty.
    while (base.isNotEmpty() && base.getNumBytesAsUTF8() + suffix.getNumBytesAsUTF8() > 256)
        base = base.dropLastCharacters (1).trimEnd();

    return base + suffix;
}

TEST (PatternSplit, ShortensLongNamesByWholeCharacters)
{
    // One character, three UTF-8 bytes, so dropping a character removes three bytes at once.
    const auto euro = juce::String::fromUTF8 ("\xe2\x82\xac"); // three bytes
    const auto x = [] (int count) { return juce::String::repeatedString ("x", count); };

    struct Case
    {
        const char* what;
        juce::String name;
        juce::String expected;
    };

    // Suffixes are " A", two bytes. 255 x's make 257 bytes and lose one; 85 euro signs make 257
    // and lose one whole sign, leaving 254; x(253) plus " y" loses "y" and then its blank; x(253)
    // plus a blank is exactly 256 and keeps it; 300 blanks trim to nothing.
    const Case cases[] = {
        { "255 bytes lose one character", x (255), x (254) + " A" },
        { "85 three-byte characters lose one whole character", juce::String::repeatedString (euro, 85),
          juce::String::repeatedString (euro, 84) + " A" },
        { "whitespace left at the end is trimmed", x (253) + " y", x (253) + " A" },
        { "a name that fits keeps its blanks", x (253) + " ", x (253) + "  A" },
        { "only blanks leave nothing", juce::String::repeatedString (" ", 300), " A" },
        { "an empty name", {}, " A" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::vector<Performance> chain;
        ASSERT_TRUE (splitPattern (sourceOf (4, 1, c.name), 4, chain).wasOk());
        EXPECT_EQ (chain[0].name, c.expected);
    }

    // Names of mixed widths and blanks around the limit, checked against the one-by-one rule.
    const juce::String pieces[] = { "a", " ", juce::String::fromUTF8 ("\xc3\xa9"), euro,
                                    juce::String::fromUTF8 ("\xf0\x9f\x8e\xb9"), "\t" };
    // Fixed seed, so the 300 random names are the same on every run.
    juce::Random random (11);

    for (int round = 0; round < 300; ++round)
    {
        juce::String name;

        // Targets between 240 and 309 bytes, around the 256-byte limit, built from pieces of one
        // to four bytes, tab and blank included.
        while (name.getNumBytesAsUTF8() < (size_t) (240 + random.nextInt (70)))
            name += pieces[random.nextInt (6)];

        std::vector<Performance> chain;
        ASSERT_TRUE (splitPattern (sourceOf (8, 1, name), 4, chain).wasOk());

        for (const auto& fragment : chain)
        {
            // The last two characters are the blank and the fragment's letter, which the model
            // then reattaches.
            const auto suffix = fragment.name.getLastCharacters (2);
            ASSERT_EQ (fragment.name, shortenedOneByOne (name, suffix)) << name;
            ASSERT_LE (fragment.name.getNumBytesAsUTF8(), 256u);
            // The shortened name must still be valid UTF-8, so no multi-byte character was cut in
            // half.
            ASSERT_TRUE (juce::CharPointer_UTF8::isValidString (fragment.name.toRawUTF8(), -1));
        }
    }
}

} // namespace
