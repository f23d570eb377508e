#include "TessaryAudioProcessorEditor.h"

#include "editor/EditorTexts.h"
#include "kit/FrameworkDisplayErrorFilter.h"
#include "kit/FrameworkEventQueue.h"
#include "kit/MakerWebsite.h"
#include "plugin/TessaryAudioProcessor.h"

#include <cmath>

namespace
{
constexpr int designWidth = 1360;
constexpr int designHeight = 820;
constexpr int cornerSize = 18;
constexpr int statusTicks = 80;
constexpr int errorTicks = 120;

/** A rectangle of the given width and height at x, y; sizes never below 0. */
juce::Rectangle<int> box (int x, int y, int width, int height)
{
    return { x, y, juce::jmax (0, width), juce::jmax (0, height) };
}

void paintCard (juce::Graphics& g, juce::Rectangle<int> bounds, juce::Colour fill)
{
    const auto card = juce::Rectangle<float> ((float) bounds.getX() + 0.5f, (float) bounds.getY() + 0.5f,
                                              (float) juce::jmax (0, bounds.getWidth() - 1),
                                              (float) juce::jmax (0, bounds.getHeight() - 1));
    g.setColour (fill);
    g.fillRoundedRectangle (card, 6.0f);
    g.setColour (TessaryTheme::Workspace::border.withAlpha ((juce::uint8) 0xd1));
    g.drawRoundedRectangle (card, 6.0f, 1.0f);
}
} // namespace

//==============================================================================
TessaryAudioProcessorEditor::TessaryAudioProcessorEditor (TessaryAudioProcessor& processorToEdit)
    : juce::AudioProcessorEditor (processorToEdit), processorRef (processorToEdit)
{
    // Built on the message thread: at once, where the processor built on a host thread may still
    // be waiting for it.
    halvern::FrameworkDisplayErrorFilter::install();
    halvern::FrameworkEventQueue::install();

    // Pop-up menus open as children of this host, inside the editor; it lets clicks through.
    popupHost.setInterceptsMouseClicks (false, true);
    popupHost.setAlwaysOnTop (true);

    setLookAndFeel (&themeLookAndFeel);
    addAndMakeVisible (popupHost);
    setOpaque (true);
    setWantsKeyboardFocus (true);
    // The host may resize the window; the editor brings its own corner.
    setResizable (true, false);

    // The build step that writes the LV2 description files only asks whether the editor can be
    // resized: it gets the bare window, which reads and writes no settings and starts nothing.
    if (TessaryAudioProcessor::isDescriptionBuildStep())
    {
        setSize (designWidth, designHeight);
        return;
    }

    configureHeader();

    auto& telemetry = processorRef.telemetryClient;

    helpOverlay = std::make_unique<HelpOverlay>();
    helpOverlay->content.telemetryToggle.setToggleState (telemetry.isTelemetryEnabled(), juce::dontSendNotification);
    helpOverlay->onTelemetryChanged = [this] (bool enabled)
    {
        auto& client = processorRef.telemetryClient;
        client.setTelemetryEnabled (enabled);

        if (enabled)
            client.sendDailyHeartbeatIfAllowed();
    };
    addChildComponent (*helpOverlay);

    welcomeDialog = std::make_unique<halvern::WelcomeDialog> (
        telemetry,
        halvern::WelcomeDialog::Config { "Tessary adapts authored performances. MIDI only. Place it before an instrument. Use ? for details.",
                                         halvern::MakerWebsite::getPageUrl ("/terms") });
    welcomeDialog->onComplete = [this] (bool consent)
    {
        if (helpOverlay != nullptr)
            helpOverlay->content.telemetryToggle.setToggleState (consent, juce::dontSendNotification);

        if (consent)
            processorRef.telemetryClient.sendDailyHeartbeatIfAllowed();
    };
    addChildComponent (*welcomeDialog);

    configureSequenceControls();
    configurePerformPage();
    configureProjectTools();

    Tessary::EditorTexts::setLabel (statusLabel, {}, 14.0f, TessaryTheme::Mocha::subtext0, juce::Justification::centredLeft);
    statusLabel.setName ("Help dock");
    statusLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (statusLabel);

    // Hover help: the editor hears the mouse over every nested child.
    addMouseListener (this, true);

    processorRef.addChangeListener (this);
    processorRef.updateChecker.addChangeListener (this);
    refreshUpdateStatus();

    // The wrapper paints every pixel of the editor: the editor's own fill is then clipped away.
    contentWrapper.owner = this;
    contentWrapper.setOpaque (true);
    addAndMakeVisible (contentWrapper);

    // Everything built so far moves into the scaled content, keeping its visibility and order.
    const auto children = getChildren();

    for (auto* child : children)
        if (child != &contentWrapper)
            contentWrapper.addChildComponent (child);

    editorScaling = std::make_unique<halvern::EditorScaling> (*this, *getConstrainer(), "HALVERN/Tessary",
                                                              halvern::EditorScalingConfig { designWidth, designHeight, 0.75, 2.0, 1.0, true,
                                                                                             1160, 700, 1900, 1200 });
    contentWrapper.addAndMakeVisible (*editorScaling);

    // The corner lives in the editor's own pixels, outside the scaled content.
    scaleResetCorner = std::make_unique<ScaleResetCorner> (*this, getConstrainer());
    addAndMakeVisible (*scaleResetCorner);

    // Applies the stored scale, which gives the editor its size and lays it out.
    editorScaling->attachToEditor();

    textFieldFocus = std::make_unique<Tessary::TextFieldKeyboardFocus> (*this);

    syncFromProject();
    markCurrentProjectClean();
    startTimer (50);

    welcomeDialog->setBounds (contentWrapper.getLocalBounds());

    if (welcomeDialog->showIfNeeded())
        welcomeDialog->toFront (true);

    // A closed editor asks for nothing: the call then finds no editor.
    juce::Timer::callAfterDelay (250, [safeThis = juce::Component::SafePointer<TessaryAudioProcessorEditor> (this)]
    {
        if (safeThis != nullptr)
            safeThis->processorRef.telemetryClient.sendHeartbeatOnOpenIfAllowed();
    });
}

