/*
 * Checks, for VST3 and LV2, that the plug-in never echoes host MIDI input and writes only silence
 * to its audio output. Each test starts from a harness prepared at 48 kHz with 512-sample blocks,
 * 120 bpm in 4/4 from beat 0, and output buffers prefilled with 0.5. feedAndRun then schedules a
 * distinctive event list across many blocks and runs them. With the transport stopped nothing may
 * come out. While playing, and across a jump, a tempo change and a stop, no output event may match
 * any input event byte for byte.
 */
#include "Deliverables.h"

#include <gtest/gtest.h>

#include <vector>

using TessaryHost::PluginHarness;

namespace
{

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
// Real hosts hand over output buffers with old content; the plug-in must write silence itself.
constexpr float dirtyOutput = 0.5f;

/** Input the plug-in must consume: chord notes plus events a generator has no reason to write
    (odd channels and velocities, controllers, pressure, bends, program changes, sysex). */
std::vector<juce::MidiMessage> distinctiveInput()
{
    std::vector<juce::MidiMessage> events;

    for (int note : { 48, 52, 55, 60 })
        events.push_back (juce::MidiMessage::noteOn (16, note, (juce::uint8) 3));

    events.push_back (juce::MidiMessage::controllerEvent (13, 85, 77));
    events.push_back (juce::MidiMessage::controllerEvent (16, 64, 127));
    events.push_back (juce::MidiMessage::aftertouchChange (16, 52, 41));
    events.push_back (juce::MidiMessage::channelPressureChange (14, 33));
    events.push_back (juce::MidiMessage::pitchWheel (15, 1234));
    events.push_back (juce::MidiMessage::programChange (12, 99));

    const juce::uint8 sysex[] = { 0xf0, 0x7d, 0x54, 0x65, 0x73, 0x73, 0xf7 };
    events.push_back (juce::MidiMessage (sysex, (int) sizeof (sysex)));

    for (int note : { 48, 52, 55, 60 })
        events.push_back (juce::MidiMessage::noteOff (16, note, (juce::uint8) 99));

    return events;
}

// Compares raw bytes only, so timestamps play no part, and a match needs the same length and the
// same bytes.
bool sameBytes (const juce::MidiMessage& a, const juce::MidiMessage& b)
{
    return a.getRawDataSize() == b.getRawDataSize()
        && std::memcmp (a.getRawData(), b.getRawData(), (size_t) a.getRawDataSize()) == 0;
}

/** Feeds the distinctive input spread over the blocks (several per block, at varied offsets),
    with one run in smaller blocks as some hosts do. */
void feedAndRun (PluginHarness& harness, const std::vector<juce::MidiMessage>& input, int numBlocks)
{
    for (int block = 0; block < numBlocks; ++block)
    {
        for (size_t i = 0; i < input.size(); ++i)
        {
            // Each event goes into every third block, shifted by its index. For block 0 that is
            // events 0, 3, 6 and so on; for block 1 it is events 2, 5, 8 and so on.
            if ((int) (i + (size_t) block) % 3 != 0)
                continue;

            // Offsets fall in 0..99, below the smallest block size used below (100). For example,
            // event 3 in block 2 lands at (111 + 22) % 100 = 33.
            const auto offset = (int) ((i * 37 + (size_t) block * 11) % 100);
            // Block numbers are counted from the harness's current count, so a later call queues
            // its events after the blocks that earlier runs processed.
            const auto added = harness.addInputEvent (harness.getBlocksProcessed() + block, offset, input[i]);
            ASSERT_TRUE (added.wasOk()) << added.getErrorMessage();
        }
    }

    // Half the blocks run at the prepared size. The rest run one at a time in sizes of 100, 167,
    // 234, 301 or 368, picked by block % 5.
    const auto firstPart = numBlocks / 2;
    ASSERT_TRUE (harness.run (firstPart).wasOk());

    for (int block = firstPart; block < numBlocks; ++block)
        ASSERT_TRUE (harness.run (1, 100 + (block % 5) * 67).wasOk());
}

class MidiIsolation : public ::testing::TestWithParam<Deliverable>
{
protected:
    void SetUp() override
    {
        const auto loaded = loadDeliverable (harness, GetParam());
        ASSERT_TRUE (loaded.wasOk()) << loaded.getErrorMessage();
        ASSERT_TRUE (harness.prepare (sampleRate, blockSize).wasOk());
        // With every output buffer prefilled to 0.5, an output peak of 0.0 can only come from the
        // plug-in clearing the buffer.
        harness.setOutputPrefill (dirtyOutput);
        ASSERT_TRUE (harness.setTempo (120.0).wasOk());
        ASSERT_TRUE (harness.setTimeSignature (4, 4).wasOk());
        harness.setPositionInBeats (0.0);
    }

    PluginHarness harness;
};

TEST_P (MidiIsolation, StoppedTransportConsumesInputWritesNothingAndStaysSilent)
{
    harness.setPlaying (false);
    feedAndRun (harness, distinctiveInput(), 200);

    // 100 blocks ran at 512 samples and 100 more ran one at a time, 200 in all.
    EXPECT_EQ (harness.getBlocksProcessed(), 200);
    EXPECT_TRUE (harness.getOutputEvents().empty()) << harness.getOutputEvents().size() << " events came out";
    EXPECT_EQ (harness.getOutputPeak(), 0.0f);
}

TEST_P (MidiIsolation, PlayingTransportNeverPassesInputThroughAndStaysSilent)
{
    const auto input = distinctiveInput();
    harness.setPlaying (true);
    feedAndRun (harness, input, 200);

    // Also across a jump and a tempo change while playing, then after stopping.
    harness.setPositionInBeats (64.0);
    ASSERT_TRUE (harness.setTempo (93.0).wasOk());
    feedAndRun (harness, input, 100);
    harness.setPlaying (false);
    feedAndRun (harness, input, 50);

    // Output events are allowed while playing; only an exact copy of an input event fails.
    for (const auto& event : harness.getOutputEvents())
        for (const auto& fed : input)
            EXPECT_FALSE (sameBytes (event.message, fed))
                << "input passed through at block " << event.block << ": " << fed.getDescription();

    EXPECT_EQ (harness.getOutputPeak(), 0.0f);
    // A position past 64 shows the transport moved on from the jump.
    EXPECT_GT (harness.getPlayHead().getPositionInBeats(), 64.0);
}

INSTANTIATE_TEST_SUITE_P (Deliverables, MidiIsolation, ::testing::Values (Deliverable::vst3, Deliverable::lv2),
                          [] (const auto& test) { return nameOf (test.param); });

} // namespace
