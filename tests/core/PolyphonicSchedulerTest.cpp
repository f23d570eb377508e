/*
 * Tests PolyphonicScheduler, which turns a CompiledTimeline's notes and pedal events into MIDI
 * inside each processBlock call over a window of beats. Voice slots and pedal state carry from one
 * call to the next, so a note started in one call can end in a later one. The helpers decode a
 * MidiBuffer into position, status and data records and build fixed-pitch notes and looping
 * timelines. play runs one call at 1024 samples a beat against C major. The tests cover loop
 * wrapping, sample positions, same-pitch merging, voice stealing, seeded chance draws, window
 * edges, pedals, release and reset, and a random check against a brute-force scan.
 */
#include "core/PerformanceLibrary.h"
#include "core/PolyphonicScheduler.h"
#include "core/TimelineCompiler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <random>

using namespace Tessary;

namespace
{

// One three-byte MIDI message at a sample position; equality compares all four fields, so the
// channel in the status byte's low nibble counts too.
struct Message
{
    int position;
    int status;
    int data1;
    int data2;

    bool operator== (const Message& other) const
    {
        return position == other.position && status == other.status && data1 == other.data1 && data2 == other.data2;
    }
};

// Lets gtest print a Message when an expectation fails, with the status byte in hex so the channel
// is easy to read.
std::ostream& operator<< (std::ostream& out, const Message& m)
{
    return out << "{" << m.position << ", 0x" << std::hex << m.status << std::dec << ", " << m.data1 << ", "
               << m.data2 << "}";
}

// Every event must be three bytes long. positionOffset turns positions relative to a block into
// absolute ones when many blocks are joined.
std::vector<Message> messagesOf (const juce::MidiBuffer& midi, int positionOffset = 0)
{
    std::vector<Message> messages;

    for (const auto metadata : midi)
    {
        EXPECT_EQ (metadata.numBytes, 3);
        messages.push_back ({ metadata.samplePosition + positionOffset, metadata.data[0], metadata.data[1],
                              metadata.data[2] });
    }

    return messages;
}

// Channels are 1-based: channel 3 gives status 0x92 for a note-on. Note-offs carry velocity 0, and
// sustain is controller 64.
Message on (int position, int note, int velocity, int channel = 1) { return { position, 0x90 + channel - 1, note, velocity }; }
Message off (int position, int note, int channel = 1) { return { position, 0x80 + channel - 1, note, 0 }; }
Message sustain (int position, int value, int channel = 1) { return { position, 0xB0 + channel - 1, 64, value }; }

// A fixed basis makes the pitch independent of the harmony. probability and hash feed the chance
// draw.
CompiledNote fixedNote (double startBeat, double durationBeats, int pitch, int velocity = 100,
                        double probability = 1.0, std::uint32_t hash = 0)
{
    CompiledNote note;
    note.startBeat = startBeat;
    note.durationBeats = durationBeats;
    note.target.basis = TargetBasis::fixed;
    note.target.fixedMidiNote = pitch;
    note.velocity = velocity;
    note.probability = probability;
    note.variationHash = hash;
    return note;
}

// The notes go in exactly as given, and the bisection test sorts its notes by start first.
CompiledTimeline timelineOf (std::vector<CompiledNote> notes, double lengthBeats = 4.0,
                             std::vector<CompiledPedal> pedals = {}, int channel = 1)
{
    CompiledTimeline timeline;
    timeline.midiChannel = channel;
    timeline.lengthBeats = lengthBeats;
    timeline.notes = std::move (notes);
    timeline.pedals = std::move (pedals);
    return timeline;
}

// Built once from the default scale spec and shared by every call that takes the default harmony.
const Harmony::RuntimeHarmony& cMajor()
{
    static const auto harmony = Harmony::resolveScaleHarmony (ScaleSpec {});
    return harmony;
}

// One call over the beats [startBeat, endBeat) at 1024 samples per beat, so dyadic beats land on
// exact sample positions.
std::vector<Message> play (PolyphonicScheduler& scheduler, const CompiledTimeline& timeline, double startBeat,
                           double endBeat, const Harmony::RuntimeHarmony& harmony = cMajor())
{
    juce::MidiBuffer midi;
    // The sample count is the window length in beats times 1024, rounded, so a 4-beat window gets
    // 4096 samples.
    scheduler.processBlock (timeline, startBeat, endBeat, static_cast<int> (std::lround ((endBeat - startBeat) * 1024)),
                            harmony, midi, 0);
    return messagesOf (midi);
}

// Masking off the channel nibble counts note-ons on any channel.
int countNoteOns (const std::vector<Message>& messages)
{
    return static_cast<int> (std::count_if (messages.begin(), messages.end(),
                                            [] (const Message& m) { return (m.status & 0xF0) == 0x90; }));
}

} // namespace