TessaryAudioProcessorEditor::~TessaryAudioProcessorEditor()
{
    commitTypedNamesOnClose();

    // A running save ends here without its report; its window closes.
    saveController.cancel();
    stopTimer();
    removeMouseListener (this);
    processorRef.removeChangeListener (this);
    processorRef.updateChecker.removeChangeListener (this);
    setLookAndFeel (nullptr);

    // The members go in reverse order: the scaling first, which writes a pending scale change,
    // and the look-and-feel last, after every component that draws with it.
}

void TessaryAudioProcessorEditor::commitTypedNamesOnClose()
{
    if (TessaryAudioProcessor::isDescriptionBuildStep())
        return;

    // Hosts take the window away without a focus loss first, or before its report arrives.
    const auto typingInstanceName = instanceNameEditor.hasKeyboardFocus (false);

    // The focus is let go first: a hidden field would hand it on, and the window would ask for it.
    if (auto* focused = juce::Component::getCurrentlyFocusedComponent(); focused != nullptr && (focused == this || isParentOf (focused)))
        focused->giveAwayKeyboardFocus();

    commitSectionName();
    commitPatternName();

    if (typingInstanceName)
        commitInstanceName();
}

//==============================================================================
void TessaryAudioProcessorEditor::paint (juce::Graphics& g)
{
    // The opaque content covers the whole window at every scale; the framework skips this fill
    // by itself only while the content is unscaled.
    if (contentWrapper.isVisible() && contentWrapper.getBoundsInParent().contains (getLocalBounds()))
        return;

    g.fillAll (TessaryTheme::Mocha::base);
}

