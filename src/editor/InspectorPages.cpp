/*
 * Sets up and drives the editor's inspector, which has three tabbed pages (Performance, Pattern
 * Feel and Selected Note), plus the dictionary list and the note action buttons.
 * configurePerformPage builds the controls and wires their callbacks, and setInspectorMode decides
 * which page's controls are visible. syncSelectedNoteControls copies the selected note into the
 * Selected Note controls while isSyncing is set, so the change handlers ignore those updates. Each
 * handler edits timelineCanvas.performance and passes it to commitPerformance. That call refuses
 * the edit if the project snapshot has moved since the last sync; otherwise it replaces the
 * Pattern at the synced Section and Pattern indices.
 */
#include "TessaryAudioProcessorEditor.h"

#include "editor/EditorTexts.h"
#include "plugin/TessaryAudioProcessor.h"

#include <cmath>

using namespace Tessary::EditorTexts;

namespace
{
// First id of the fixed-note menu items: 769 - 1 = 768 decodes in decodeTargetItemId to basis
// number 3 with raw 0, so MIDI note n has id 769 + n.
constexpr int fixedTargetFirstId = 769;
// First id of the scale-degree items: 289 - 1 = 288 decodes to basis number 1 and raw 32, which is
// value 0.
constexpr int scaleTargetFirstId = 289;
constexpr const char* projectChangedDuringEditMessage = "Project changed meanwhile; edit not applied";

// Integer division rounded toward negative infinity, where C++ truncates toward zero. For floorDiv
// (-1, 7) the quotient is 0 and the remainder -1; the signs differ, so the result is -1. The
// divisor must be non-zero.
int floorDiv (int value, int divisor) noexcept
{
    const auto quotient = value / divisor;
    return (value % divisor != 0 && ((value < 0) != (divisor < 0))) ? quotient - 1 : quotient;
}

// Remainder paired with floorDiv, so it takes the divisor's sign: floorMod (-1, 7) = -1 - (-1 * 7)
// = 6.
int floorMod (int value, int divisor) noexcept
{
    return value - floorDiv (value, divisor) * divisor;
}

/** The nearest whole number, halves to the even one. */
int roundHalfEven (double value) noexcept
{
    const auto nearest = std::round (value);

    // std::round sends halves away from zero, so an exact half is instead halved, rounded and
    // doubled. 2.5 gives 2 * round (1.25) = 2, 3.5 gives 4 and -1.5 gives -2.
    if (std::abs (value - std::trunc (value)) == 0.5)
        return (int) (2.0 * std::round (value * 0.5));

    return (int) nearest;
}

juce::String percentText (double value)
{
    // 0.125 becomes 12.5, which rounds to even as 12 and is shown as 12%.
    return juce::String (roundHalfEven (100.0 * value)) + "%";
}

juce::String octaveShiftText (double value)
{
    // Zero shows Original; any other value shows a character chosen by the sign, followed by the
    // absolute step count.
    const auto steps = roundHalfEven (value);

    if (steps == 0)
        return "Original";

    return juce::String::charToString ((juce::juce_wchar) (steps > 0 ? 0x2191 : 0x2193)) + juce::String (std::abs (steps));
}

juce::String registerText (double value)
{
    const auto steps = roundHalfEven (value);

    if (steps == 0)
        return "Original";

    // Spells out the sign and chooses singular or plural: 1 gives +1 octave and -2 gives -2
    // octaves.
    return (steps > 0 ? "+" : "") + juce::String (steps) + (std::abs (steps) == 1 ? " octave" : " octaves");
}

juce::String dynamicsText (double value)
{
    const auto velocity = roundHalfEven (value);
    // Dynamic marks change at 32, 52, 72, 92 and 112. For example, 80 gives mf  80, and anything
    // from 112 up gives ff.
    const char* mark = velocity < 32 ? "pp" : velocity < 52 ? "p" : velocity < 72 ? "mp" : velocity < 92 ? "mf" : velocity < 112 ? "f" : "ff";
    return juce::String (mark) + "  " + juce::String (velocity);
}

/** A target menu item id as basis and value; false for an id that names no target. */
bool decodeTargetItemId (int id, Tessary::TargetBasis& basis, int& value) noexcept
{
    // Ids are 1-based. Id 0, which the combo reports with nothing selected, names no target.
    if (id < 1)
        return false;

    // Each basis owns a block of 256 ids, so id - 1 splits into a basis number and a raw slot
    // within the block.
    const auto basisNumber = (id - 1) / 256;
    const auto raw = (id - 1) % 256;

    // Only basis numbers 0 to 3 exist. basis is written before the raw range checks below, so it
    // can be set even when false is returned.
    if (basisNumber > 3)
        return false;

    basis = (Tessary::TargetBasis) basisNumber;

    if (basis == Tessary::TargetBasis::fixed)
    {
        // Fixed items carry the MIDI note directly; only 0 to 127 are valid.
        value = raw;
        return raw < 128;
    }

    // Other bases store the index offset by 32, so raw 0..64 gives values -32..32.
    // syncSelectedNoteControls encodes with basis * 256 + index + 33 to match.
    value = raw - 32;
    return raw <= 64;
}

/** The octave register the Register knob shows for a note. */
int noteRegister (const Tessary::NoteEvent& note, bool scaleMode, int degreeCount) noexcept
{
    // Fixed notes use only their octave. In scale mode, any other note's index adds whole cycles
    // of degreeCount to the octave: index 9 with 7 degrees and octave 1 gives 1 + 1 = 2. Outside
    // scale mode only scale-basis notes do this, using 7 degrees per cycle.
    const auto& target = note.target;

    if (target.basis == Tessary::TargetBasis::fixed)
        return note.octave;

    if (scaleMode)
        return floorDiv (target.index, juce::jmax (1, degreeCount)) + note.octave;

    if (target.basis == Tessary::TargetBasis::scale)
        return floorDiv (target.index, 7) + note.octave;

    return note.octave;
}

std::unique_ptr<juce::Drawable> iconDrawable (const juce::String& svg)
{
    // Text that does not parse as XML yields a null drawable.
    if (const auto xml = juce::parseXML (svg))
        return juce::Drawable::createFromSVG (*xml);

    return {};
}
} // namespace

