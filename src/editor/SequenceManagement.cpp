#include "TessaryAudioProcessorEditor.h"

#include "editor/EditorTexts.h"

using namespace Tessary::EditorTexts;

void TessaryAudioProcessorEditor::configureSequenceControls()
{
    const auto captionColour = TessaryTheme::Mocha::subtext0.withAlpha ((juce::uint8) 0x99);
    setLabel (sectionsCaption, "SECTIONS", 9.0f, captionColour, juce::Justification::centredRight);
    setLabel (patternsCaption, "PATTERNS", 9.0f, captionColour, juce::Justification::centredRight);
    sectionsCaption.setTooltip ("Click to activate, drag to reorder, or right-click a Section for actions.");
    patternsCaption.setTooltip ("Click to edit, drag to reorder, or right-click a Pattern for actions.");
    addAndMakeVisible (sectionsCaption);
    addAndMakeVisible (patternsCaption);

    for (auto* bufferButton : { &writeButton, &revertButton })
    {
        bufferButton->getProperties().set ("bufferAction", true);
        bufferButton->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        addAndMakeVisible (bufferButton);
    }

    writeButton.setColour (juce::TextButton::textColourOffId, TessaryTheme::Mocha::teal);
    revertButton.setColour (juce::TextButton::textColourOffId, TessaryTheme::Mocha::peach);
    writeButton.setTooltip ("Keep the current project edits. Save to the library from Projects.");
    revertButton.setTooltip ("Revert all project edits since the last Write or project load.");

    autoAdvanceButton.setTitle ("Auto-Advance section playback");
    autoAdvanceButton.setTooltip ("Auto-Advance: Follow the DAW playhead through Sections; the last returns to the first");
    addAndMakeVisible (autoAdvanceButton);

    for (auto* viewport : { &sectionViewport, &patternViewport })
    {
        viewport->setViewedComponent (viewport == &sectionViewport ? &sectionStrip : &patternStrip, false);
        viewport->setScrollBarsShown (false, true, false, false);
        viewport->setScrollBarThickness (6);
        viewport->setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::never);
        addAndMakeVisible (viewport);
    }

    const auto setUpRenameField = [] (juce::TextEditor& field, const juce::String& placeholder, const juce::String& tooltip,
                                      juce::Component& strip)
    {
        field.setMultiLine (false);
        field.setReturnKeyStartsNewLine (false);
        field.setSelectAllWhenFocused (true);
        field.setTextToShowWhenEmpty (placeholder, TessaryTheme::Mocha::overlay1);
        field.setTooltip (tooltip);
        strip.addChildComponent (field);
    };

    setUpRenameField (sectionRenameEditor, "Section name", "Rename this Section. Return commits; Escape cancels.", sectionStrip);
    setUpRenameField (patternRenameEditor, "Pattern name", "Rename this Pattern. Return commits; Escape cancels.", patternStrip);
}
