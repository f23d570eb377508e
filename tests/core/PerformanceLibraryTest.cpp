/*
 * Pins the factory Pattern library to fixed expectations: entry order, names, categories, lengths,
 * counts of voices, notes and pedal events, and modifiers from the expectedEntries table, plus
 * exact note rows for several entries and the bar-by-bar rows of the long generated pieces.
 * Further tests hold every note to the authoring limits (grid, range, no voice overlapping
 * itself), check that chance and importance differ only on listed notes, and check the initial
 * project, which holds a separate copy of the library's Lantern Ostinato. Helpers look an entry up
 * by name and compare rows and pedals field by field; describe flattens a Pattern to text so two
 * can be compared whole. Finally each entry must validate and compile inside a project without
 * losing or adding events.
 */
#include "core/PerformanceLibrary.h"
#include "core/ProjectCodec.h"
#include "core/TimelineCompiler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <vector>

using namespace Tessary;
using Tessary::PerformanceLibrary::factoryPerformances;
using Tessary::PerformanceLibrary::makeInitialProject;

namespace
{

// One line of expectedEntries; voices, notes and pedals are counts compared with the sizes of the
// entry's lists, not contents.
struct ExpectedEntry
{
    const char* name;
    const char* category;
    double lengthBeats;
    int voices;
    int notes;
    int pedals;
    double swing;
    double humanize;
};

// Library order. Every entry: quantization 1/16, density 1, register offset 0, spread 0, seed 1, repeat 1.
const ExpectedEntry expectedEntries[] = {
    { "Held Corners",        "Chord Rhythms",    4,   4, 8,   0,  0,   0    },
    { "Offbeat Windows",     "Chord Rhythms",    4,   4, 8,   0,  0,   0    },
    { "Pedal Bloom",         "Chord Rhythms",    4,   5, 5,   1,  0,   0    },
    { "Cascading Thirds",    "Piano",            4,   4, 8,   0,  0,   0    },
    { "Open Fifth Current",  "Piano",            4,   5, 7,   0,  0,   0    },
    { "Quiet Contrary",      "Piano",            4,   6, 8,   0,  0,   0    },
    { "Lantern Ostinato",    "Ostinatos",        4,   4, 8,   0,  0,   0    },
    { "Orbiting Sixteenths", "Arpeggiators",     4,   4, 16,  0,  0,   0    },
    { "Rolling Tensions",    "Arpeggiators",     4,   5, 8,   0,  0,   0    },
    { "Grand Current",       "Piano",            4,   8, 12,  1,  0,   0    },
    { "Walking Foundation",  "Piano",            4,   7, 10,  0,  0,   0    },
    { "Split Horizon",       "Piano",            4,   8, 10,  0,  0,   0    },
    { "Root Relay",          "Basslines",        8,   3, 10,  0,  0,   0    },
    { "Walking Lantern",     "Basslines",        8,   3, 8,   0,  0,   0    },
    { "Fifth Pulse",         "Basslines",        4,   2, 8,   0,  0,   0    },
    { "Two-Note Beacon",     "Melodies & Hooks", 8,   2, 8,   0,  0,   0    },
    { "Rising Reply",        "Melodies & Hooks", 8,   3, 8,   0,  0,   0    },
    { "High Window",         "Melodies & Hooks", 8,   3, 7,   0,  0,   0    },
    { "Offbeat Neon",        "Chord Rhythms",    4,   4, 16,  0,  0,   0    },
    { "Rave Staircase",      "Chord Rhythms",    4,   5, 14,  0,  0,   0    },
    { "Syncopated Glass",    "Chord Rhythms",    4,   5, 10,  0,  0,   0    },
    { "Ballad Answer",       "Piano",            8,   6, 8,   2,  0,   0    },
    { "Cinematic Memory",    "Piano",            8,   8, 10,  0,  0,   0    },
    { "Falling Light",       "Piano",            8,   5, 9,   1,  0,   0    },
    { "Rainlit Home",        "Piano",            64,  6, 122, 16, 0,   0.14 },
    { "Distant Summit",      "Piano",            96,  7, 181, 24, 0,   0.08 },
    { "Turning Seasons",     "Piano",            128, 7, 212, 32, 0,   0.18 },
    { "Space Chop",          "Chord Rhythms",    4,   4, 8,   0,  0,   0    },
    { "Dub Echo",            "Chord Rhythms",    4,   4, 9,   0,  0,   0    },
    { "Bass Reply",          "Chord Rhythms",    4,   5, 10,  0,  0,   0    },
    { "Eightfold Lift",      "Ostinatos",        4,   4, 13,  0,  0,   0    },
    { "Techno Prism",        "Arpeggiators",     4,   5, 16,  0,  0,   0    },
    { "Stab Engine",         "Ostinatos",        4,   5, 14,  0,  0,   0    },
    { "Tresillo Keys",       "Chord Rhythms",    4,   4, 12,  0,  0,   0    },
    { "Five-Step Chug",      "Metal Guitar",     5,   2, 16,  0,  0,   0    },
    { "Seven-Eight Riff",    "Metal Guitar",     3.5, 3, 13,  0,  0,   0    },
    { "Palm-Mute Gallop",    "Metal Guitar",     4,   3, 17,  0,  0,   0    },
    { "Delayed Spark",       "Pads & Textures",  8,   5, 10,  0,  0,   0    },
    { "Grain Constellation", "Pads & Textures",  4,   6, 10,  0,  0,   0.25 },
    { "Ambient Tails",       "Pads & Textures",  8,   6, 8,   1,  0,   0    },
    { "Forest Memory",       "Game Atmospheres", 8,   7, 16,  2,  0,   0.08 },
    { "Verdant Journey",     "Game Atmospheres", 64,  7, 152, 16, 0,   0.1  },
    { "Sunken Ruins",        "Game Atmospheres", 8,   6, 14,  0,  0,   0.12 },
    { "Clockwork Dream",     "Game Atmospheres", 4,   5, 17,  0,  0.1, 0    },
    { "Sky Temple",          "Game Atmospheres", 8,   7, 13,  1,  0,   0    },
    { "Moonlit Village",     "Game Atmospheres", 8,   7, 14,  2,  0,   0.16 },
    { "Ancient Machine",     "Game Atmospheres", 4,   6, 17,  0,  0,   0.1  },
};

// The expected fields of one note; fixedMidiNote and chromaticOffset are not listed because
// expectRow requires 60 and 0 for every row.
struct Row
{
    double startBeat;
    double durationBeats;
    int voiceId;
    int index;
    int octave;
    int velocity;
    TargetBasis basis;
};

// One expected pedal event; its id is not stored because expectPedals derives it from the
// position.
struct Pedal
{
    double startBeat;
    double durationBeats;
    int value;
};

// Linear search by name. On a miss the failure is recorded without stopping the test, and a static
// default Performance is returned so callers still get a reference and their own size checks fail.
const Performance& entry (const juce::String& name)
{
    for (const auto& performance : factoryPerformances())
        if (performance.name == name)
            return performance;

    ADD_FAILURE() << "no factory performance named " << name;
    static const Performance none;
    return none;
}

// The trace carries the entry name and note id, so a failure among many rows points at the note.
void expectRow (const NoteEvent& note, const Row& row, const juce::String& where)
{
    SCOPED_TRACE (where.toStdString() + " " + note.id.toStdString());
    EXPECT_DOUBLE_EQ (note.startBeat, row.startBeat);
    EXPECT_DOUBLE_EQ (note.durationBeats, row.durationBeats);
    EXPECT_EQ (note.voiceId, row.voiceId);
    EXPECT_EQ (note.target.index, row.index);
    EXPECT_EQ (note.octave, row.octave);
    EXPECT_EQ (note.velocity, row.velocity);
    EXPECT_EQ (note.target.basis, row.basis);
    EXPECT_EQ (note.target.fixedMidiNote, 60);
    EXPECT_EQ (note.target.chromaticOffset, 0);
}

// firstNote lets a table start partway through the notes; the size assertion stops the test before
// indexing past the end.
void expectRows (const juce::String& name, const std::vector<Row>& rows, size_t firstNote = 0)
{
    const auto& performance = entry (name);
    ASSERT_GE (performance.notes.size(), firstNote + rows.size()) << name;

    for (size_t i = 0; i < rows.size(); ++i)
        expectRow (performance.notes[firstNote + i], rows[i], name);
}

// The count is asserted first so the loop never indexes past either list; ids must run pedal-1,
// pedal-2 and so on in list order.
void expectPedals (const Performance& performance, const std::vector<Pedal>& pedals)
{
    ASSERT_EQ (performance.pedal.size(), pedals.size()) << performance.name;

    for (size_t i = 0; i < pedals.size(); ++i)
    {
        SCOPED_TRACE (performance.name.toStdString() + " pedal " + std::to_string (i + 1));
        EXPECT_EQ (performance.pedal[i].id, "pedal-" + juce::String ((int) i + 1));
        EXPECT_DOUBLE_EQ (performance.pedal[i].startBeat, pedals[i].startBeat);
        EXPECT_DOUBLE_EQ (performance.pedal[i].durationBeats, pedals[i].durationBeats);
        EXPECT_EQ (performance.pedal[i].value, pedals[i].value);
    }
}

// One pedal at the start of each 4-beat bar: 16 bars give starts 0, 4, ..., 60, all with the same
// length and value.
std::vector<Pedal> onePedalPerBar (int bars, double durationBeats, int value)
{
    std::vector<Pedal> pedals;

    for (int k = 0; k < bars; ++k)
        pedals.push_back ({ 4.0 * k, durationBeats, value });

    return pedals;
}

/** Every field of a Pattern as text, so two Patterns can be compared whole. */
juce::String describe (const Performance& p)
{
    juce::String text;
    // The quantization enum and the seed are cast to int so they print as numbers; any field that
    // differs changes the text.
    text << p.name << "|" << p.category << "|" << p.lengthBeats << "|" << (int) p.quantization << "|"
         << p.swing << "|" << p.density << "|" << p.registerOffset << "|" << p.spread << "|" << p.humanize << "|"
         << (int) p.variationSeed << "|" << p.repeatCount << "\n";

    for (const auto& v : p.voices)
        text << "voice " << v.id << " " << v.name << "\n";

    for (const auto& n : p.notes)
        text << n.id << " " << n.startBeat << " " << n.durationBeats << " " << n.voiceId << " " << n.velocity << " "
             << n.chance << " " << n.importance << " " << n.octave << " " << (int) n.target.basis << " "
             << n.target.index << " " << n.target.fixedMidiNote << " " << n.target.chromaticOffset << "\n";

    for (const auto& e : p.pedal)
        text << e.id << " " << e.startBeat << " " << e.durationBeats << " " << e.value << "\n";

    return text;
}

} // namespace