// At 120 bpm and 48 kHz a beat is 24000 samples and the 4-beat section is 96000. The blocks are
// fed in order, and each message must fall inside the block that produced it.
TEST (PolyphonicScheduler, playsTheInitialLanternOstinatoBlockByBlock)
{
    const auto project = PerformanceLibrary::makeInitialProject();
    std::shared_ptr<const CompiledProject> compiled;
    ASSERT_TRUE (TimelineCompiler::compile (project, compiled).wasOk());
    const auto& timeline = compiled->sections[0];
    ASSERT_DOUBLE_EQ (timeline.lengthBeats, 4.0);

    const auto harmony = Harmony::resolveScaleHarmony (project.scale);   // C major: 48 50 52 53 55 57 59

    // 120 bpm at 48 kHz: 24000 samples a beat; 512-sample blocks over two passes and one block more.
    constexpr int blockSize = 512;
    constexpr double samplesPerBeat = 24000.0;
    PolyphonicScheduler scheduler;
    juce::MidiBuffer midi;
    std::vector<Message> played;

    // The loop runs while a block starts before 192512, covering two full passes and one block of
    // the third, from 192000 to 192512.
    for (int block = 0; block * blockSize < 2 * 96000 + blockSize; ++block)
    {
        midi.clear();
        const auto startBeat = block * blockSize / samplesPerBeat;
        const auto endBeat = (block + 1) * blockSize / samplesPerBeat;
        scheduler.processBlock (timeline, startBeat, endBeat, blockSize, harmony, midi, 0);

        for (const auto& m : messagesOf (midi, block * blockSize))
        {
            EXPECT_GE (m.position, block * blockSize);
            EXPECT_LT (m.position, (block + 1) * blockSize);
            played.push_back (m);
        }
    }

    std::vector<Message> expected;

    for (int pass = 0; pass < 2; ++pass)
    {
        // o is where each pass starts: 96000 samples per 4-beat cycle.
        const auto o = pass * 96000;
        const std::vector<Message> oneCycle {
            on (o + 0, 36, 100),     off (o + 8400, 36),
            on (o + 12000, 50, 84),  off (o + 20400, 50),
            on (o + 24000, 52, 90),  off (o + 32400, 52),
            on (o + 36000, 53, 80),  off (o + 44400, 53),
            on (o + 48000, 36, 96),  off (o + 56400, 36),
            on (o + 60000, 52, 86),  off (o + 68400, 52),
            on (o + 72000, 50, 92),  off (o + 80400, 50),
            on (o + 84000, 55, 78),
        };
        expected.insert (expected.end(), oneCycle.begin(), oneCycle.end());

        // The last note ends on the next pass's first start: its note-off comes first.
        expected.push_back (off (o + 96000, 55));
    }

    // Only the third pass's first note-on falls inside the extra block.
    expected.push_back (on (192000, 36, 100));

    ASSERT_EQ (played.size(), expected.size());

    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (played[i].status, expected[i].status) << i;
        EXPECT_EQ (played[i].data1, expected[i].data1) << i;
        EXPECT_EQ (played[i].data2, expected[i].data2) << i;
        EXPECT_EQ (played[i].position, expected[i].position) << i;
    }
}

