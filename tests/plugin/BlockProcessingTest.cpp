// Block processing through the processor itself: transport following, chord input, Section
// choice and the MIDI it writes, against a test play head.

#include "ProcessorBlockRunner.h"
#include "core/PerformanceLibrary.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace Tessary;
using Event = ProcessorBlockRunner::Event;

namespace
{

// Lantern Ostinato in C major: the chord list is the scale's octave from 48.
const std::vector<int> lanternPitches { 36, 50, 52, 53, 36, 52, 50, 55 };
const std::vector<int> lanternVelocities { 100, 84, 90, 80, 96, 86, 92, 78 };
constexpr int samplesPerEighthAt120 = 12000;   // 48 kHz, half a beat at 120 bpm

std::vector<int> pitchesOf (const std::vector<Event>& events)
{
    std::vector<int> pitches;

    for (const auto& event : events)
        pitches.push_back (event.message.getNoteNumber());

    return pitches;
}

std::vector<juce::int64> samplesOf (const std::vector<Event>& events)
{
    std::vector<juce::int64> samples;

    for (const auto& event : events)
        samples.push_back (event.sample);

    return samples;
}

/** The events one per line, for failure messages. */
std::string describe (const std::vector<Event>& events)
{
    std::string text;

    for (const auto& event : events)
        text += std::to_string (event.sample) + " " + event.message.getDescription().toStdString() + "\n";

    return text;
}

std::vector<Event> firstOf (std::vector<Event> events, size_t count)
{
    events.resize (juce::jmin (count, events.size()));
    return events;
}

std::vector<Event> between (const std::vector<Event>& events, juce::int64 from, juce::int64 to)
{
    std::vector<Event> result;

    for (const auto& event : events)
        if (event.sample >= from && event.sample < to)
            result.push_back (event);

    return result;
}

/** One fixed-pitch note on every whole beat: pitch basePitch + beat, half a beat long. */
Performance fixedPattern (double lengthBeats, int basePitch)
{
    Performance pattern;
    pattern.name = "Steps";
    pattern.category = "Test";
    pattern.lengthBeats = lengthBeats;
    pattern.voices.push_back ({ 0, "Voice 1" });

    for (int beat = 0; beat < (int) std::ceil (lengthBeats); ++beat)
    {
        NoteEvent note;
        note.id = "note-" + juce::String (beat + 1);
        note.startBeat = beat;
        note.durationBeats = 0.5;
        note.target.basis = TargetBasis::fixed;
        note.target.fixedMidiNote = basePitch + beat;
        pattern.notes.push_back (note);
    }

    return pattern;
}

Project lanternProject (PitchSourceMode source = PitchSourceMode::scale)
{
    auto project = PerformanceLibrary::makeInitialProject();
    project.pitchSource = source;
    return project;
}

/** Sections of fixed steps: Section i has the given length and pitches from 60 + 20 i. */
Project stepsProject (std::vector<double> lengths)
{
    auto project = PerformanceLibrary::makeInitialProject();
    project.sections.clear();

    for (size_t i = 0; i < lengths.size(); ++i)
    {
        Section section;
        section.name = "Steps " + juce::String ((int) i + 1);
        section.sequence.push_back (fixedPattern (lengths[i], 60 + 20 * (int) i));
        project.sections.push_back (section);
    }

    return project;
}

/** Replaces the project. While stopped, the block that takes the change's release request (a
    sustain lift) is run and forgotten, so tests start from a quiet instance at sample 0. */
void apply (ProcessorBlockRunner& runner, const Project& project)
{
    const auto result = runner->replaceProject (project, false);
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

    if (! runner.head.playing)
        runner.settle();
}

void selectParameterStep (ProcessorBlockRunner& runner, int step)
{
    const auto count = runner->getProjectSectionCount();
    runner->sectionParameter->setValue ((float) step / (float) count);
}

/** Every note-on is answered by one note-off of the same channel and pitch before that pitch
    starts again, and nothing sounds at the end. Returns a description of the first fault. */
std::string unbalancedNotes (const std::vector<Event>& events)
{
    std::map<std::pair<int, int>, juce::int64> sounding;

    for (const auto& event : events)
    {
        const auto& m = event.message;
        const auto key = std::make_pair (m.getChannel(), m.getNoteNumber());

        if (m.isNoteOn())
        {
            if (sounding.count (key) != 0)
                return "note " + std::to_string (key.second) + " started again at " + std::to_string (event.sample)
                     + " while sounding since " + std::to_string (sounding[key]);

            sounding[key] = event.sample;
        }
        else if (m.isNoteOff (false))
        {
            if (sounding.erase (key) == 0)
                return "note-off for silent note " + std::to_string (key.second) + " at " + std::to_string (event.sample);
        }
    }

    if (! sounding.empty())
        return "note " + std::to_string (sounding.begin()->first.second) + " still sounds at the end";

    return {};
}

//==============================================================================
class FirstBars : public ::testing::TestWithParam<int> {};

TEST_P (FirstBars, LanternOstinatoStartsOnTheFirstSampleAndFollowsEveryEighth)
{
    // A new instance: the scale plays without any chord, and the Section starts in the first
    // playing block (not again one block later).
    ProcessorBlockRunner runner;
    runner.head.playing = true;
    runner.runUntil (2 * 96000, GetParam());

    const auto ons = runner.noteOns();
    ASSERT_EQ (ons.size(), 16u) << describe (runner.output);

    for (size_t i = 0; i < ons.size(); ++i)
    {
        EXPECT_EQ (ons[i].sample, (juce::int64) i * samplesPerEighthAt120) << "note-on " << i;
        EXPECT_EQ (ons[i].message.getNoteNumber(), lanternPitches[i % 8]) << "note-on " << i;
        EXPECT_EQ (ons[i].message.getVelocity(), lanternVelocities[i % 8]) << "note-on " << i;
        EXPECT_EQ (ons[i].message.getChannel(), 1);
    }

    // Notes 1 to 7 last 0.35 beat (8400 samples); the last one runs to the bar line, where the
    // pass ends with note-offs and a sustain lift before the next pass begins.
    const auto offs = runner.noteOffs();
    ASSERT_GE (offs.size(), 8u);

    for (size_t i = 0; i < 7; ++i)
        EXPECT_EQ (offs[i].sample, (juce::int64) i * samplesPerEighthAt120 + 8400) << "note-off " << i;

    EXPECT_EQ (offs[7].sample, 96000);
    EXPECT_EQ (offs[7].message.getNoteNumber(), 55);
    EXPECT_EQ (samplesOf (runner.controllers (64)), (std::vector<juce::int64> { 96000 }));
    EXPECT_EQ (runner.peak, 0.0f);
}

INSTANTIATE_TEST_SUITE_P (BlockSizes, FirstBars, ::testing::Values (64, 256, 333, 512, 4096));

//==============================================================================
struct TempoCase
{
    std::optional<double> hostBpm;
    juce::int64 samplesPerEighth;
};

class Tempo : public ::testing::TestWithParam<TempoCase> {};

TEST_P (Tempo, EighthsFollowTheHostTempoWithinTheSupportedRange)
{
    ProcessorBlockRunner runner;
    runner.head.bpm = GetParam().hostBpm;
    runner.head.givesPpq = false;   // beats counted by the plug-in, at the tempo it uses
    runner.head.playing = true;
    runner.runUntil (4 * GetParam().samplesPerEighth + 1);

    const auto ons = firstOf (runner.noteOns(), 5);
    ASSERT_EQ (ons.size(), 5u);

    for (size_t i = 0; i < ons.size(); ++i)
        EXPECT_NEAR ((double) ons[i].sample, (double) i * GetParam().samplesPerEighth, 1.0) << "note-on " << i;
}

INSTANTIATE_TEST_SUITE_P (Cases, Tempo,
                          ::testing::Values (TempoCase { 90.0, 16000 },
                                             TempoCase { 1000.0, 3600 },           // treated as 400
                                             TempoCase { 5.0, 72000 },             // treated as 20
                                             TempoCase { std::nullopt, 12000 }));  // none: 120

TEST (BlockProcessing, TempoChangeDuringPlaybackSpacesTheFollowingNotesAtTheNewTempo)
{
    ProcessorBlockRunner runner;
    runner.head.playing = true;
    runner.runUntil (48128);   // beat 2.00533 at 120 bpm
    const auto changeBeat = runner.head.ppq;
    runner.head.bpm = 60.0;
    runner.runUntil (48128 + 4 * 48000);

    const auto ons = runner.noteOns();
    ASSERT_GE (ons.size(), 9u);

    // Beats 2.5, 3, 3.5 and the next bar at 60 bpm: 48000 samples a beat from the change.
    for (size_t i = 5; i < 9; ++i)
    {
        const auto beat = 0.5 * (double) i;
        EXPECT_NEAR ((double) ons[i].sample, 48128.0 + (beat - changeBeat) * 48000.0, 1.0) << "note-on " << i;
    }

    EXPECT_EQ (unbalancedNotes (runner.output).find ("started again"), std::string::npos);
}

TEST (BlockProcessing, PlaybackStartedInsideABarStartsTheSectionAtTheFirstSample)
{
    ProcessorBlockRunner runner;
    runner.head.ppq = 37.5;
    runner.head.playing = true;
    runner.runUntil (24001);

    EXPECT_EQ (samplesOf (runner.noteOns()), (std::vector<juce::int64> { 0, 12000, 24000 }));
    EXPECT_EQ (pitchesOf (runner.noteOns()), (std::vector<int> { 36, 50, 52 }));
}

TEST (BlockProcessing, HostWithoutPositionIsFollowedByCountingFromTheStart)
{
    ProcessorBlockRunner runner;
    runner.head.givesPpq = false;
    runner.head.playing = true;
    runner.runUntil (36001);
    runner.head.playing = false;
    runner.run (3);

    // Counting starts again from beat 0 after a stop.
    const auto restart = runner.samples;
    runner.head.playing = true;
    runner.runUntil (restart + 12001);

    EXPECT_EQ (samplesOf (runner.noteOns()),
               (std::vector<juce::int64> { 0, 12000, 24000, 36000, restart, restart + 12000 }));
}

TEST (BlockProcessing, StopEndsEverySoundingNoteAndLiftsTheSustainOnceAtTheFirstStoppedSample)
{
    ProcessorBlockRunner runner;
    runner.head.playing = true;
    runner.runUntil (4096);   // note 36 sounds

    runner.head.playing = false;
    const auto stoppedAt = runner.samples;
    runner.run (20);

    const auto after = runner.eventsFrom (stoppedAt);
    ASSERT_EQ (after.size(), 2u);
    EXPECT_TRUE (after[0].message.isNoteOff());
    EXPECT_EQ (after[0].message.getNoteNumber(), 36);
    EXPECT_EQ (after[0].sample, stoppedAt);
    EXPECT_TRUE (after[1].message.isControllerOfType (64));
    EXPECT_EQ (after[1].message.getControllerValue(), 0);
    EXPECT_EQ (after[1].sample, stoppedAt);
    EXPECT_EQ (unbalancedNotes (runner.output), "");
    EXPECT_FALSE (runner->playbackActive.load());
    EXPECT_EQ (runner->playingSectionIndex.load(), -1);
}

TEST (BlockProcessing, JumpBackRestartsTheSectionWithoutLeavingTheSoundingNoteOn)
{
    ProcessorBlockRunner runner;
    runner.head.playing = true;
    runner.runUntil (4608);   // beat 0.192: note 36 sounds until beat 0.35

    runner.head.ppq = 0.0;    // a loop wrap back to the start
    const auto jumpAt = runner.samples;
    runner.run (30);

    const auto atJump = between (runner.output, jumpAt, jumpAt + 1);
    ASSERT_GE (atJump.size(), 2u);
    EXPECT_TRUE (atJump.front().message.isNoteOff());
    EXPECT_EQ (atJump.front().message.getNoteNumber(), 36);
    EXPECT_TRUE (atJump.back().message.isNoteOn());
    EXPECT_EQ (atJump.back().message.getNoteNumber(), 36);

    // The restarted pass runs from the jump: its second note half a beat later.
    const auto ons = runner.noteOns();
    ASSERT_GE (ons.size(), 3u);
    EXPECT_EQ (ons[2].sample, jumpAt + samplesPerEighthAt120);

    runner.head.playing = false;
    runner.run (1);
    EXPECT_EQ (unbalancedNotes (runner.output), "");
}

TEST (BlockProcessing, SmallPositionDriftIsNoJump)
{
    ProcessorBlockRunner runner;
    runner.head.playing = true;
    runner.run (10);
    runner.head.ppq += 0.009;   // below max (0.01 beat, two blocks)
    runner.runUntil (24001);

    EXPECT_EQ (pitchesOf (runner.noteOns()), (std::vector<int> { 36, 50, 52 }));
}

//==============================================================================
// Chord input

juce::MidiMessage on (int note, int channel = 1)  { return juce::MidiMessage::noteOn (channel, note, (juce::uint8) 90); }
juce::MidiMessage off (int note, int channel = 1) { return juce::MidiMessage::noteOff (channel, note); }

TEST (BlockProcessing, HeldChordStartsTheMusicAndLettingGoEndsItAtTheReleaseSample)
{
    ProcessorBlockRunner runner;
    apply (runner, lanternProject (PitchSourceMode::chordInput));
    runner.head.playing = true;
    runner.run (10);
    EXPECT_TRUE (runner.output.empty()) << "chord input with nothing held is silent:\n" << describe (runner.output);

    // C major held from sample 5300: the next notes resolve against it (chord 60 64 67 72 76 79).
    const auto pressAt = runner.samples + 100;
    for (const auto note : { 60, 64, 67 })
        runner.input (100, on (note, 16));

    runner.runUntil (24001);
    const auto releaseAt = runner.samples + 300;
    for (const auto note : { 60, 64, 67 })
        runner.input (300, off (note, 16));

    runner.run (40);

    const auto ons = runner.noteOns();
    EXPECT_EQ (pitchesOf (ons), (std::vector<int> { 64, 67 }));   // beats 0.5 and 1
    EXPECT_EQ (samplesOf (ons), (std::vector<juce::int64> { 12000, 24000 }));
    EXPECT_GT (12000, pressAt);

    // Note 67 (beat 1, 0.35 beat long) is still sounding when the chord is let go.
    const auto atRelease = runner.eventsFrom (releaseAt);
    ASSERT_EQ (atRelease.size(), 2u);
    EXPECT_EQ (atRelease[0].sample, releaseAt);
    EXPECT_TRUE (atRelease[0].message.isNoteOff());
    EXPECT_EQ (atRelease[0].message.getNoteNumber(), 67);
    EXPECT_TRUE (atRelease[1].message.isControllerOfType (64));
    EXPECT_EQ (atRelease[1].sample, releaseAt);

    // Nothing of the input comes out.
    for (const auto& event : runner.output)
        EXPECT_NE (event.message.getChannel(), 16);

    EXPECT_EQ (runner->heldPitchClassMask.load(), 0);
}

struct GroupCase
{
    int secondOffset;      // where C and G arrive, after E at 200
    int expectedPitch;     // of the Pattern's note at offset 224 (index 1 of the chord)
};

class ChordGroups : public ::testing::TestWithParam<GroupCase> {};

TEST_P (ChordGroups, NotesWithinOneMillisecondChangeTheHarmonyOnce)
{
    // Beat 0.5 (the Pattern's chord index 1) falls at offset 224 of block 23.
    ProcessorBlockRunner runner;
    apply (runner, lanternProject (PitchSourceMode::chordInput));
    runner.head.playing = true;
    runner.run (23);

    runner.input (200, on (64));
    runner.input (GetParam().secondOffset, on (60));
    runner.input (GetParam().secondOffset, on (67));
    runner.run (1);

    const auto ons = runner.noteOns();
    ASSERT_EQ (ons.size(), 1u);
    EXPECT_EQ (ons[0].sample, 23 * 512 + 224);
    // E alone gives the chord 64 76; C E G gives 60 64 67 72 76 79.
    EXPECT_EQ (ons[0].message.getNoteNumber(), GetParam().expectedPitch);
}

INSTANTIATE_TEST_SUITE_P (Window48Samples, ChordGroups,
                          ::testing::Values (GroupCase { 220, 64 },    // one group
                                             GroupCase { 248, 64 },    // the window's last sample
                                             GroupCase { 249, 76 }));  // a group of its own

struct SameNoteCase
{
    bool offFirstInStream;
    std::uint16_t expectedMask;
};

class SameNoteInOneGroup : public ::testing::TestWithParam<SameNoteCase> {};

TEST_P (SameNoteInOneGroup, NoteOffIsAppliedBeforeNoteOn)
{
    ProcessorBlockRunner runner;
    runner.input (10, on (62));   // D held from an earlier group
    runner.run (1);

    if (GetParam().offFirstInStream)
    {
        runner.input (100, off (62));
        runner.input (120, on (62));
    }
    else
    {
        runner.input (100, on (62));
        runner.input (120, off (62));
    }

    runner.run (1);
    EXPECT_EQ (runner->heldPitchClassMask.load(), GetParam().expectedMask);
    EXPECT_EQ (runner->lowestHeldPitchClass.load(), 2);
}

INSTANTIATE_TEST_SUITE_P (Orders, SameNoteInOneGroup,
                          ::testing::Values (SameNoteCase { true, 1 << 2 }, SameNoteCase { false, 1 << 2 }));

TEST (BlockProcessing, ChordInputKeepsAcrossChannelsAndAllNotesOffClearsOnlyItsChannel)
{
    ProcessorBlockRunner runner;
    runner.input (0, on (60, 1));
    runner.input (0, on (60, 2));
    runner.input (0, on (67, 2));
    runner.input (100, on (64, 3));
    runner.run (1);
    EXPECT_EQ (runner->heldPitchClassMask.load(), (1 << 0) | (1 << 4) | (1 << 7));

    runner.input (0, juce::MidiMessage::allNotesOff (2));
    runner.run (1);
    EXPECT_EQ (runner->heldPitchClassMask.load(), (1 << 0) | (1 << 4)) << "60 is still held on channel 1";

    runner.input (0, off (60, 1));
    runner.input (0, juce::MidiMessage::controllerEvent (3, 120, 0));   // all sound off
    runner.run (1);
    EXPECT_EQ (runner->heldPitchClassMask.load(), 0);
    EXPECT_EQ (runner->lowestHeldPitchClass.load(), 0);
    EXPECT_TRUE (runner.output.empty());
}

TEST (BlockProcessing, OnlyTheFirst512ChordEventsOfABlockAreUsed)
{
    ProcessorBlockRunner runner;

    // Messages that are not chord input take no place among the 512.
    for (int i = 0; i < 100; ++i)
        runner.input (0, juce::MidiMessage::programChange (1, i));

    const juce::uint8 sysex[] = { 0xf0, 0x7d, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0xf7 };
    runner.input (0, juce::MidiMessage (sysex, (int) sizeof (sysex)));

    // 511 note-offs of notes nobody holds, then the 512th event (used) and more (dropped).
    for (int i = 0; i < 511; ++i)
        runner.input (1, off (i % 128));

    runner.input (2, on (60));
    for (int i = 0; i < 88; ++i)
        runner.input (3, on (64 + i % 8));

    runner.run (1);
    EXPECT_EQ (runner->heldPitchClassMask.load(), 1 << 0);
}

TEST (BlockProcessing, SeventeenthDistinctNoteIsFlaggedButNotListed)
{
    ProcessorBlockRunner runner;

    for (int i = 0; i < 17; ++i)
        runner.input (0, on (48 + i));   // 48 .. 64: the 17th, 64, is not listed

    runner.run (1);
    EXPECT_EQ (runner->heldPitchClassMask.load(), 0x0fff);   // 48..63 cover every pitch class
    runner.input (0, off (48));
    runner.input (0, off (52));   // 64 (E) is flagged only: its pitch class leaves with 52
    runner.run (1);
    EXPECT_EQ (runner->heldPitchClassMask.load() & (1 << 4), 0);
    EXPECT_EQ (runner->lowestHeldPitchClass.load(), 1);   // 49
}

TEST (BlockProcessing, ArmedAuditionPlaysThePreviewChordWhileNothingIsHeld)
{
    ProcessorBlockRunner runner;
    apply (runner, lanternProject (PitchSourceMode::chordInput));
    runner->auditionArmed.store (true);
    runner.head.playing = true;
    runner.runUntil (96000);

    // Cmaj7 from 48: chord 48 52 55 59; index 4 is 60.
    EXPECT_EQ (pitchesOf (runner.noteOns()), (std::vector<int> { 36, 52, 55, 59, 36, 55, 52, 60 }));
    EXPECT_TRUE (runner->playbackActive.load());
}

TEST (BlockProcessing, HarmonyFollowsTheHeldChordAndTheAuditionedPreviewAsTheyChange)
{
    // The harmony is kept between blocks: every change of what it is resolved from must still be
    // heard from the next note on. Lantern's first eight notes take chord tones 0 (an octave
    // down), 1, 2, 3, 0 (down), 2, 1 and 4.
    ProcessorBlockRunner runner;
    apply (runner, lanternProject (PitchSourceMode::chordInput));
    runner->auditionArmed.store (true);
    runner.head.playing = true;
    const auto passLength = 8 * samplesPerEighthAt120;

    struct Step { const char* change; std::vector<int> pitches; };
    const Step steps[] {
        { "preview Cmaj7",              { 36, 52, 55, 59, 36, 55, 52, 60 } },
        { "hold D F A",                 { 50, 65, 69, 74, 50, 69, 65, 77 } },
        { "hold D F A C",               { 50, 65, 69, 72, 50, 69, 65, 74 } },
        { "release: preview again",     { 36, 52, 55, 59, 36, 55, 52, 60 } },
        { "new preview Dm7",            { 38, 53, 57, 60, 38, 57, 53, 62 } },
    };

    for (size_t i = 0; i < std::size (steps); ++i)
    {
        const auto passStart = runner.samples;

        if (i == 1)
            for (const auto note : { 62, 65, 69 })
                runner.input (0, on (note));
        if (i == 2)
            runner.input (0, on (72));
        if (i == 3)
            for (const auto note : { 62, 65, 69, 72 })
                runner.input (0, off (note));
        if (i == 4)
        {
            auto project = lanternProject (PitchSourceMode::chordInput);
            project.previewChord = "Dm7";
            apply (runner, project);    // a musical change: the pass restarts with the next block
        }

        runner.runUntil (passStart + passLength);
        EXPECT_EQ (pitchesOf (between (runner.noteOns(), passStart, passStart + passLength)), steps[i].pitches)
            << steps[i].change;
    }
}

//==============================================================================
// Requests

TEST (BlockProcessing, PanicWhileStoppedSendsTheSustainLiftAndBothChannelModeMessages)
{
    ProcessorBlockRunner runner;
    auto project = lanternProject();
    project.midiChannel = 5;
    apply (runner, project);
    runner.run (2);

    runner->panicRequested.store (true);
    runner.run (2);

    ASSERT_EQ (runner.output.size(), 3u) << describe (runner.output);
    const int expectedControllers[] { 64, 123, 120 };

    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ (runner.output[i].sample, 2 * 512);
        EXPECT_TRUE (runner.output[i].message.isControllerOfType (expectedControllers[i]));
        EXPECT_EQ (runner.output[i].message.getControllerValue(), 0);
        EXPECT_EQ (runner.output[i].message.getChannel(), 5);
    }