//==============================================================================
TEST (PerformanceLibrary, everyEntryHasItsNameCategoryLengthCountsAndModifiers)
{
    const auto& library = factoryPerformances();
    // The table and the library must have the same length before they are walked in step by index.
    ASSERT_EQ (library.size(), std::size (expectedEntries));

    for (size_t i = 0; i < library.size(); ++i)
    {
        const auto& p = library[i];
        const auto& e = expectedEntries[i];
        SCOPED_TRACE ("entry " + std::to_string (i + 1) + " " + e.name);

        EXPECT_EQ (p.name, e.name);
        EXPECT_EQ (p.category, e.category);
        EXPECT_DOUBLE_EQ (p.lengthBeats, e.lengthBeats);
        EXPECT_EQ (p.quantization, Quantization::sixteenth);
        EXPECT_EQ ((int) p.voices.size(), e.voices);
        EXPECT_EQ ((int) p.notes.size(), e.notes);
        EXPECT_EQ ((int) p.pedal.size(), e.pedals);
        EXPECT_DOUBLE_EQ (p.swing, e.swing);
        EXPECT_DOUBLE_EQ (p.humanize, e.humanize);
        EXPECT_DOUBLE_EQ (p.density, 1.0);
        EXPECT_EQ (p.registerOffset, 0);
        EXPECT_DOUBLE_EQ (p.spread, 0.0);
        EXPECT_EQ (p.variationSeed, 1u);
        EXPECT_EQ (p.repeatCount, 1);
    }
}

