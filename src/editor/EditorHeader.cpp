#include "TessaryAudioProcessorEditor.h"

#include "core/Harmony.h"
#include "editor/EditorTexts.h"
#include "plugin/TessaryAudioProcessor.h"

using namespace Tessary::EditorTexts;

namespace
{
const juce::String& summarySeparator()
{
    static const juce::String separator (juce::CharPointer_UTF8 (" \xc2\xb7 "));
    return separator;
}

void setBoldLabel (juce::Label& label, const juce::String& text, float height, juce::Colour colour,
                   juce::Justification justification)
{
    setLabel (label, text, height, colour, justification);
    label.setFont (juce::Font (height, juce::Font::bold));
}
} // namespace

void TessaryAudioProcessorEditor::configureHeader()
{
    setBoldLabel (makerLabel, "HALVERN", 12.0f, TessaryTheme::Mocha::teal.withAlpha ((juce::uint8) 0xa6), juce::Justification::centredLeft);
    setBoldLabel (productLabel, "Tessary", 20.0f, TessaryTheme::Mocha::text, juce::Justification::centredLeft);
    setBoldLabel (summaryLabel, {}, 14.0f, TessaryTheme::Mocha::subtext1, juce::Justification::centred);
    summaryLabel.setName ("Instance and pitch source summary");
    summaryLabel.setTooltip ("Instance Name and the current Pitch Source.");
    setBoldLabel (chordLabel, "Waiting for MIDI", 16.0f, TessaryTheme::Mocha::subtext1, juce::Justification::centredLeft);
    chordLabel.setTooltip ("The chord currently detected from incoming MIDI.");

    instanceNameEditor.setMultiLine (false);
    instanceNameEditor.setReturnKeyStartsNewLine (false);
    instanceNameEditor.setSelectAllWhenFocused (true);
    instanceNameEditor.setJustification (juce::Justification::centredLeft);
    instanceNameEditor.setIndents (8, 0);
    instanceNameEditor.setFont (juce::Font (20.0f, juce::Font::bold));
    instanceNameEditor.getProperties().set ("instanceName", true);
    instanceNameEditor.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    instanceNameEditor.setTextToShowWhenEmpty ("Name this instance", TessaryTheme::Mocha::subtext0);
    instanceNameEditor.setName ("Instance Name");
    instanceNameEditor.setTooltip ("A friendly name that distinguishes this Tessary instance in your project and MCP clients.");

    for (auto* sourceButton : { &midiChordsButton, &scaleButton })
    {
        sourceButton->getProperties().set ("sourceSelector", true);
        sourceButton->setClickingTogglesState (true);
        sourceButton->setRadioGroupId (1001);
        sourceButton->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    }

    midiChordsButton.setConnectedEdges (juce::Button::ConnectedOnRight);
    midiChordsButton.setTooltip ("Use held incoming MIDI chords as the pitch source. Tessary waits for held notes unless audition is armed.");
    scaleButton.setConnectedEdges (juce::Button::ConnectedOnLeft);
    scaleButton.setTooltip ("Generate from the project scale whenever the DAW transport is playing.");

    const auto* rootNames = scaleRootNames();

    for (int root = 0; root < 12; ++root)
        if (rootNames[root].isNotEmpty())
            rootBox.addItem (rootNames[root], root + 1);

    const auto& scales = Tessary::Harmony::scaleDefinitions();

    for (size_t i = 0; i < scales.size(); ++i)
        scaleBox.addItem (scales[i].name, (int) i + 1);

    rootBox.setName ("Scale root");
    rootBox.setTooltip ("Root note used by autonomous Scale mode.");
    scaleBox.setName ("Scale type");
    scaleBox.setTooltip ("Scale used by autonomous Scale mode.");

    for (auto* musicalBox : { &rootBox, &scaleBox })
    {
        musicalBox->getProperties().set ("musicalSelector", true);
        // The theme draws the selector's text itself.
        musicalBox->setColour (juce::ComboBox::textColourId, juce::Colours::transparentBlack);
        musicalBox->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    }

    projectsButton.setTooltip ("Save, load, and manage Tessary projects.");
    projectsButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    jsonButton.setTooltip ("Edit the complete Tessary project as JSON.");
    jsonButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    panicButton.setTooltip ("Release every generated note and sustain event.");

    helpButton.setName ("Tessary Help");
    helpButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    helpButton.onClick = [this] { openHelpOverlay(); };

    for (auto* component : std::initializer_list<juce::Component*> { &makerLabel, &productLabel, &summaryLabel, &chordLabel,
                                                                     &instanceNameEditor, &midiChordsButton, &scaleButton,
                                                                     &rootBox, &scaleBox, &projectsButton, &jsonButton,
                                                                     &panicButton, &helpButton })
        addAndMakeVisible (component);
}

void TessaryAudioProcessorEditor::refreshUpdateStatus()
{
    const auto& updates = processorRef.updateChecker;
    const auto available = updates.isUpdateAvailable();
    const auto version = available ? updates.getLatestVersion() : juce::String();
    const auto url = available ? updates.getDownloadUrl() : juce::String();

    helpButton.setButtonText (available ? "!" : "?");
    helpButton.getProperties().set ("updateAvailable", available);
    helpButton.setTooltip (available ? "Update available - show details" : "Open Tessary help, resources and privacy settings.");
    helpButton.repaint();

    if (helpOverlay != nullptr)
    {
        auto& content = helpOverlay->content;
        content.updateVersion = url.isNotEmpty() ? version : juce::String();
        content.downloadUpdateLink.setURL (juce::URL (url));
        content.downloadUpdateLink.setTooltip (url);
        helpOverlay->resized();
    }

    resized();
}

void TessaryAudioProcessorEditor::updatePitchSourceSummary (const Tessary::Project& project, const juce::String& chordText)
{
    juce::String detail;

    if (project.pitchSource == Tessary::PitchSourceMode::scale)
    {
        const auto root = juce::isPositiveAndBelow (project.scale.root, 12) ? scaleRootNames()[project.scale.root] : juce::String();
        detail = "Scale" + summarySeparator() + root + " " + project.scale.name;
    }
    else
    {
        detail = "MIDI Chords" + summarySeparator() + (chordText.isNotEmpty() ? chordText : juce::String ("Waiting for MIDI"));
    }

    summaryLabel.setText (project.identityName + summarySeparator() + detail, juce::dontSendNotification);
}

void TessaryAudioProcessorEditor::openHelpOverlay()
{
    if (helpOverlay == nullptr)
        return;

    auto& content = helpOverlay->content;

    // Without a bridge (none runs in the LV2 description step) there is no id to copy.
    const auto instanceId = processorRef.mcpBridge != nullptr ? processorRef.mcpBridge->getInstanceId() : juce::String();
    content.displayedInstanceId = instanceId;
    content.copyIdButton.setEnabled (instanceId.isNotEmpty());
    content.instanceIdLabel.setText (instanceId, juce::dontSendNotification);
    content.telemetryToggle.setToggleState (processorRef.telemetryClient.isTelemetryEnabled(), juce::dontSendNotification);

    if ((helpOverlay->getWidth() == 0 || helpOverlay->getHeight() == 0) && helpOverlay->getParentComponent() != nullptr)
        helpOverlay->setBounds (helpOverlay->getParentComponent()->getLocalBounds());

    helpOverlay->setVisible (true);
    helpOverlay->toFront (true);
    helpOverlay->resized();
    helpOverlay->grabKeyboardFocus();
}
