/*
 * Builds the plug-in's editor window. A content wrapper, laid out at a logical size and scaled by
 * a transform, holds the help button, the scale control in the status bar, and the help and
 * welcome dialogs that cover it. The scaling helper sets the editor's size, and resized reads the
 * scale and logical size back from it to place the wrapper before laying out. The wrapper's own
 * resized also lays out, so either path gives the same layout. Undo and redo shortcuts reach the
 * processor's undo manager only while no dialog shows and no text editor holds focus. In the
 * description build step the constructor stops early, and every later method copes with the
 * members it leaves null.
 */
#include "TessaryAudioProcessorEditor.h"

#include "kit/MakerWebsite.h"
#include "plugin/TessaryAudioProcessor.h"

namespace
{
halvern::HelpDialogConfig makeHelpConfig()
{
    halvern::HelpDialogConfig config;
    config.productName = "Tessary";
    config.version = "1.3.6";
    config.guideUrl = halvern::MakerWebsite::getPageUrl ("/tessary/guide/");
    // Each entry is a title, a body and key/action pairs; the Shortcuts entry has an empty body
    // and only pairs.
    config.sections = {
        { "Quick start",
          "Route Tessary's MIDI output to an instrument, then start the DAW transport. Choose a performance in PERFORMANCE DICTIONARY to replace the selected Pattern.",
          {} },
        { "Pitch source",
          "MIDI Chords follows held notes. Scale plays without input. Choosing a dictionary performance arms audition with the preview chord when no notes are held.",
          {} },
        { "Patterns",
          "Click or drag to draw. Drag notes to move; drag the right edge to resize. Right-click to duplicate or delete. Pattern Options sets length, grid and sustain.",
          {} },
        { "Sections",
          "Patterns play in order with repeats. Auto-Advance follows the DAW timeline; Section clicks change the editing view. With it off, clicks queue a Section after the current one finishes.",
          {} },
        { "Save & export",
          "Save in Projects. Use {} to copy or apply a complete project. Drag the export icon, or right-click for Copy / Save to Disk. Export covers the active Section; it skips Pattern Feel, Chance, Importance and Quantization.",
          {} },
        { "Shortcuts",
          {},
          { { "Cmd/Ctrl + Z", "Undo" },
            { "Cmd/Ctrl + Shift + Z", "Redo" },
            { "Cmd/Ctrl + D", "Duplicate selected note" },
            { "Delete / Backspace", "Delete selected note" } } },
    };
    config.mcpDescription = "Connect an AI client to edit Tessary or manage saved Projects. Use this instance ID to select the right plugin.";
    return config;
}
} // namespace

// Passes the fixed configuration to the base dialog, so every help overlay shows the same text.
TessaryAudioProcessorEditor::HelpOverlay::HelpOverlay()
    : halvern::HelpDialog (makeHelpConfig())
{
}

//==============================================================================

