// Both deliverables in the host harness: what a new instance plays, and how it follows the host's
// transport, chord input and Section parameter. Sample positions are on the harness's own clock.

#include "Deliverables.h"
#include "PluginStateEncoding.h"
#include "StepsProject.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

using TessaryHost::CollectedMidiEvent;
using TessaryHost::PluginHarness;

namespace
{

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
// At 120 bpm and 48000 Hz a beat is 24000 samples, so an eighth is 12000.
constexpr juce::int64 eighthAt120 = 12000;

// Lantern Ostinato in C major (the chord list is the scale's octave from 48).
const std::vector<int> lanternPitches { 36, 50, 52, 53, 36, 52, 50, 55 };

//==============================================================================
class Playback : public ::testing::TestWithParam<Deliverable>
{
protected:
    void SetUp() override
    {
        const auto loaded = loadDeliverable (harness, GetParam());
        ASSERT_TRUE (loaded.wasOk()) << loaded.getErrorMessage();
        ASSERT_TRUE (harness.prepare (sampleRate, blockSize).wasOk());
    }

    // Shortens the last block so processing stops exactly at sample. For example, 64001 from 0 in
    // 512-sample blocks runs 125 full blocks to 64000 and then one block of 1 sample.
    void runUntil (juce::int64 sample, int size = blockSize)
    {
        while (harness.getSamplesProcessed() < sample)
            ASSERT_TRUE (harness.run (1, (int) juce::jmin ((juce::int64) size, sample - harness.getSamplesProcessed())).wasOk());
    }

    /** A two-Section project of fixed steps (Section 1: 60.., Section 2: 80..), lengths as given. */
    void useStepsProject (double firstLength, double secondLength, bool autoAdvance)
    {
        // Both Sections are replaced. With loopSection playback stays in the chosen Section, and
        // with advanceSections the Sections are laid end to end, as the tests below rely on.
        const auto changed = changeProject (harness, [&] (juce::DynamicObject& project)
        {
            project.setProperty ("sections", juce::Array<juce::var> { stepsSection ("Verse", firstLength, 60),
                                                                      stepsSection ("Chorus", secondLength, 80) });
            project.setProperty ("sectionPlaybackMode", autoAdvance ? "advanceSections" : "loopSection");
        });
        ASSERT_TRUE (changed.wasOk()) << changed.getErrorMessage();
    }

