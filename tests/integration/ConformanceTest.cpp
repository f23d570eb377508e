// What a strict plug-in validator does to an instance, on both deliverables: instances made and
// dropped in a row (also dropped off the message thread), the editor opened and closed again and
// again, parameters set at random and carried through a save into a fresh instance, blocks at
// several sizes and rates, and state restored while another thread runs blocks.

#include "PluginStateEncoding.h"

#include "../support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>

using TessaryHost::PluginHarness;

namespace
{
class Conformance : public ::testing::TestWithParam<Deliverable>
{
protected:
    void load (PluginHarness& harness) const
    {
        const auto loaded = loadDeliverable (harness, GetParam());
        ASSERT_TRUE (loaded.wasOk()) << loaded.getErrorMessage();
    }

    /** Three Sections, so the one parameter has four steps. */
    static void giveThreeSections (PluginHarness& harness)
    {
        const auto project = withSections (projectObjectOf (harness), { "Intro", "Verse", "Outro" }, 0);
        ASSERT_TRUE (setPluginStateThroughHost (harness, stateBytesOf (project)).wasOk());
    }

    /** The step the instance's project stands for: its Section, or Auto-Advance (3). */
    static int restoredStepOf (const PluginHarness& harness)
    {
        const auto project = projectObjectOf (harness);
        return project["sectionPlaybackMode"].toString() == "advanceSections" ? 3 : (int) project["activeSectionIndex"];
    }

    static int sectionStepOf (const PluginHarness& harness)
    {
        auto* parameter = harness.findParameter ("activeSection");
        return parameter != nullptr ? juce::roundToInt (parameter->getValue() * 3.0f) : -1;
    }
};

TEST_P (Conformance, InstancesAreMadeAndDroppedInARowAlsoOffTheMessageThread)
{
    for (int round = 0; round < 6; ++round)
    {
        PluginHarness harness;
        load (harness);
        ASSERT_TRUE (harness.prepare (48000.0, 256).wasOk());
        ASSERT_TRUE (harness.run (2).wasOk());
        harness.unload();
    }

    // Made through the message thread (the hosting classes insist), dropped on another thread
    // while the message thread keeps running.
    for (int round = 0; round < 4; ++round)
    {
        auto harness = std::make_unique<PluginHarness>();
        load (*harness);

        std::atomic<bool> dropped { false };
        std::thread dropper ([&] { harness.reset(); dropped = true; });
        EXPECT_TRUE (TessaryTest::runMessagesUntil ([&] { return dropped.load(); })) << "round " << round;
        dropper.join();
    }
}

TEST_P (Conformance, TheEditorOpensAndClosesAgainAndAgain)
{
    PluginHarness harness;
    load (harness);
    ASSERT_TRUE (harness.prepare (48000.0, 512).wasOk());

    for (int round = 0; round < 5; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (harness.getInstance()->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr) << "round " << round;
        editor->setVisible (true);
        TessaryTest::runMessagesFor (30);
        ASSERT_TRUE (harness.run (2).wasOk());
        editor.reset();
    }
}

TEST_P (Conformance, RandomParameterValuesComeBackInAFreshInstance)
{
    juce::Random random (20261213);

    PluginHarness harness;
    load (harness);
    giveThreeSections (harness);

    for (int round = 0; round < 12; ++round)
    {
        const auto value = random.nextFloat();
        ASSERT_TRUE (harness.setParameter ("activeSection", value).wasOk());

        // An LV2 parameter reaches the plug-in with the next block; a VST3 one at once, and a
        // strict host saves straight away.
        if (GetParam() == Deliverable::lv2)
        {
            ASSERT_TRUE (harness.prepare (48000.0, 64).wasOk());
            ASSERT_TRUE (harness.run (1).wasOk());
        }

        const auto expectedStep = juce::roundToInt (value * 3.0f);
        const auto saved = harness.getState();

        PluginHarness fresh;
        load (fresh);
        fresh.setState (saved);
        ASSERT_TRUE (fresh.prepare (48000.0, 64).wasOk());
        ASSERT_TRUE (fresh.run (1).wasOk());

        // The plug-in's own view of the restored choice; under VST3 the host's view as well (the
        // framework's LV2 wrapper tells its host only of changes made with a notification).
        EXPECT_EQ (restoredStepOf (fresh), expectedStep) << "value " << value;

        if (GetParam() == Deliverable::vst3)
        {
            EXPECT_EQ (sectionStepOf (fresh), expectedStep) << "value " << value;
        }

        EXPECT_EQ (projectObjectOf (fresh)["sections"].size(), 3);
    }
}

TEST_P (Conformance, BlocksOfSeveralSizesAtSeveralRatesPlay)
{
    PluginHarness harness;
    load (harness);

    for (const auto rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        for (const auto size : { 1, 32, 511, 4096 })
        {
            ASSERT_TRUE (harness.prepare (rate, size).wasOk());
            harness.setPositionInBeats (0.0);
            harness.setPlaying (true);

            // Half a second, in blocks of the prepared size and then of odd smaller ones.
            const auto blocks = juce::jmax (1, (int) (rate * 0.5 / size));
            ASSERT_TRUE (harness.run (blocks).wasOk());
            ASSERT_TRUE (harness.run (3, juce::jmax (1, size / 3)).wasOk());

            EXPECT_FALSE (harness.getOutputEvents().empty()) << rate << " Hz, " << size;
            EXPECT_EQ (harness.getOutputPeak(), 0.0f) << rate << " Hz, " << size;
            harness.setPlaying (false);
            ASSERT_TRUE (harness.run (1).wasOk());
        }
    }
}

TEST_P (Conformance, StateIsRestoredWhileBlocksRunOnAnotherThread)
{
    PluginHarness harness;
    load (harness);
    const auto initial = harness.getState();
    giveThreeSections (harness);
    const auto threeSections = harness.getState();

    ASSERT_TRUE (harness.prepare (48000.0, 128).wasOk());
    harness.setPlaying (true);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&]
    {
        while (! stop.load())
            if (harness.run (1).wasOk())
                ++blocks;
    });

    // Each restore overlaps blocks: the next one waits until the audio thread has run another.
    for (int round = 0; round < 40; ++round)
    {
        const auto before = blocks.load();
        harness.setState (round % 2 == 0 ? initial : threeSections);
        if (! TessaryTest::runMessagesUntil ([&] { return blocks.load() > before + 1; }, TessaryTest::waitDeadlineMs, 1))
            break;
    }

    stop = true;
    audio.join();

    EXPECT_GT (blocks.load(), 40);
    EXPECT_EQ (projectObjectOf (harness)["sections"].size(), 3);   // the last state restored
    harness.clearOutput();
    ASSERT_TRUE (harness.run (400).wasOk());
    EXPECT_FALSE (harness.getOutputEvents().empty());
}

INSTANTIATE_TEST_SUITE_P (Deliverables, Conformance, ::testing::Values (Deliverable::vst3, Deliverable::lv2),
                          [] (const auto& test) { return nameOf (test.param); });
} // namespace