//==============================================================================
void TessaryAudioProcessorEditor::configurePerformPage()
{
    configureTimelineToolbar();
    configurePatternOptionsButton();

    // Performance dictionary.
    setLabel (dictionaryTitle, "PERFORMANCE DICTIONARY", 12.0f, TessaryTheme::Mocha::subtext1, juce::Justification::centredLeft);
    dictionaryList.setRowHeight (58);
    dictionaryList.setOutlineThickness (0);
    dictionaryList.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);

    for (auto* component : std::initializer_list<juce::Component*> { &dictionaryTitle, &categoryBox, &dictionaryList })
        addAndMakeVisible (component);

    configurePerformanceDictionary();
    configureTimelineWiring();

    // Inspector tabs.
    for (auto* tab : { &performanceTab, &patternFeelTab, &selectedNoteTab })
    {
        tab->getProperties().set ("quiet", true);
        tab->getProperties().set ("modeSelector", true);
        tab->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    }

    performanceTab.onClick = [this] { setInspectorMode (performancePage); };
    patternFeelTab.onClick = [this] { setInspectorMode (patternFeelPage); };
    // The tab stays disabled until a note is selected, so clicks on it are ignored until then.
    // setInspectorMode would also fall back to Pattern Feel.
    selectedNoteTab.onClick = [this]
    {
        if (selectedNoteTab.isEnabled())
            setInspectorMode (selectedNotePage);
    };

    for (auto* tab : { &performanceTab, &patternFeelTab, &selectedNoteTab })
        addAndMakeVisible (tab);

    // Starts disabled; setInspectorMode and syncSelectedNoteControls enable it whenever
    // hasSelectedNote is true.
    selectedNoteTab.setEnabled (false);

    // Note buttons, shown with the Selected Note page.
    for (auto* noteButton : { &duplicateNoteButton, &deleteNoteButton })
    {
        noteButton->getProperties().set ("quiet", true);
        noteButton->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        noteButton->setWantsKeyboardFocus (true);
        addAndMakeVisible (noteButton);
        // Added as children but hidden; setInspectorMode shows them on the Selected Note page.
        noteButton->setVisible (false);
    }

    {
        // Normal and hover images come from the same SVG drawn in two theme colours; a failed
        // parse passes a null image.
        const auto normal = iconDrawable (Tessary::EditorWidgets::duplicateNoteIconSvg (TessaryTheme::Mocha::subtext1));
        const auto hover = iconDrawable (Tessary::EditorWidgets::duplicateNoteIconSvg (TessaryTheme::Mocha::mauve));
        duplicateNoteButton.setImages (normal.get(), hover.get());
    }
    {
        const auto normal = iconDrawable (Tessary::EditorWidgets::deleteNoteIconSvg (TessaryTheme::Mocha::subtext1));
        const auto hover = iconDrawable (Tessary::EditorWidgets::deleteNoteIconSvg (TessaryTheme::Mocha::peach));
        deleteNoteButton.setImages (normal.get(), hover.get());
    }

    duplicateNoteButton.setTooltip ("Duplicate the selected note one grid step away (Cmd/Ctrl+D).");
    deleteNoteButton.setTooltip ("Delete the selected note (Delete/Backspace). Undo restores it.");
    duplicateNoteButton.onClick = [this] { timelineCanvas.duplicateSelectedNote(); };
    deleteNoteButton.onClick = [this]
    {
        // Deletes only when the canvas is editable and the selected index lies within the notes,
        // so a stale selection does nothing.
        if (timelineCanvas.editable && timelineCanvas.selectedNoteIndex >= 0
            && timelineCanvas.selectedNoteIndex < (int) timelineCanvas.performance.notes.size())
            timelineCanvas.deleteSelectedNote();
    };

    const auto styleCaption = [] (juce::Label& caption, const juce::String& text)
    {
        setLabel (caption, text, 13.0f, TessaryTheme::Mocha::subtext0, juce::Justification::centredLeft);
    };

    // Performance page: the captions of the header's controls.
    const char* performanceTexts[] = { "Instance Name", "Pitch Source", "Root", "Scale" };

    // setInspectorMode later shows the Root and Scale captions only in scale mode.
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

    for (auto* slider : { &densitySlider, &swingSlider, &humanizeSlider })
        slider->textFromValueFunction = percentText;

    octaveSlider.textFromValueFunction = octaveShiftText;
    // Refreshes the shown text now that the text function is set.
    octaveSlider.updateText();

    densitySlider.setTooltip ("Density: Sparse to Full. Hover or drag for the exact percentage.");
    swingSlider.setTooltip ("Swing: Straight to Swung. Hover or drag for the exact percentage.");
    humanizeSlider.setTooltip ("Humanize: Tight to Loose. Hover or drag for the exact percentage.");
    octaveSlider.setTooltip ("Shift the whole performance in octave steps. Drag horizontally or vertically, use the mouse wheel, or double-click to return to Original.");

    const char* feelTexts[] = { "Density", "Swing", "Humanize", "Octave" };
    juce::Slider* feelControls[] = { &densitySlider, &swingSlider, &humanizeSlider, &octaveSlider };

    // Each Pattern Feel slider shares its caption's name, and all four report changes to
    // handleFeelChange.
    for (size_t i = 0; i < feelCaptions.size(); ++i)
    {
        feelControls[i]->setName (feelTexts[i]);
        styleCaption (feelCaptions[i], feelTexts[i]);
        addAndMakeVisible (feelCaptions[i]);
        addAndMakeVisible (feelControls[i]);
        feelControls[i]->onValueChange = [this] { handleFeelChange(); };
    }

    // Selected Note page.
    targetBox.setName ("Pitch");
    targetBox.getProperties().set ("pitchSelector", true);
    targetBox.setColour (juce::ComboBox::textColourId, juce::Colours::transparentBlack);
    targetBox.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    targetBox.setTooltip ("Choose the selected note's chord position, scale degree, input position, or fixed MIDI note.");
    // With the wheel off, scrolling over the inspector cannot change the note's pitch.
    targetBox.setScrollWheelEnabled (false);
    targetBox.onChange = [this] { handleTargetChange(); };
    addAndMakeVisible (targetBox);

    // Register spans -4..4 octaves, velocity 1..127 in whole steps, and chance and importance
    // 0..1.
    configureDiscreteOctaveKnob (registerSlider, -4.0, 4.0);
    configureExpressiveSlider (velocitySlider, 1.0, 127.0, 1.0, "pp", "ff", "velocity");
    configureExpressiveSlider (chanceSlider, 0.0, 1.0, 0.01, "Never", "Always", "chance");
    configureExpressiveSlider (importanceSlider, 0.0, 1.0, 0.01, "Decorative", "Essential", "importance");
    registerSlider.textFromValueFunction = registerText;
    velocitySlider.textFromValueFunction = dynamicsText;
    chanceSlider.textFromValueFunction = percentText;
    importanceSlider.textFromValueFunction = percentText;
    registerSlider.updateText();

    registerSlider.setTooltip ("Move the selected note between octave registers. Drag horizontally or vertically, use the mouse wheel, or double-click to return to Original.");
    velocitySlider.setTooltip ("Velocity from pp to ff; hover or drag to see the exact MIDI value.");
    chanceSlider.setTooltip ("Chance: Never to Always. Hover or drag for the exact percentage.");
    importanceSlider.setTooltip ("Importance: Decorative to Essential. Hover or drag for the exact percentage.");

    const char* noteTexts[] = { "Pitch", "Register", "Velocity", "Chance", "Importance" };
    juce::Component* noteControls[] = { &targetBox, &registerSlider, &velocitySlider, &chanceSlider, &importanceSlider };

    // Caption 0 belongs to targetBox, which was already named and added above, so the loop skips
    // that control for i == 0.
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

    registerSlider.onValueChange = [this] { handleRegisterChange(); };
    // Velocity, chance and importance go through editSelectedNote, which ignores them while
    // syncing or with no note and then commits the edited performance.
    velocitySlider.onValueChange = [this] { editSelectedNote ([this] (Tessary::NoteEvent& note) { note.velocity = (int) velocitySlider.getValue(); }); };
    chanceSlider.onValueChange = [this] { editSelectedNote ([this] (Tessary::NoteEvent& note) { note.chance = chanceSlider.getValue(); }); };
    importanceSlider.onValueChange = [this] { editSelectedNote ([this] (Tessary::NoteEvent& note) { note.importance = importanceSlider.getValue(); }); };

    // Opening on Pattern Feel also applies the initial visibility of every page's controls.
    setInspectorMode (patternFeelPage);
}