    PluginHarness harness;
};

TEST_P (Playback, NewInstancePlaysLanternOstinatoFromTheScaleAsSoonAsTheTransportRuns)
{
    // Twenty blocks run with the transport stopped, the harness's starting state.
    ASSERT_TRUE (harness.run (20).wasOk());
    EXPECT_TRUE (harness.getOutputEvents().empty()) << "stopped: nothing plays";

    harness.clearOutput();
    const auto start = harness.getSamplesProcessed();
    harness.setPlaying (true);
    // 192000 samples is 8 beats at 120 bpm, which holds 16 eighths.
    runUntil (start + 2 * 96000);

    const auto ons = noteOns (harness);
    ASSERT_EQ (ons.size(), 16u) << describe (harness.getOutputEvents());

    for (size_t i = 0; i < ons.size(); ++i)
    {
        // The first note starts on the very sample where the transport starts, and each note
        // follows one eighth later.
        EXPECT_EQ (ons[i].sample, start + (juce::int64) i * eighthAt120) << "note-on " << i;
        EXPECT_EQ (ons[i].message.getNoteNumber(), lanternPitches[i % 8]) << "note-on " << i;
        EXPECT_EQ (ons[i].message.getChannel(), 1);
    }

    EXPECT_EQ (ons[0].message.getVelocity(), 100);
    EXPECT_EQ (harness.getOutputPeak(), 0.0f);
}

TEST_P (Playback, TempoChangesAndAStartInsideABarMoveTheNotesWithTheTransport)
{
    harness.setPositionInBeats (37.5);   // without Auto-Advance the Section starts where playback starts
    ASSERT_TRUE (harness.setTempo (90.0).wasOk());
    harness.setPlaying (true);
    // Running to 64001 includes the note at sample 64000.
    runUntil (64000 + 1);

    // 90 bpm: 16000 samples an eighth.
    EXPECT_EQ (samplesOf (noteOns (harness)), (std::vector<juce::int64> { 0, 16000, 32000, 48000, 64000 }));

    ASSERT_TRUE (harness.setTempo (150.0).wasOk());
    const auto changeAt = harness.getSamplesProcessed();
    const auto changeBeat = harness.getPlayHead().getPositionInBeats();
    // At 150 bpm a beat is 19200 samples and an eighth 9600, so four eighths leave room for at
    // least three notes.
    runUntil (changeAt + 4 * 9600);

    // 150 bpm from the change: section beat 2.5 lies at beat 40.0 of the transport.
    const auto after = noteOns (harness, changeAt);
    ASSERT_GE (after.size(), 3u) << describe (harness.getOutputEvents());
    EXPECT_NEAR ((double) after[0].sample, (double) changeAt + (40.0 - changeBeat) * 19200.0, 1.0);
    EXPECT_NEAR ((double) (after[1].sample - after[0].sample), 9600.0, 1.0);
    // Section beat 2.5 is the sixth eighth, and lanternPitches[5] is 52.
    EXPECT_EQ (after[0].message.getNoteNumber(), 52);
}

TEST_P (Playback, StopEndsTheSoundingNoteAndLiftsTheSustainOnce)
{
    harness.setPlaying (true);
    // 4096 samples is inside the first eighth, so note 36 still sounds at the stop.
    runUntil (4096);
    harness.setPlaying (false);
    const auto stopAt = harness.getSamplesProcessed();
    ASSERT_TRUE (harness.run (40).wasOk());

    const auto after = eventsBetween (harness, stopAt, harness.getSamplesProcessed());
    // Over the 40 blocks after the stop exactly two events may come: the note-off and a sustain
    // controller at 0.
    ASSERT_EQ (after.size(), 2u) << describe (after);
    EXPECT_TRUE (after[0].message.isNoteOff());
    EXPECT_EQ (after[0].message.getNoteNumber(), 36);
    EXPECT_TRUE (after[1].message.isControllerOfType (64));
    EXPECT_EQ (after[1].message.getControllerValue(), 0);
    EXPECT_EQ (after[0].sample, stopAt);
    EXPECT_EQ (after[1].sample, stopAt);
    // An empty string from unbalancedNotes means every note-on has its note-off.
    EXPECT_EQ (unbalancedNotes (harness.getOutputEvents()), "");
}

TEST_P (Playback, JumpBackRestartsTheSectionAndEndsTheNoteItCutOff)
{
    harness.setPlaying (true);
    runUntil (30208);                 // beat 1.2587: note 52 sounds
    harness.setPositionInBeats (0.0);
    const auto jumpAt = harness.getSamplesProcessed();
    // 24001 samples covers the restart's first three eighths at jumpAt, jumpAt + 12000 and jumpAt
    // + 24000.
    runUntil (jumpAt + 24001);

    // The one-sample window at the jump holds the cut note's note-off first, then the restart's
    // notes.
    const auto atJump = eventsBetween (harness, jumpAt, jumpAt + 1);
    ASSERT_GE (atJump.size(), 2u) << describe (harness.getOutputEvents());
    EXPECT_TRUE (atJump.front().message.isNoteOff());
    EXPECT_EQ (atJump.front().message.getNoteNumber(), 52);
    EXPECT_EQ (samplesOf (noteOns (harness, jumpAt)), (std::vector<juce::int64> { jumpAt, jumpAt + 12000, jumpAt + 24000 }));
    EXPECT_EQ (pitchesOf (noteOns (harness, jumpAt)), (std::vector<int> { 36, 50, 52 }));
}

TEST_P (Playback, HeldChordOnTheInputDecidesWhatSoundsAndItsReleaseEndsIt)
{
    const auto changed = changeProject (harness, [] (juce::DynamicObject& project)
    {
        // The pitches come from the chord held on the input rather than from the scale.
        project.setProperty ("pitchSource", "chordInput");
    });
    ASSERT_TRUE (changed.wasOk()) << changed.getErrorMessage();

    harness.setPlaying (true);
    ASSERT_TRUE (harness.run (10).wasOk());
    // The ten blocks before the chord arrives are cleared, so only notes played under an input
    // chord are checked.
    harness.clearOutput();

    // D minor (62 65 69) held from block 10: root 62, chord 62 65 69 74 77 81.
    for (const auto note : { 62, 65, 69 })
        ASSERT_TRUE (harness.addInputEvent (10, 50, juce::MidiMessage::noteOn (3, note, (juce::uint8) 70)).wasOk());

    // Then E major (64 68 71) from the block holding sample 48000: chord 64 68 71 76 80 83.
    for (const auto note : { 62, 65, 69 })
        ASSERT_TRUE (harness.addInputEvent (93, 0, juce::MidiMessage::noteOff (3, note)).wasOk());
    for (const auto note : { 64, 68, 71 })
        ASSERT_TRUE (harness.addInputEvent (93, 0, juce::MidiMessage::noteOn (3, note, (juce::uint8) 70)).wasOk());

    // Let go at block 120, offset 300, while beat 2.5's note still sounds.
    for (const auto note : { 64, 68, 71 })
        ASSERT_TRUE (harness.addInputEvent (120, 300, juce::MidiMessage::noteOff (3, note)).wasOk());

    // 200 blocks of 512 samples reach sample 102400, well past the release.
    runUntil (200 * blockSize);

    // Beats 0.5 .. 1.5 in D minor, 2 .. 2.5 in E major (index 0 octave -1, index 2).
    EXPECT_EQ (pitchesOf (noteOns (harness)), (std::vector<int> { 65, 69, 74, 52, 71 }));
    // Block 120 starts at sample 61440, so the release is at 61740.
    const auto releaseAt = 120 * blockSize + 300;
    const auto atRelease = eventsBetween (harness, releaseAt, releaseAt + 1);
    ASSERT_EQ (atRelease.size(), 2u) << describe (harness.getOutputEvents());
    EXPECT_TRUE (atRelease[0].message.isNoteOff());
    EXPECT_EQ (atRelease[0].message.getNoteNumber(), 71);
    // No note-on follows the release.
    EXPECT_TRUE (noteOns (harness, releaseAt + 1).empty()) << describe (harness.getOutputEvents());
    EXPECT_EQ (unbalancedNotes (harness.getOutputEvents()), "");

    // Channel 3 carries only the input chord, so a channel-3 output event would be input passed
    // through.
    for (const auto& event : harness.getOutputEvents())
        EXPECT_NE (event.message.getChannel(), 3) << "input never passes through";
}

TEST_P (Playback, SectionChosenThroughTheHostParameterStartsAtOnce)
{
    // Verse and Chorus of four beats each, looping the chosen Section.
    useStepsProject (4.0, 4.0, false);
    harness.setPlaying (true);
    runUntil (30208);   // beat 1.2587 of the Verse: 61 sounds

    // 0.5 selects the second of the two Sections, the Chorus, whose steps start at 80.
    ASSERT_TRUE (harness.setParameter ("activeSection", 0.5f).wasOk());
    const auto switchAt = harness.getSamplesProcessed();
    runUntil (switchAt + 2 * 24000 + 1);

    const auto atSwitch = eventsBetween (harness, switchAt, switchAt + 1);
    // The switch sample holds three events, the first of them the note-off for the Verse's 61.
    ASSERT_EQ (atSwitch.size(), 3u) << describe (harness.getOutputEvents());
    EXPECT_TRUE (atSwitch[0].message.isNoteOff());
    EXPECT_EQ (atSwitch[0].message.getNoteNumber(), 61);
    EXPECT_EQ (pitchesOf (noteOns (harness, switchAt)), (std::vector<int> { 80, 81, 82 }));
    EXPECT_EQ (samplesOf (noteOns (harness, switchAt)),
               (std::vector<juce::int64> { switchAt, switchAt + 24000, switchAt + 48000 }));
    // Only a report containing "started again" in unbalancedNotes' text fails this check.
    EXPECT_EQ (unbalancedNotes (harness.getOutputEvents()).find ("started again"), std::string::npos);
}

TEST_P (Playback, AutoAdvanceFollowsTheHostPositionOverTheSectionsLaidEndToEnd)
{
    // A Verse of 8 beats and a Chorus of 4 make 12 beats in all, with Auto-Advance on.
    useStepsProject (8.0, 4.0, true);
    harness.setPositionInBeats (9.0);   // the Chorus, one beat in
    harness.setPlaying (true);
    // 96000 samples is four beats, from transport beat 9 to 13.
    runUntil (4 * 24000);

    // 81 82 83 of the Chorus, then the Verse from its start at beat 12. The host's position is a
    // sum of block lengths in beats; its rounding may put the Section end one sample late.
    const auto ons = noteOns (harness);
    EXPECT_EQ (pitchesOf (ons), (std::vector<int> { 81, 82, 83, 60 }));
    ASSERT_EQ (ons.size(), 4u);

    // One note per beat, 24000 samples apart, each within one sample.
    for (size_t i = 0; i < ons.size(); ++i)
        EXPECT_NEAR ((double) ons[i].sample, 24000.0 * (double) i, 1.0) << "note-on " << i;

    harness.setPositionInBeats (29.0);   // 29 mod 12 = 5: the Verse, beat 5
    const auto jumpAt = harness.getSamplesProcessed();
    runUntil (jumpAt + 24001);
    // Verse beats 5 and 6 give 65 and 66, Section 1's steps counting up from 60 one per beat.
    EXPECT_EQ (pitchesOf (noteOns (harness, jumpAt)), (std::vector<int> { 65, 66 }));
    EXPECT_EQ (samplesOf (noteOns (harness, jumpAt)), (std::vector<juce::int64> { jumpAt, jumpAt + 24000 }));
}

TEST_P (Playback, EveryNoteOnIsBalancedByANoteOffOverALongRun)
{
    // Sections of 3 and 5 beats, looping.
    useStepsProject (3.0, 5.0, false);
    // The fixed seed of 99 makes the sequence of random events the same on every run.
    juce::Random random (99);
    harness.setPlaying (true);

    for (int step = 0; step < 15000; ++step)
    {
        // Each of the five actions has a 1 in 300 chance per block; otherwise the block just runs.
        switch (random.nextInt (300))
        {
            case 0:  harness.setPositionInBeats (random.nextDouble() * 30.0); break;
            case 1:  harness.setPlaying (false); break;
            case 2:  harness.setPlaying (true); break;
            // Tempos range from 50 to 299 bpm.
            case 3:  ASSERT_TRUE (harness.setTempo (50.0 + random.nextInt (250)).wasOk()); break;
            // Parameter values of 0.0, 0.5 or 1.0.
            case 4:  ASSERT_TRUE (harness.setParameter ("activeSection", random.nextInt (3) * 0.5f).wasOk()); break;
            default: break;
        }

        // Block sizes range from 64 to 512 samples.
        ASSERT_TRUE (harness.run (1, 64 + random.nextInt (449)).wasOk());
    }

    // Stopping and running one more block lets the plug-in end any note still sounding before the
    // balance check.
    harness.setPlaying (false);
    ASSERT_TRUE (harness.run (1).wasOk());
    EXPECT_GT (noteOns (harness).size(), 100u);
    EXPECT_EQ (unbalancedNotes (harness.getOutputEvents()), "");
}

INSTANTIATE_TEST_SUITE_P (Deliverables, Playback, ::testing::Values (Deliverable::vst3, Deliverable::lv2),
                          [] (const auto& test) { return nameOf (test.param); });

} // namespace