    EXPECT_FALSE (runner->panicRequested.load());
}

TEST (BlockProcessing, PanicAndReleaseWhilePlayingEndTheSoundingNotesAtTheBlockStart)
{
    for (const auto panic : { true, false })
    {
        ProcessorBlockRunner runner;
        runner.head.playing = true;
        runner.run (4);   // note 36 sounds
        (panic ? runner->panicRequested : runner->releaseNotesRequested).store (true);
        const auto requestAt = runner.samples;
        runner.run (1);

        const auto events = runner.eventsFrom (requestAt);
        ASSERT_GE (events.size(), 2u) << "panic " << panic;
        EXPECT_TRUE (events[0].message.isNoteOff());
        EXPECT_EQ (events[0].message.getNoteNumber(), 36);
        EXPECT_EQ (events[0].sample, requestAt);
        EXPECT_EQ (runner.controllers (123).size(), panic ? 1u : 0u);
        EXPECT_EQ (runner.controllers (120).size(), panic ? 1u : 0u);

        runner.head.playing = false;
        runner.run (1);
        EXPECT_EQ (unbalancedNotes (runner.output), "");
    }
}

//==============================================================================
// Section choice

TEST (BlockProcessing, SectionChosenDuringPlaybackStartsWhenTheCurrentPassEnds)
{
    ProcessorBlockRunner runner;
    apply (runner, stepsProject ({ 4.0, 4.0 }));
    runner.head.playing = true;
    runner.runUntil (30000);   // beat 1.25 of Section 1

    ASSERT_TRUE (runner->setActiveSectionIndex (1, false).wasOk());
    runner.runUntil (3 * 96000);

    // Section 1 finishes its pass (60..63), then Section 2 loops (80..83).
    EXPECT_EQ (pitchesOf (runner.noteOns()), (std::vector<int> { 60, 61, 62, 63, 80, 81, 82, 83, 80, 81, 82, 83 }));
    const auto boundary = between (runner.output, 96000, 96001);
    ASSERT_EQ (boundary.size(), 2u);
    EXPECT_TRUE (boundary[0].message.isControllerOfType (64));
    EXPECT_TRUE (boundary[1].message.isNoteOn());
    EXPECT_EQ (boundary[1].message.getNoteNumber(), 80);
    EXPECT_EQ (runner->playingSectionIndex.load(), 1);
}