//==============================================================================
bool TessaryAudioProcessorEditor::hasSelectedNote() const noexcept
{
    // The unsigned casts turn a negative index such as -1 into a huge value, so one comparison
    // rejects both negative and past-the-end indices.
    return (unsigned int) timelineCanvas.selectedNoteIndex < (unsigned int) timelineCanvas.performance.notes.size();
}

void TessaryAudioProcessorEditor::setInspectorMode (InspectorMode mode)
{
    const auto hasNote = hasSelectedNote();

    // The Selected Note page needs a note; without one, the request falls back to Pattern Feel.
    if (mode == selectedNotePage && ! hasNote)
        mode = patternFeelPage;

    inspectorMode = mode;

    performanceTab.setToggleState (mode == performancePage, juce::dontSendNotification);
    patternFeelTab.setToggleState (mode == patternFeelPage, juce::dontSendNotification);
    selectedNoteTab.setToggleState (mode == selectedNotePage, juce::dontSendNotification);
    selectedNoteTab.setEnabled (hasNote);

    duplicateNoteButton.setVisible (mode == selectedNotePage);
    deleteNoteButton.setVisible (mode == selectedNotePage);

    const auto onPerformance = mode == performancePage;
    // targetMenuPitchSource 1 counts as scale mode: Root and Scale with their captions replace the
    // chord label on the Performance page.
    const auto scaleMode = targetMenuPitchSource == 1;

    for (auto* control : std::initializer_list<juce::Component*> { &instanceNameEditor, &midiChordsButton, &scaleButton,
                                                                    &performanceCaptions[0], &performanceCaptions[1] })
        control->setVisible (onPerformance);

    chordLabel.setVisible (onPerformance && ! scaleMode);

    for (auto* control : std::initializer_list<juce::Component*> { &rootBox, &scaleBox, &performanceCaptions[2], &performanceCaptions[3] })
        control->setVisible (onPerformance && scaleMode);

    const auto onFeel = mode == patternFeelPage;

    for (auto* control : std::initializer_list<juce::Component*> { &densitySlider, &swingSlider, &humanizeSlider, &octaveSlider })
        control->setVisible (onFeel);

    for (auto& caption : feelCaptions)
        caption.setVisible (onFeel);

    const auto onNote = mode == selectedNotePage;

    for (auto* control : std::initializer_list<juce::Component*> { &targetBox, &registerSlider, &velocitySlider, &chanceSlider, &importanceSlider })
        control->setVisible (onNote);

    for (auto& caption : noteCaptions)
        caption.setVisible (onNote);

    // Layout and the inspector area are refreshed so the new visibility takes effect.
    resized();
    contentWrapper.repaint (inspectorPanelBounds);
}