// Position is the offset plus the beats since startBeat times 1024, truncated: 100 + 0.35 × 1024 =
// 458.4 gives 458. The note at 3.5 lasts until 4.25, beyond this call.
TEST (PolyphonicScheduler, samplePositionsFollowTheBeatInsideTheCall)
{
    const auto timeline = timelineOf ({ fixedNote (0.0, 0.35, 60), fixedNote (1.5, 0.25, 62), fixedNote (3.5, 0.75, 64) });

    {
        PolyphonicScheduler scheduler;
        juce::MidiBuffer midi;
        scheduler.processBlock (timeline, 0.0, 4.0, 4096, cMajor(), midi, 100);
        const std::vector<Message> expected { on (100, 60, 100), off (100 + 358, 60),   // 0.35 x 1024 = 358.4
                                              on (100 + 1536, 62, 100), off (100 + 1792, 62),
                                              on (100 + 3584, 64, 100) };
        EXPECT_EQ (messagesOf (midi), expected);

        // The last note ends after this call: the next one ends it at its own position.
        EXPECT_EQ (play (scheduler, timeline, 4.0, 5.0),
                   (std::vector<Message> { on (0, 60, 100), off (256, 64), off (358, 60) }));
    }

    {
        // With one sample everything lands on the offset.
        PolyphonicScheduler scheduler;
        juce::MidiBuffer midi;
        // One sample for a whole beat squeezes every position down to the offset, 7, and note 62
        // both starts and ends inside the beat.
        scheduler.processBlock (timeline, 1.0, 2.0, 1, cMajor(), midi, 7);
        EXPECT_EQ (messagesOf (midi), (std::vector<Message> { on (7, 62, 100), off (7, 62) }));
    }
}

// Four cases: two notes starting 0.005 beat apart merge, a longer note is not shortened by a short
// one that merges into it, a later start on a sounding pitch restarts it, and another channel gets
// its own slot. In the restart case the first note's original end at beat 3 sends nothing, because
// its slot was retaken.
TEST (PolyphonicScheduler, notesOnTheSamePitchMergeOrRestart)
{
    // Chord index 7 and index 0 one octave up both resolve to 60 in C major.
    auto byIndex = fixedNote (1.0, 0.5, 0, 100);
    byIndex.target = { TargetBasis::chord, 7, 60, 0 };
    auto byOctave = fixedNote (1.005, 1.0, 0, 50);
    byOctave.target = { TargetBasis::scale, 0, 60, 0 };
    byOctave.octave = 1;

    {
        // Within 0.01 beat: one note-on (of the first note met) lasting until the later end.
        PolyphonicScheduler scheduler;
        const auto timeline = timelineOf ({ byIndex, byOctave });
        EXPECT_EQ (play (scheduler, timeline, 0.0, 4.0),
                   (std::vector<Message> { on (1024, 60, 100), off (2053, 60) }));   // 2.005 x 1024
    }

    {
        // The longer note first: the shorter one does not shorten it.
        PolyphonicScheduler scheduler;
        const auto timeline = timelineOf ({ fixedNote (1.0, 2.0, 60, 90), fixedNote (1.0078125, 0.25, 60, 40) });
        EXPECT_EQ (play (scheduler, timeline, 0.0, 4.0), (std::vector<Message> { on (1024, 60, 90), off (3072, 60) }));
    }

    {
        // Later than 0.01 beat while still sounding: note-off, then note-on at the same position.
        PolyphonicScheduler scheduler;
        const auto timeline = timelineOf ({ fixedNote (1.0, 2.0, 60, 90), fixedNote (1.5, 0.25, 60, 40) });
        EXPECT_EQ (play (scheduler, timeline, 0.0, 4.0),
                   (std::vector<Message> { on (1024, 60, 90), off (1536, 60), on (1536, 60, 40), off (1792, 60) }));
    }

    {
        // The same pitch on another channel is a different note: the new one takes a slot of its own.
        PolyphonicScheduler scheduler;
        // This leaves 60 sounding on channel 2 until beat 4. The next call on channel 1 sends only
        // a note-on and does not end the channel 2 note.
        play (scheduler, timelineOf ({ fixedNote (0.0, 4.0, 60) }, 8.0, {}, 2), 0.0, 1.0);
        const auto messages = play (scheduler, timelineOf ({ fixedNote (1.0, 1.0, 60) }, 8.0, {}, 1), 1.0, 2.0);
        EXPECT_EQ (messages, (std::vector<Message> { on (0, 60, 100) }));
    }
}