TEST (BlockProcessing, SectionChosenThroughTheHostParameterStartsAtOnceWithNoteOffs)
{
    ProcessorBlockRunner runner;
    apply (runner, stepsProject ({ 4.0, 4.0 }));
    runner.head.playing = true;
    runner.runUntil (24576);   // beat 1.024: note 61 sounds

    selectParameterStep (runner, 1);
    const auto switchAt = runner.samples;
    runner.runUntil (switchAt + 48001);

    const auto atSwitch = between (runner.output, switchAt, switchAt + 1);
    ASSERT_EQ (atSwitch.size(), 3u);
    EXPECT_TRUE (atSwitch[0].message.isNoteOff());
    EXPECT_EQ (atSwitch[0].message.getNoteNumber(), 61);
    EXPECT_TRUE (atSwitch[1].message.isControllerOfType (64));
    EXPECT_TRUE (atSwitch[2].message.isNoteOn());
    EXPECT_EQ (atSwitch[2].message.getNoteNumber(), 80);
    EXPECT_EQ (samplesOf (firstOf (runner.noteOns(), 4)),
               (std::vector<juce::int64> { 0, 24000, switchAt, switchAt + 24000 }));
}

TEST (BlockProcessing, SectionChosenWhileStoppedIsWherePlaybackStarts)
{
    ProcessorBlockRunner runner;
    apply (runner, stepsProject ({ 4.0, 4.0 }));
    ASSERT_TRUE (runner->setActiveSectionIndex (1, false).wasOk());
    runner.run (2);
    EXPECT_EQ (runner->requestedSectionIndex.load(), -1) << "the stopped block drops the request";

    runner.head.playing = true;
    runner.runUntil (runner.samples + 24001);
    EXPECT_EQ (pitchesOf (runner.noteOns()), (std::vector<int> { 80, 81 }));
}

