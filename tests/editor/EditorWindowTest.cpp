/*
 * Drives the plugin editor built by EditorFixture through its opening state, its layout at the
 * design size and at the smallest and largest logical sizes, the 2x scale, the sideways-scrolling
 * timeline, the timed status line and hover help, the keyboard shortcuts, closing, and screenshots
 * checked pixel by pixel. The EditorWindowTest helpers change the project only through the
 * processor's replaceProject and replacePattern and then settle, so the editor learns of the
 * change through the processor's broadcast as it would in a host. The test that counts status
 * ticks stops the editor's timer and calls timerCallback by hand so every tick is exact. Tests
 * that need the focus or real pointer motion put the editor on the desktop first.
 */
#include "EditorTestFixture.h"

#include "kit/ScalableTestEditor.h"
#include "support/MessageLoop.h"
#include "support/PixelChecks.h"
#include "support/WindowEventBarrier.h"

#include <functional>

using TessaryTest::EditorFixture;
using TessaryTest::over;
using TessaryTest::pixelIs;

namespace
{
// Ctrl+Z undoes and Ctrl+Shift+Z redoes. The shortcut test also sends an upper-case Z with the
// same modifiers, and the editor takes it as redo.
const juce::KeyPress undoKey ('z', juce::ModifierKeys::ctrlModifier, 0);
const juce::KeyPress redoKey ('z', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier, 0);

class EditorWindowTest : public EditorFixture
{
protected:
    // Edits the identity name on a copy of the project and hands it back with the second argument
    // true. That leaves a step the undo shortcut can revert, as the shortcut test shows.
    void renameProject (const juce::String& name)
    {
        auto project = processor->getProjectCopy();
        project.identityName = name;
        ASSERT_TRUE (processor->replaceProject (project, true).wasOk());
    }

    juce::String projectName() const     { return processor->getProjectCopy().identityName; }

    // Changes only the first pattern of the first section. It then settles, so the editor receives
    // the broadcast and lays the timeline out again before the test measures it.
    void setPatternLength (double beats)
    {
        auto pattern = processor->getProjectCopy().sections[0].sequence[0];
        pattern.lengthBeats = beats;
        ASSERT_TRUE (processor->replacePattern (pattern, 0, 0, true).wasOk());
        settle();
    }

    /** Runs the editor's timer by hand, the given number of ticks. */
    void tick (int count = 1)
    {
        // Meant for use after stopTimer; otherwise the real timer's own ticks would add to these
        // and the counts would drift.
        for (int i = 0; i < count; ++i)
            editor->timerCallback();
    }

    // The status line's text and colour. The colour tells a status (subtext1), an error (red) and
    // the idle line (subtext0) apart.
    juce::String statusText() const      { return editor->statusLabel.getText(); }
    juce::Colour statusColour() const    { return editor->statusLabel.findColour (juce::Label::textColourId); }
};

/** Every visible widget of the content lies inside it with a size of its own. */
/** A panel card's fill over the workspace. */
const juce::Colour cardColour = over (TessaryTheme::Workspace::panel.withAlpha ((juce::uint8) 0x85), TessaryTheme::Workspace::background);

// Only direct children of the content are checked, and size is just the label printed on failure.
// The scaling corner is skipped by name. Popup placement hosts need only a non-negative size and
// are exempt from lying inside the content.
void expectEverythingInside (juce::Component& content, const juce::String& size)
{
    for (auto* child : content.getChildren())
    {
        if (! child->isVisible() || child->getName() == "UI scaling")
            continue;

        const auto bounds = child->getBounds();
        EXPECT_GE (bounds.getWidth(), 0) << size << " " << child->getName();
        EXPECT_GE (bounds.getHeight(), 0) << size << " " << child->getName();

        if (dynamic_cast<halvern::PopupMenuPlacement::Host*> (child) == nullptr)
        {
            EXPECT_TRUE (content.getLocalBounds().contains (bounds)) << size << " " << child->getName() << " " << bounds.toString();
        }
    }
}
} // namespace

