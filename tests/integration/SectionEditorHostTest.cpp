// The built VST3 in the host harness with its editor open on the (virtual) display: the editor is
// driven by real pointer clicks at its Section strip and Auto-Advance switch, and what the host
// sees is checked: the Section parameter and the notes played.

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

// Where the editor draws them at its design size and scale 1.0, from its top-left corner.
const juce::Point<int> sectionTileCentre (int index)   { return { 370 + 128 * index + 50, 67 }; }
const juce::Point<int> autoAdvanceSwitchCentre { 1207, 67 };

class SectionEditorInVst3Host : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const auto missing = missingForHostedEditor(); missing.isNotEmpty())
            GTEST_SKIP() << missing;

        acknowledgeWelcome (home);
        const auto loaded = loadDeliverable (harness, Deliverable::vst3);
        ASSERT_TRUE (loaded.wasOk()) << loaded.getErrorMessage();
        ASSERT_TRUE (harness.prepare (sampleRate, blockSize).wasOk());

        const auto changed = changeProject (harness, [] (juce::DynamicObject& project)
        {
            project.setProperty ("sections", juce::Array<juce::var> { stepsSection ("Verse", 4.0, 60),
                                                                      stepsSection ("Chorus", 4.0, 80),
                                                                      stepsSection ("Bridge", 4.0, 100) });
            project.setProperty ("activeSectionIndex", 0);
            project.setProperty ("sectionPlaybackMode", "loopSection");
        });
        ASSERT_TRUE (changed.wasOk()) << changed.getErrorMessage();

        parameter = harness.findParameter ("activeSection");
        ASSERT_NE (parameter, nullptr);
        ASSERT_EQ (parameter->getValue(), 0.0f);
    }

    void TearDown() override
    {
        // The host's window goes with the editor, after the plug-in has taken its own window away.
        editor.reset();
        TessaryTest::runMessagesFor (100);
    }

    void openEditor()
    {
        editor = openHostedEditor (harness);
        ASSERT_NE (editor, nullptr);
        ASSERT_GE (editor->getWidth(), 1360);
    }

    void runUntil (juce::int64 sample)
    {
        while (harness.getSamplesProcessed() < sample)
            ASSERT_TRUE (harness.run (1, (int) juce::jmin ((juce::int64) blockSize, sample - harness.getSamplesProcessed())).wasOk());
    }

    halvern::testing::ScopedTemporaryHome home;
    PluginHarness harness;
    juce::AudioProcessorParameter* parameter = nullptr;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

TEST_F (SectionEditorInVst3Host, SectionChosenInTheEditorPlaysFromTheNextSectionEndAndTheParameterFollows)
{
    harness.setPlaying (true);
    runUntil (beatAt120 * 3 / 2);   // the Verse's second note (61) sounds
    openEditor();

    ASSERT_TRUE (clickOnScreen (sectionTileCentre (1)));
    const auto followed = TessaryTest::runMessagesUntil ([this] { return std::abs (parameter->getValue() - 1.0f / 3.0f) < 1e-4f; });
    saveScreen ("hosted-editor-section-chosen");
    ASSERT_TRUE (followed) << "parameter at " << parameter->getValue();

    const auto chosenAt = harness.getSamplesProcessed();
    runUntil (beatAt120 * 6 + 1);

    // The Verse plays out (62 and 63), the Chorus starts at the Verse's end, beat 4.
    EXPECT_EQ (pitchesOf (noteOns (harness, chosenAt)), (std::vector<int> { 62, 63, 80, 81, 82 }))
        << describe (harness.getOutputEvents());
    const auto ons = noteOns (harness, beatAt120 * 4);
    ASSERT_FALSE (ons.empty());
    EXPECT_EQ (ons.front().sample, beatAt120 * 4);
    EXPECT_EQ (unbalancedNotes (harness.getOutputEvents()).find ("started again"), std::string::npos);
}

TEST_F (SectionEditorInVst3Host, AutoAdvanceSwitchedOnInTheEditorMovesTheParameterToItsLastStep)
{
    openEditor();

    ASSERT_TRUE (clickOnScreen (autoAdvanceSwitchCentre));
    const auto followed = TessaryTest::runMessagesUntil ([this] { return parameter->getValue() == 1.0f; });
    saveScreen ("hosted-editor-auto-advance");
    ASSERT_TRUE (followed) << "parameter at " << parameter->getValue();
    EXPECT_EQ (parameter->getText (parameter->getValue(), 100), "Auto-Advance");

    // And off again: back on the playing Section, none while stopped, so the first.
    ASSERT_TRUE (clickOnScreen (autoAdvanceSwitchCentre));
    EXPECT_TRUE (TessaryTest::runMessagesUntil ([this] { return parameter->getValue() == 0.0f; }))
        << "parameter at " << parameter->getValue();
}

} // namespace
