/*
 * Tests the editor header on editors opened over a prepared project: the instance-name field, the
 * pitch-source buttons, the root and scale boxes, the panic button, and the help button when an
 * update is known. Each test sets up the project through openOn, acts on the header's controls as
 * a user would, lets the message loop run with settle, and then checks the stored project, the
 * status message, the summary label and the undo manager. Rename checks go through
 * typeNameAndReturn, which sets the field text and presses Return, because the field commits
 * asynchronously.
 */
#include "ProjectEditorFixture.h"

#include "core/Harmony.h"
#include "kit/DesktopOpenerStandIn.h"
#include "kit/ScalableTestEditor.h"
#include "services/SettingsStore.h"
#include "support/ScreenshotFolder.h"

using TessaryTest::ProjectEditorFixture;

namespace
{
// The separator the summary label puts between name, pitch source and chord or scale.
const juce::String separator (juce::CharPointer_UTF8 (" \xc2\xb7 "));

class EditorHeaderTest : public ProjectEditorFixture
{
protected:
    TessaryAudioProcessorEditor& openOn (const std::function<void (Tessary::Project&)>& change)
    {
        return openOnProject (change);
    }

    /** Types the text into the Instance Name field and presses Return; the field answers
        asynchronously, as it does for a person. */
    void typeNameAndReturn (const juce::String& text)
    {
        auto& field = editor->instanceNameEditor;
        field.setText (text, false);
        field.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        // 30 ms of message dispatch allows the asynchronous commit to finish before the test reads
        // its result.
        settle (30);
    }
};
} // namespace

TEST_F (EditorHeaderTest, InstanceNameIsTrimmedAndLimitedTo256Bytes)
{
    // Each of these is three UTF-8 bytes. That makes 86 of them 258 bytes, over the limit, while
    // 85 of them plus "a" is exactly 256 bytes, the maximum.
    const juce::String euro (juce::CharPointer_UTF8 ("\xe2\x82\xac"));

    struct Case
    {
        juce::String typed;
        juce::String stored;     // empty: refused
        juce::String message;
    };

    // Limits are counted in bytes, not characters: 256 "a"s pass and 257 fail, and the three-byte
    // characters reach the limit at 85 plus one byte.
    const Case cases[] = {
        { "  Night Keys \t", "Night Keys", "Instance renamed to Night Keys" },
        { "", {}, "ERROR - Instance Name cannot be empty" },
        { "   ", {}, "ERROR - Instance Name cannot be empty" },
        { juce::String::repeatedString ("a", 257), {}, "ERROR - Instance Name must be at most 256 bytes" },
        { juce::String::repeatedString (euro, 86), {}, "ERROR - Instance Name must be at most 256 bytes" },
        { juce::String::repeatedString ("a", 256), juce::String::repeatedString ("a", 256), "Instance renamed to " + juce::String::repeatedString ("a", 256) },
        { juce::String::repeatedString (euro, 85) + "a", juce::String::repeatedString (euro, 85) + "a", "Instance renamed to " + juce::String::repeatedString (euro, 85) + "a" },
    };

    openOn ([] (Tessary::Project& p) { p.identityName = "Stored"; });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed.substring (0, 20));
        const auto before = processor->getProjectCopy().identityName;
        // Cleared before each case so that a message left over from the previous case cannot
        // satisfy the check.
        editor->statusMessage = {};
        typeNameAndReturn (c.typed);

        EXPECT_EQ (editor->statusMessage, c.message);

        if (c.stored.isEmpty())
        {
            // Refused: the project keeps its name and the field its text, to be corrected.
            EXPECT_EQ (processor->getProjectCopy().identityName, before);
            EXPECT_EQ (editor->instanceNameEditor.getText(), c.typed);
        }
        else
        {
            EXPECT_EQ (processor->getProjectCopy().identityName, c.stored);
            EXPECT_EQ (editor->instanceNameEditor.getText(), c.stored);
        }
    }

    // The renames joined one undo step.
    processor->undoManager.undo();
    EXPECT_EQ (processor->getProjectCopy().identityName, "Stored");
}

TEST_F (EditorHeaderTest, ReturnOnTheStoredNameSubmitsNothing)
{
    openOn ([] (Tessary::Project& p) { p.identityName = "Stored"; });

    // After trimming, the text equals the stored name, so the field is normalised, no status is
    // shown and no undo step is created.
    typeNameAndReturn ("  Stored  ");
    EXPECT_EQ (editor->instanceNameEditor.getText(), "Stored");
    EXPECT_TRUE (editor->statusMessage.isEmpty());
    EXPECT_FALSE (processor->undoManager.canUndo());
}