TEST (PerformanceLibrary, totalsAndCategoriesMatchTheLibrary)
{
    const auto& library = factoryPerformances();
    // Two calls return the same object, so the library is built once and handed out by reference.
    EXPECT_EQ (&library, &factoryPerformances());
    // The second test of the count, by a literal, guards against the table and the library
    // changing together.
    ASSERT_EQ (library.size(), 47u);
    EXPECT_EQ (library.front().name, "Held Corners");
    EXPECT_EQ (library[6].name, "Lantern Ostinato");
    EXPECT_EQ (library.back().name, "Ancient Machine");

    size_t notes = 0, pedals = 0;
    std::map<juce::String, int> categories;

    for (const auto& p : library)
    {
        notes += p.notes.size();
        pedals += p.pedal.size();
        ++categories[p.category];
    }

    // Sums over all 47 entries; the pedal total equals the sum of the per-entry pedal counts
    // listed in pedalEventsAreThoseListed.
    EXPECT_EQ (notes, 1138u);
    EXPECT_EQ (pedals, 99u);

    const std::map<juce::String, int> expected {
        { "Chord Rhythms", 10 }, { "Piano", 12 },           { "Ostinatos", 3 },
        { "Arpeggiators", 3 },   { "Basslines", 3 },        { "Melodies & Hooks", 3 },
        { "Metal Guitar", 3 },   { "Pads & Textures", 3 },  { "Game Atmospheres", 7 },
    };
    EXPECT_EQ (categories, expected);
}

