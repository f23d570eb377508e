#pragma once

// The built plug-in's editor opened by the host harness on the (virtual) display, and driven by
// real pointer clicks at the places where the editor draws its controls.

#include "PluginHarness.h"
#include "X11ScreenCapture.h"

#include "../services/ScopedTemporaryHome.h"
#include "../support/MessageLoop.h"
#include "../support/ScreenshotFolder.h"

#include <cstdlib>
#include <memory>

/** Why a hosted editor cannot be driven here, or empty when it can. */
inline juce::String missingForHostedEditor()
{
    if (std::getenv ("DISPLAY") == nullptr)
        return "needs a display";

    if (! juce::File ("/usr/bin/xdotool").existsAsFile())
        return "needs xdotool";

    return {};
}

/** Runs xdotool against the display; the pointer events reach whichever window lies under them. */
inline bool clickOnScreen (juce::Point<int> position)
{
    juce::ChildProcess xdotool;
    const juce::StringArray command { "xdotool", "mousemove", juce::String (position.x), juce::String (position.y),
                                      "click", "1" };

    if (! xdotool.start (command, 0))
        return false;

    return xdotool.waitForProcessToFinish (TessaryTest::waitDeadlineMs) && xdotool.getExitCode() == 0;
}

/** Runs xdotool with the message loop going, as a person's input arrives while the host runs. */
inline bool xdotool (const juce::StringArray& arguments)
{
    juce::ChildProcess process;
    juce::StringArray command { "xdotool" };
    command.addArray (arguments);

    if (! process.start (command, 0))
        return false;

    TessaryTest::runMessagesUntil ([&process] { return ! process.isRunning(); }, 60000);
    return ! process.isRunning() && process.getExitCode() == 0;
}

/** The editor opens on a home where the welcome card was already answered, or it would cover
    the window. The version is the one the plug-in asks for. */
inline void acknowledgeWelcome (const halvern::testing::ScopedTemporaryHome& home)
{
    const auto settings = home.getConfigFolder().getChildFile ("HALVERN/Tessary/settings.json");
    settings.getParentDirectory().createDirectory();
    settings.replaceWithText (R"({"schema":1,"telemetry":{"schema":1,"welcome_version":"2026-08-26","telemetry_enabled":false}})");
}

/** The host's editor window at the screen's top-left corner, once the plug-in's own window inside
    it has grown to the editor's design size; null when the plug-in has no editor. */
inline std::unique_ptr<juce::AudioProcessorEditor> openHostedEditor (TessaryHost::PluginHarness& harness)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (harness.getInstance()->createEditorIfNeeded());

    if (editor == nullptr)
        return editor;

    editor->setTopLeftPosition (0, 0);
    editor->addToDesktop (0);
    editor->setVisible (true);

    TessaryTest::runMessagesUntil ([&editor] { return editor->getWidth() >= 1360 && editor->getHeight() >= 820; });
    TessaryTest::runMessagesFor (500);
    return editor;
}

/** Where the editor draws them at its design size and scale 1.0, from its top-left corner. */
namespace EditorPlaces
{
const juce::Point<int> firstSectionTile { 420, 67 };
const juce::Point<int> midiDragButton { 1217, 159 };
const juce::Point<int> projectsButton { 1187, 25 };
} // namespace EditorPlaces

/** The harness's second layout of the LV2 embedding, and a moment more for the plug-in's window. */
inline void layOutTheEmbeddingAgain (juce::Component& editor)
{
    TessaryHost::PluginHarness::layOutTheLv2EmbeddingAgain (editor, editor.getBounds());
    TessaryTest::runMessagesFor (100);
}

/** A picture of the screen's editor area, taken from the X server. */
inline void saveScreen (const juce::String& name)
{
    TessaryTest::runMessagesFor (300);   // the plug-in's window repaints on its own timer
    const auto file = TessaryTest::screenshotFolder().getChildFile (name + ".png");
    file.getParentDirectory().createDirectory();

    TessaryHost::X11ScreenCapture screen;
    const auto image = screen.capture ({ 0, 0, 1360, 820 });

    if (! image.isValid())
        return;

    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
}