void TessaryAudioProcessorEditor::resized()
{
    if (editorScaling == nullptr)
        return;

    editorScaling->adoptEditorSize();

    contentWrapper.setTransform (juce::AffineTransform::scale ((float) editorScaling->getCurrentScale()));
    contentWrapper.setBounds (0, 0, editorScaling->getLogicalWidth(), editorScaling->getLogicalHeight());

    if (scaleResetCorner != nullptr)
    {
        scaleResetCorner->setBounds (getWidth() - cornerSize, getHeight() - cornerSize, cornerSize, cornerSize);
        scaleResetCorner->toFront (false);
    }

    layoutContent();
}

void TessaryAudioProcessorEditor::parentSizeChanged()
{
    if (editorScaling != nullptr)
        editorScaling->coverParent();
}

void TessaryAudioProcessorEditor::layoutContent()
{
    const auto bounds = contentWrapper.getLocalBounds();

    // The cards cover the whole content at every size.
    for (auto* overlay : std::initializer_list<juce::Component*> { helpOverlay.get(), jsonOverlay.get(), libraryOverlay.get(),
                                                                   dirtyOverlay.get(), welcomeDialog.get() })
        if (overlay != nullptr)
            overlay->setBounds (bounds);

    if (welcomeDialog != nullptr && welcomeDialog->isVisible())
        welcomeDialog->toFront (true);

    auto area = bounds.reduced (10);

    // Header: the brand at the left, the buttons at the right, the summary between them.
    {
        const auto header = area.removeFromTop (30);
        auto rest = header;
        auto brand = rest.removeFromLeft (170);
        makerLabel.setBounds (brand.removeFromLeft (58));
        brand.removeFromLeft (4);
        productLabel.setBounds (brand);

        const auto placeButton = [&rest, &header] (juce::Button& button, int width)
        {
            const auto slot = rest.removeFromRight (width);
            button.setBounds (box (slot.getX(), header.getY() + 2, slot.getWidth(), header.getHeight() - 4));
        };

        placeButton (helpButton, 28);
        rest.removeFromRight (4);
        placeButton (panicButton, 56);
        rest.removeFromRight (4);
        placeButton (jsonButton, 30);
        rest.removeFromRight (4);
        placeButton (projectsButton, 74);

        const auto brandRight = header.getX() + juce::jmin (170, header.getWidth());
        summaryLabel.setBounds (box (brandRight + 12, header.getY(), rest.getWidth() - 24, header.getHeight()));
    }

    // Status bar along the bottom: hover help and messages, with the scale button at its right.
    area.removeFromTop (6);
    statusBarBounds = area.removeFromBottom (28);
    area.removeFromBottom (6);

    {
        const auto statusContent = statusBarBounds.reduced (12, 2);
        auto labelRight = statusContent.getRight();

        if (editorScaling != nullptr)
        {
            editorScaling->setTextOnly (true);

            // The corner lives in the editor's own pixels: keep the button clear of it at any scale.
            const auto cornerClearance = contentWrapper.getLocalPoint (this, juce::Point<int> (getWidth() - 24, 0)).getX();
            const auto right = juce::jmin (statusContent.getRight(), cornerClearance);
            const auto width = juce::jmin (78, juce::jmax (0, right - statusContent.getX()));
            editorScaling->setBounds (right - width, statusContent.getY(), width, statusContent.getHeight());
            labelRight = right - width - 8;
        }

        statusLabel.setBounds (box (statusContent.getX(), statusContent.getY(), labelRight - statusContent.getX(),
                                    statusContent.getHeight()));
    }

    // Left column: the performance dictionary.
    const auto mainWidth = area.getWidth();
    const auto leftWidth = juce::jmin (mainWidth, juce::jlimit (260, 300, mainWidth / 4));
    leftPanelBounds = area.removeFromLeft (leftWidth);
    area.removeFromLeft (6);

    {
        auto column = leftPanelBounds.reduced (6);
        dictionaryTitle.setBounds (column.removeFromTop (22));
        categoryBox.setBounds (column.removeFromTop (34).reduced (0, 2));
        column.removeFromTop (4);
        dictionaryList.setBounds (column);
    }

    // Sequence card: the SECTIONS and PATTERNS rows, Auto-Advance, Write and Revert.
    sequencePanelBounds = area.removeFromTop (86);

    {
        const auto card = sequencePanelBounds;
        auto inner = card.reduced (6, 0);
        const auto rowHeight = juce::jmax (0, juce::jmin (38, card.getHeight() - 10));
        const auto row1Top = card.getY() + 5;
        const auto row2Top = row1Top + rowHeight;

        const auto bufferColumn = inner.removeFromRight (72);
        writeButton.setBounds (box (bufferColumn.getX(), card.getY() + 6, bufferColumn.getWidth(), 30));
        revertButton.setBounds (box (bufferColumn.getX(), row2Top + 1, bufferColumn.getWidth(), 30));
        inner.removeFromRight (6);

        auto row1 = box (inner.getX(), row1Top, inner.getWidth(), rowHeight);
        const auto sectionsCaptionSlot = row1.removeFromLeft (48);
        sectionsCaption.setBounds (sectionsCaptionSlot.withHeight (32));
        const auto autoAdvanceSlot = row1.removeFromRight (118).reduced (4, 0);
        autoAdvanceButton.setBounds (box (autoAdvanceSlot.getX(), card.getY() + 6, autoAdvanceSlot.getWidth(), 30));
        sectionViewport.setBounds (row1);

        auto row2 = box (inner.getX(), row2Top, inner.getWidth(), rowHeight);
        patternsCaption.setBounds (row2.removeFromLeft (48).withHeight (32));
        patternViewport.setBounds (row2);

        for (auto* strip : { &sectionStrip, &patternStrip })
        {
            const auto& viewport = strip == &sectionStrip ? sectionViewport : patternViewport;
            strip->setSize (juce::jmax (viewport.getWidth(), (int) strip->getEntries().size() * 128 + 36), 32);
        }
    }

    area.removeFromTop (6);
    inspectorPanelBounds = area.removeFromBottom (144);
    area.removeFromBottom (6);
    timelinePanelBounds = area;

    // Timeline card: the toolbar above the scrolling canvas.
    {
        auto inner = timelinePanelBounds.reduced (6);
        auto toolbar = inner.removeFromTop (30);
        auto tools = toolbar.removeFromRight (254);
        redoButton.setBounds (tools.removeFromRight (54).reduced (3));
        undoButton.setBounds (tools.removeFromRight (54).reduced (3));
        midiDragButton.setBounds (tools.removeFromRight (38).reduced (5, 3));
        patternOptionsButton.setBounds (tools.reduced (3));
        patternTitleLabel.setBounds (toolbar.removeFromLeft (toolbar.getWidth() / 2));
        patternDetailLabel.setBounds (toolbar);
        inner.removeFromTop (2);
        timelineViewport.setBounds (inner);
        updateTimelineCanvasSize();
    }

    // Inspector card: the tab column and the three pages, all laid out every time.
    {
        auto inner = inspectorPanelBounds.reduced (10);
        inspectorTabsBounds = inner.removeFromLeft (124);

        auto tabs = inspectorTabsBounds.reduced (4);
        for (auto* tab : { &performanceTab, &patternFeelTab, &selectedNoteTab })
        {
            tab->setBounds (tabs.removeFromTop (36));
            tabs.removeFromTop (4);
        }

        inner.removeFromLeft (16);
        const auto page = inner;
        const auto innerTop = page.getY();
        const auto innerHeight = page.getHeight();
        const auto captionRow = box (page.getX(), innerTop, page.getWidth(), juce::jmin (20, innerHeight));
        const auto controlTop = innerTop + 26;
        const auto controlHeight = innerHeight - 32;

        const auto placeColumn = [&] (juce::Label& caption, juce::Component& control, juce::Rectangle<int> column)
        {
            caption.setBounds (box (column.getX(), captionRow.getY(), column.getWidth(), captionRow.getHeight()));
            control.setBounds (box (column.getX(), controlTop, column.getWidth(), controlHeight));
        };

        // Pattern Feel: three slider columns and the octave knob at the right.
        {
            auto columns = page;
            const auto octaveColumn = columns.removeFromRight (juce::jmin (180, page.getWidth() / 4));
            columns.removeFromRight (16);
            const auto columnWidth = juce::jmax (0, (columns.getWidth() - 32) / 3);

            juce::Component* controls[] = { &densitySlider, &swingSlider, &humanizeSlider };
            for (int i = 0; i < 3; ++i)
            {
                placeColumn (feelCaptions[(size_t) i], *controls[i], columns.removeFromLeft (columnWidth));
                columns.removeFromLeft (16);
            }

            placeColumn (feelCaptions[3], octaveSlider, octaveColumn);
        }

        // Performance: instance name, pitch source, root and scale.
        {
            auto columns = page;
            const auto instanceColumn = columns.removeFromLeft (juce::jmin (200, page.getWidth() * 23 / 100));
            columns.removeFromLeft (20);
            const auto pitchColumn = columns.removeFromLeft (204);
            columns.removeFromLeft (20);
            const auto rootColumn = columns.removeFromLeft (84);
            columns.removeFromLeft (12);
            const auto scaleColumn = columns;

            const auto columnsOfCaptions = { instanceColumn, pitchColumn, rootColumn, scaleColumn };
            size_t captionIndex = 0;
            for (const auto& column : columnsOfCaptions)
                performanceCaptions[captionIndex++].setBounds (box (column.getX(), captionRow.getY(), column.getWidth(),
                                                                    captionRow.getHeight()));

            instanceNameEditor.setBounds (box (instanceColumn.getX(), captionRow.getBottom() + (innerHeight - 20 - 44) / 2,
                                               instanceColumn.getWidth(), 44));

            const auto sourceTop = captionRow.getBottom() + (innerHeight - 20 - 40) / 2;
            const auto chordsWidth = juce::jmin (124, pitchColumn.getWidth());
            midiChordsButton.setBounds (box (pitchColumn.getX(), sourceTop, chordsWidth, 40));
            scaleButton.setBounds (box (pitchColumn.getX() + chordsWidth, sourceTop, pitchColumn.getWidth() - chordsWidth, 40));

            rootBox.setBounds (box (rootColumn.getX(), controlTop, rootColumn.getWidth(), controlHeight));
            scaleBox.setBounds (box (scaleColumn.getX(), controlTop, scaleColumn.getWidth(), controlHeight));

            // The detected chord takes the root and scale columns, which show only in scale mode.
            auto chordX = rootColumn.getX() + 8;
            auto chordWidth = page.getRight() - 8 - chordX;

            if (scaleColumn.isEmpty() || inspectorPanelBounds.getHeight() < 21)
                chordWidth = rootColumn.getWidth() - 16;

            if (rootColumn.getWidth() <= 0)
            {
                chordX = scaleColumn.getX();
                chordWidth = scaleColumn.getWidth();
            }

            chordLabel.setBounds (box (chordX, inspectorPanelBounds.getY() + 36, chordWidth, innerHeight - 32));
        }

        // Selected Note: pitch, register, velocity, chance and importance, and the note buttons.
        {
            const auto buttonsTop = innerTop + (innerHeight - 58) / 2;
            duplicateNoteButton.setBounds (box (page.getRight() - 26, buttonsTop, 26, 26));
            deleteNoteButton.setBounds (box (page.getRight() - 26, buttonsTop + 32, 26, 26));

            auto columns = page.withTrimmedRight (26 + 12);
            const auto width = columns.getWidth();
            const auto pitchColumn = columns.removeFromLeft (juce::jlimit (146, 200, width * 23 / 100));
            columns.removeFromLeft (16);
            const auto registerColumn = columns.removeFromLeft (juce::jlimit (126, 154, width * 18 / 100));
            columns.removeFromLeft (16);
            const auto sliderWidth = juce::jmax (0, (columns.getWidth() - 32) / 3);
            const auto velocityColumn = columns.removeFromLeft (sliderWidth);
            columns.removeFromLeft (16);
            const auto chanceColumn = columns.removeFromLeft (sliderWidth);
            columns.removeFromLeft (16);

            placeColumn (noteCaptions[0], targetBox, pitchColumn);
            placeColumn (noteCaptions[1], registerSlider, registerColumn);
            placeColumn (noteCaptions[2], velocitySlider, velocityColumn);
            placeColumn (noteCaptions[3], chanceSlider, chanceColumn);
            placeColumn (noteCaptions[4], importanceSlider, columns);
        }
    }
}