TEST (PerformanceLibrary, voicesAreNumberedOrNamedAsListed)
{
    // Entries listed here name their voices; every other entry's voice with id n is named "Voice "
    // followed by n plus one, so ids start at 0 and names at 1.
    const std::map<juce::String, std::vector<juce::String>> named {
        { "Rainlit Home", { "Bass", "Left Hand", "Piano Body", "Inner Answer", "Long Melody", "High Echo" } },
        { "Distant Summit", { "Bass Path", "Low Arpeggio", "Middle Arpeggio", "High Arpeggio", "Summit Melody", "Countermelody", "Peak Light" } },
        { "Turning Seasons", { "Ground Bass", "Low Counterpoint", "Warm Harmony", "Upper Counterpoint", "Season Melody", "Distant Reply", "Closing Light" } },
        { "Forest Memory", { "Bass Drone", "Low Pad", "Warm Pad", "Chord Colour", "Counterline", "Pluck Answer", "Bell Spark" } },
        { "Verdant Journey", { "Bass Foundation", "Open Fifth", "Left Hand Motion", "Inner Voice", "Long Melody", "Melody Echo", "Phrase Light" } },
        { "Sunken Ruins", { "Deep Bass", "Submerged Pad", "Low Echo", "Mid Echo", "High Echo", "Water Pluck" } },
        { "Clockwork Dream", { "Bass Weight", "Clock Pulse", "Left Gear", "Right Gear", "Glass Chime" } },
        { "Sky Temple", { "Root Pedal", "Open Fifth", "Air Pad", "Low Harp", "Mid Harp", "High Harp", "Temple Bell" } },
        { "Moonlit Village", { "Walking Bass", "Left Hand", "Piano Body", "Inner Voice", "Upper Answer", "Counterline", "Phrase Light" } },
        { "Ancient Machine", { "Ancient Drone", "Machine Pulse", "Low Mechanism", "High Mechanism", "Modal Fragment", "Signal Echo" } },
    };

    for (const auto& p : factoryPerformances())
    {
        SCOPED_TRACE (p.name.toStdString());
        const auto found = named.find (p.name);

        for (size_t id = 0; id < p.voices.size(); ++id)
        {
            EXPECT_EQ (p.voices[id].id, (int) id);
            const auto expectedName = found != named.end() ? found->second.at (id) : "Voice " + juce::String ((int) id + 1);
            EXPECT_EQ (p.voices[id].name, expectedName);
        }
    }
}

TEST (PerformanceLibrary, pedalEventsAreThoseListed)
{
    // An entry missing from this map must have no pedal events at all, since it is checked against
    // an empty list.
    const std::map<juce::String, std::vector<Pedal>> listed {
        { "Pedal Bloom", { { 0, 3.8, 127 } } },
        { "Grand Current", { { 0, 3.85, 127 } } },
        { "Ballad Answer", { { 0, 3.85, 127 }, { 4, 3.85, 127 } } },
        { "Falling Light", { { 0, 7.8, 112 } } },
        { "Rainlit Home", onePedalPerBar (16, 3.8, 108) },
        { "Distant Summit", onePedalPerBar (24, 3.7, 96) },
        { "Turning Seasons", onePedalPerBar (32, 3.75, 100) },
        { "Ambient Tails", { { 0, 7.8, 96 } } },
        { "Forest Memory", { { 0, 3.85, 100 }, { 4, 3.85, 100 } } },
        { "Verdant Journey", onePedalPerBar (16, 3.8, 104) },
        { "Sky Temple", { { 0, 7.85, 96 } } },
        { "Moonlit Village", { { 0, 3.8, 112 }, { 4, 3.8, 112 } } },
    };

    for (const auto& p : factoryPerformances())
    {
        const auto found = listed.find (p.name);
        expectPedals (p, found != listed.end() ? found->second : std::vector<Pedal> {});
    }
}