// 32 notes at beat 0 fill all 32 slots. They end at 2.0 + i × 0.01, except slots 5 and 9, which
// end at 1.5. The 33rd note at beat 1 must steal a slot: the earliest end wins, and a tie goes to
// the lower slot.
TEST (PolyphonicScheduler, the33rdNoteStealsTheSlotThatEndsFirst)
{
    std::vector<CompiledNote> notes;

    for (int i = 0; i < 32; ++i)
        notes.push_back (fixedNote (0.0, (i == 5 || i == 9) ? 1.5 : 2.0 + i * 0.01, 60 + i));

    notes.push_back (fixedNote (1.0, 1.0, 100));
    const auto timeline = timelineOf (notes, 8.0);

    PolyphonicScheduler scheduler;
    const auto messages = play (scheduler, timeline, 0.0, 1.25);

    ASSERT_EQ (messages.size(), 34u);
    EXPECT_EQ (countNoteOns (messages), 33);
    // Slots 5 and 9 tie for the earliest end; the lower one is stolen.
    EXPECT_EQ (messages[32], off (1024, 65));
    EXPECT_EQ (messages[33], on (1024, 100, 100));

    // Slot 5 now holds pitch 100 until beat 2, and slot 9 still holds 69.
    const auto& slots = scheduler.getVoiceSlots();
    EXPECT_EQ (slots[5].noteNumber, 100);
    EXPECT_DOUBLE_EQ (slots[5].endBeat, 2.0);
    EXPECT_EQ (slots[9].noteNumber, 69);

    // The untouched tie ends in time.
    EXPECT_EQ (play (scheduler, timeline, 1.25, 1.75), (std::vector<Message> { off (256, 69) }));
}

// A one-beat timeline makes the window's start beat the cycle number. A fresh scheduler on each
// attempt shows the result depends only on cycle and hash, not on earlier calls. In these cases, a
// zero draw lets a note sound even at probability 0, for example cycle 5 with hash 5, and cycle
// 2^32 + 1 with hash 0.
TEST (PolyphonicScheduler, chanceDrawDependsOnlyOnTheCycleAndTheNote)
{
    struct Case
    {
        std::uint32_t hash;
        std::int64_t cycle;
        double probability;
        bool sounds;
    };

    // xorshift(0) = 0 and xorshift(1) = 270369, i.e. a draw of 6.3e-5.
    const Case cases[] {
        { 0, 0, 0.0, true },
        { 0, 1, 0.0, false },
        { 0, 1, 0.0001, true },
        { 0, 1, 0.00006, false },
        { 5, 5, 0.0, true },                             // probability 0 sounds where the seed equals the hash
        { 5, 4, 0.0, false },
        { 0, (std::int64_t (1) << 32) + 1, 0.0, true },  // the high half of the cycle folds into the seed
        { 1, std::int64_t (1) << 32, 0.0, true },
        { 0xdeadbeef, 3, 1.0, true },
        { 0xffffffff, 12345, 1.0, true },
    };

    for (const auto& c : cases)
    {
        const auto timeline = timelineOf ({ fixedNote (0.0, 0.5, 60, 100, c.probability, c.hash) }, 1.0);
        const auto start = static_cast<double> (c.cycle);

        for (int attempt = 0; attempt < 2; ++attempt)
        {
            PolyphonicScheduler scheduler;
            juce::MidiBuffer midi;
            scheduler.processBlock (timeline, start, start + 1.0, 1000, cMajor(), midi, 0);
            EXPECT_EQ (countNoteOns (messagesOf (midi)), c.sounds ? 1 : 0) << c.hash << " cycle " << c.cycle;
        }
    }

    // Over many notes the draw is spread evenly across 0..1.
    std::vector<CompiledNote> notes;

    // The hashes are i × 2654435761 and each note sounds with probability 0.3, so about 600 of the
    // 2000 should sound; the bounds allow ±60.
    for (std::uint32_t i = 0; i < 2000; ++i)
        notes.push_back (fixedNote (i * 0.001, 0.0005, 60, 100, 0.3, i * 2654435761u));

    PolyphonicScheduler scheduler;
    const auto sounding = countNoteOns (play (scheduler, timelineOf (notes, 2.0), 0.0, 2.0));
    EXPECT_GT (sounding, 540);
    EXPECT_LT (sounding, 660);
}