void TessaryAudioProcessorEditor::updateTimelineCanvasSize()
{
    const auto viewWidth = juce::jmax (1, timelineViewport.getWidth());
    const auto viewHeight = timelineViewport.getHeight();
    const auto lengthBeats = timelineCanvas.performance.lengthBeats;
    auto width = viewWidth;
    auto height = viewHeight;

    // Long Patterns scroll sideways; the canvas leaves room for the scroll bar.
    if (lengthBeats > 16.0)
    {
        width = juce::jmax (viewWidth + 112, (int) std::ceil (28.0 * lengthBeats + 48.0));

        if (width > viewWidth)
            height = viewHeight - 10;
    }

    timelineCanvas.setSize (width, juce::jmax (1, height));
}

//==============================================================================
void TessaryAudioProcessorEditor::ContentWrapper::paint (juce::Graphics& g)
{
    if (owner == nullptr)
        return;

    const auto cards = { owner->leftPanelBounds, owner->sequencePanelBounds, owner->timelinePanelBounds,
                         owner->inspectorPanelBounds, owner->statusBarBounds };

    // The background shows only between the cards and behind their round corners: the insides
    // of the cards are left out, so those pixels are filled once, not twice.
    {
        const juce::Graphics::ScopedSaveState outsideTheCards (g);

        for (const auto& card : cards)
            g.excludeClipRegion (card.reduced (6));

        g.fillAll (TessaryTheme::Workspace::background);
    }

    // The cards lie on the plain background: the translucent panel colour over it is one opaque
    // colour, which fills without blending every pixel.
    const auto cardFill = TessaryTheme::Workspace::background.overlaidWith (TessaryTheme::Workspace::panel.withAlpha ((juce::uint8) 0x85));

    for (const auto& card : cards)
        if (card.getWidth() > 0 && card.getHeight() > 0)
            paintCard (g, card, cardFill);

    // The tab column sits in a well of its own.
    paintCard (g, owner->inspectorTabsBounds, TessaryTheme::Workspace::background);
}