TessaryAudioProcessorEditor::TessaryAudioProcessorEditor (TessaryAudioProcessor& processor)
    : juce::AudioProcessorEditor (processor), tessaryProcessor (processor)
{
    // Set before any child is added so that the children draw with it; the destructor clears it
    // again.
    setLookAndFeel (&themeLookAndFeel);

    // Pop-up menus open as children of this host, inside the editor; it lets clicks through.
    popupHost.setInterceptsMouseClicks (false, true);
    // Always on top keeps the menu host above the wrapper and the corner that are added later.
    popupHost.setAlwaysOnTop (true);
    addAndMakeVisible (popupHost);

    // The host may resize the window; the editor brings its own corner.
    setResizable (true, false);

    // The build step that writes the LV2 description files only asks whether the editor can be
    // resized: it gets the bare window, which reads and writes no settings and starts nothing.
    if (TessaryAudioProcessor::isDescriptionBuildStep())
    {
        // Same as the default logical size handed to the scaling helper further down.
        setSize (1360, 820);
        return;
    }

    // Without focus, keyPressed would not receive the undo and redo shortcuts.
    setWantsKeyboardFocus (true);

    // The wrapper calls back into this editor to paint the status bar and to lay out, so its owner
    // must be set before it can be resized.
    contentWrapper.owner = this;
    addAndMakeVisible (contentWrapper);

    auto& telemetry = tessaryProcessor.telemetryClient;

    helpButton.setName ("Tessary Help");
    helpButton.setTooltip ("Open Tessary help, resources and privacy settings.");
    helpButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    helpButton.onClick = [this] { openHelpOverlay(); };
    contentWrapper.addAndMakeVisible (helpButton);

    // Added hidden, not made visible; openHelpOverlay refreshes its contents each time it is
    // shown.
    helpOverlay = std::make_unique<HelpOverlay>();
    // Set without notification, so starting from the stored setting does not fire the change
    // callback.
    helpOverlay->content.telemetryToggle.setToggleState (telemetry.isTelemetryEnabled(), juce::dontSendNotification);
    // Turning telemetry on also asks for the daily heartbeat at once; turning it off only stores
    // the setting.
    helpOverlay->onTelemetryChanged = [this] (bool enabled)
    {
        auto& client = tessaryProcessor.telemetryClient;
        client.setTelemetryEnabled (enabled);

        if (enabled)
            client.sendDailyHeartbeatIfAllowed();
    };
    contentWrapper.addChildComponent (*helpOverlay);

    welcomeDialog = std::make_unique<halvern::WelcomeDialog> (
        telemetry,
        halvern::WelcomeDialog::Config { "Tessary adapts authored performances. MIDI only. Place it before an instrument. Use ? for details.",
                                         halvern::MakerWebsite::getPageUrl ("/terms") });
    // Mirrors the consent given in the welcome dialog into the help overlay's toggle, so both show
    // the same state.
    welcomeDialog->onComplete = [this] (bool consent)
    {
        if (helpOverlay != nullptr)
            helpOverlay->content.telemetryToggle.setToggleState (consent, juce::dontSendNotification);

        if (consent)
            tessaryProcessor.telemetryClient.sendDailyHeartbeatIfAllowed();
    };
    // Hidden at first; showIfNeeded below decides whether it appears.
    contentWrapper.addChildComponent (*welcomeDialog);

    editorScaling = std::make_unique<halvern::EditorScaling> (*this, *getConstrainer(), "HALVERN/Tessary",
                                                              halvern::EditorScalingConfig { 1360, 820, 0.75, 2.0, 1.0, true,
                                                                                             1160, 700, 1900, 1200 });
    // Added to the wrapper, so it is scaled with the content; layoutContent turns it into a
    // text-only control in the status bar.
    contentWrapper.addAndMakeVisible (*editorScaling);
    // A child of the editor rather than the wrapper, so it stays at the window's real pixel size
    // at any scale.
    scaleResetCorner = std::make_unique<ScaleResetCorner> (*this);
    addAndMakeVisible (*scaleResetCorner);

    // Applies the stored scale, which gives the editor its size.
    editorScaling->attachToEditor();

    // Fills the wrapper before showIfNeeded, so a dialog that shows at once covers the content.
    welcomeDialog->setBounds (contentWrapper.getLocalBounds());

    if (welcomeDialog->showIfNeeded())
        welcomeDialog->toFront (true);

    // A closed editor asks for nothing: the call then finds no editor.
    juce::Timer::callAfterDelay (250, [safeThis = juce::Component::SafePointer<TessaryAudioProcessorEditor> (this)]
    {
        // Runs about 250 ms after construction, on the message thread.
        if (safeThis != nullptr)
            safeThis->tessaryProcessor.telemetryClient.sendHeartbeatOnOpenIfAllowed();
    });
}

TessaryAudioProcessorEditor::~TessaryAudioProcessorEditor()
{
    // Detaches the look and feel before the theme member is destroyed along with the rest of the
    // editor.
    setLookAndFeel (nullptr);

    // Writes a pending scale change.
    editorScaling.reset();
}

void TessaryAudioProcessorEditor::paint (juce::Graphics& g)
{
    // Dark background with the processor's name in the centre; the wrapper and its children draw
    // over it.
    g.fillAll (juce::Colour (0xff1d1f24));
    g.setColour (juce::Colours::white);
    g.setFont (20.0f);
    g.drawText (tessaryProcessor.getName(), getLocalBounds(), juce::Justification::centred);
}