TEST_F (EditorWindowTest, OpensOnTheFirstPatternWithAnEmptyStatusLine)
{
    openEditor();
    settle();

    // The default project opens on its first section and first pattern. The title therefore joins
    // the pattern number and name, and the inspector starts on the pattern feel page with the note
    // tab disabled, since no note is selected.
    EXPECT_EQ (editor->patternTitleLabel.getText(), "PATTERN 1  /  Lantern Ostinato");
    EXPECT_EQ (editor->sectionStrip.getEntries().size(), 1u);
    EXPECT_EQ (editor->sectionStrip.getEntries()[0].name, "Section 1");
    EXPECT_EQ (editor->sectionStrip.selectedIndex, 0);
    EXPECT_EQ (editor->patternStrip.selectedIndex, 0);
    EXPECT_EQ (editor->inspectorMode, TessaryAudioProcessorEditor::patternFeelPage);
    EXPECT_TRUE (editor->patternFeelTab.getToggleState());
    EXPECT_FALSE (editor->selectedNoteTab.isEnabled());
    EXPECT_TRUE (editor->densitySlider.isVisible());
    EXPECT_FALSE (editor->instanceNameEditor.isVisible());
    EXPECT_FALSE (editor->targetBox.isVisible());
    EXPECT_EQ (editor->statusLabel.getText(), "");
    EXPECT_EQ (editor->statusLabel.getName(), "Help dock");

    // Write and Revert start disabled with nothing to save, and are drawn nearly transparent at
    // about 0.18 alpha.
    for (auto* button : { &editor->writeButton, &editor->revertButton })
    {
        EXPECT_FALSE (button->isEnabled());
        EXPECT_NEAR (button->getAlpha(), 0.18f, 0.005f);
    }

    // Every widget and dialog lives in the scaled content; only the corner stays outside.
    EXPECT_EQ (editor->getNumChildComponents(), 2);
    // The help overlay, the popup host and the dictionary list are all children of contentWrapper,
    // so they scale with it.
    EXPECT_EQ (editor->helpOverlay->getParentComponent(), &editor->contentWrapper);
    EXPECT_EQ (editor->popupHost.getParentComponent(), &editor->contentWrapper);
    EXPECT_EQ (editor->dictionaryList.getParentComponent(), &editor->contentWrapper);
    EXPECT_FALSE (editor->helpOverlay->isVisible());
}

TEST_F (EditorWindowTest, LaysOutTheDesignAtOneHundredPercent)
{
    openEditor();
    settle();
    // At 100% the editor has the design size of 1360 x 820, and logical bounds equal window
    // bounds.
    ASSERT_EQ (editor->getBounds(), juce::Rectangle<int> (1360, 820));

    using R = juce::Rectangle<int>;
    // Each rectangle is taken in contentWrapper coordinates through logicalBounds, so widgets
    // nested in viewports or panels are compared in one space. Widgets of pages not shown still
    // have their places, which is why the feel, performance and note widgets overlap.
    const std::pair<juce::Component*, R> placed[] = {
        { &editor->makerLabel, R (10, 10, 58, 30) },
        { &editor->productLabel, R (72, 10, 108, 30) },
        { &editor->helpButton, R (1322, 12, 28, 26) },
        { &editor->panicButton, R (1262, 12, 56, 26) },
        { &editor->jsonButton, R (1228, 12, 30, 26) },
        { &editor->projectsButton, R (1150, 12, 74, 26) },
        { &editor->summaryLabel, R (192, 10, 946, 30) },
        { editor->editorScaling.get(), R (1258, 784, 78, 24) },
        { &editor->statusLabel, R (22, 784, 1228, 24) },
        { &editor->dictionaryTitle, R (16, 52, 288, 22) },
        { &editor->categoryBox, R (16, 76, 288, 30) },
        { &editor->dictionaryList, R (16, 112, 288, 658) },
        { &editor->writeButton, R (1272, 52, 72, 30) },
        { &editor->revertButton, R (1272, 90, 72, 30) },
        { &editor->sectionsCaption, R (322, 51, 48, 32) },
        { &editor->autoAdvanceButton, R (1152, 52, 110, 30) },
        { &editor->sectionViewport, R (370, 51, 778, 38) },
        { &editor->patternsCaption, R (322, 89, 48, 32) },
        { &editor->patternViewport, R (370, 89, 896, 38) },
        { &editor->redoButton, R (1293, 147, 48, 24) },
        { &editor->undoButton, R (1239, 147, 48, 24) },
        { &editor->midiDragButton, R (1203, 147, 28, 24) },
        { &editor->patternOptionsButton, R (1093, 147, 102, 24) },
        { &editor->patternTitleLabel, R (322, 144, 384, 30) },
        { &editor->patternDetailLabel, R (706, 144, 384, 30) },
        { &editor->timelineViewport, R (322, 176, 1022, 444) },
        { &editor->performanceTab, R (330, 646, 116, 36) },
        { &editor->patternFeelTab, R (330, 686, 116, 36) },
        { &editor->selectedNoteTab, R (330, 726, 116, 36) },
        { &editor->feelCaptions[0], R (466, 642, 215, 20) },
        { &editor->densitySlider, R (466, 668, 215, 92) },
        { &editor->swingSlider, R (697, 668, 215, 92) },
        { &editor->humanizeSlider, R (928, 668, 215, 92) },
        { &editor->octaveSlider, R (1160, 668, 180, 92) },
        { &editor->instanceNameEditor, R (466, 692, 200, 44) },
        { &editor->midiChordsButton, R (686, 694, 124, 40) },
        { &editor->scaleButton, R (810, 694, 80, 40) },
        { &editor->rootBox, R (910, 668, 84, 92) },
        { &editor->scaleBox, R (1006, 668, 334, 92) },
        { &editor->chordLabel, R (918, 668, 414, 92) },
        { &editor->duplicateNoteButton, R (1314, 675, 26, 26) },
        { &editor->deleteNoteButton, R (1314, 707, 26, 26) },
        { &editor->targetBox, R (466, 668, 192, 92) },
        { &editor->registerSlider, R (674, 668, 150, 92) },
    };

    for (const auto& [widget, expected] : placed)
        EXPECT_EQ (logicalBounds (*widget), expected) << widget->getName() << " / " << widget->getTitle();

    // The panels fit together with 10 px margins and 6 px gaps. 10 + 300 + 6 = 316 starts the
    // right column, 46 + 86 + 6 = 138 starts the timeline, and 632 + 144 = 776 leaves 6 px above
    // the status bar at 782 = 820 - 38.
    EXPECT_EQ (editor->leftPanelBounds, R (10, 46, 300, 730));
    EXPECT_EQ (editor->sequencePanelBounds, R (316, 46, 1034, 86));
    EXPECT_EQ (editor->timelinePanelBounds, R (316, 138, 1034, 488));
    EXPECT_EQ (editor->inspectorPanelBounds, R (316, 632, 1034, 144));
    EXPECT_EQ (editor->inspectorTabsBounds, R (326, 642, 124, 124));
    EXPECT_EQ (editor->statusBarBounds, R (10, 782, 1340, 28));
    // The section strip is measured inside its viewport, so it starts at 0, 0 and has the
    // viewport's 778 px width.
    EXPECT_EQ (editor->sectionStrip.getBounds(), R (0, 0, 778, 32));
}