void TessaryAudioProcessorEditor::ContentWrapper::resized()
{
    if (owner != nullptr)
        owner->layoutContent();
}

//==============================================================================
TessaryAudioProcessorEditor::ScaleResetCorner::ScaleResetCorner (TessaryAudioProcessorEditor& editor,
                                                                 juce::ComponentBoundsConstrainer* boundsConstrainer)
    : juce::ResizableCornerComponent (&editor, boundsConstrainer), owner (&editor)
{
}

void TessaryAudioProcessorEditor::ScaleResetCorner::mouseDoubleClick (const juce::MouseEvent&)
{
    if (owner != nullptr && owner->editorScaling != nullptr)
        owner->editorScaling->applyScale (owner->editorScaling->getDefaultScale());
}

//==============================================================================
bool TessaryAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    const auto code = key.getKeyCode();

    // Space belongs to the host's transport: let go of the focus and pass the key on.
    if (code == juce::KeyPress::spaceKey)
    {
        giveAwayKeyboardFocus();
        return false;
    }

    const auto modifiers = key.getModifiers();
    const auto shift = modifiers.isShiftDown();
    const auto ctrl = modifiers.isCtrlDown();
    const auto alt = modifiers.isAltDown();

    const auto isUndoOrRedo = (code == 'Z' || code == 'z') && ctrl && ! alt;
    const auto isDuplicate = (code == 'D' || code == 'd') && ctrl && ! shift && ! alt;
    const auto isDelete = (code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey) && ! shift && ! ctrl && ! alt;

    if (! (isUndoOrRedo || isDuplicate || isDelete))
        return false;

    // Consumed either way, so a covered editor does not pass the shortcut on to the host.
    if (areKeyCommandsBlocked())
        return true;

    if (isUndoOrRedo)
    {
        if (shift)
            processorRef.undoManager.redo();
        else
            processorRef.undoManager.undo();
    }
    else if (isDuplicate)
    {
        timelineCanvas.duplicateSelectedNote();
    }
    else if (timelineCanvas.editable && timelineCanvas.selectedNoteIndex >= 0
             && timelineCanvas.selectedNoteIndex < (int) timelineCanvas.performance.notes.size())
    {
        timelineCanvas.deleteSelectedNote();
    }

    return true;
}