void TessaryAudioProcessorEditor::resized()
{
    // Null in the description build step, where setSize reaches here with nothing to lay out.
    if (editorScaling == nullptr)
        return;

    // Takes the size the host or the corner gave the editor, then the scale and logical size are
    // read back from the helper.
    editorScaling->adoptEditorSize();

    // The wrapper keeps its logical size and the transform scales it: at scale 1.5 a 1360 by 820
    // logical area fills 2040 by 1230 pixels.
    contentWrapper.setTransform (juce::AffineTransform::scale ((float) editorScaling->getCurrentScale()));
    contentWrapper.setBounds (0, 0, editorScaling->getLogicalWidth(), editorScaling->getLogicalHeight());

    if (scaleResetCorner != nullptr)
    {
        constexpr int cornerSize = 18;
        // The corner covers the editor's bottom-right 18 real pixels, and toFront keeps it over
        // the wrapper.
        scaleResetCorner->setBounds (getWidth() - cornerSize, getHeight() - cornerSize, cornerSize, cornerSize);
        scaleResetCorner->toFront (false);
    }

    // Called here as well, since setting the wrapper's bounds runs its resized only when its size
    // changes.
    layoutContent();
}

bool TessaryAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    const auto modifiers = key.getModifiers();
    const auto code = key.getKeyCode();
    // Z may arrive upper or lower case (Shift gives 'Z'), so both are checked; Alt combinations
    // are left alone.
    const auto isUndoOrRedo = (code == 'Z' || code == 'z') && modifiers.isCtrlDown() && ! modifiers.isAltDown();

    // Any other key is not consumed and goes on to other handlers.
    if (! isUndoOrRedo)
        return false;

    // Consumed either way, so a covered editor does not pass the shortcut on to the host.
    if (! areKeyCommandsBlocked())
    {
        // Ctrl+Shift+Z redoes; Ctrl+Z alone undoes.
        if (modifiers.isShiftDown())
            tessaryProcessor.undoManager.redo();
        else
            tessaryProcessor.undoManager.undo();
    }

    return true;
}

bool TessaryAudioProcessorEditor::areKeyCommandsBlocked() const
{
    // While either dialog shows, the shortcuts must not change the project behind it.
    if ((helpOverlay != nullptr && helpOverlay->isVisible()) || (welcomeDialog != nullptr && welcomeDialog->isVisible()))
        return true;

    // Walks up from the focused component and stops at this editor, or at null when focus lies
    // outside it; a text editor anywhere on that chain blocks the shortcuts.
    for (auto* component = juce::Component::getCurrentlyFocusedComponent();
         component != nullptr && component != this;
         component = component->getParentComponent())
    {
        if (dynamic_cast<juce::TextEditor*> (component) != nullptr)
            return true;
    }

    return false;
}

void TessaryAudioProcessorEditor::openHelpOverlay()
{
    // Null only when the constructor returned early in the description build step.
    if (helpOverlay == nullptr)
        return;

    auto& content = helpOverlay->content;
    const auto& updates = tessaryProcessor.updateChecker;
    // With no update available the URL is empty, and so is the version shown.
    const auto downloadUrl = updates.isUpdateAvailable() ? updates.getDownloadUrl() : juce::String();

    content.updateVersion = downloadUrl.isNotEmpty() ? updates.getLatestVersion() : juce::String();
    content.downloadUpdateLink.setURL (juce::URL (downloadUrl));
    content.downloadUpdateLink.setTooltip (downloadUrl);

    // Without a bridge (none runs in the LV2 description step) there is no id to copy.
    const auto instanceId = tessaryProcessor.mcpBridge != nullptr ? tessaryProcessor.mcpBridge->getInstanceId()
                                                                  : juce::String();
    content.displayedInstanceId = instanceId;
    // Copying is enabled only when there is an id to copy.
    content.copyIdButton.setEnabled (instanceId.isNotEmpty());
    content.instanceIdLabel.setText (instanceId, juce::dontSendNotification);

    // Reread on every opening, so the toggle shows the client's current setting rather than the
    // one from the last time.
    content.telemetryToggle.setToggleState (tessaryProcessor.telemetryClient.isTelemetryEnabled(), juce::dontSendNotification);

    // An overlay that has not been laid out yet takes its parent's bounds, so it covers the
    // content when shown.
    if ((helpOverlay->getWidth() == 0 || helpOverlay->getHeight() == 0) && helpOverlay->getParentComponent() != nullptr)
        helpOverlay->setBounds (helpOverlay->getParentComponent()->getLocalBounds());

    helpOverlay->setVisible (true);
    helpOverlay->toFront (true);
    // Called directly so the texts just set are laid out even when the bounds did not change.
    helpOverlay->resized();
    helpOverlay->grabKeyboardFocus();
}