// In the second call, note 60 ends at 0.375, the window's start, so its note-off comes at 0. In
// the third call the loop wraps at 4.0: the note at 4.25 gets a new draw for cycle 1 and stays
// silent, while 64 returns at 4.5, which is 1024 samples in.
TEST (PolyphonicScheduler, aCallAcrossTheLoopEndPlaysBothCyclesWithFreshDraws)
{
    // The note at 0.25 has probability 0 and hash 0: it sounds in cycle 0 only.
    const auto timeline = timelineOf ({ fixedNote (0.25, 0.125, 60, 100, 0.0, 0), fixedNote (0.5, 0.125, 64),
                                        fixedNote (3.75, 0.125, 62) });
    PolyphonicScheduler scheduler;
    EXPECT_EQ (play (scheduler, timeline, 0.0, 0.375), (std::vector<Message> { on (256, 60, 100) }));
    EXPECT_EQ (play (scheduler, timeline, 0.375, 3.5), (std::vector<Message> { off (0, 60), on (128, 64, 100), off (256, 64) }));
    EXPECT_EQ (play (scheduler, timeline, 3.5, 4.75),
               (std::vector<Message> { on (256, 62, 100), off (384, 62), on (1024, 64, 100), off (1152, 64) }));
}

TEST (PolyphonicScheduler, windowEdgesBelongToExactlyOneCall)
{
    // A start 0.5e-9 before beat 2 is close enough to count as beat 2, so it belongs to the third
    // call. Its end at 2.25 - 0.5e-9 truncates to sample 255.
    const auto timeline = timelineOf ({ fixedNote (1.0, 0.25, 60), fixedNote (2.0 - 0.5e-9, 0.25, 62) });
    PolyphonicScheduler scheduler;
    EXPECT_TRUE (play (scheduler, timeline, 0.0, 1.0).empty());                                // at endBeat: next call
    EXPECT_EQ (play (scheduler, timeline, 1.0, 2.0), (std::vector<Message> { on (0, 60, 100), off (256, 60) }));
    EXPECT_EQ (play (scheduler, timeline, 2.0, 3.0), (std::vector<Message> { on (0, 62, 100), off (255, 62) }));
}