bool TessaryAudioProcessorEditor::areKeyCommandsBlocked() const
{
    for (auto* overlay : std::initializer_list<const juce::Component*> { helpOverlay.get(), jsonOverlay.get(), libraryOverlay.get(),
                                                                         dirtyOverlay.get(), welcomeDialog.get() })
        if (overlay != nullptr && overlay->isVisible())
            return true;

    for (auto* component = juce::Component::getCurrentlyFocusedComponent();
         component != nullptr && component != this;
         component = component->getParentComponent())
    {
        if (dynamic_cast<juce::TextEditor*> (component) != nullptr)
            return true;
    }

    return sectionRenameEditor.isVisible() || patternRenameEditor.isVisible();
}

//==============================================================================
void TessaryAudioProcessorEditor::mouseMove (const juce::MouseEvent& event)
{
    updateHoverStatus (event.eventComponent);
}

void TessaryAudioProcessorEditor::mouseEnter (const juce::MouseEvent& event)
{
    updateHoverStatus (event.eventComponent);
}

void TessaryAudioProcessorEditor::mouseExit (const juce::MouseEvent&)
{
    hoverHelpText.clear();
}

void TessaryAudioProcessorEditor::updateHoverStatus (juce::Component* component)
{
    hoverHelpText.clear();

    if (helpOverlay != nullptr && helpOverlay->isVisible())
        return;

    if (component == nullptr || (component != this && ! isParentOf (component)))
        return;

    for (auto* current = component; current != nullptr && current != this; current = current->getParentComponent())
    {
        if (auto* client = dynamic_cast<juce::TooltipClient*> (current))
        {
            hoverHelpText = client->getTooltip();

            if (hoverHelpText.isNotEmpty())
                break;
        }
    }

    if (hoverHelpText.isEmpty())
        return;

    statusLabel.toFront (false);

    // A pending message keeps the line; the hover text shows once it has run out.
    if (statusTicksRemaining < 1)
    {
        statusLabel.setText (hoverHelpText, juce::dontSendNotification);
        statusLabel.setColour (juce::Label::textColourId, TessaryTheme::Mocha::subtext0);
    }
}

void TessaryAudioProcessorEditor::showStatus (const juce::String& text)
{
    statusMessage = text;
    statusIsError = false;
    statusTicksRemaining = statusTicks;
}

void TessaryAudioProcessorEditor::showError (const juce::String& message)
{
    statusMessage = "ERROR - " + message;
    statusIsError = true;
    statusTicksRemaining = errorTicks;
}

void TessaryAudioProcessorEditor::showClipboardProblem (const juce::String& message)
{
    showError (message);
}