TEST_F (EditorWindowTest, LayoutHoldsFromTheSmallestToTheLargestLogicalSize)
{
    openEditor();
    settle();

    struct Size
    {
        int width, height, leftColumn;
    };

    // The left column narrows to 285 only at the smallest size. The right column takes what
    // remains after two 10 px margins, the left column and a 6 px gap: 1160 - 20 - 285 - 6 = 849.
    for (const auto& size : { Size { 1160, 700, 285 }, Size { 1360, 820, 300 }, Size { 1900, 1200, 300 } })
    {
        editor->setSize (size.width, size.height);
        const auto name = juce::String (size.width) + "x" + juce::String (size.height);
        // At scale 1 the content wrapper follows the editor's size one to one.
        ASSERT_EQ (editor->contentWrapper.getBounds(), juce::Rectangle<int> (size.width, size.height)) << name;

        EXPECT_EQ (editor->leftPanelBounds.getWidth(), size.leftColumn) << name;
        EXPECT_EQ (editor->sequencePanelBounds.getWidth(), size.width - 20 - size.leftColumn - 6) << name;
        EXPECT_EQ (editor->sequencePanelBounds.getHeight(), 86) << name;
        EXPECT_EQ (editor->inspectorPanelBounds.getHeight(), 144) << name;
        // The inspector ends above the 10 px margin, the 28 px status bar and a 6 px gap: 820 - 44
        // = 776 at the design size.
        EXPECT_EQ (editor->inspectorPanelBounds.getBottom(), size.height - 10 - 28 - 6) << name;
        EXPECT_EQ (editor->timelinePanelBounds.getY(), editor->sequencePanelBounds.getBottom() + 6) << name;
        EXPECT_EQ (editor->timelinePanelBounds.getBottom(), editor->inspectorPanelBounds.getY() - 6) << name;
        EXPECT_EQ (editor->statusBarBounds, juce::Rectangle<int> (10, size.height - 38, size.width - 20, 28)) << name;

        // The header buttons and the toolbar buttons keep their sizes and never overlap.
        EXPECT_EQ (logicalBounds (editor->projectsButton).getRight() + 4, logicalBounds (editor->jsonButton).getX()) << name;
        // The help button keeps the 10 px right margin, and redo ends 9 px further in, inside the
        // timeline panel: 1293 + 48 = 1341 = 1360 - 19.
        EXPECT_EQ (logicalBounds (editor->helpButton).getRight(), size.width - 10) << name;
        EXPECT_EQ (logicalBounds (editor->redoButton).getRight(), size.width - 10 - 6 - 3) << name;
        EXPECT_LT (logicalBounds (editor->patternDetailLabel).getRight(), logicalBounds (editor->patternOptionsButton).getX()) << name;

        expectEverythingInside (editor->contentWrapper, name);

        // The picture has the window's size; the workspace shows in the margin, and the status
        // bar's card lies where the layout put it, at every size.
        const auto shot = halvern::testing::takeScreenshot (*editor, "editor-window-" + name);
        EXPECT_EQ (shot.getBounds(), juce::Rectangle<int> (size.width, size.height)) << name;
        EXPECT_TRUE (pixelIs (shot, { 4, size.height / 2 }, TessaryTheme::Workspace::background)) << name;
        EXPECT_TRUE (pixelIs (shot, { size.width - 4, 60 }, TessaryTheme::Workspace::background)) << name;
        EXPECT_TRUE (pixelIs (shot, { 14, size.height - 24 }, cardColour)) << name;
        EXPECT_TRUE (pixelIs (shot, { 14, size.height - 42 }, TessaryTheme::Workspace::background)) << name;
    }

    // The layout is made in logical pixels: twice the scale, the same rectangles.
    editor->setSize (1360, 820);
    const auto atOne = logicalBounds (editor->octaveSlider);
    // The screen room is replaced so the 2x request is not cut down by the size of the display the
    // test runs on.
    editor->editorScaling->screenRoom = [] { return halvern::EditorScalingPolicy::Room(); };
    editor->editorScaling->applyScale (2.0);
    // The window doubles to 2720 x 1640, while the octave slider's logical rectangle stays as it
    // was at scale 1.
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (2720, 1640));
    EXPECT_EQ (logicalBounds (editor->octaveSlider), atOne);
}