TEST_F (EditorHeaderTest, FocusLossCommitsAndEscapeRestoresTheStoredName)
{
    auto& view = openOn ([] (Tessary::Project& p) { p.identityName = "Stored"; });
    // The editor is placed on the desktop so that focus changes are real and reach the field's
    // focus-loss handling.
    halvern::testing::ScopedOnDesktop shown (view, { 0, 0 });
    auto& field = view.instanceNameEditor;
    field.setVisible (true);

    // The window has the desktop's focus first, as it has when a person types into it.
    view.grabKeyboardFocus();
    settle (100);

    // Escape: the stored name comes back, the focus goes to the Performance tab, nothing is sent.
    field.grabKeyboardFocus();
    field.setText ("Half typed", false);
    field.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    // Focus moves asynchronously, so the test waits for the Performance tab to receive it before
    // checking.
    TessaryTest::runMessagesUntil ([&view] { return view.performanceTab.hasKeyboardFocus (false); });
    EXPECT_EQ (field.getText(), "Stored");
    EXPECT_TRUE (view.performanceTab.hasKeyboardFocus (false));
    EXPECT_FALSE (processor->undoManager.canUndo());
    EXPECT_TRUE (view.statusMessage.isEmpty());

    // Leaving the field commits what was typed.
    field.grabKeyboardFocus();
    field.setText ("Typed Then Left", false);
    // Moving focus to the editor is what takes it from the field and triggers the commit;
    // settle(50) lets that commit finish.
    view.grabKeyboardFocus();
    settle (50);
    EXPECT_EQ (processor->getProjectCopy().identityName, "Typed Then Left");
    EXPECT_EQ (view.statusMessage, "Instance renamed to Typed Then Left");
}

TEST_F (EditorHeaderTest, PitchSourceButtonsSubmitOnlyAChange)
{
    auto& view = openOn ([] (Tessary::Project& p)
    {
        p.identityName = "Keys";
        p.pitchSource = Tessary::PitchSourceMode::chordInput;
        p.scale = { 0, "Major" };
    });

    // With no held notes, the chord part of the summary reads "Waiting for MIDI".
    EXPECT_EQ (view.summaryLabel.getText(), "Keys" + separator + "MIDI Chords" + separator + "Waiting for MIDI");

    // The active source clicked again stays lit and submits nothing.
    halvern::testing::click (view.midiChordsButton);
    EXPECT_TRUE (view.midiChordsButton.getToggleState());
    EXPECT_FALSE (view.scaleButton.getToggleState());
    EXPECT_FALSE (processor->undoManager.canUndo());

    // Captured before any switch so the undo at the end can be compared with the full project
    // state.
    const auto chordInput = projectJson();
    halvern::testing::click (view.scaleButton);
    settle();
    EXPECT_EQ (processor->getProjectCopy().pitchSource, Tessary::PitchSourceMode::scale);
    EXPECT_TRUE (view.scaleButton.getToggleState());
    EXPECT_FALSE (view.midiChordsButton.getToggleState());
    EXPECT_EQ (view.summaryLabel.getText(), "Keys" + separator + "Scale" + separator + "C Major");

    // The first click hits the already active Scale button and does nothing; only the MIDI Chords
    // click switches back.
    halvern::testing::click (view.scaleButton);
    halvern::testing::click (view.midiChordsButton);
    settle();
    EXPECT_EQ (processor->getProjectCopy().pitchSource, Tessary::PitchSourceMode::chordInput);

    // Both switches joined one undo step.
    processor->undoManager.undo();
    EXPECT_EQ (projectJson(), chordInput);
}