//==============================================================================
TEST (PerformanceLibrary, fullyGivenRowsAreExact)
{
    constexpr auto chord = TargetBasis::chord;

    // Two four-note chords at beats 0 and 2: voice i plays chord index i, the bass voice an octave
    // down, and the second chord slightly softer.
    expectRows ("Held Corners", {
        { 0, 0.75, 0, 0, -1, 104, chord }, { 0, 0.75, 1, 1, 0, 92, chord }, { 0, 0.75, 2, 2, 0, 88, chord }, { 0, 0.75, 3, 3, 0, 84, chord },
        { 2, 0.75, 0, 0, -1, 98, chord },  { 2, 0.75, 1, 1, 0, 88, chord }, { 2, 0.75, 2, 2, 0, 84, chord }, { 2, 0.75, 3, 3, 0, 80, chord },
    });

    expectRows ("Lantern Ostinato", {
        { 0.0, 0.35, 0, 0, -1, 100, chord }, { 0.5, 0.35, 1, 1, 0, 84, chord },
        { 1.0, 0.35, 2, 2, 0, 90, chord },   { 1.5, 0.35, 3, 3, 0, 80, chord },
        { 2.0, 0.35, 0, 0, -1, 96, chord },  { 2.5, 0.35, 2, 2, 0, 86, chord },
        { 3.0, 0.35, 1, 1, 0, 92, chord },   { 3.5, 0.5, 3, 4, 0, 78, chord },
    });

    {
        // Voice and chord index for each of the 16 sixteenth steps. Index 0 is the only one played
        // an octave down, and the last step lasts 0.25 instead of 0.2, so it ends exactly at beat
        // 4.
        const int voiceAndIndex[16][2] = { { 0, 0 }, { 1, 1 }, { 2, 2 }, { 3, 3 }, { 2, 2 }, { 1, 1 }, { 0, 0 }, { 3, 4 },
                                           { 0, 0 }, { 2, 2 }, { 1, 1 }, { 3, 3 }, { 1, 1 }, { 2, 2 }, { 3, 4 }, { 2, 2 } };
        const int velocities[16] = { 98, 82, 88, 78, 90, 84, 96, 80, 100, 86, 92, 82, 88, 84, 78, 86 };
        std::vector<Row> rows;

        for (int i = 0; i < 16; ++i)
        {
            const auto [voice, index] = voiceAndIndex[i];
            rows.push_back ({ 0.25 * i, i == 15 ? 0.25 : 0.2, voice, index, index == 0 ? -1 : 0, velocities[i], chord });
        }

        expectRows ("Orbiting Sixteenths", rows);
    }

    {
        // Eight hits, each a root and an upper note stored as an adjacent pair at positions 2i and
        // 2i plus 1. Hits on beats 0, 1, 2.5 and 4 are accents lasting 0.18, the rest 0.14; the
        // upper note plays index 2 except on beat 4, where it plays 3.
        const double hits[8] = { 0, 0.5, 1, 1.75, 2.5, 3, 4, 4.5 };
        const int rootVelocities[8] = { 120, 92, 110, 96, 116, 94, 112, 98 };
        const auto& chug = entry ("Five-Step Chug");
        ASSERT_EQ (chug.notes.size(), 16u);

        for (int i = 0; i < 8; ++i)
        {
            const auto accent = hits[i] == 0 || hits[i] == 1 || hits[i] == 2.5 || hits[i] == 4;
            const auto duration = accent ? 0.18 : 0.14;
            const auto& root = chug.notes[(size_t) (2 * i)];
            const auto& fifth = chug.notes[(size_t) (2 * i + 1)];
            expectRow (root, { hits[i], duration, 0, 0, -2, rootVelocities[i], chord }, "Five-Step Chug root");

            SCOPED_TRACE ("Five-Step Chug upper " + fifth.id.toStdString());
            EXPECT_DOUBLE_EQ (fifth.startBeat, hits[i]);
            EXPECT_DOUBLE_EQ (fifth.durationBeats, duration);
            EXPECT_EQ (fifth.voiceId, 1);
            EXPECT_EQ (fifth.target.index, hits[i] == 4 ? 3 : 2);
            EXPECT_EQ (fifth.octave, -1);
            EXPECT_EQ (fifth.target.basis, chord);
        }
    }
}