void TessaryAudioProcessorEditor::syncSelectedNoteControls()
{
    // While isSyncing is set, the change handlers and commitPerformance return early, so the
    // setValue and setSelectedId calls below cannot write back into the project.
    isSyncing = true;
    const auto hasNote = hasSelectedNote();

    for (auto* control : std::initializer_list<juce::Component*> { &selectedNoteTab, &duplicateNoteButton, &deleteNoteButton, &targetBox,
                                                                    &registerSlider, &velocitySlider, &chanceSlider, &importanceSlider })
        control->setEnabled (hasNote);

    // Clears the pitch selection before the matching id is chosen below.
    targetBox.setSelectedId (0, juce::dontSendNotification);

    if (! hasNote)
    {
        // The note controls keep their last values, disabled.
        isSyncing = false;

        // The flag is cleared before the page switch so setInspectorMode runs normally.
        if (inspectorMode == selectedNotePage)
            setInspectorMode (patternFeelPage);

        return;
    }

    const auto& note = timelineCanvas.performance.notes[(size_t) timelineCanvas.selectedNoteIndex];
    const auto& target = note.target;
    const auto scaleMode = targetMenuPitchSource == 1;
    const auto degreeCount = juce::jmax (1, targetMenuDegreeCount);

    // In scale mode a chord or input note shows the scale degree its index falls on.
    int itemId;

    // Ids follow the layout decodeTargetItemId reads. A fixed MIDI note 60 gives 769 + 60 = 829. A
    // degree-based index is first reduced into 0..degreeCount-1, so index -1 with 7 degrees gives
    // 289 + 6 = 295. Chord and input notes outside scale mode use basis * 256 + index + 33.
    if (target.basis == Tessary::TargetBasis::fixed)
        itemId = fixedTargetFirstId + target.fixedMidiNote;
    else if (scaleMode || target.basis == Tessary::TargetBasis::scale)
        itemId = scaleTargetFirstId + floorMod (target.index, degreeCount);
    else
        itemId = (int) target.basis * 256 + target.index + 33;

    targetBox.setSelectedId (itemId, juce::dontSendNotification);
    // The register knob shows the full register from noteRegister, not the stored octave alone.
    registerSlider.setValue (noteRegister (note, scaleMode, degreeCount), juce::dontSendNotification);
    registerSlider.updateText();
    velocitySlider.setValue (note.velocity, juce::dontSendNotification);
    chanceSlider.setValue (note.chance, juce::dontSendNotification);
    importanceSlider.setValue (note.importance, juce::dontSendNotification);
    isSyncing = false;
}