TEST_F (EditorWindowTest, LongPatternsScrollSideways)
{
    openEditor();
    settle();
    // The viewport's size is taken once, and the later lengths are compared against it.
    const auto view = editor->timelineViewport.getBounds();

    setPatternLength (16.0);
    // A 16-beat pattern fits the view, so the canvas fills it exactly and nothing scrolls.
    EXPECT_EQ (editor->timelineCanvas.getBounds(), juce::Rectangle<int> (view.getWidth(), view.getHeight()));

    // At 32 beats the canvas grows 112 px wider than the view and loses 10 px of height, and the
    // detail label marks the pattern as long.
    setPatternLength (32.0);
    EXPECT_EQ (editor->timelineCanvas.getWidth(), view.getWidth() + 112);   // 28 x 32 + 48 is less
    EXPECT_EQ (editor->timelineCanvas.getHeight(), view.getHeight() - 10);
    EXPECT_TRUE (editor->patternDetailLabel.getText().endsWith ("  -  Long Pattern"));

    setPatternLength (64.0);
    // At 64 beats the width is 28 px per beat plus 48: 28 x 64 + 48 = 1840.
    EXPECT_EQ (editor->timelineCanvas.getWidth(), 28 * 64 + 48);
}

TEST_F (EditorWindowTest, StatusMessagesRunTheirTicksThenTheHoverTextReturns)
{
    openEditor();
    settle();
    // The timer is stopped so that only the manual ticks below advance the status count.
    editor->stopTimer();

    // A status message waits for the next tick and is then shown for 80 ticks in all: it appears
    // on the first tick, is still there after 79 more, and is gone on the next, when the idle
    // colour returns.
    editor->showStatus ("Project saved");
    EXPECT_EQ (statusText(), "");   // shown from the next tick
    tick();
    EXPECT_EQ (statusText(), "Project saved");
    EXPECT_EQ (statusColour(), TessaryTheme::Mocha::subtext1);
    tick (79);
    EXPECT_EQ (statusText(), "Project saved");
    tick();
    EXPECT_EQ (statusText(), "");
    EXPECT_EQ (statusColour(), TessaryTheme::Mocha::subtext0);

    // An error gets the ERROR prefix in red and lasts 120 ticks, where a plain status lasts 80.
    editor->showError ("Section index is out of range");
    tick (120);
    EXPECT_EQ (statusText(), "ERROR - Section index is out of range");
    EXPECT_EQ (statusColour(), TessaryTheme::Mocha::red);
    tick();
    EXPECT_EQ (statusText(), "");

    // A hover text shows at once when no message is pending, never over one.
    editor->updateHoverStatus (&editor->panicButton);
    EXPECT_EQ (statusText(), "Release every generated note and sustain event.");

    editor->showStatus ("All generated notes released");
    tick();
    // The hover text is stored in hoverHelpText, but the pending message keeps the line.
    editor->updateHoverStatus (&editor->projectsButton);
    EXPECT_EQ (editor->hoverHelpText, "Save, load, and manage Tessary projects.");
    EXPECT_EQ (statusText(), "All generated notes released");

    // A new message replaces the pending one and restarts the count.
    editor->showError ("Instance Name cannot be empty");
    // The count restarts at the error's 120 ticks rather than adding to the ticks that were left.
    EXPECT_EQ (editor->statusTicksRemaining, 120);

    // The help dialog, a component outside the editor and nothing at all give no hover text.
    juce::TextButton stranger;
    stranger.setTooltip ("Not the editor's");
    editor->updateHoverStatus (&stranger);
    EXPECT_EQ (editor->hoverHelpText, "");
    editor->updateHoverStatus (nullptr);
    EXPECT_EQ (editor->hoverHelpText, "");
    editor->openHelpOverlay();
    editor->updateHoverStatus (&editor->panicButton);
    EXPECT_EQ (editor->hoverHelpText, "");
}