TEST (PolyphonicScheduler, releaseOnlyAndEmptyCalls)
{
    const auto timeline = timelineOf ({ fixedNote (0.5, 2.0, 60), fixedNote (0.75, 2.25, 62) });
    PolyphonicScheduler scheduler;
    EXPECT_EQ (countNoteOns (play (scheduler, timeline, 0.0, 1.0)), 2);

    // Nothing to do at all: an empty range, an empty or zero-length timeline.
    EXPECT_TRUE (play (scheduler, timeline, 2.0, 2.0).empty());
    EXPECT_TRUE (play (scheduler, timeline, 3.0, 2.0).empty());
    EXPECT_TRUE (play (scheduler, timelineOf ({ fixedNote (0.0, 9.0, 70) }, 0.0), 2.0, 3.0).empty());
    EXPECT_EQ (std::count_if (scheduler.getVoiceSlots().begin(), scheduler.getVoiceSlots().end(),
                              [] (const auto& s) { return s.active; }), 2);

    // A call without starts only ends notes; one ending exactly at the call's end waits for the next.
    EXPECT_EQ (play (scheduler, timelineOf ({}), 1.0, 3.0), (std::vector<Message> { off (1536, 60) }));
    EXPECT_EQ (play (scheduler, timelineOf ({}), 3.0, 4.0), (std::vector<Message> { off (0, 62) }));
    EXPECT_TRUE (play (scheduler, timelineOf ({}), 4.0, 5.0).empty());
}

TEST (PolyphonicScheduler, pedalEventsLiftAndPressAtTheirPositions)
{
    // Pedal events give start, length and value on channel 3. The second press lifts and presses
    // again at 512 while the first is still held, so the first one's end at beat 1 sends nothing.
    // The value 200 goes out masked to its low 7 bits.
    const auto timeline = timelineOf ({}, 8.0, { { 0.0, 1.0, 100 }, { 0.5, 1.0, 90 }, { 3.0, 0.5, 200 } }, 3);
    PolyphonicScheduler scheduler;
    EXPECT_EQ (play (scheduler, timeline, 0.0, 4.0),
               (std::vector<Message> { sustain (0, 100, 3),
                                       sustain (512, 0, 3), sustain (512, 90, 3),    // held: lift, press again
                                       sustain (1536, 0, 3),                          // ran out: lift at its end,
                                       sustain (3072, 200 & 0x7F, 3),                 // then the press
                                       sustain (3584, 0, 3) }));
    EXPECT_FALSE (scheduler.isPedalDown());
}

// With nothing tracked, releaseTrackedNotes still lifts the pedal, on the channel passed in and at
// the given position.
TEST (PolyphonicScheduler, releaseTrackedNotesEndsEverythingAndAlwaysLiftsThePedal)
{
    PolyphonicScheduler scheduler;
    juce::MidiBuffer midi;
    scheduler.releaseTrackedNotes (midi, 7, 5);
    EXPECT_EQ (messagesOf (midi), (std::vector<Message> { sustain (5, 0, 7) }));

    // Once notes and the pedal are tracked from channel 16, the release uses channel 16, not the 7
    // passed in.
    const auto timeline = timelineOf ({ fixedNote (0.0, 4.0, 60), fixedNote (0.5, 4.0, 67) }, 8.0,
                                      { { 0.25, 4.0, 127 } }, 16);
    play (scheduler, timeline, 0.0, 1.0);
    midi.clear();
    scheduler.releaseTrackedNotes (midi, 7, 9);
    EXPECT_EQ (messagesOf (midi), (std::vector<Message> { off (9, 60, 16), off (9, 67, 16), sustain (9, 0, 16) }));
    EXPECT_FALSE (scheduler.isPedalDown());

    // What was ended is not ended again when its end beat passes.
    EXPECT_TRUE (play (scheduler, timeline, 1.0, 6.0).empty());

    // reset forgets sounding notes and the pedal without sending anything.
    play (scheduler, timeline, 8.0, 9.0);
    EXPECT_TRUE (scheduler.isPedalDown());
    scheduler.reset();
    EXPECT_FALSE (scheduler.isPedalDown());
    EXPECT_TRUE (play (scheduler, timelineOf ({}), 9.0, 16.0).empty());
}

