#include "EditorTestFixture.h"
#include "ScopedClipboardUse.h"
#include "TestNotes.h"

#include "export/FileDragController.h"
#include "export/SaveWindowDriver.h"
#include "support/FileSizeLimit.h"
#include "support/ScopedTemporaryTmpdir.h"

#include <optional>

using TessaryTest::EditorFixture;
using halvern::testing::WindowInput;
using halvern::testing::findById;

namespace
{

class SectionMidiHandOverTest : public EditorFixture
{
protected:
    SectionMidiHandOverTest()
        : exportTmp ("tessary-handover-tmp")
    {
    }

    ~SectionMidiHandOverTest() override
    {
        editor.reset();
        settle (100);
    }

    /** The editor in a window of its own on the screen, as a host shows it. */
    TessaryAudioProcessorEditor& showEditor()
    {
        auto& shown = openEditor();
        shown.setTopLeftPosition (80, 60);
        shown.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        shown.setVisible (true);
        shown.toFront (true);
        TessaryTest::runMessagesUntil ([&shown] { return shown.getPeer() != nullptr && shown.getPeer()->isFocused(); });
        settle (200);
        return shown;
    }

    int renderedFiles() const
    {
        return exportTmp.exportsFolder().getNumberOfChildFiles (juce::File::findDirectories);
    }

    static juce::Component* openMenu()
    {
        auto* modal = juce::Component::getCurrentlyModalComponent();
        return modal != nullptr && dynamic_cast<juce::DialogWindow*> (modal) == nullptr ? modal : nullptr;
    }

    /** Chooses the export menu's item with the keyboard, as a user can. */
    void chooseFromExportMenu (int item)
    {
        WindowInput::click (editor->midiDragButton, true);
        auto* menu = openMenu();
        ASSERT_NE (menu, nullptr);
        // A settle, not a condition: without a window manager the menu never takes the focus, and
        // its keys work once it has been up for a moment either way.
        TessaryTest::runMessagesUntil ([menu] { return menu->hasKeyboardFocus (true); }, 1000);

        for (int i = 0; i < item; ++i)
            WindowInput::press (*menu, juce::KeyPress (juce::KeyPress::downKey));

        WindowInput::press (*menu, juce::KeyPress (juce::KeyPress::returnKey));
        settle (100);
    }

    /** Makes the active Section one Pattern of four beats with two chord notes that start
        together: C3 for a beat and E3 for two, on Cmaj7 (nothing held) on channel 1. */
    void useTwoNoteSection()
    {
        auto project = processor->getProjectCopy();
        project.pitchSource = Tessary::PitchSourceMode::chordInput;
        project.previewChord = "Cmaj7";
        project.scale.root = 0;
        project.midiChannel = 1;

        auto& section = *project.getActiveSection();
        auto pattern = section.sequence.at (0);
        const auto voice = pattern.voices.at (0).id;
        auto lower = TessaryTest::makeNote ("low", 0.0, 1.0, voice, 96);
        auto upper = TessaryTest::makeNote ("high", 0.0, 2.0, voice, 100);
        lower.target.basis = upper.target.basis = Tessary::TargetBasis::chord;
        lower.target.index = 0;
        upper.target.index = 1;
        lower.octave = upper.octave = 0;
        pattern.lengthBeats = 4.0;
        pattern.repeatCount = 1;
        pattern.notes = { lower, upper };
        pattern.pedal.clear();
        section.sequence = { pattern };
        section.repeatCount = 1;
        ASSERT_TRUE (processor->replaceProject (project, true).wasOk());
        settle();
    }

    juce::String sectionName() const
    {
        return processor->getProjectCopy().getActiveSection()->name;
    }

    TessaryTest::ScopedTemporaryTmpdir exportTmp;
    const juce::File& temporary = exportTmp.folder;