TEST_F (EditorWindowTest, HoverOverAWidgetShowsItsTooltipInTheStatusLine)
{
    openEditor();
    // The editor is put on the real desktop at the top left, so the pointer can be moved over its
    // widgets.
    halvern::testing::ScopedOnDesktop shown (*editor, { 0, 0 });

    // The pointer moves by a pixel on every look: a busy X server may map the window only after
    // the first move, and a window mapped under a still pointer hears of no motion. A warp waits in
    // the display connection's buffer until something else is sent, and an idle editor sends
    // nothing: each look repaints it, so the warp reaches the display.
    const auto hoverUntil = [this] (juce::Point<int> centre, const std::function<bool()>& shows)
    {
        auto wiggle = 0;
        // hoverUntil returns what runMessagesUntil returns, and the test expects it to be true
        // once the status line matches.
        return TessaryTest::runMessagesUntil ([&] {
            juce::Desktop::setMousePosition (centre.translated (wiggle++ % 2, 0));
            editor->repaint();
            return shows();
        });
    };

    EXPECT_TRUE (hoverUntil (editor->panicButton.getScreenBounds().getCentre(),
                             [this] { return statusText() == "Release every generated note and sustain event."; }))
        << statusText();

    // The product label shows no hover help, so moving onto it empties the status line.
    EXPECT_TRUE (hoverUntil (editor->productLabel.getScreenBounds().getCentre(), [this] { return statusText().isEmpty(); })) << statusText();

    // The real pointer is parked where no later test's window opens, so it sends them nothing.
    juce::Desktop::setMousePosition ({ 1919, 1079 });
    editor->repaint();
    TessaryTest::runMessagesFor (50);
}

