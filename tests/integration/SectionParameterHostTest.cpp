#include "PluginStateEncoding.h"

#include "../support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using TessaryHost::PluginHarness;

namespace
{

class SectionParameterInHost : public ::testing::TestWithParam<Deliverable>
{
protected:
    void SetUp() override
    {
        const auto loaded = loadDeliverable (harness, GetParam());
        ASSERT_TRUE (loaded.wasOk()) << loaded.getErrorMessage();
        parameter = harness.findParameter ("activeSection");
        ASSERT_NE (parameter, nullptr);
    }

    PluginHarness harness;
    juce::AudioProcessorParameter* parameter = nullptr;
};

TEST_P (SectionParameterInHost, isTheDiscreteSectionParameterWithTheNewInstancesSteps)
{
    EXPECT_EQ (parameter->getName (100), "Section");
    EXPECT_EQ (harness.findParameter ("Section"), parameter);
    EXPECT_TRUE (parameter->isDiscrete());
    EXPECT_TRUE (parameter->isAutomatable());
    EXPECT_EQ (parameter->getDefaultValue(), 0.0f);

    // A new instance has one Section: two steps.
    EXPECT_EQ (parameter->getNumSteps(), 2);
    EXPECT_EQ (parameter->getText (0.0f, 100), "Section 1");
    EXPECT_EQ (parameter->getText (1.0f, 100), "Auto-Advance");
    EXPECT_EQ (parameter->getValueForText ("Auto-Advance"), 1.0f);
    EXPECT_EQ (parameter->getValueForText ("Section 1"), 0.0f);
    EXPECT_TRUE (harness.setParameterText ("activeSection", "Auto-Advance").wasOk());
    EXPECT_EQ (parameter->getValue(), 1.0f);
}

// A host keeps its own copy of every parameter value; after a restore it must show the restored step,
// whichever thread restored it. The LV2 host hears of it in the next block's output.
TEST_P (SectionParameterInHost, theHostShowsTheRestoredStepAfterAStateRestore)
{
    ASSERT_TRUE (harness.prepare (48000.0, 512).wasOk());

    // Chosen through the host and saved, as in a song: Auto-Advance, or the second of three Sections.
    const auto threeSections = stateBytesOf (withSections (projectObjectOf (harness), { "Intro", "Verse", "Outro" }, 0));
    ASSERT_TRUE (setPluginStateThroughHost (harness, threeSections).wasOk());
    ASSERT_TRUE (harness.run (1).wasOk());

    struct Case
    {
        float value;
        bool onAnotherThread;
    };

    for (const auto& c : { Case { 1.0f, false }, Case { 1.0f / 3.0f, false }, Case { 1.0f, true } })
    {
        SCOPED_TRACE (juce::String (c.value) + (c.onAnotherThread ? " restored on another thread" : ""));
        ASSERT_TRUE (harness.setParameter ("activeSection", c.value).wasOk());
        ASSERT_TRUE (harness.run (1).wasOk());
        const auto saved = harness.getState();

        // A fresh instance, as when the song is opened again.
        PluginHarness reopened;
        ASSERT_TRUE (loadDeliverable (reopened, GetParam()).wasOk());
        ASSERT_TRUE (reopened.prepare (48000.0, 512).wasOk());
        auto* restored = reopened.findParameter ("activeSection");
        ASSERT_NE (restored, nullptr);
        ASSERT_EQ (restored->getValue(), 0.0f);

        if (c.onAnotherThread)
        {
            // The hosting classes lock the message thread for a restore: it keeps running meanwhile.
            std::atomic<bool> done { false };
            std::thread restorer ([&] { reopened.setState (saved); done = true; });
            EXPECT_TRUE (TessaryTest::runMessagesUntil ([&] { return done.load(); }));
            restorer.join();
        }
        else
        {
            reopened.setState (saved);
        }

        ASSERT_TRUE (reopened.run (1).wasOk());
        EXPECT_NEAR (restored->getValue(), c.value, 1e-6);
    }
}

INSTANTIATE_TEST_SUITE_P (Deliverables, SectionParameterInHost, ::testing::Values (Deliverable::vst3, Deliverable::lv2),
                          [] (const auto& test) { return nameOf (test.param); });

// The VST3 controller asks the plug-in for every text, so its texts follow the project's Sections.
// (The LV2 description lists the steps of a new instance once, at build time; there the texts stay.)
TEST (SectionParameterInVst3Host, showsAndReadsTheRestoredSectionsThroughTheController)
{
    PluginHarness harness;
    ASSERT_TRUE (loadDeliverable (harness, Deliverable::vst3).wasOk());
    auto* parameter = harness.findParameter ("activeSection");
    ASSERT_NE (parameter, nullptr);

    const auto project = withSections (projectObjectOf (harness), { "Intro", "Verse", "Outro" }, 2);
    ASSERT_TRUE (setPluginStateThroughHost (harness, stateBytesOf (project)).wasOk());

    EXPECT_FLOAT_EQ (parameter->getValue(), 2.0f / 3.0f);

    const std::pair<float, const char*> texts[] { { 0.0f, "Intro" }, { 1.0f / 3.0f, "Verse" }, { 0.6f, "Outro" },
                                                  { 2.0f / 3.0f, "Outro" }, { 1.0f, "Auto-Advance" } };

    for (const auto& [value, text] : texts)
        EXPECT_EQ (parameter->getText (value, 100), text) << value;

    const std::pair<const char*, float> values[] { { "verse", 1.0f / 3.0f }, { "auto-advance", 1.0f }, { "3", 2.0f / 3.0f },
                                                   { "7", 1.0f }, { "0", 0.0f }, { "abc", 0.0f } };

    for (const auto& [text, value] : values)
        EXPECT_NEAR (parameter->getValueForText (text), value, 1e-6) << text;

    ASSERT_TRUE (harness.setParameterText ("activeSection", "Verse").wasOk());
    EXPECT_NEAR (parameter->getValue(), 1.0f / 3.0f, 1e-6);
}

} // namespace