    // Copy puts the rendered file on the clipboard; later cases that read it must not find it.
    const TessaryTest::ScopedClipboardUse clipboardUse;
};

TEST_F (SectionMidiHandOverTest, DragButtonIsSetUpForDraggingAndItsMenu)
{
    auto& shown = showEditor();
    auto& button = shown.midiDragButton;

    EXPECT_TRUE (button.isShowing());
    EXPECT_EQ (button.getTooltip(), "Drag active Section MIDI | Right-click: copy or save");
    EXPECT_NE (button.getNormalImage(), nullptr);
    EXPECT_EQ (button.getEdgeIndent(), 2);
    EXPECT_NE (button.fileProvider, nullptr);
    EXPECT_NE (button.onStatusMessage, nullptr);
    EXPECT_NE (button.onRightClick, nullptr);
}

TEST_F (SectionMidiHandOverTest, RightClickOpensTheMenuAndStartsNoDrag)
{
    auto& shown = showEditor();

    WindowInput::click (shown.midiDragButton, true);
    auto* menu = openMenu();
    ASSERT_NE (menu, nullptr);
    EXPECT_TRUE (shown.popupHost.isParentOf (menu));
    EXPECT_EQ (renderedFiles(), 0);
    halvern::testing::saveScreenshot (shown, "section-midi-export-menu");

    // Dismissed, the menu does nothing.
    const auto statusBefore = shown.statusMessage;
    WindowInput::press (*menu, juce::KeyPress (juce::KeyPress::escapeKey));
    settle (100);
    TessaryTest::runMessagesUntil ([] { return openMenu() == nullptr; });
    EXPECT_EQ (openMenu(), nullptr);
    EXPECT_EQ (renderedFiles(), 0);
    EXPECT_EQ (shown.statusMessage, statusBefore);
}

TEST_F (SectionMidiHandOverTest, EachPressRendersAtMostOneFileForItsDrag)
{
    if (! juce::File ("/usr/bin/xdotool").existsAsFile())
        GTEST_SKIP() << "needs xdotool";

    auto& shown = showEditor();
    const auto centre = shown.midiDragButton.getScreenBounds().getCentre();

    auto dragOnce = [&]
    {
        juce::StringArray command { "xdotool", "mousemove", juce::String (centre.x), juce::String (centre.y), "mousedown", "1" };

        for (int i = 1; i <= 12; ++i)
            command.addArray ({ "mousemove", juce::String (centre.x + 6 * i), juce::String (centre.y + 4 * i) });

        command.addArray ({ "mouseup", "1" });

        juce::ChildProcess pointer;
        ASSERT_TRUE (pointer.start (command));

        // The framework's drag runs its own loop; the messages keep flowing meanwhile.
        TessaryTest::runMessagesUntil ([&pointer] { return ! pointer.isRunning(); });
    };

    // Waits until the gesture is over and the files are there. Events that the framework's display
    // connection read while it waited for a reply stay in its queue until more arrive, which an idle
    // test never sends: the pointer moves a pixel, off the button, on each look.
    auto settleGesture = [&] (int files)
    {
        auto wiggle = 0;
        return TessaryTest::runMessagesUntil ([&]
        {
            juce::ChildProcess move;

            if (move.start (juce::StringArray { "xdotool", "mousemove", juce::String (centre.x + 72 + wiggle++ % 2), juce::String (centre.y + 48) }))
                move.waitForProcessToFinish (TessaryTest::waitDeadlineMs);

            return renderedFiles() >= files && ! juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown();
        }, TessaryTest::waitDeadlineMs, 100);
    };

    // On a busy machine the first press can arrive before the window takes the pointer: press again
    // until one reaches the button.
    for (int attempt = 0; attempt < 3 && renderedFiles() == 0; ++attempt)
    {
        dragOnce();
        settleGesture (1);
    }

    EXPECT_EQ (renderedFiles(), 1);
    EXPECT_FALSE (shown.statusIsError);
    EXPECT_TRUE (shown.statusMessage == "Active Section MIDI drag started"
                 || shown.statusMessage == "Could not start Active Section MIDI drag. Try again or use Save to Disk.")
        << shown.statusMessage;

    // A press while the first drag is still being finished is ignored and renders nothing (one drag
    // per process); on a slow machine that can take longer than the pause above, so press again.
    for (int attempt = 0; attempt < 3 && renderedFiles() < 2; ++attempt)
    {
        dragOnce();
        settleGesture (2);
    }

    EXPECT_EQ (renderedFiles(), 2);

    // The system may still be finishing the last drag; the next test's presses must not meet it.
    EXPECT_TRUE (TessaryTest::runMessagesUntil ([] { return ! halvern::FileDragController::isNativeDragActive(); }));
}

TEST_F (SectionMidiHandOverTest, APressWhoseDragCannotStartRendersOneFile)
{
    // A window that is not on the screen has nothing to start a native drag from, so every drag
    // step of the press finds the system refusing.
    auto& view = openEditor();
    settle();
    auto& button = view.midiDragButton;
    ASSERT_EQ (button.getPeer(), nullptr);

    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    const auto pressedAt = button.getLocalBounds().getCentre().toFloat();
    const auto pressTime = juce::Time::getCurrentTime();

    auto event = [&] (juce::Point<float> position, bool dragged)
    {
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, left,
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                 juce::MouseInputSource::defaultTiltY, &button, &button, pressTime, pressedAt, pressTime, 1, dragged);
    };

