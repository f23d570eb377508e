/*
 * Sets up and drives the editor header: the instance name field, the two pitch source buttons, the
 * scale root and scale type boxes, and the projects, JSON, panic and help buttons. Every header
 * edit takes a copy of the project, changes it, and gives it to replaceProject. A refusal shows
 * the error message. The summary label is rebuilt from the project and the held chord text. The
 * help button and help overlay are refreshed from the update checker and the processor's bridge
 * and telemetry state.
 */
#include "TessaryAudioProcessorEditor.h"

#include "core/Harmony.h"
#include "core/Project.h"
#include "editor/EditorTexts.h"
#include "plugin/TessaryAudioProcessor.h"

using namespace Tessary::EditorTexts;

namespace
{
const juce::String& summarySeparator()
{
    // The separator is built once as a static and returned by reference, so the summary that is
    // rebuilt on every tick reuses the same string.
    static const juce::String separator (juce::CharPointer_UTF8 (" \xc2\xb7 "));
    return separator;
}

void setBoldLabel (juce::Label& label, const juce::String& text, float height, juce::Colour colour,
                   juce::Justification justification)
{
    setLabel (label, text, height, colour, justification);
    // The bold font is set after setLabel, so it replaces any font that call leaves behind.
    label.setFont (juce::Font (height, juce::Font::bold));
}

/** Submits one header edit as an undoable change that joins the current undo step. A refusal is
    shown, and the pitch source and scale controls go back to what the project holds. */
void submitHeaderEdit (TessaryAudioProcessorEditor& editor, const std::function<void (Tessary::Project&)>& change)
{
    // The change lambda edits a copy, and that edited copy is what replaceProject is asked to
    // store.
    auto project = editor.processorRef.getProjectCopy();
    change (project);
    const auto result = editor.processorRef.replaceProject (project, true);

    if (result.failed())
    {
        editor.showError (result.getErrorMessage());
        // Resyncing resets toggles and box choices the user has already changed on screen, which
        // would otherwise show a value the project does not hold.
        editor.syncFromProject();
    }
}

void choosePitchSource (TessaryAudioProcessorEditor& editor, Tessary::PitchSourceMode mode)
{
    // Any mode other than scale maps to the MIDI chords button.
    auto& button = mode == Tessary::PitchSourceMode::scale ? editor.scaleButton : editor.midiChordsButton;

    // The radio group reports a click for the button it switches off as well: only the button
    // that was pressed counts.
    if (editor.isSyncing || ! button.getToggleState())
        return;

    // The project is read afresh, so a click on the source that is already active submits nothing
    // and adds no undo step.
    if (editor.processorRef.getProjectCopy().pitchSource == mode)
    {
        // Already the source: the button stays lit and nothing is submitted.
        button.setToggleState (true, juce::dontSendNotification);
        return;
    }

    submitHeaderEdit (editor, [mode] (Tessary::Project& project) { project.pitchSource = mode; });
}
} // namespace