TEST_F (EditorWindowTest, ShortcutsUndoRedoAndWaitWhileTextIsTypedOrACardIsOpen)
{
    // The rename happens before the editor opens, so the undo history holds just this one step for
    // the shortcuts to undo and redo.
    renameProject ("Renamed Heron");
    openEditor();
    halvern::testing::ScopedOnDesktop shown (*editor, { 0, 0 });

    // Space goes to the host's transport.
    EXPECT_FALSE (editor->keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));
    // Ctrl+Q, Ctrl+Alt+Z and Shift+Delete are not shortcuts of the editor, and they are returned
    // unconsumed to the host.
    EXPECT_FALSE (editor->keyPressed (juce::KeyPress ('q', juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_FALSE (editor->keyPressed (juce::KeyPress ('z', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::altModifier, 0)));
    EXPECT_FALSE (editor->keyPressed (juce::KeyPress (juce::KeyPress::deleteKey, juce::ModifierKeys::shiftModifier, 0)));

    // Delete without a selected note is consumed and changes nothing.
    const auto before = processor->getProjectCopy().sections[0].sequence[0].notes.size();
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress (juce::KeyPress::backspaceKey)));
    EXPECT_EQ (processor->getProjectCopy().sections[0].sequence[0].notes.size(), before);

    // Typing in a text field: the key is consumed, nothing is undone.
    editor->instanceNameEditor.setVisible (true);
    // The check passes true so that focus on a child of the field also counts.
    editor->instanceNameEditor.grabKeyboardFocus();
    ASSERT_TRUE (editor->instanceNameEditor.hasKeyboardFocus (true));
    EXPECT_TRUE (editor->keyPressed (undoKey));
    EXPECT_EQ (projectName(), "Renamed Heron");

    // The editor itself has the focus here, yet a visible section rename field still holds back
    // the undo.
    editor->grabKeyboardFocus();
    editor->sectionRenameEditor.setVisible (true);
    EXPECT_TRUE (editor->keyPressed (undoKey));
    EXPECT_EQ (projectName(), "Renamed Heron");
    editor->sectionRenameEditor.setVisible (false);

    // An open help overlay also swallows the shortcut without undoing anything.
    editor->openHelpOverlay();
    EXPECT_TRUE (editor->keyPressed (undoKey));
    EXPECT_EQ (projectName(), "Renamed Heron");
    // The overlay is only hidden and the focus is taken back, so the next Ctrl+Z reaches the undo
    // manager.
    editor->helpOverlay->setVisible (false);
    editor->grabKeyboardFocus();

    EXPECT_TRUE (editor->keyPressed (undoKey));
    EXPECT_NE (projectName(), "Renamed Heron");
    // An upper-case Z with Ctrl+Shift redoes the rename.
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress ('Z', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_EQ (projectName(), "Renamed Heron");
}

TEST_F (EditorWindowTest, ClosesCleanlyEvenRightAfterOpening)
{
    // Broadcasts and the heartbeat request pending when the window closes find nobody.
    for (int round = 0; round < 3; ++round)
    {
        // Each round opens an editor, then makes a project change and an update-checker change
        // message, both of which broadcast. It then destroys the editor before or after those
        // messages are delivered.
        openEditor();
        renameProject ("Round " + juce::String (round));
        processor->updateChecker.sendChangeMessage();
        editor.reset();
        // The first round settles for only 10 ms, so messages are still pending after the editor
        // is gone; the later rounds wait 300 ms.
        settle (round == 0 ? 10 : 300);
    }

    // Once the editors are gone, the telemetry client's thread is no longer running.
    EXPECT_FALSE (processor->telemetryClient.isThreadRunning());

    // The processor and its project outlive the editor; a new one shows the current project.
    auto& reopened = openEditor();
    settle();
    EXPECT_TRUE (reopened.summaryLabel.getText().startsWith ("Round 2"));
}

TEST_F (EditorWindowTest, ClosingTheWindowAppliesANameBeingTypedAsLosingTheFocusWould)
{
    using Project = Tessary::Project;

    struct Case
    {
        const char* what;
        std::function<void (TessaryAudioProcessorEditor&)> typeIntoTheWindow;
        std::function<juce::String (const Project&)> name;
        const char* expected;
    };

    // Each reader takes the name a case changes from a project, so the same check compares it with
    // either the result or the initial project.
    const auto sectionName = [] (const Project& p) { return p.sections[0].name; };
    const auto patternName = [] (const Project& p) { return p.sections[0].sequence[0].name; };
    const auto instanceName = [] (const Project& p) { return p.identityName; };
    const auto renameSection = [] (const char* text)
    {
        return [text] (TessaryAudioProcessorEditor& view)
        {
            // Opens the rename field for the first section and fills it without a notification, so
            // nothing is committed until the editor is destroyed.
            view.beginSectionRename (0);
            view.sectionRenameEditor.setText (text, juce::dontSendNotification);
        };
    };
    // Typed into while it has the focus; nothing runs between the typing and the closing that
    // could take the focus away.
    const auto typeInstanceName = [] (const char* text)
    {
        return [text] (TessaryAudioProcessorEditor& view)
        {
            auto& field = view.instanceNameEditor;
            // The instance name field lives on the performance page. The page is shown and its
            // window events handled first, and then the focus is requested repeatedly until the
            // field has it.
            view.setInspectorMode (TessaryAudioProcessorEditor::performancePage);
            TessaryTest::runMessagesUntilWindowEventsAreHandled (view);
            TessaryTest::runMessagesUntil ([&field]
            {
                field.grabKeyboardFocus();
                return field.hasKeyboardFocus (false);
            });
            field.setText (text, juce::dontSendNotification);
            // The focus must still be in the field, so the commit on close is the only way the
            // name can reach the project.
            ASSERT_TRUE (field.hasKeyboardFocus (false));
        };
    };

    const auto initial = processor->getProjectCopy();

    // A null expected name means the project's name must stay as it was, with no undo step left
    // behind. The blanks-only rename, the untouched rename and the empty Instance Name fall there,
    // while padded text is trimmed to Coda.
    const Case cases[] {
        { "Section rename, trimmed", renameSection ("  Coda  "), sectionName, "Coda" },
        { "Section rename of blanks only", renameSection ("   "), sectionName, nullptr },
        { "Section rename left as it was", [] (TessaryAudioProcessorEditor& view) { view.beginSectionRename (0); }, sectionName, nullptr },
        { "Pattern rename",
          [] (TessaryAudioProcessorEditor& view)
          {
              view.beginPatternRename (0);
              view.patternRenameEditor.setText ("Hook", juce::dontSendNotification);
          },
          patternName, "Hook" },
        { "Instance Name", typeInstanceName ("Blue Heron"), instanceName, "Blue Heron" },
        { "empty Instance Name", typeInstanceName (""), instanceName, nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case starts from the initial project and an empty undo history, so the undo check
        // applies to that case alone.
        ASSERT_TRUE (processor->replaceProject (initial, false).wasOk());
        processor->undoManager.clearUndoHistory();

        auto& view = openEditor();
        // A real desktop peer lets the field take the keyboard focus, and the settle gives the
        // window time to appear.
        view.addToDesktop (0);
        view.setVisible (true);
        settle (30);
        c.typeIntoTheWindow (view);

        // No focus loss is reported first: the host takes the window away at once.
        editor.reset();

        // Destroying the editor alone must have applied the typed text.
        const auto project = processor->getProjectCopy();
        EXPECT_EQ (c.name (project), c.expected != nullptr ? juce::String (c.expected) : c.name (initial));
        EXPECT_EQ (processor->undoManager.canUndo(), c.expected != nullptr) << "one undoable change, or none";
        // Settles after each case, so messages from the destroyed editor are handled before the
        // next one opens.
        settle (30);
    }
}

TEST_F (EditorWindowTest, ScreenshotAtTheDesignSize)
{
    openEditor();
    settle();
    const auto atOne = halvern::testing::takeScreenshot (*editor, "editor-window-1360x820");
    ASSERT_EQ (atOne.getBounds(), juce::Rectangle<int> (1360, 820));

    // Flat places of the design: the margin, the status bar's card, the timeline's lane-label
    // column, the active Section's tile tinted with the accent and the strip beside it.
    const auto strip = over (TessaryTheme::Workspace::background.withAlpha ((juce::uint8) 0xbf), cardColour);
    // The points are in logical pixels. The timeline point lies 4 px into the canvas, in the
    // lane-label column, and the section points lie 90 px in, on the active tile, and 126 px in,
    // beside it.
    const std::pair<juce::Point<int>, juce::Colour> flat[] = {
        { { 4, 410 }, TessaryTheme::Workspace::background },
        { { 14, 796 }, cardColour },
        { logicalBounds (editor->timelineCanvas).getTopLeft() + juce::Point<int> (4, 100), TessaryTheme::Workspace::card },
        { logicalBounds (editor->sectionStrip).getTopLeft() + juce::Point<int> (90, 5),
          over (TessaryTheme::Mocha::mauve.withAlpha ((juce::uint8) 0x1f), strip) },
        { logicalBounds (editor->sectionStrip).getTopLeft() + juce::Point<int> (126, 16), strip },
    };

    for (const auto& [point, colour] : flat)
        EXPECT_TRUE (pixelIs (atOne, point, colour));

    // Twice the scale: twice the picture, with the same colours in the same places (on a screen
    // with room for it).
    editor->editorScaling->screenRoom = [] { return halvern::EditorScalingPolicy::Room(); };
    editor->editorScaling->applyScale (2.0);
    settle();
    const auto atTwo = halvern::testing::takeScreenshot (*editor, "editor-window-1360x820-scale-2");
    ASSERT_EQ (atTwo.getBounds(), juce::Rectangle<int> (2720, 1640));

    // At 2x each logical point maps to twice its coordinates in the picture, so the same colours
    // are checked at point * 2.
    for (const auto& [point, colour] : flat)
        EXPECT_TRUE (pixelIs (atTwo, point * 2, colour)) << point.toString();

    // Back to 1x, so the page pictures below match the logical coordinates.
    editor->editorScaling->applyScale (1.0);

    // The other two pages, shown by hand here (the page switch belongs to the inspector): the
    // theme's source selector, musical selectors, name underline and pitch selector.
    const auto showOnly = [this] (std::initializer_list<juce::Component*> page)
    {
        // Hides the pattern feel page's sliders and captions, then shows the given widgets,
        // without going through setInspectorMode.
        for (auto* c : std::initializer_list<juce::Component*> { &editor->densitySlider, &editor->swingSlider, &editor->humanizeSlider,
                                                                 &editor->octaveSlider, &editor->feelCaptions[0], &editor->feelCaptions[1],
                                                                 &editor->feelCaptions[2], &editor->feelCaptions[3] })
            c->setVisible (false);

        for (auto* c : page)
            c->setVisible (true);
    };

    showOnly ({ &editor->instanceNameEditor, &editor->midiChordsButton, &editor->scaleButton, &editor->rootBox, &editor->scaleBox,
                &editor->performanceCaptions[0], &editor->performanceCaptions[1], &editor->performanceCaptions[2],
                &editor->performanceCaptions[3] });
    // Scale is the selected source here, so its underline is the one expected in the accent.
    ASSERT_TRUE (editor->scaleButton.getToggleState());
    const auto performancePage = halvern::testing::takeScreenshot (*editor, "editor-performance-page-scale");

    // The chosen source is underlined in the accent (its bar lies 5 px above the bottom of the
    // shape, which is inset by 1.5), the other not; the name field has only a
    // thin underline in the border colour.
    const auto underline = [this] (juce::Button& b)
    {
        const auto r = logicalBounds (b);
        return juce::Point<int> (r.getCentreX(), r.getBottom() - 6);
    };
    EXPECT_TRUE (pixelIs (performancePage, underline (editor->scaleButton), TessaryTheme::Mocha::mauve));
    // The unselected source shows no accent, even with a tolerance of 40.
    EXPECT_FALSE (pixelIs (performancePage, underline (editor->midiChordsButton), TessaryTheme::Mocha::mauve, 40));
    const auto name = logicalBounds (editor->instanceNameEditor);
    // The name field's underline lies 2 px above its bottom in the border colour, and 4 px above
    // the bottom is already the card fill.
    EXPECT_TRUE (pixelIs (performancePage, { name.getCentreX(), name.getBottom() - 2 }, TessaryTheme::Workspace::border));
    EXPECT_TRUE (pixelIs (performancePage, { name.getCentreX(), name.getBottom() - 4 }, cardColour));

    // Quietly selects the fixed-pitch item for MIDI 60, using the 769-plus-note ids the menu test
    // shows, so the selector has a note to draw.
    editor->targetBox.setSelectedId (769 + 60, juce::dontSendNotification);
    showOnly ({ &editor->targetBox, &editor->registerSlider, &editor->velocitySlider, &editor->chanceSlider, &editor->importanceSlider,
                &editor->noteCaptions[0], &editor->noteCaptions[1], &editor->noteCaptions[2], &editor->noteCaptions[3],
                &editor->noteCaptions[4], &editor->duplicateNoteButton, &editor->deleteNoteButton });
    // The performance page's widgets are hidden by hand, because showOnly hides only the feel
    // page's widgets.
    editor->instanceNameEditor.setVisible (false);
    editor->midiChordsButton.setVisible (false);
    editor->scaleButton.setVisible (false);
    editor->rootBox.setVisible (false);
    editor->scaleBox.setVisible (false);
    for (auto& caption : editor->performanceCaptions)
        caption.setVisible (false);
    const auto notePage = halvern::testing::takeScreenshot (*editor, "editor-selected-note-page");

    // Without a selected note the pitch selector is disabled: its note is drawn, in overlay0,
    // never in the accent.
    ASSERT_FALSE (editor->targetBox.isEnabled());
    const auto pitch = logicalBounds (editor->targetBox);
    // More than 20 pixels near overlay0 at tolerance 4 show the drawn note, and none lie within 40
    // of the accent. The pixels that differ from the performance page must also exceed a fiftieth
    // of the box's area, so the picture really changed there.
    EXPECT_GT (TessaryTest::countNear (notePage, pitch, TessaryTheme::Mocha::overlay0, 4), 20);
    EXPECT_EQ (TessaryTest::countNear (notePage, pitch, TessaryTheme::Mocha::mauve, 40), 0);
    EXPECT_GT (TessaryTest::countDifferences (notePage, performancePage, pitch), pitch.getWidth() * pitch.getHeight() / 50);
}