TEST (BlockProcessing, AutoAdvanceToggledFromTheEditorDecidesWhatFollowsTheSectionEnd)
{
    ProcessorBlockRunner runner;
    apply (runner, stepsProject ({ 4.0, 4.0 }));
    runner.head.playing = true;
    runner.run (2);
    runner->advanceModeRequest.store (1);
    runner.runUntil (2 * 96000);
    runner->advanceModeRequest.store (0);
    runner.runUntil (4 * 96000);

    // Section 1 moves on to Section 2, which then loops.
    EXPECT_EQ (pitchesOf (runner.noteOns()),
               (std::vector<int> { 60, 61, 62, 63, 80, 81, 82, 83, 80, 81, 82, 83, 80, 81, 82, 83 }));
    EXPECT_EQ (runner->advanceModeRequest.load(), -1);
}

struct AutoAdvanceCase
{
    double startBeat;
    int expectedPitch;   // first note-on, at the first sample
    juce::int64 expectedSecondAt;
};

class AutoAdvance : public ::testing::TestWithParam<AutoAdvanceCase> {};

TEST_P (AutoAdvance, SectionFollowsTheHostPositionOverSectionsLaidEndToEnd)
{
    ProcessorBlockRunner runner;
    auto project = stepsProject ({ 8.0, 4.0 });
    project.sectionPlaybackMode = SectionPlaybackMode::advanceSections;
    apply (runner, project);
    ASSERT_TRUE (runner->isAutoAdvanceParameterSelected());

    runner.head.ppq = GetParam().startBeat;
    runner.head.playing = true;
    runner.runUntil (24001);

    const auto ons = runner.noteOns();
    ASSERT_EQ (ons.size(), 2u) << describe (runner.output);
    EXPECT_EQ (ons[0].sample, 0);
    EXPECT_EQ (ons[0].message.getNoteNumber(), GetParam().expectedPitch);
    EXPECT_EQ (ons[1].sample, GetParam().expectedSecondAt);
}