// Fills the header controls and wires each handler to choosePitchSource, submitHeaderEdit or the
// instance name methods. Box item ids are offset by one because a ComboBox id of 0 means nothing
// is selected.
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
    instanceNameEditor.onReturnKey = [this] { commitInstanceName(); };
    instanceNameEditor.onFocusLost = [this] { commitInstanceName(); };
    instanceNameEditor.onEscapeKey = [this] { cancelInstanceNameEdit(); };

    for (auto* sourceButton : { &midiChordsButton, &scaleButton })
    {
        sourceButton->getProperties().set ("sourceSelector", true);
        sourceButton->setClickingTogglesState (true);
        // Radio group 1001 makes the two source buttons exclusive: turning one on turns the other
        // off. This is why choosePitchSource ignores the click reported for the button that turns
        // off.
        sourceButton->setRadioGroupId (1001);
        sourceButton->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    }

    midiChordsButton.setConnectedEdges (juce::Button::ConnectedOnRight);
    midiChordsButton.setTooltip ("Use held incoming MIDI chords as the pitch source. Tessary waits for held notes unless audition is armed.");
    scaleButton.setConnectedEdges (juce::Button::ConnectedOnLeft);
    scaleButton.setTooltip ("Generate from the project scale whenever the DAW transport is playing.");
    midiChordsButton.onClick = [this] { choosePitchSource (*this, Tessary::PitchSourceMode::chordInput); };
    scaleButton.onClick = [this] { choosePitchSource (*this, Tessary::PitchSourceMode::scale); };

    const auto* rootNames = scaleRootNames();

    // The item id is the root + 1, so root 0 gets id 1. A root with an empty name gets no item,
    // and rootBox.onChange subtracts the 1 again.
    for (int root = 0; root < 12; ++root)
        if (rootNames[root].isNotEmpty())
            rootBox.addItem (rootNames[root], root + 1);

    const auto& scales = Tessary::Harmony::scaleDefinitions();

    // Scale ids are also the definition index + 1. scaleBox.onChange and syncFromProject both
    // depend on this mapping.
    for (size_t i = 0; i < scales.size(); ++i)
        scaleBox.addItem (scales[i].name, (int) i + 1);

    rootBox.setName ("Scale root");
    rootBox.setTooltip ("Root note used by autonomous Scale mode.");
    scaleBox.setName ("Scale type");
    scaleBox.setTooltip ("Scale used by autonomous Scale mode.");

    // An unchanged choice is submitted too; the processor's check decides.
    rootBox.onChange = [this]
    {
        const auto id = rootBox.getSelectedId();

        // isSyncing is set while syncFromProject writes the boxes, so a value set by code is not
        // sent back as an edit. Id 0 means nothing is selected.
        if (isSyncing || id <= 0)
            return;

        submitHeaderEdit (*this, [id] (Tessary::Project& project) { project.scale.root = id - 1; });
    };

    scaleBox.onChange = [this]
    {
        const auto id = scaleBox.getSelectedId();
        const auto& definitions = Tessary::Harmony::scaleDefinitions();

        // An id above the list size is ignored before the definitions are indexed with id - 1.
        if (isSyncing || id <= 0 || id > (int) definitions.size())
            return;

        // The lambda captures the name by value, so the submitted change holds its own copy of the
        // name.
        const auto name = definitions[(size_t) id - 1].name;
        submitHeaderEdit (*this, [name] (Tessary::Project& project) { project.scale.name = name; });
    };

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
    panicButton.onClick = [this]
    {
        // The button only raises the flag; the notes are released wherever the processor reads
        // panicRequested.
        processorRef.panicRequested.store (true);
        showStatus ("All generated notes released");
    };

    helpButton.setName ("Tessary Help");
    helpButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    helpButton.onClick = [this] { openHelpOverlay(); };

    for (auto* component : std::initializer_list<juce::Component*> { &makerLabel, &productLabel, &summaryLabel, &chordLabel,
                                                                     &instanceNameEditor, &midiChordsButton, &scaleButton,
                                                                     &rootBox, &scaleBox, &projectsButton, &jsonButton,
                                                                     &panicButton, &helpButton })
        addAndMakeVisible (component);
}

// Called on Return and again on focus loss, so one edit can arrive twice. The second call finds
// the stored name unchanged and only rewrites the field.
void TessaryAudioProcessorEditor::commitInstanceName()
{
    // The text is trimmed first, so a name made only of spaces counts as empty, and the name
    // stored here has no leading or trailing whitespace.
    const auto name = instanceNameEditor.getText().trim();

    // A refused name stays in the field, so it can be corrected.
    if (name.isEmpty())
    {
        showError ("Instance Name cannot be empty");
        return;
    }

    // The limit counts UTF-8 bytes, not characters: 100 characters of three bytes each make 300
    // bytes and are refused.
    if (name.getNumBytesAsUTF8() > 256)
    {
        showError ("Instance Name must be at most 256 bytes");
        return;
    }

    auto project = processorRef.getProjectCopy();

    if (name == project.identityName)
    {
        // Rewriting the field shows the trimmed form even when nothing is submitted, so "  Bass "
        // becomes "Bass".
        instanceNameEditor.setText (name, false);
        return;
    }

    project.identityName = name;
    const auto result = processorRef.replaceProject (project, true);

    if (result.failed())
    {
        showError (result.getErrorMessage());
        return;
    }

    // The field is rewritten only after the project accepts the name; a failed submit leaves the
    // typed text in place.
    instanceNameEditor.setText (name, false);
    showStatus ("Instance renamed to " + name);
}

