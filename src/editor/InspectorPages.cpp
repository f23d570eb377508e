#include "TessaryAudioProcessorEditor.h"

#include "editor/EditorTexts.h"

using namespace Tessary::EditorTexts;

void TessaryAudioProcessorEditor::configurePerformPage()
{
    // Timeline toolbar.
    for (auto* component : std::initializer_list<juce::Component*> { &midiDragButton, &undoButton, &redoButton, &patternOptionsButton })
        addAndMakeVisible (component);

    // Performance dictionary.
    setLabel (dictionaryTitle, "PERFORMANCE DICTIONARY", 12.0f, TessaryTheme::Mocha::subtext1, juce::Justification::centredLeft);
    dictionaryList.setRowHeight (58);
    dictionaryList.setOutlineThickness (0);
    dictionaryList.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);

    for (auto* component : std::initializer_list<juce::Component*> { &dictionaryTitle, &categoryBox, &dictionaryList })
        addAndMakeVisible (component);

    // Pattern title, facts and the timeline.
    setLabel (patternTitleLabel, "PERFORM", 17.0f, TessaryTheme::Mocha::text, juce::Justification::centredLeft);
    patternTitleLabel.setFont (juce::Font (17.0f, juce::Font::bold));
    setLabel (patternDetailLabel, {}, 12.0f, TessaryTheme::Mocha::subtext0, juce::Justification::centredRight);
    timelineViewport.setViewedComponent (&timelineCanvas, false);
    timelineViewport.setScrollBarsShown (false, true);
    timelineViewport.setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::never);

    for (auto* component : std::initializer_list<juce::Component*> { &patternTitleLabel, &patternDetailLabel, &timelineViewport })
        addAndMakeVisible (component);

    // Inspector tabs.
    for (auto* tab : { &performanceTab, &patternFeelTab, &selectedNoteTab })
    {
        tab->getProperties().set ("quiet", true);
        tab->getProperties().set ("modeSelector", true);
        tab->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        addAndMakeVisible (tab);
    }

    selectedNoteTab.setEnabled (false);

    for (auto* noteButton : { &duplicateNoteButton, &deleteNoteButton })
    {
        noteButton->getProperties().set ("quiet", true);
        noteButton->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        noteButton->setWantsKeyboardFocus (true);
        addChildComponent (noteButton);
    }

    duplicateNoteButton.setTooltip ("Duplicate the selected note one grid step away (Cmd/Ctrl+D).");
    deleteNoteButton.setTooltip ("Delete the selected note (Delete/Backspace). Undo restores it.");

    const auto styleCaption = [] (juce::Label& caption, const juce::String& text)
    {
        setLabel (caption, text, 13.0f, TessaryTheme::Mocha::subtext0, juce::Justification::centredLeft);
    };

    // Performance page: the captions of the header's controls.
    const char* performanceTexts[] = { "Instance Name", "Pitch Source", "Root", "Scale" };

    for (size_t i = 0; i < performanceCaptions.size(); ++i)
    {
        styleCaption (performanceCaptions[i], performanceTexts[i]);
        addAndMakeVisible (performanceCaptions[i]);
    }

    // Pattern Feel page.
    configureExpressiveSlider (densitySlider, 0.0, 1.0, 0.01, "Sparse", "Full", "density");
    configureExpressiveSlider (swingSlider, 0.0, 1.0, 0.01, "Straight", "Swung", "swing");
    configureExpressiveSlider (humanizeSlider, 0.0, 1.0, 0.01, "Tight", "Loose", "humanize");
    configureDiscreteOctaveKnob (octaveSlider, -3.0, 3.0);
    densitySlider.setTooltip ("Density: Sparse to Full. Hover or drag for the exact percentage.");
    swingSlider.setTooltip ("Swing: Straight to Swung. Hover or drag for the exact percentage.");
    humanizeSlider.setTooltip ("Humanize: Tight to Loose. Hover or drag for the exact percentage.");
    octaveSlider.setTooltip ("Shift the whole performance in octave steps. Drag horizontally or vertically, use the mouse wheel, or double-click to return to Original.");

    const char* feelTexts[] = { "Density", "Swing", "Humanize", "Octave" };
    juce::Slider* feelControls[] = { &densitySlider, &swingSlider, &humanizeSlider, &octaveSlider };

    for (size_t i = 0; i < feelCaptions.size(); ++i)
    {
        feelControls[i]->setName (feelTexts[i]);
        styleCaption (feelCaptions[i], feelTexts[i]);
        addAndMakeVisible (feelCaptions[i]);
        addAndMakeVisible (feelControls[i]);
    }

    // Selected Note page.
    targetBox.setName ("Pitch");
    targetBox.getProperties().set ("pitchSelector", true);
    targetBox.setColour (juce::ComboBox::textColourId, juce::Colours::transparentBlack);
    targetBox.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    targetBox.setTooltip ("Choose the selected note's chord position, scale degree, input position, or fixed MIDI note.");
    targetBox.setScrollWheelEnabled (false);
    addAndMakeVisible (targetBox);

    configureDiscreteOctaveKnob (registerSlider, -4.0, 4.0);
    configureExpressiveSlider (velocitySlider, 1.0, 127.0, 1.0, "pp", "ff", "velocity");
    configureExpressiveSlider (chanceSlider, 0.0, 1.0, 0.01, "Never", "Always", "chance");
    configureExpressiveSlider (importanceSlider, 0.0, 1.0, 0.01, "Decorative", "Essential", "importance");
    registerSlider.setTooltip ("Move the selected note between octave registers. Drag horizontally or vertically, use the mouse wheel, or double-click to return to Original.");
    velocitySlider.setTooltip ("Velocity from pp to ff; hover or drag to see the exact MIDI value.");
    chanceSlider.setTooltip ("Chance: Never to Always. Hover or drag for the exact percentage.");
    importanceSlider.setTooltip ("Importance: Decorative to Essential. Hover or drag for the exact percentage.");

    const char* noteTexts[] = { "Pitch", "Register", "Velocity", "Chance", "Importance" };
    juce::Component* noteControls[] = { &targetBox, &registerSlider, &velocitySlider, &chanceSlider, &importanceSlider };

    for (size_t i = 0; i < noteCaptions.size(); ++i)
    {
        styleCaption (noteCaptions[i], noteTexts[i]);
        addAndMakeVisible (noteCaptions[i]);

        if (i > 0)
        {
            noteControls[i]->setName (noteTexts[i]);
            addAndMakeVisible (noteControls[i]);
        }
    }

    // The editor opens on the Pattern Feel page.
    inspectorMode = patternFeelPage;
    patternFeelTab.setToggleState (true, juce::dontSendNotification);

    for (auto* performanceControl : std::initializer_list<juce::Component*> { &instanceNameEditor, &midiChordsButton, &scaleButton, &chordLabel,
                                                                              &rootBox, &scaleBox, &performanceCaptions[0], &performanceCaptions[1],
                                                                              &performanceCaptions[2], &performanceCaptions[3] })
        performanceControl->setVisible (false);

    for (auto* noteControl : noteControls)
        noteControl->setVisible (false);

    for (auto& caption : noteCaptions)
        caption.setVisible (false);
}