INSTANTIATE_TEST_SUITE_P (TwelveBeatCycle, AutoAdvance,
                          ::testing::Values (AutoAdvanceCase { 9.0, 81, 24000 },    // Section 2, beat 1
                                             AutoAdvanceCase { 13.0, 61, 24000 },   // Section 1, beat 1
                                             AutoAdvanceCase { 24.0, 60, 24000 },   // Section 1 from its start
                                             AutoAdvanceCase { 11.0, 83, 24000 })); // Section 2's last beat, then Section 1

TEST (BlockProcessing, ChoosingTheShownSectionLeavesTheHostsAutoAdvanceAlone)
{
    ProcessorBlockRunner runner;
    apply (runner, stepsProject ({ 4.0, 4.0 }));   // the project itself loops its Section
    selectParameterStep (runner, 2);                // the host chooses Auto-Advance
    runner.head.playing = true;
    runner.runUntil (5 * 24000);                    // into Section 2

    // The editor shows the Section that plays, as its Auto-Advance follower does.
    ASSERT_TRUE (runner->setActiveSectionIndex (1, false).wasOk());
    EXPECT_TRUE (runner->isAutoAdvanceParameterSelected());
    runner.runUntil (12 * 24000);

    // Section 2 plays on from where it was and hands over to Section 1 again.
    EXPECT_EQ (pitchesOf (runner.noteOns()), (std::vector<int> { 60, 61, 62, 63, 80, 81, 82, 83, 60, 61, 62, 63 }));
    EXPECT_EQ (runner->getProjectCopy().activeSectionIndex, 1);
}