void TessaryAudioProcessorEditor::cancelInstanceNameEdit()
{
    // Order matters: if the focus moved first, the commit it triggers would submit the edited
    // text.
    instanceNameEditor.setText (processorRef.getProjectCopy().identityName, false);

    // Losing the focus runs the commit, which then finds the stored name and submits nothing.
    performanceTab.grabKeyboardFocus();
}

// Runs when the update checker broadcasts. When no update is available, version and url stay
// empty, so the overlay shows no version and gets an empty link.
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
        // A version is shown only when it comes with a url.
        content.updateVersion = url.isNotEmpty() ? version : juce::String();
        content.downloadUpdateLink.setURL (juce::URL (url));
        content.downloadUpdateLink.setTooltip (url);
        helpOverlay->resized();
    }

    resized();
}

// Builds the instance name, a separator, and a detail. In scale mode the detail is the root name
// and scale name; otherwise it is the held chord text, or "Waiting for MIDI" when no chord is
// held.
void TessaryAudioProcessorEditor::updatePitchSourceSummary (const Tessary::Project& project, const juce::String& chordText)
{
    juce::String detail;

    if (project.pitchSource == Tessary::PitchSourceMode::scale)
    {
        // A root outside 0 to 11 gives an empty name instead of reading outside the twelve names.
        const auto root = juce::isPositiveAndBelow (project.scale.root, 12) ? scaleRootNames()[project.scale.root] : juce::String();
        detail = "Scale" + summarySeparator() + root + " " + project.scale.name;
    }
    else
    {
        detail = "MIDI Chords" + summarySeparator() + (chordText.isNotEmpty() ? chordText : juce::String ("Waiting for MIDI"));
    }

    summaryLabel.setText (project.identityName + summarySeparator() + detail, juce::dontSendNotification);
}

// Does nothing when no overlay exists. Otherwise it refreshes the instance id, the copy button and
// the telemetry toggle from the processor on every opening, then brings the overlay forward.
void TessaryAudioProcessorEditor::openHelpOverlay()
{
    if (helpOverlay == nullptr)
        return;

    auto& content = helpOverlay->content;

    // Without a bridge (none runs in the LV2 description step) there is no id to copy.
    const auto instanceId = processorRef.mcpBridge != nullptr ? processorRef.mcpBridge->getInstanceId() : juce::String();
    content.displayedInstanceId = instanceId;
    // An empty id disables the copy button, so an empty value cannot be copied.
    content.copyIdButton.setEnabled (instanceId.isNotEmpty());
    content.instanceIdLabel.setText (instanceId, juce::dontSendNotification);
    content.telemetryToggle.setToggleState (processorRef.telemetryClient.isTelemetryEnabled(), juce::dontSendNotification);

    // An overlay that has not been laid out yet takes its parent's full bounds before it is shown.
    if ((helpOverlay->getWidth() == 0 || helpOverlay->getHeight() == 0) && helpOverlay->getParentComponent() != nullptr)
        helpOverlay->setBounds (helpOverlay->getParentComponent()->getLocalBounds());

    helpOverlay->setVisible (true);
    helpOverlay->toFront (true);
    helpOverlay->resized();
    helpOverlay->grabKeyboardFocus();
}