    const juce::String refused ("Could not start Active Section MIDI drag. Try again or use Save to Disk.");

    for (int press = 1; press <= 2; ++press)
    {
        SCOPED_TRACE (press);
        button.mouseDown (event (pressedAt, false));

        for (int step = 1; step <= 5; ++step)
            button.mouseDrag (event (pressedAt.translated (8.0f * (float) step, 2.0f * (float) step), true));

        static_cast<juce::Component&> (button).mouseUp (event (pressedAt.translated (40.0f, 10.0f), true));
        EXPECT_TRUE (TessaryTest::runMessagesUntil ([&] { return renderedFiles() >= press && view.statusMessage == refused; }));
        settle (50);

        // One file for the press, whatever number of steps it brought; the next press makes its own.
        EXPECT_EQ (renderedFiles(), press);
        EXPECT_EQ (view.statusMessage, refused);
        EXPECT_FALSE (view.statusIsError);
    }
}

TEST_F (SectionMidiHandOverTest, SaveToDiskOffersTheRenderedFileUnderItsOwnName)
{
    auto& shown = showEditor();
    ASSERT_NO_FATAL_FAILURE (useTwoNoteSection());
    const auto name = sectionName();

    chooseFromExportMenu (2);
    TessaryTest::runMessagesUntil ([] { return halvern::testing::findSaveBrowser() != nullptr; });
    auto* browser = halvern::testing::findSaveBrowser();
    ASSERT_NE (browser, nullptr);
    EXPECT_EQ (renderedFiles(), 1);
    EXPECT_EQ (findById<juce::TextEditor> (*browser, "filename")->getText(), "Tessary-" + name + ".mid");
    EXPECT_EQ (findById<juce::Label> (*browser, "description")->getText(), "Tessary / " + name + " / Active section");

    // Cancelled, the save shows nothing: the line keeps the rendering's message.
    const auto renderingMessage = shown.statusMessage;
    WindowInput::press (*browser, juce::KeyPress (juce::KeyPress::escapeKey));
    TessaryTest::runMessagesUntil ([] { return halvern::testing::findSaveWindow() == nullptr; });
    EXPECT_EQ (shown.statusMessage, renderingMessage);
    EXPECT_FALSE (shown.statusIsError);

    // Saved, the line says where; the bytes are the Section's file, written out by hand: format 1,
    // one track, 960 ticks a beat; both notes start at tick 0 (the second under running status),
    // C3 ends at 960, E3 at 1920 (running status again), the track ends after four beats.
    chooseFromExportMenu (2);
    TessaryTest::runMessagesUntil ([] { return halvern::testing::findSaveBrowser() != nullptr; });
    browser = halvern::testing::findSaveBrowser();
    ASSERT_NE (browser, nullptr);
    EXPECT_EQ (renderedFiles(), 2);
    const auto folder = browser->getCurrentFolder();
    halvern::testing::saveScreenshot (*halvern::testing::findSaveWindow(), "section-midi-save-window");
    WindowInput::press (*browser, juce::KeyPress (juce::KeyPress::returnKey));
    TessaryTest::runMessagesUntil ([] { return halvern::testing::findSaveWindow() == nullptr; });

    const auto saved = folder.getChildFile ("Tessary-" + name + ".mid");
    EXPECT_FALSE (shown.statusIsError);
    EXPECT_EQ (shown.statusMessage, "Section MIDI saved to " + saved.getFullPathName());
    ASSERT_TRUE (saved.existsAsFile());

    const std::vector<juce::uint8> expected {
        0x4D, 0x54, 0x68, 0x64, 0x00, 0x00, 0x00, 0x06, 0x00, 0x01, 0x00, 0x01, 0x03, 0xC0,
        0x4D, 0x54, 0x72, 0x6B, 0x00, 0x00, 0x00, 0x1C,
        0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,   // tempo 120
        0x00, 0x90, 0x30, 0x60,                     // note-on C3, velocity 96
        0x00, 0x34, 0x64,                           // note-on E3, velocity 100
        0x87, 0x40, 0x80, 0x30, 0x00,               // 960 later: note-off C3
        0x87, 0x40, 0x34, 0x00,                     // 960 later: note-off E3
        0x8F, 0x00, 0xFF, 0x2F, 0x00 };             // 1920 later: end of track

    juce::MemoryBlock savedBytes;
    saved.loadFileAsData (savedBytes);
    const auto* data = static_cast<const juce::uint8*> (savedBytes.getData());
    EXPECT_EQ (std::vector<juce::uint8> (data, data + savedBytes.getSize()), expected);
}