TEST (BlockProcessing, AutoAdvanceMovesOnAtSectionEndsAndFollowsHostJumps)
{
    ProcessorBlockRunner runner;
    auto project = stepsProject ({ 8.0, 4.0 });
    project.sectionPlaybackMode = SectionPlaybackMode::advanceSections;
    apply (runner, project);
    runner.head.playing = true;
    runner.runUntil (12 * 24000, 4096);   // a whole cycle, Section ends inside blocks

    std::vector<int> cycle { 60, 61, 62, 63, 64, 65, 66, 67, 80, 81, 82, 83 };
    EXPECT_EQ (pitchesOf (runner.noteOns()), cycle);
    EXPECT_EQ (samplesOf (runner.noteOns())[8], 8 * 24000);

    runner.head.ppq = 2.0;   // the host jumps back into Section 1
    const auto jumpAt = runner.samples;
    runner.run (1);
    const auto atJump = runner.eventsFrom (jumpAt);
    ASSERT_FALSE (atJump.empty());
    EXPECT_EQ (atJump.front().sample, jumpAt);
    EXPECT_EQ (pitchesOf (runner.noteOns()).back(), 62);

    runner.head.playing = false;
    runner.run (1);
    EXPECT_EQ (unbalancedNotes (runner.output), "");
}

//==============================================================================
// Snapshots replaced between blocks

// The processor releases and restarts after a musical change unless an Auto-Advance request is
// pending; with one pending, the indices kept from earlier blocks meet a smaller compiled project
// unchanged and must be clamped to it.
TEST (BlockProcessing, PlayingSectionIndexIsClampedToASmallerCompiledProject)
{
    ProcessorBlockRunner runner;
    apply (runner, stepsProject ({ 4.0, 4.0, 4.0 }));
    runner.head.playing = true;
    runner.run (2);
    selectParameterStep (runner, 2);   // Section 3 plays at once
    runner.run (2);
    ASSERT_EQ (runner->playingSectionIndex.load(), 2);

    runner->advanceModeRequest.store (0);
    apply (runner, stepsProject ({ 4.0 }));
    ASSERT_FALSE (runner->resyncRequested.load());
    const auto changedAt = runner.samples;
    runner.run (1);
    EXPECT_EQ (runner->playingSectionIndex.load(), 0);

    runner.runUntil (changedAt + 2 * 96000);

    for (const auto& event : runner.noteOns())
    {
        if (event.sample >= changedAt)
        {
            EXPECT_LT (event.message.getNoteNumber(), 64) << "only Section 1 is left";
        }
    }
}

