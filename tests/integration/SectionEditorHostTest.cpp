// The built VST3 in the host harness with its editor open on the (virtual) display: the editor is
// driven by real pointer clicks at its Section strip and Auto-Advance switch, and what the host
// sees is checked: the Section parameter and the notes played.

#include "Deliverables.h"
#include "PluginStateEncoding.h"
#include "StepsProject.h"

#include "../services/ScopedTemporaryHome.h"
#include "../support/MessageLoop.h"

#include <gtest/gtest.h>

#include <cstdlib>

using TessaryHost::PluginHarness;

namespace
{

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr juce::int64 beatAt120 = 24000;

// Where the editor draws them at its design size and scale 1.0, from its top-left corner.
const juce::Point<int> sectionTileCentre (int index)   { return { 370 + 128 * index + 50, 67 }; }
const juce::Point<int> autoAdvanceSwitchCentre { 1207, 67 };

/** Runs xdotool against the display; the pointer events reach whichever window lies under them. */
bool clickOnScreen (juce::Point<int> position)
{
    juce::ChildProcess xdotool;
    const juce::StringArray command { "xdotool", "mousemove", juce::String (position.x), juce::String (position.y),
                                      "click", "1" };

    if (! xdotool.start (command, 0))
        return false;

    return xdotool.waitForProcessToFinish (5000) && xdotool.getExitCode() == 0;
}

/** The editor opens on a home where the welcome card was already answered, or it would cover
    the window. The version is the one the plug-in asks for. */
void acknowledgeWelcome (const halvern::testing::ScopedTemporaryHome& home)
{
    const auto settings = home.getConfigFolder().getChildFile ("HALVERN/Tessary/settings.json");
    settings.getParentDirectory().createDirectory();
    settings.replaceWithText (R"({"schema":1,"telemetry":{"schema":1,"welcome_version":"2026-08-26","telemetry_enabled":false}})");
}

class SectionEditorInVst3Host : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs a display";

        if (! juce::File ("/usr/bin/xdotool").existsAsFile())
            GTEST_SKIP() << "needs xdotool";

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
        editor.reset (harness.getInstance()->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (0);
        editor->setVisible (true);

        // The plug-in's own window grows to the editor's design size inside the host's window.
        TessaryTest::runMessagesUntil ([this] { return editor->getWidth() >= 1360 && editor->getHeight() >= 820; }, 5000);
        TessaryTest::runMessagesFor (500);
        ASSERT_GE (editor->getWidth(), 1360);
    }

    void runUntil (juce::int64 sample)
    {
        while (harness.getSamplesProcessed() < sample)
            ASSERT_TRUE (harness.run (1, (int) juce::jmin ((juce::int64) blockSize, sample - harness.getSamplesProcessed())).wasOk());
    }

    void saveScreen (const juce::String& name)
    {
        TessaryTest::runMessagesFor (300);   // the plug-in's window repaints on its own timer
        juce::ChildProcess import;
        const auto file = juce::File (TESSARY_SCREENSHOT_DIR).getChildFile (name + ".png");
        file.getParentDirectory().createDirectory();

        if (import.start (juce::StringArray { "import", "-window", "root", "-crop", "1360x820+0+0", file.getFullPathName() }, 0))
            import.waitForProcessToFinish (10000);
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
    const auto followed = TessaryTest::runMessagesUntil ([this] { return std::abs (parameter->getValue() - 1.0f / 3.0f) < 1e-4f; }, 3000);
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
    const auto followed = TessaryTest::runMessagesUntil ([this] { return parameter->getValue() == 1.0f; }, 3000);
    saveScreen ("hosted-editor-auto-advance");
    ASSERT_TRUE (followed) << "parameter at " << parameter->getValue();
    EXPECT_EQ (parameter->getText (parameter->getValue(), 100), "Auto-Advance");

    // And off again: back on the playing Section, none while stopped, so the first.
    ASSERT_TRUE (clickOnScreen (autoAdvanceSwitchCentre));
    EXPECT_TRUE (TessaryTest::runMessagesUntil ([this] { return parameter->getValue() == 0.0f; }, 3000))
        << "parameter at " << parameter->getValue();
}

} // namespace