// chordNote and inputNote resolve to no pitch against the empty harmony and send nothing, while
// the fixed note at 0.25 plays from 256 to 768.
TEST (PolyphonicScheduler, notesWithoutAPitchAreSkipped)
{
    // An unknown scale name leaves every list empty: only fixed targets sound.
    const auto empty = Harmony::resolveScaleHarmony ({ 0, "No Such Scale" });
    auto chordNote = fixedNote (0.0, 0.5, 0);
    chordNote.target = { TargetBasis::chord, 0, 60, 0 };
    auto inputNote = fixedNote (0.0, 0.5, 0);
    inputNote.target = { TargetBasis::input, 1, 60, 0 };

    PolyphonicScheduler scheduler;
    EXPECT_EQ (play (scheduler, timelineOf ({ chordNote, inputNote, fixedNote (0.25, 0.5, 61) }), 0.0, 1.0, empty),
               (std::vector<Message> { on (256, 61, 100), off (768, 61) }));
}

// In each of 200 rounds the loop length is random, from 0.5 to 4.5 beats. 120 notes with unique
// pitches are 1e-6 beat long, and a third of them sit on a grid of length / 8. The window may
// start up to three loops in and span up to 1.5 loops.
TEST (PolyphonicScheduler, bisectedWindowPlaysExactlyWhatAFullScanAccepts)
{
    std::mt19937 random (20240611);
    std::uniform_real_distribution<double> unit (0.0, 1.0);

    for (int round = 0; round < 200; ++round)
    {
        const auto length = 0.5 + 4.0 * unit (random);
        std::vector<CompiledNote> notes;

        for (int pitch = 0; pitch < 120; ++pitch)
        {
            // Plenty of equal starts and starts on a coarse grid that windows will hit exactly.
            const auto start = (pitch % 3 == 0) ? std::floor (unit (random) * 8.0) * length / 8.0 : unit (random) * length;
            notes.push_back (fixedNote (start, 1e-6, pitch));
        }

        // The notes are sorted by start before the timeline is built.
        std::stable_sort (notes.begin(), notes.end(),
                          [] (const auto& a, const auto& b) { return a.startBeat < b.startBeat; });
        const auto timeline = timelineOf (notes, length);

        auto startBeat = unit (random) * 3.0 * length;
        auto endBeat = startBeat + unit (random) * 1.5 * length;

        // Put the window edges on, or within a hair of, note starts.
        const auto& edgeNote = notes[random() % notes.size()];
        const double nudges[] { 0.0, 0.5e-9, -0.5e-9, 1e-9, -1.5e-9 };
        // Even rounds move the start onto a note start, and every third round moves the end, each
        // nudged by at most 1.5e-9 to test the edge tolerance.
        if (round % 2 == 0)
            startBeat = std::floor (startBeat / length) * length + edgeNote.startBeat + nudges[random() % 5];
        if (round % 3 == 0)
            endBeat = std::floor (endBeat / length) * length + notes[random() % notes.size()].startBeat + nudges[random() % 5];

        // Nudging can leave an empty or reversed window; such rounds are skipped.
        if (! (startBeat < endBeat))
            continue;

        std::vector<int> expected;

        // The brute force visits every cycle the window touches and accepts a start when it is at
        // least startBeat - 1e-9 and below endBeat - 1e-9, shifting both edges 1e-9 earlier.
        // Expected pitches come out cycle by cycle in start order.
        for (auto k = (std::int64_t) std::floor (startBeat / length); k <= (std::int64_t) std::floor ((endBeat - 1e-9) / length); ++k)
            for (const auto& note : notes)
                if (const auto beat = k * length + note.startBeat; beat >= startBeat - 1e-9 && beat < endBeat - 1e-9)
                    expected.push_back (note.target.fixedMidiNote);

        PolyphonicScheduler scheduler;
        juce::MidiBuffer midi;
        // 100000 samples keeps positions fine-grained; only the order of the note-on pitches is
        // compared.
        scheduler.processBlock (timeline, startBeat, endBeat, 100000, cMajor(), midi, 0);
        std::vector<int> played;

        for (const auto& m : messagesOf (midi))
            if ((m.status & 0xF0) == 0x90)
                played.push_back (m.data1);

        ASSERT_EQ (played, expected) << "round " << round << " [" << startBeat << ", " << endBeat << ")";
    }
}