TEST (PerformanceLibrary, generatedBarsFollowTheirBassDegreeTables)
{
    constexpr auto chord = TargetBasis::chord;
    // Chord index of the bass note in each bar: 16, 24 and 32 bars for the three long pieces.
    const int rainlit[] = { 0, 0, 1, 0, 0, 2, 1, 0, 0, 1, 2, 0, 0, 1, 0, 0 };
    const int summit[] = { 0, 0, 1, 2, 0, 1, 2, 0, 0, 2, 1, 0, 0, 1, 2, 1, 0, 2, 1, 0, 2, 1, 0, 0 };
    const int seasons[] = { 0, 0, 1, 0, 2, 1, 0, 0, 0, 1, 2, 0, 1, 2, 0, 0, 0, 2, 1, 0, 2, 1, 0, 0, 1, 0, 2, 1, 0, 1, 0, 0 };

    std::vector<Row> rows;

    // Each Rainlit Home bar gives five rows in order: a 3.75-beat bass, then two pairs at beats 0
    // and 2. The bass velocity cycles 84, 82, 80, 78 every four bars.
    for (int k = 0; k < 16; ++k)
    {
        const double s = 4 * k;
        rows.insert (rows.end(), { { s, 3.75, 0, rainlit[k], -2, 84 - 2 * (k % 4), chord },
                                   { s, 1.75, 1, 2, -1, 72, chord },
                                   { s, 1.75, 2, 0, 0, 66, chord },
                                   { s + 2, 1.75, 1, 1, -1, 68, chord },
                                   { s + 2, 1.75, 2, 3, 0, 64, chord } });
    }

    expectRows ("Rainlit Home", rows);
    rows.clear();

    for (int k = 0; k < 24; ++k)
    {
        const double s = 4 * k;
        // Bars 12 to 19 are the peak: the bass gets 90 instead of 88, and the beat-2 note moves up
        // an octave at velocity 74.
        const auto peak = k >= 12 && k <= 19;
        rows.insert (rows.end(), { { s, 1.5, 0, summit[k], -2, peak ? 90 : 88, chord },
                                   { s, 0.65, 1, 0, -1, 72, chord },
                                   { s + 1, 0.65, 2, 1, 0, 68, chord },
                                   { s + 2, 0.65, 3, 2, peak ? 1 : 0, peak ? 74 : 72, chord },
                                   { s + 3, 0.75, 2, 3, 0, 66, chord } });
    }

    expectRows ("Distant Summit", rows);
    rows.clear();

    for (int k = 0; k < 32; ++k)
    {
        const double s = 4 * k;
        // Every eighth bar (k equal to 7, 15, 23, 31) has a 78 bass instead of 82; two of the rows
        // take their index from k modulo 3, so bar 4 plays indexes 1 and 2.
        rows.insert (rows.end(), { { s, 3.75, 0, seasons[k], -2, k % 8 == 7 ? 78 : 82, chord },
                                   { s + 0.5, 1.25, 1, 0, -1, 66, chord },
                                   { s + 2.25, 1.25, 1, k % 3, -1, 64, chord },
                                   { s, 3.75, 2, 2, 0, 62, chord },
                                   { s + 1.5, 1.75, 3, k % 3 + 1, 0, 64, chord } });
    }

    expectRows ("Turning Seasons", rows);

    // The rows follow the bars; the first of Rainlit Home's is the melody's opening note.
    const auto& home = entry ("Rainlit Home");
    // 16 bars of five rows fill notes 1 to 80, so the melody runs from note 81 and makes up the
    // other 42.
    ASSERT_EQ (home.notes.size(), 122u);
    EXPECT_EQ (home.notes[80].id, "note-81");
    expectRow (home.notes[80], { 1.0, 1.0, 4, 2, 1, 80, TargetBasis::scale }, "Rainlit Home first row");
    EXPECT_EQ (home.notes[20].id, "note-21");
    // Note 21 opens bar 4 at beat 16; rainlit[4] is 0 and the velocity is 84 minus 2 times (4 mod
    // 4), which is 84.
    EXPECT_DOUBLE_EQ (home.notes[20].startBeat, 16.0);
    EXPECT_EQ (home.notes[20].target.index, 0);
    EXPECT_EQ (home.notes[20].velocity, 84);
}