TEST_F (EditorHeaderTest, RootAndScaleSelectorsWriteTheProjectScale)
{
    auto& view = openOn ([] (Tessary::Project& p)
    {
        p.identityName = "Keys";
        p.pitchSource = Tessary::PitchSourceMode::scale;
        p.scale = { 0, "Natural Minor" };
    });

    // A long stored name selects its table entry; the summary shows it as stored.
    EXPECT_EQ (view.scaleBox.getText(), "Minor");
    EXPECT_EQ (view.summaryLabel.getText(), "Keys" + separator + "Scale" + separator + "C Natural Minor");
    EXPECT_EQ (view.rootBox.getNumItems(), 12);
    EXPECT_EQ (view.scaleBox.getNumItems(), (int) Tessary::Harmony::scaleDefinitions().size());

    // Root ids are offset by one from the stored root: id 3 stores root 2, which the summary shows
    // as "D".
    view.rootBox.setSelectedId (3, juce::sendNotificationSync);
    view.scaleBox.setSelectedId (view.scaleBox.getItemId (2), juce::sendNotificationSync);
    settle();

    const auto project = processor->getProjectCopy();
    EXPECT_EQ (project.scale.root, 2);
    EXPECT_EQ (project.scale.name, Tessary::Harmony::scaleDefinitions()[2].name);
    EXPECT_EQ (view.summaryLabel.getText(), "Keys" + separator + "Scale" + separator + "D " + project.scale.name);

    // Clearing a selector is no choice.
    view.rootBox.setSelectedId (0, juce::sendNotificationSync);
    EXPECT_EQ (processor->getProjectCopy().scale.root, 2);
}

TEST_F (EditorHeaderTest, PanicAsksTheAudioThreadAndSaysSo)
{
    auto& view = openEditor();
    // Cleared first, so a true value afterwards can only come from the click.
    processor->panicRequested.store (false);

    halvern::testing::click (view.panicButton);
    EXPECT_TRUE (processor->panicRequested.load());
    EXPECT_EQ (view.statusMessage, "All generated notes released");
    EXPECT_GE (view.statusTicksRemaining, 78);   // the first ticks may have run
}

TEST_F (EditorHeaderTest, DownloadLinkFromTheFeedOpensWithoutAShell)
{
    // A cached answer whose address would run a command if a shell ever read it.
    const auto marker = home.getConfigFolder().getChildFile ("link-ran-a-command");
    // The address has no spaces, so a shell would read it as a single word and run the command
    // substitution it contains, creating the marker file. The test checks that opening the link
    // does not do that.
    const auto address = "https://example.com/tessary/$(touch${IFS}" + marker.getFullPathName() + ")";
    ASSERT_FALSE (address.containsChar (' '));

    // Restarts the processor with a cached update entry pointing at this address.
    ASSERT_NO_FATAL_FAILURE (restartWithKnownUpdate (address));

    auto& view = openEditor();
    halvern::testing::ScopedOnDesktop shown (view, { 0, 0 });
    EXPECT_EQ (view.helpButton.getButtonText(), "!");
    EXPECT_EQ (view.helpButton.getTooltip(), "Update available - show details");

    halvern::testing::click (view.helpButton);
    auto& link = view.helpOverlay->content.downloadUpdateLink;
    ASSERT_TRUE (link.isShowing());
    EXPECT_EQ (view.helpOverlay->content.updateVersion, "9.0.0");
    EXPECT_EQ (link.getTooltip(), address);

    halvern::testing::DesktopOpenerStandIn opener;
    halvern::testing::click (link);
    EXPECT_EQ (opener.waitForOpened (1), juce::StringArray (address));
    settle (200);
    // settle(200) gives any stray process time to run; a missing marker shows nothing interpreted
    // the address.
    EXPECT_FALSE (marker.exists());

    halvern::testing::saveScreenshot (view, "editor-help-update");
}

TEST_F (EditorHeaderTest, Screenshot)
{
    auto& view = openOn ([] (Tessary::Project& p)
    {
        p.identityName = "Strings Left";
        p.pitchSource = Tessary::PitchSourceMode::chordInput;
    });
    halvern::testing::ScopedOnDesktop shown (view, { 0, 0 });
    // Pitch classes 2, 5 and 9 are held with 2 lowest, which the summary names "Dm".
    processor->heldPitchClassMask.store ((1 << 2) | (1 << 5) | (1 << 9));
    processor->lowestHeldPitchClass.store (2);
    settle (200);

    EXPECT_EQ (view.summaryLabel.getText(), "Strings Left" + separator + "MIDI Chords" + separator + "Dm");

    // The header strip alone, at 100 %.
    const auto snapshot = view.createComponentSnapshot ({ 0, 0, view.getWidth(), 52 }, true, 1.0f);
    const auto file = TessaryTest::screenshotFolder().getChildFile ("editor-header.png");
    // juce::FileOutputStream appends to a file that already exists, so the old screenshot is
    // deleted first to avoid writing after it.
    file.deleteFile();
    juce::FileOutputStream stream (file);
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (snapshot, stream));
}
