// The editor of each built deliverable, opened by the host harness's show-editor command on the
// X display the tests run on, as a host would embed it.

#include "Deliverables.h"
#include "HostScript.h"

#include "../services/ScopedTemporaryHome.h"
#include "../support/OutsideJson.h"
#include "../support/ScreenshotFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{

/** The plug-in's settings with the first-run welcome acknowledged, so the editor itself shows.
    The version is the one the plug-in asks for; when it changes, the welcome covers the picture
    and the colour checks below say so. */
void acknowledgeWelcome (const juce::File& configFolder)
{
    const auto file = configFolder.getChildFile ("HALVERN/Tessary/settings.json");
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (file.replaceWithText (R"({"schema":1,"telemetry":{"schema":1,"welcome_version":"2026-08-26"}})"));
}

int countPixels (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    int count = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y).getARGB() == colour.getARGB())
                ++count;

    return count;
}

class EditorWindowHost : public ::testing::TestWithParam<Deliverable>
{
};

TEST_P (EditorWindowHost, ShowsTheEditorAtItsDesignSizeAndKeepsAPicture)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X display (run under xvfb-run)";

    const halvern::testing::ScopedTemporaryHome home;
    acknowledgeWelcome (home.getConfigFolder());

    TessaryHost::PluginHarness harness;
    ASSERT_TRUE (loadDeliverable (harness, GetParam()).wasOk());

    const auto picture = TessaryTest::screenshotFolder()
                             .getChildFile ("host-" + juce::String (nameOf (GetParam())).toLowerCase() + "-editor.png");
    juce::MemoryOutputStream output;
    TessaryHost::HostScript script (harness, output);

    // Opened twice: a host opens a new editor every time the user opens the window.
    for (int opening = 0; opening < 2; ++opening)
    {
        output.reset();
        const auto result = script.runLine ("show-editor 800 \"" + picture.getFullPathName() + "\"");
        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
        EXPECT_TRUE (output.toString().startsWith ("editor 1360 x 820 shown for 800 ms")) << output.toString();

        const auto image = juce::ImageFileFormat::loadFrom (picture);
        ASSERT_TRUE (image.isValid());
        ASSERT_EQ (image.getBounds(), juce::Rectangle<int> (1360, 820));

        // The plug-in's own drawing, not the host's empty window: the workspace background
        // around the cards and the selected Pattern Feel tab in mauve.
        EXPECT_EQ (image.getPixelAt (4, 400).getARGB(), 0xff181926u) << "opening " << opening;
        EXPECT_GT (countPixels (image, { 326, 682, 124, 44 }, juce::Colour (0xffcba6f7)), 1000) << "opening " << opening;
    }

    // The harness's way of showing the window leaves the stored editor size as it was.
    const auto settings = TessaryTest::parseOutsideJson (home.getConfigFolder().getChildFile ("HALVERN/Tessary/settings.json"));
    const auto ui = settings["ui"];
    EXPECT_TRUE (ui.isVoid() || (int) ui["logicalHeight"] == 820) << juce::JSON::toString (settings, true);

    // The window is closed again; the plug-in keeps working.
    EXPECT_EQ (harness.getInstance()->getActiveEditor(), nullptr);
    EXPECT_TRUE (script.runLine ("prepare 48000 512").wasOk());
    EXPECT_TRUE (script.runLine ("run 4").wasOk());
}

TEST (EditorWindowHostCommand, ReportsWhatItCannotDo)
{
    TessaryHost::PluginHarness harness;
    juce::MemoryOutputStream output;
    TessaryHost::HostScript script (harness, output);

    EXPECT_EQ (script.runLine ("show-editor 100 x.png").getErrorMessage(), "show-editor: No plug-in is loaded");
    EXPECT_EQ (script.runLine ("show-editor 100").getErrorMessage(), "show-editor: usage: show-editor MILLISECONDS PNG_FILE [realtime]");
    EXPECT_EQ (script.runLine ("show-editor soon x.png").getErrorMessage(), "show-editor: the time must be a number, not \"soon\"");
}

INSTANTIATE_TEST_SUITE_P (BothDeliverables, EditorWindowHost, ::testing::Values (Deliverable::vst3, Deliverable::lv2),
                          [] (const auto& deliverable) { return nameOf (deliverable.param); });

} // namespace