TEST (PerformanceLibrary, chanceAndImportanceChangeOnlyTheListedNotes)
{
    // numbers holds 1-based note numbers, matching the "note-N" ids; every other note must keep
    // chance 1.0 and importance 0.5.
    struct Changed { double chance; double importance; std::set<int> numbers; };
    const std::map<juce::String, Changed> changed {
        { "Grain Constellation", { 0.72, 0.3, { 2, 4, 6, 8, 10 } } },
        { "Sunken Ruins", { 0.82, 0.4, { 5, 8, 11, 14 } } },
        { "Ancient Machine", { 0.78, 0.35, { 13, 14, 15, 16, 17 } } },
    };

    for (const auto& p : factoryPerformances())
    {
        const auto found = changed.find (p.name);

        for (size_t i = 0; i < p.notes.size(); ++i)
        {
            const auto isChanged = found != changed.end() && found->second.numbers.count ((int) i + 1) > 0;
            SCOPED_TRACE (p.name.toStdString() + " " + p.notes[i].id.toStdString());
            EXPECT_DOUBLE_EQ (p.notes[i].chance, isChanged ? found->second.chance : 1.0);
            EXPECT_DOUBLE_EQ (p.notes[i].importance, isChanged ? found->second.importance : 0.5);
        }
    }
}

//==============================================================================
TEST (PerformanceLibrary, everyRowStaysInsideTheAuthoringLimits)
{
    // Every note and pedal event of every entry is held to the same ranges, and each note's voice
    // must be one the entry declares.
    for (const auto& p : factoryPerformances())
    {
        SCOPED_TRACE (p.name.toStdString());
        std::set<int> voiceIds;

        for (const auto& v : p.voices)
            voiceIds.insert (v.id);

        for (size_t i = 0; i < p.notes.size(); ++i)
        {
            const auto& n = p.notes[i];
            SCOPED_TRACE (n.id.toStdString());
            EXPECT_EQ (n.id, "note-" + juce::String ((int) i + 1));
            EXPECT_TRUE (n.target.basis == TargetBasis::chord || n.target.basis == TargetBasis::scale);
            EXPECT_GE (n.target.index, 0);
            EXPECT_LE (n.target.index, 9);
            EXPECT_GE (n.octave, -2);
            EXPECT_LE (n.octave, 2);
            EXPECT_GE (n.velocity, 48);
            EXPECT_LE (n.velocity, 120);
            EXPECT_EQ (n.target.fixedMidiNote, 60);
            EXPECT_EQ (n.target.chromaticOffset, 0);
            EXPECT_EQ (voiceIds.count (n.voiceId), 1u);

            // On the sixteenth grid the Pattern compiles with, and sounding out before the loop ends.
            EXPECT_GE (n.startBeat, 0.0);
            EXPECT_LT (n.startBeat, p.lengthBeats);
            // Start times times four must be whole numbers: 1.75 gives 7, while 1.3 would give 5.2
            // and fail.
            EXPECT_DOUBLE_EQ (n.startBeat * 4.0, std::round (n.startBeat * 4.0));
            EXPECT_GT (n.durationBeats, 0.0);
            // The small tolerance absorbs floating-point error when a start and a duration add up
            // to exactly the loop length.
            EXPECT_LE (n.startBeat + n.durationBeats, p.lengthBeats + 1e-9);
        }

        for (const auto& e : p.pedal)
        {
            EXPECT_GE (e.startBeat, 0.0);
            EXPECT_LE (e.startBeat + e.durationBeats, p.lengthBeats + 1e-9);
        }
    }
}

