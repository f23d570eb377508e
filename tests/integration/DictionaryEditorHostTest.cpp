// Each built plug-in in the host harness with its editor open on the (virtual) display: a performance
// chosen in the dictionary by a real pointer click while the transport stands is what plays when
// it starts, and nothing of the Pattern it replaced keeps sounding.

#include "Deliverables.h"
#include "HostedEditor.h"
#include "PluginStateEncoding.h"
#include "StepsProject.h"

#include <gtest/gtest.h>

using TessaryHost::PluginHarness;

namespace
{

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr juce::int64 beatAt120 = 24000;
constexpr int oldBasePitch = 30;

// The dictionary's first row ("Held Corners", a 1-bar Chord Rhythms performance, listed first
// under "All performances"), where the editor draws it at its design size and scale 1.0.
const juce::Point<int> firstDictionaryRow { 160, 141 };

/** Steps of the old Pattern that ring for three beats, so they sound when the transport stops. */
juce::var ringingSteps()
{
    auto section = stepsSection ("Old", 4.0, oldBasePitch);

    for (auto& note : *section["sequence"][0]["notes"].getArray())
        note.getDynamicObject()->setProperty ("durationBeats", 3.0);

    return section;
}

juce::String firstPatternName (const PluginHarness& harness)
{
    return TessaryTest::jsonAt (projectObjectOf (harness), "sections", 0, "sequence", 0, "name").toString();
}

/** The note events from the given sample on, timed from it. */
std::vector<std::pair<juce::int64, juce::String>> notesFrom (const PluginHarness& harness, juce::int64 from)
{
    std::vector<std::pair<juce::int64, juce::String>> notes;

    for (const auto& event : harness.getOutputEvents())
        if (event.sample >= from && (event.message.isNoteOn() || event.message.isNoteOff()))
            notes.emplace_back (event.sample - from, event.message.getDescription());

    return notes;
}

class DictionaryInHost : public ::testing::TestWithParam<Deliverable>
{
protected:
    void SetUp() override
    {
        if (const auto missing = missingForHostedEditor(); missing.isNotEmpty())
            GTEST_SKIP() << missing;

        acknowledgeWelcome (home);

        for (auto* h : { &harness, &reference })
        {
            const auto loaded = loadDeliverable (*h, GetParam());
            ASSERT_TRUE (loaded.wasOk()) << loaded.getErrorMessage();
            ASSERT_TRUE (h->prepare (sampleRate, blockSize).wasOk());
        }

        // The scale plays without held notes, so both Patterns sound on their own.
        const auto changed = changeProject (harness, [] (juce::DynamicObject& project)
        {
            project.setProperty ("sections", juce::Array<juce::var> { ringingSteps() });
            project.setProperty ("activeSectionIndex", 0);
            project.setProperty ("sectionPlaybackMode", "loopSection");
            project.setProperty ("pitchSource", "scale");
        });
        ASSERT_TRUE (changed.wasOk()) << changed.getErrorMessage();
    }

    void TearDown() override
    {
        editor.reset();
        TessaryTest::runMessagesFor (100);
    }

    static void runBlocks (PluginHarness& h, juce::int64 samples)
    {
        const auto end = h.getSamplesProcessed() + samples;

        while (h.getSamplesProcessed() < end)
            ASSERT_TRUE (h.run (1, (int) juce::jmin ((juce::int64) blockSize, end - h.getSamplesProcessed())).wasOk());
    }

    halvern::testing::ScopedTemporaryHome home;
    PluginHarness harness, reference;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

TEST_P (DictionaryInHost, PerformanceChosenWhileStoppedIsWhatPlaysAndTheOldNotesEnd)
{
    // The old Pattern plays; the transport stops while two of its notes ring.
    harness.setPlaying (true);
    runBlocks (harness, beatAt120 * 9 / 4);
    ASSERT_EQ (pitchesOf (noteOns (harness)), (std::vector<int> { oldBasePitch, oldBasePitch + 1, oldBasePitch + 2 }))
        << describe (harness.getOutputEvents());
    harness.setPlaying (false);
    runBlocks (harness, blockSize * 8);

    // Chosen in the editor while the transport stands.
    editor = openHostedEditor (harness);
    ASSERT_NE (editor, nullptr);
    // A click that arrives before the plug-in's window takes input is lost: the pointer comes
    // in from aside and clicks again.
    auto loaded = false;

    for (int attempt = 0; attempt < 3 && ! loaded; ++attempt)
    {
        ASSERT_TRUE (clickOnScreen (firstDictionaryRow + juce::Point<int> (0, attempt * 8)));
        // A lost click shows within a few seconds; the last one gets the whole deadline.
        loaded = TessaryTest::runMessagesUntil ([this] { return firstPatternName (harness) == "Held Corners"; },
                                                attempt < 2 ? 5000 : TessaryTest::waitDeadlineMs);
    }

    saveScreen ("hosted-editor-dictionary-loaded-" + juce::String (nameOf (GetParam())));
    ASSERT_TRUE (loaded) << firstPatternName (harness);
    runBlocks (harness, blockSize * 4);

    // The transport starts again from the top and plays two bars.
    harness.setPositionInBeats (0.0);
    harness.setPlaying (true);
    const auto restartedAt = harness.getSamplesProcessed();
    runBlocks (harness, beatAt120 * 8);
    harness.setPlaying (false);
    runBlocks (harness, blockSize * 8);

    // A second instance given the project the editor made, played the same way, hears the same.
    const auto restored = setPluginStateThroughHost (reference, pluginStateOf (harness));
    ASSERT_TRUE (restored.wasOk()) << restored.getErrorMessage();
    ASSERT_EQ (firstPatternName (reference), "Held Corners");
    reference.setPositionInBeats (0.0);
    reference.setPlaying (true);
    runBlocks (reference, beatAt120 * 8);
    reference.setPlaying (false);
    runBlocks (reference, blockSize * 8);

    const auto played = notesFrom (harness, restartedAt);
    ASSERT_GE (noteOns (harness, restartedAt).size(), 8u) << describe (harness.getOutputEvents());
    EXPECT_EQ (played, notesFrom (reference, 0)) << describe (harness.getOutputEvents());

    // Nothing of the old Pattern after the load, and every note ends, across the whole run.
    for (const auto pitch : pitchesOf (noteOns (harness, restartedAt)))
        EXPECT_FALSE (pitch >= oldBasePitch && pitch < oldBasePitch + 4) << pitch;

    EXPECT_EQ (unbalancedNotes (harness.getOutputEvents()), "") << describe (harness.getOutputEvents());
}

INSTANTIATE_TEST_SUITE_P (Deliverables, DictionaryInHost, ::testing::Values (Deliverable::vst3, Deliverable::lv2),
                          [] (const auto& test) { return nameOf (test.param); });

} // namespace