TEST (BlockProcessing, QueuedSectionIndexIsClampedWhenItIsTaken)
{
    ProcessorBlockRunner runner;
    apply (runner, stepsProject ({ 4.0, 4.0, 4.0 }));
    runner.head.playing = true;
    runner.run (2);
    ASSERT_TRUE (runner->setActiveSectionIndex (2, false).wasOk());   // waits for the pass end
    runner.run (2);

    runner->advanceModeRequest.store (0);
    apply (runner, stepsProject ({ 4.0 }));
    runner.runUntil (96000);   // just before the pass ends
    EXPECT_EQ (runner->playingSectionIndex.load(), 0);
    runner.run (1);
    EXPECT_EQ (runner->playingSectionIndex.load(), 0);
    EXPECT_EQ (pitchesOf (runner.noteOns()), (std::vector<int> { 60, 61, 62, 63, 60 }));
}

TEST (BlockProcessing, MusicalChangeWhilePlayingRestartsTheSectionAtTheNextBlock)
{
    ProcessorBlockRunner runner;
    runner.head.playing = true;
    runner.runUntil (30000);   // beat 1.25, note 52 sounds
    auto project = lanternProject();
    project.scale.root = 2;     // D major: the chord list starts at 50
    apply (runner, project);
    const auto changedAt = runner.samples;
    runner.run (30);

    const auto atChange = between (runner.output, changedAt, changedAt + 1);
    ASSERT_EQ (atChange.size(), 3u);
    EXPECT_TRUE (atChange[0].message.isNoteOff());
    EXPECT_EQ (atChange[0].message.getNoteNumber(), 52);
    EXPECT_TRUE (atChange[1].message.isControllerOfType (64));
    EXPECT_TRUE (atChange[2].message.isNoteOn());
    EXPECT_EQ (atChange[2].message.getNoteNumber(), 38);
    EXPECT_FALSE (runner->resyncRequested.load());
}

TEST (BlockProcessing, EachBlockPlaysInTheScaleOfTheLatestProjectWhenSeveralArriveBetweenBlocks)
{
    // Replaced projects are freed and their memory taken by later ones, so a project's address
    // cannot tell whether the harmony kept from an earlier block is still its harmony.
    ProcessorBlockRunner runner;
    runner.head.playing = true;
    runner.run (2);

    for (int round = 0; round < 36; ++round)
    {
        for (const auto root : { (round + 6) % 12, round % 12 })
        {
            auto project = lanternProject();
            project.scale.root = root;
            apply (runner, project);
        }

        const auto changedAt = runner.samples;
        runner.run (1);

        // The restart at the block start plays chord tone 0 an octave down: 36 + the root.
        const auto ons = between (runner.noteOns(), changedAt, changedAt + 1);
        ASSERT_EQ (ons.size(), 1u) << "round " << round;
        EXPECT_EQ (ons[0].message.getNoteNumber(), 36 + round % 12) << "round " << round;
    }
}

TEST (BlockProcessing, ChangeWhileStoppedDoesNotRestartTheSectionOneBlockAfterTheStart)
{
    ProcessorBlockRunner runner;
    runner.run (3);
    auto project = lanternProject();
    project.scale.root = 2;
    apply (runner, project);
    ASSERT_TRUE (runner->resyncRequested.load());
    runner.run (3);

    const auto startAt = runner.samples;
    runner.head.playing = true;
    runner.runUntil (startAt + 24001);

    EXPECT_EQ (samplesOf (runner.noteOns()), (std::vector<juce::int64> { startAt, startAt + 12000, startAt + 24000 }));
    EXPECT_EQ (pitchesOf (runner.noteOns()), (std::vector<int> { 38, 52, 54 }));
}

TEST (BlockProcessing, PrepareForgetsTheTransportAndTheSoundingNotes)
{
    ProcessorBlockRunner runner;
    runner.head.playing = true;
    runner.runUntil (30000);
    runner->prepareToPlay (48000.0, 512);
    const auto preparedAt = runner.samples;
    runner.head.ppq = 10.25;
    runner.run (1);

    // No note-off for what the reset forgot; the Section starts afresh where playback is.
    const auto after = runner.eventsFrom (preparedAt);
    ASSERT_EQ (after.size(), 1u);
    EXPECT_TRUE (after[0].message.isNoteOn());
    EXPECT_EQ (after[0].message.getNoteNumber(), 36);
    EXPECT_EQ (after[0].sample, preparedAt);
}

//==============================================================================
// Display values

TEST (BlockProcessing, DisplayShowsThePlayingPatternAndItsBeat)
{
    ProcessorBlockRunner runner;
    auto project = lanternProject();
    auto& section = project.sections.front();
    section.sequence.push_back (fixedPattern (2.0, 70));
    section.sequence.back().repeatCount = 2;   // chain: 4 + 2 x 2 = 8 beats
    section.repeatCount = 2;                    // 16 beats
    apply (runner, project);
    runner.head.playing = true;

    struct Expectation { juce::int64 untilSample; int pattern; double beat; float sectionProgress; };
    const Expectation expectations[] {
        { 24000, 0, 1.0, 1.0f / 16 },     // block end at beat 1
        { 5 * 24000, 1, 1.0, 5.0f / 16 },  // beat 5: second Pattern, first repeat, beat 1
        { 7 * 24000, 1, 1.0, 7.0f / 16 },  // beat 7: its second repeat
        { 9 * 24000, 0, 1.0, 9.0f / 16 },  // second pass of the chain
    };

    for (const auto& expected : expectations)
    {
        runner.runUntil (expected.untilSample);
        EXPECT_EQ (runner->playingSectionIndex.load(), 0);
        EXPECT_EQ (runner->playingPatternIndex.load(), expected.pattern) << expected.untilSample;
        EXPECT_NEAR (runner->playingPatternBeat.load(), expected.beat, 1e-9) << expected.untilSample;
        EXPECT_NEAR (runner->playingSectionProgress.load(), expected.sectionProgress, 1e-6);
        EXPECT_TRUE (runner->playbackActive.load());
    }

    runner.head.playing = false;
    runner.run (1);
    EXPECT_EQ (runner->playingPatternIndex.load(), -1);
    EXPECT_EQ (runner->playingSectionProgress.load(), 0.0f);
}