TEST_F (SectionMidiHandOverTest, CopyShowsTheClipboardsAnswer)
{
    auto& shown = showEditor();

    chooseFromExportMenu (1);
    TessaryTest::runMessagesUntil ([this] { return renderedFiles() == 1; });
    EXPECT_EQ (renderedFiles(), 1);
    ASSERT_TRUE (TessaryTest::runMessagesUntil ([&shown] { return shown.statusMessage.contains ("clipboard"); }))
        << shown.statusMessage;
    EXPECT_EQ (shown.statusMessage, "Section MIDI file copied to clipboard.");
    EXPECT_FALSE (shown.statusIsError);
}

TEST_F (SectionMidiHandOverTest, FailedRenderingHandsNothingOver)
{
    auto& shown = showEditor();

    // The disk is full: the file cannot be written.
    const TessaryTest::FileSizeLimit diskFull (0);

    chooseFromExportMenu (2);
    TessaryTest::runMessagesUntil ([&shown] { return shown.statusIsError; });
    EXPECT_EQ (halvern::testing::findSaveWindow(), nullptr);
    EXPECT_TRUE (shown.statusIsError);
    EXPECT_EQ (shown.statusMessage, "ERROR - Could not write Standard MIDI File");

    // A drag reports the file it could not get, as an ordinary message in place of the error.
    auto* peer = shown.getPeer();
    ASSERT_NE (peer, nullptr);
    const auto press = peer->getComponent().getLocalPoint (&shown.midiDragButton, shown.midiDragButton.getLocalBounds().getCentre()).toFloat();
    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    const auto now = juce::Time::currentTimeMillis();
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, press, left, 1.0f, 0.0f, now);

    for (int i = 1; i <= 5; ++i)
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, press.translated (8.0f * (float) i, 0.0f), left, 1.0f, 0.0f, now + 20 * i);

    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, press.translated (40.0f, 0.0f), {}, 0.0f, 0.0f, now + 200);
    TessaryTest::runMessagesUntil ([&shown] { return shown.statusMessage == "Could not create a readable Active Section MIDI file."; });
    EXPECT_FALSE (shown.statusIsError);
    EXPECT_EQ (shown.statusMessage, "Could not create a readable Active Section MIDI file.");
}

TEST_F (SectionMidiHandOverTest, ClosingTheEditorLeavesLateAnswersWithNothingToDo)
{
    enum class Pending { menu, copy, save };

    for (const auto pending : { Pending::menu, Pending::copy, Pending::save })
    {
        auto& shown = showEditor();

        if (pending == Pending::menu)
        {
            WindowInput::click (shown.midiDragButton, true);
            ASSERT_NE (openMenu(), nullptr);
        }
        else if (pending == Pending::copy)
        {
            shown.copySectionMidi();
        }
        else
        {
            shown.chooseMidiExportFile();
            ASSERT_NE (halvern::testing::findSaveWindow(), nullptr);
        }

        editor.reset();
        settle (300);
        EXPECT_EQ (halvern::testing::findSaveWindow(), nullptr);
        EXPECT_EQ (openMenu(), nullptr);
    }
}

} // namespace