bool TessaryAudioProcessorEditor::commitPerformance (const Tessary::Performance& pattern)
{
    // Values set during syncSelectedNoteControls are never written back.
    if (isSyncing)
        return false;

    // The bridge or the host may have replaced the project after the Pattern was read and before
    // the broadcast reached us: writing it now would undo their change, or put it into whatever
    // Section is active by now.
    if (processorRef.getProjectSnapshot() != syncedSnapshot)
    {
        showError (projectChangedDuringEditMessage);
        // Reloads every control from the current project, dropping this edit.
        syncFromProject();
        return false;
    }

    // Writes to the Section and Pattern indices of the last sync, not to whatever is selected now.
    const auto result = processorRef.replacePattern (pattern, lastSyncedSectionIndex, lastSyncedPatternIndex, true);

    // A refused edit puts every control back to what the project holds.
    if (result.failed())
    {
        showError (result.getErrorMessage());
        syncFromProject();
        return false;
    }

    // The controls already show what was just published.
    syncedSnapshot = processorRef.getProjectSnapshot();
    return true;
}

//==============================================================================
void TessaryAudioProcessorEditor::handleFeelChange()
{
    if (isSyncing)
        return;

    // Edits a copy; the canvas shows the new feel before commitPerformance decides whether the
    // project takes it.
    auto pattern = timelineCanvas.performance;
    pattern.density = densitySlider.getValue();
    pattern.swing = swingSlider.getValue();
    pattern.humanize = humanizeSlider.getValue();
    // The octave knob value is truncated to an int for registerOffset.
    pattern.registerOffset = (int) octaveSlider.getValue();

    timelineCanvas.setPerformance (pattern, true);
    commitPerformance (pattern);
}