//==============================================================================
// Hosts that report the transport only when it changes

struct ReportCase
{
    juce::AudioProcessor::WrapperType wrapper;
    bool givesPpq;
    size_t expectedNoteOns;   // in two bars, transport reported in the first block only
};

class TransportReports : public ::testing::TestWithParam<ReportCase> {};

TEST_P (TransportReports, LastReportIsKeptRunningOnlyForTheLv2Wrapper)
{
    ProcessorBlockRunner runner (48000.0, GetParam().wrapper);
    runner.head.playing = true;
    runner.head.givesPpq = GetParam().givesPpq;
    runner.head.ppq = 8.0;
    runner.run (1);
    runner.head.reportsPosition = false;
    runner.runUntil (2 * 96000);

    ASSERT_EQ (runner.noteOns().size(), GetParam().expectedNoteOns) << describe (runner.output);

    // The position kept from a report moves on by sums of block lengths, which may put the
    // next pass's start a rounding step (one sample) later than the exact bar line.
    if (GetParam().expectedNoteOns == 16u)
    {
        for (size_t i = 0; i < 16; ++i)
            EXPECT_NEAR ((double) runner.noteOns()[i].sample, (double) i * samplesPerEighthAt120, 1.0) << "note-on " << i;
    }

    // A report of the stopped transport stops it; the blocks after it stay stopped.
    runner.head.reportsPosition = true;
    runner.head.playing = false;
    const auto stopAt = runner.samples;
    runner.run (1);
    runner.head.reportsPosition = false;
    runner.run (50);
    EXPECT_EQ (unbalancedNotes (runner.output), "");
    EXPECT_TRUE (between (runner.noteOns(), stopAt, runner.samples).empty());
}

INSTANTIATE_TEST_SUITE_P (Wrappers, TransportReports,
                          ::testing::Values (ReportCase { juce::AudioProcessor::wrapperType_LV2, false, 16 },
                                             ReportCase { juce::AudioProcessor::wrapperType_LV2, true, 16 },
                                             ReportCase { juce::AudioProcessor::wrapperType_VST3, true, 1 }));

TEST (BlockProcessing, Lv2PositionKeptBetweenReportsShowsNoJumpAndFollowsTheNextReport)
{
    ProcessorBlockRunner runner (48000.0, juce::AudioProcessor::wrapperType_LV2);
    runner.head.playing = true;
    runner.head.bpm = 90.0;
    runner.head.ppq = 3.0;
    runner.run (1);
    runner.head.reportsPosition = false;
    runner.runUntil (2 * 16000 + 1);   // 90 bpm: 16000 samples an eighth

    EXPECT_EQ (samplesOf (runner.noteOns()), (std::vector<juce::int64> { 0, 16000, 32000 }));

    // A new report (the host relocated) is a jump.
    runner.head.reportsPosition = true;
    runner.head.ppq = 40.0;
    const auto jumpAt = runner.samples;
    runner.run (1);
    runner.head.reportsPosition = false;
    runner.run (10);
    EXPECT_EQ (samplesOf (runner.noteOns()).back(), jumpAt);
}

//==============================================================================
// A long run

TEST (BlockProcessing, EveryNoteOnIsBalancedByOneNoteOffOverALongRunOfEverything)
{
    ProcessorBlockRunner runner;
    auto project = stepsProject ({ 4.0, 3.0, 5.0 });
    project.pitchSource = PitchSourceMode::chordInput;
    const auto& library = PerformanceLibrary::factoryPerformances();

    for (size_t i = 0; i < project.sections.size(); ++i)
        project.sections[i].sequence.push_back (library[(i * 13 + 7) % library.size()]);

    project.sections[1].sequence.front().pedal.push_back ({ "pedal-1", 0.0, 2.5, 100 });
    apply (runner, project);

    juce::Random random (20240613);
    const int blockSizes[] { 32, 64, 333, 512, 1024 };
    runner.head.playing = true;

    for (int step = 0; step < 20000; ++step)
    {
        const auto action = random.nextInt (160);

        if (action == 0)
            runner.head.ppq = random.nextDouble() * 40.0;
        else if (action == 1)
            runner.head.playing = ! runner.head.playing;
        else if (action == 2)
            runner.head.bpm = 40.0 + random.nextInt (300);
        else if (action == 3)
            selectParameterStep (runner, random.nextInt (4));
        else if (action == 4)
            runner->setActiveSectionIndex (random.nextInt (3), false);
        else if (action == 5)
            runner->panicRequested.store (true);
        else if (action == 6)
            runner->replaceProject (project, false);   // the same project: no release
        else if (action < 60)
        {
            const auto root = 48 + random.nextInt (24);
            runner.input (random.nextInt (32), random.nextBool() ? on (root, 1 + random.nextInt (16))
                                                                : off (root, 1 + random.nextInt (16)));
        }

        runner.run (1, blockSizes[random.nextInt (5)]);
    }

    runner.head.playing = false;
    runner.run (1);
    EXPECT_GT (runner.noteOns().size(), 300u);
    EXPECT_EQ (unbalancedNotes (runner.output), "");
}

} // namespace