TEST (PerformanceLibrary, everyVoicePlaysAndNoVoiceOverlapsItself)
{
    for (const auto& p : factoryPerformances())
    {
        // Notes grouped by voice id; as many groups as declared voices means each voice plays at
        // least one note.
        std::map<int, std::vector<const NoteEvent*>> lanes;

        for (const auto& n : p.notes)
            lanes[n.voiceId].push_back (&n);

        EXPECT_EQ (lanes.size(), p.voices.size()) << p.name << ": a voice without notes";

        for (auto& [voice, notes] : lanes)
        {
            // Sorted by start, so each note only needs checking against the one after it; a note
            // may end exactly where the next begins.
            std::sort (notes.begin(), notes.end(), [] (auto* a, auto* b) { return a->startBeat < b->startBeat; });

            for (size_t i = 1; i < notes.size(); ++i)
                EXPECT_LE (notes[i - 1]->startBeat + notes[i - 1]->durationBeats, notes[i]->startBeat + 1e-9)
                    << p.name << " voice " << voice << ": " << notes[i - 1]->id << " still sounds at " << notes[i]->id;
        }
    }
}

//==============================================================================
TEST (PerformanceLibrary, initialProjectPlaysLanternOstinatoInCMajor)
{
    const auto project = makeInitialProject();
    EXPECT_EQ (project.version, 7);
    EXPECT_EQ (project.identityName, "Main");
    EXPECT_EQ (project.midiChannel, 1);
    EXPECT_EQ (project.pitchSource, PitchSourceMode::scale);
    EXPECT_EQ (project.scale.root, 0);
    EXPECT_EQ (project.scale.name, "Major");
    EXPECT_EQ (project.previewChord, "Cmaj7");
    EXPECT_EQ (project.sectionPlaybackMode, SectionPlaybackMode::loopSection);
    EXPECT_EQ (project.activeSectionIndex, 0);

    ASSERT_EQ (project.sections.size(), 1u);
    EXPECT_EQ (project.sections[0].name, "Section 1");
    EXPECT_EQ (project.sections[0].repeatCount, 1);
    ASSERT_EQ (project.sections[0].sequence.size(), 1u);
    // Entry 6 is Lantern Ostinato; comparing describe text checks every field of the project's
    // pattern against the library entry.
    EXPECT_EQ (describe (project.sections[0].sequence[0]), describe (factoryPerformances()[6]));
}

TEST (PerformanceLibrary, initialProjectHoldsACopy)
{
    const auto before = describe (factoryPerformances()[6]);

    auto project = makeInitialProject();
    auto& pattern = project.sections[0].sequence[0];
    // Changes a note, removes one and renames the pattern, so any sharing with the library would
    // show in describe.
    pattern.notes[0].velocity = 1;
    pattern.notes.pop_back();
    pattern.name = "Changed";

    EXPECT_EQ (describe (factoryPerformances()[6]), before);
    // A second initial project also starts from the unchanged entry, so each call builds a new
    // copy.
    EXPECT_EQ (describe (makeInitialProject().sections[0].sequence[0]), before);
}

TEST (PerformanceLibrary, everyPerformanceValidatesAndCompilesInAProject)
{
    {
        const auto project = makeInitialProject();
        EXPECT_TRUE (ProjectCodec::validate (project).wasOk()) << ProjectCodec::validate (project).getErrorMessage();

        std::shared_ptr<const CompiledProject> compiled;
        ASSERT_TRUE (TimelineCompiler::compile (project, compiled).wasOk());
        ASSERT_EQ (compiled->sections.size(), 1u);
        // Lantern Ostinato has 8 notes and one repeat, so the compiled section holds exactly those
        // 8.
        EXPECT_EQ (compiled->sections[0].notes.size(), 8u);
    }

    for (const auto& performance : factoryPerformances())
    {
        SCOPED_TRACE (performance.name.toStdString());
        auto project = makeInitialProject();
        // Each library entry is placed alone in the initial project's single section before
        // validation.
        project.sections[0].sequence = { performance };

        const auto validation = ProjectCodec::validate (project);
        EXPECT_TRUE (validation.wasOk()) << validation.getErrorMessage();

        std::shared_ptr<const CompiledProject> compiled;
        const auto compilation = TimelineCompiler::compile (project, compiled);
        ASSERT_TRUE (compilation.wasOk()) << compilation.getErrorMessage();
        ASSERT_EQ (compiled->sections.size(), 1u);

        const auto& timeline = compiled->sections[0];
        EXPECT_DOUBLE_EQ (timeline.lengthBeats, performance.lengthBeats);
        // With one repeat the compiled section keeps the entry's length and exactly as many notes
        // and pedal events as it authored.
        EXPECT_EQ (timeline.notes.size(), performance.notes.size());
        EXPECT_EQ (timeline.pedals.size(), performance.pedal.size());
    }
}