void TessaryAudioProcessorEditor::handleTargetChange()
{
    if (isSyncing || ! hasSelectedNote())
        return;

    Tessary::TargetBasis chosenBasis;
    int value = 0;

    // Ids that decode to no target, including 0 for an empty selection, change nothing.
    if (! decodeTargetItemId (targetBox.getSelectedId(), chosenBasis, value))
        return;

    auto& note = timelineCanvas.performance.notes[(size_t) timelineCanvas.selectedNoteIndex];
    auto& target = note.target;
    const auto scaleMode = targetMenuPitchSource == 1;
    // Taken before the change, so a note whose register partly comes from its index keeps the same
    // register afterwards.
    const auto noteRegisterBefore = noteRegister (note, scaleMode, targetMenuDegreeCount);

    if (target.basis != Tessary::TargetBasis::fixed && scaleMode && chosenBasis == Tessary::TargetBasis::scale)
    {
        // A degree for a chord or input note in scale mode: the note keeps its basis.
        target.index = value;
        // The new index is a bare degree, so the whole register moves into octave.
        note.octave = noteRegisterBefore;
    }
    else
    {
        // Otherwise the basis changes too. A fixed note takes the MIDI note and keeps its octave
        // field. A degree-based result folds the old register into octave.
        target.basis = chosenBasis;

        if (chosenBasis == Tessary::TargetBasis::fixed)
        {
            target.fixedMidiNote = value;
        }
        else
        {
            target.index = value;

            if (scaleMode || chosenBasis == Tessary::TargetBasis::scale)
                note.octave = noteRegisterBefore;
        }
    }

    // The note was edited in place on the canvas, so the canvas repaints and then its performance
    // is committed.
    timelineCanvas.repaint();
    commitPerformance (timelineCanvas.performance);
}

void TessaryAudioProcessorEditor::handleRegisterChange()
{
    const auto scaleMode = targetMenuPitchSource == 1;
    // degreeCount is at least 1, so floorMod never divides by zero.
    const auto degreeCount = juce::jmax (1, targetMenuDegreeCount);

    // The knob carries the whole register; a degree-based index keeps only its degree.
    editSelectedNote ([&] (Tessary::NoteEvent& note)
    {
        if (note.target.basis != Tessary::TargetBasis::fixed && (scaleMode || note.target.basis == Tessary::TargetBasis::scale))
            note.target.index = floorMod (note.target.index, degreeCount);

        // For example, index 9 with 7 degrees becomes 2, and octave takes the knob value, so
        // noteRegister in scale mode reports the knob value again.
        note.octave = (int) registerSlider.getValue();
    });
}

void TessaryAudioProcessorEditor::editSelectedNote (const std::function<void (Tessary::NoteEvent&)>& change)
{
    // The shared path for note edits ignores changes while syncing or with no valid selection.
    // Otherwise it applies the change in place to the selected note, repaints, and commits the
    // whole performance.
    if (isSyncing || ! hasSelectedNote())
        return;

    change (timelineCanvas.performance.notes[(size_t) timelineCanvas.selectedNoteIndex]);
    timelineCanvas.repaint();
    commitPerformance (timelineCanvas.performance);
}
