#include "TessaryAudioProcessorEditor.h"

#include "editor/EditorTexts.h"
#include "plugin/TessaryAudioProcessor.h"

using namespace Tessary::EditorTexts;

void TessaryAudioProcessorEditor::configureTimelineToolbar()
{
    configureMidiDragButton();

    // Both act on the processor's one history; the change broadcast brings the editor up to date.
    undoButton.setTooltip ("Undo the last performance edit (Cmd/Ctrl+Z).");
    undoButton.onClick = [this] { processorRef.undoManager.undo(); };
    redoButton.setTooltip ("Redo the last undone performance edit (Cmd/Ctrl+Shift+Z).");
    redoButton.onClick = [this] { processorRef.undoManager.redo(); };

    addAndMakeVisible (undoButton);
    addAndMakeVisible (redoButton);
    addAndMakeVisible (patternOptionsButton);
}

void TessaryAudioProcessorEditor::configureTimelineWiring()
{
    setLabel (patternTitleLabel, "PERFORM", 17.0f, TessaryTheme::Mocha::text, juce::Justification::centredLeft);
    patternTitleLabel.setFont (juce::Font (17.0f, juce::Font::bold));
    setLabel (patternDetailLabel, {}, 12.0f, TessaryTheme::Mocha::subtext0, juce::Justification::centredRight);
    addAndMakeVisible (patternTitleLabel);
    addAndMakeVisible (patternDetailLabel);

    // A wide Pattern scrolls sideways only; drags belong to the canvas, never to scrolling.
    timelineViewport.setViewedComponent (&timelineCanvas, false);
    timelineViewport.setScrollBarsShown (false, true);
    timelineViewport.setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::never);
    addAndMakeVisible (timelineViewport);

    // Each note gesture is one step of the processor's history: it begins a transaction before
    // its first change, and everything it commits joins that step.
    timelineCanvas.onEditStarted = [this] { processorRef.undoManager.beginNewTransaction ("Edit note"); };
    timelineCanvas.onPatternEdited = [this] { commitPerformance (timelineCanvas.performance); };
    timelineCanvas.onSelectionChanged = [this]
    {
        syncSelectedNoteControls();

        if (timelineCanvas.selectedNoteIndex >= 0)
            setInspectorMode (selectedNotePage);
        else if (inspectorMode == selectedNotePage)
            setInspectorMode (patternFeelPage);
    };
    timelineCanvas.onStatusMessage = [this] (const juce::String& message) { showError (message); };
}