void TessaryAudioProcessorEditor::layoutContent()
{
    // The dialogs cover the whole content at every size.
    for (auto* dialog : std::initializer_list<juce::Component*> { helpOverlay.get(), welcomeDialog.get() })
        if (dialog != nullptr)
            dialog->setBounds (contentWrapper.getLocalBounds());

    // Keeps the welcome dialog above the help overlay while it shows.
    if (welcomeDialog != nullptr && welcomeDialog->isVisible())
        welcomeDialog->toFront (true);

    // At the default logical 1360 by 820, a 10-pixel margin leaves 1340 by 800; the header takes
    // the top 30, the help button its right 28, and the status bar the bottom 28, inset by 12 and
    // 2.
    auto area = contentWrapper.getLocalBounds().reduced (10);
    auto header = area.removeFromTop (30);
    helpButton.setBounds (header.removeFromRight (28).withTrimmedTop (2).withTrimmedBottom (2));
    // Stored for the wrapper's paint, which draws the bar's background and outline.
    statusBarBounds = area.removeFromBottom (28);
    const auto statusContent = statusBarBounds.reduced (12, 2);

    if (editorScaling != nullptr)
    {
        editorScaling->setTextOnly (true);

        // The corner lives in the editor's own pixels: keep the button clear of it at any scale.
        const auto cornerClearance = contentWrapper.getLocalPoint (this, juce::Point<int> (getWidth() - 24, 0)).getX();
        const auto right = juce::jmin (statusContent.getRight(), cornerClearance);
        // At most 78 wide and never negative, right-aligned to that edge: with right 1338 and
        // content x 22, the control spans 1260 to 1338.
        const auto width = juce::jmin (78, juce::jmax (0, right - statusContent.getX()));
        editorScaling->setBounds (right - width, statusContent.getY(), width, statusContent.getHeight());
    }
}

//==============================================================================
void TessaryAudioProcessorEditor::ContentWrapper::paint (juce::Graphics& g)
{
    // Nothing is drawn before the first layout has set the status bar bounds.
    if (owner == nullptr || owner->statusBarBounds.isEmpty())
        return;

    // The half-pixel inset keeps the 1-pixel outline inside the bar.
    const auto bar = owner->statusBarBounds.toFloat().reduced (0.5f);
    g.setColour (findColour (juce::ResizableWindow::backgroundColourId).brighter (0.15f));
    g.fillRoundedRectangle (bar, 6.0f);
    g.setColour (findColour (juce::TextButton::buttonColourId));
    g.drawRoundedRectangle (bar, 6.0f, 1.0f);
}

void TessaryAudioProcessorEditor::ContentWrapper::resized()
{
    // Lays out again whenever the wrapper's size changes, including when the editor's resized sets
    // its bounds.
    if (owner != nullptr)
        owner->layoutContent();
}

//==============================================================================
TessaryAudioProcessorEditor::ScaleResetCorner::ScaleResetCorner (TessaryAudioProcessorEditor& editor)
    : juce::ResizableCornerComponent (&editor, editor.getConstrainer()), owner (&editor)
{
}

// A double-click on the resize corner asks the scaling helper for its default scale.
void TessaryAudioProcessorEditor::ScaleResetCorner::mouseDoubleClick (const juce::MouseEvent&)
{
    if (owner->editorScaling != nullptr)
        owner->editorScaling->applyScale (owner->editorScaling->getDefaultScale());
}
