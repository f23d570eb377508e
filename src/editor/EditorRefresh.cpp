/*
 * Keeps the editor in step with the processor. timerCallback runs on each tick. When the host's
 * Section parameter is on Auto-Advance, it follows the playing Section and Pattern. It reads the
 * published project snapshot without copying it and refreshes the chord label, summary and
 * undo/redo buttons. It then moves the strip and timeline playheads and counts down the status
 * line. syncFromProject is the full refresh, run for change broadcasts and whenever the shown
 * Section or Pattern changes. It writes every control while isSyncing is set, so their handlers
 * submit nothing. The helpers above build menus, strip entries and detail text, and repaint a
 * strip only when something it draws has changed.
 */
#include "TessaryAudioProcessorEditor.h"

#include "core/Harmony.h"
#include "core/PerformanceLibrary.h"
#include "editor/EditorTexts.h"
#include "kit/FrameworkEventQueue.h"
#include "plugin/TessaryAudioProcessor.h"

#include <cmath>

using namespace Tessary::EditorTexts;

namespace
{
// Progress runs from 0 to 1 across a tile, so changes under 0.2 percent of a tile do not repaint
// the playhead.
constexpr float stripRepaintStep = 0.002f;

/** Item id of a chord, scale or input target in the note target menu. */
int targetItemId (Tessary::TargetBasis basis, int value)
{
    // Packs basis and value into one item id. The 256 spacing keeps each basis's range of 65
    // values apart, and + 33 lifts the lowest value, -32, to 1 for a basis that casts to 0, above
    // ComboBox's reserved id 0.
    return (int) basis * 256 + value + 33;
}

juce::PopupMenu makePositionMenu (Tessary::TargetBasis basis)
{
    juce::PopupMenu menu;

    // Values 0 to 7 sit at the top level; 8 to 32 and -1 to -32 go into submenus.
    for (int value = 0; value <= 7; ++value)
        menu.addItem (targetItemId (basis, value), pitchTargetChoiceText (basis, value));

    juce::PopupMenu higher, lower;

    for (int value = 8; value <= 32; ++value)
        higher.addItem (targetItemId (basis, value), pitchTargetChoiceText (basis, value));

    for (int value = -1; value >= -32; --value)
        lower.addItem (targetItemId (basis, value), pitchTargetChoiceText (basis, value));

    menu.addSubMenu ("Higher positions", higher);
    menu.addSubMenu ("Lower positions", lower);
    return menu;
}

juce::PopupMenu makeScaleDegreeMenu (int degreeCount)
{
    juce::PopupMenu menu;

    for (int value = 0; value < degreeCount; ++value)
        menu.addItem (targetItemId (Tessary::TargetBasis::scale, value), pitchTargetChoiceText (Tessary::TargetBasis::scale, value));

    return menu;
}

void fillTargetMenu (juce::ComboBox& box, bool scaleMode, int degreeCount)
{
    box.clear (juce::dontSendNotification);
    // Clearing first means each call rebuilds the whole menu rather than adding to it.
    auto& root = *box.getRootMenu();

    // In scale mode only scale degrees and fixed notes are offered, with one entry per degree of
    // the scale. Otherwise seven degrees sit beside chord and input positions.
    if (scaleMode)
    {
        root.addSubMenu ("Scale degrees", makeScaleDegreeMenu (degreeCount));
        root.addSubMenu ("Fixed MIDI notes", makeFixedPitchMenu());
        box.setTooltip ("Choose a scale degree or a fixed MIDI note. Existing adaptive source data is preserved.");
        return;
    }

    root.addSubMenu ("Chord positions", makePositionMenu (Tessary::TargetBasis::chord));
    root.addSubMenu ("Scale degrees", makeScaleDegreeMenu (7));
    root.addSubMenu ("Input positions", makePositionMenu (Tessary::TargetBasis::input));
    root.addSubMenu ("Fixed MIDI notes", makeFixedPitchMenu());
    box.setTooltip ("Choose the note's chord position, scale degree, input position, or fixed MIDI note.");
}

juce::String gridText (Tessary::Quantization quantization)
{
    switch (quantization)
    {
        case Tessary::Quantization::free:         return "Free timing";
        case Tessary::Quantization::quarter:      return "1/4 grid";
        case Tessary::Quantization::eighth:       return "1/8 grid";
        case Tessary::Quantization::sixteenth:    return "1/16 grid";
        case Tessary::Quantization::thirtySecond: return "1/32 grid";
        default:                                  return {};
    }
}

juce::String patternDetailText (const Tessary::Performance& pattern)
{
    auto text = pattern.category + "  -  " + juce::String ((int) pattern.notes.size()) + " notes  -  "
              + juce::String ((int) pattern.voices.size()) + " lines  -  " + barCountText (pattern.lengthBeats)
              + "  -  " + gridText (pattern.quantization);

    if (! pattern.pedal.empty())
        text << "  -  Sustain";

    // Patterns longer than 16 beats get the extra tag.
    if (pattern.lengthBeats > 16.0)
        text << "  -  Long Pattern";

    return text;
}

std::vector<Tessary::EditorWidgets::SequenceStrip::Entry> makeSectionEntries (const Tessary::Project& project)
{
    std::vector<Tessary::EditorWidgets::SequenceStrip::Entry> entries;
    entries.reserve (project.sections.size());

    for (const auto& section : project.sections)
    {
        auto chainBeats = 0.0;

        // A Section's length is the sum of each Pattern's beats times its repeats, times the
        // Section's repeats. Patterns of 8 beats x2 and 4 beats x1 in a Section repeated 3 times
        // give 3 * 20 = 60 beats, shown as 15.00.
        for (const auto& pattern : section.sequence)
            chainBeats += pattern.lengthBeats * pattern.repeatCount;

        const auto totalBeats = section.repeatCount * chainBeats;
        const auto patternCount = (int) section.sequence.size();
        entries.push_back ({ section.name,
                             barCountText (totalBeats) + " - " + juce::String (patternCount) + (patternCount == 1 ? " Pattern" : " Patterns"),
                             section.repeatCount,
                             twoDecimalText (totalBeats * 0.25) });
    }

    return entries;
}

std::vector<Tessary::EditorWidgets::SequenceStrip::Entry> makePatternEntries (const Tessary::Section& section)
{
    std::vector<Tessary::EditorWidgets::SequenceStrip::Entry> entries;
    entries.reserve (section.sequence.size());

    for (const auto& pattern : section.sequence)
        entries.push_back ({ pattern.name, barCountText (pattern.repeatCount * pattern.lengthBeats), pattern.repeatCount, {} });

    return entries;
}

/** Sets the strip's selected tile, repainting only when it moved. */
void selectStripEntry (Tessary::EditorWidgets::SequenceStrip& strip, int index)
{
    // An index outside the entries clears the selection and is stored as -1.
    const auto selected = juce::isPositiveAndBelow (index, (int) strip.getEntries().size()) ? index : -1;

    if (strip.selectedIndex != selected)
    {
        strip.selectedIndex = selected;
        strip.repaint();
    }
}

void setStripCanAdd (Tessary::EditorWidgets::SequenceStrip& strip, bool canAdd)
{
    if (strip.canAdd != canAdd)
    {
        strip.canAdd = canAdd;
        strip.repaint();
    }
}

/** What the tick reads before the processor has published anything. */
const Tessary::Project& emptyProject()
{
    // Built once from defaults, so the tick always has a project to read, even before anything is
    // published.
    static const Tessary::Project project;
    return project;
}

/** The playing tile and the position inside it; a stopped transport repaints nothing. */
void showStripPlayhead (Tessary::EditorWidgets::SequenceStrip& strip, int index, float progress)
{
    // The repaint is skipped when the tile is unchanged and progress moved less than
    // stripRepaintStep; a move to another tile always repaints.
    if (strip.playingIndex == index && std::abs (strip.playingProgress - progress) < stripRepaintStep)
        return;

    strip.playingIndex = index;
    strip.playingProgress = progress;
    strip.repaint();
}
} // namespace

//==============================================================================
void TessaryAudioProcessorEditor::timerCallback()
{
    // With the host parameter on Auto-Advance the editor shows the Section and Pattern that play.
    auto autoAdvance = false;

    // The follow logic runs only when the processor has a section parameter and that parameter is
    // on Auto-Advance.
    if (processorRef.sectionParameter != nullptr && processorRef.isAutoAdvanceParameterSelected())
    {
        autoAdvance = true;
        const auto playingSection = processorRef.playingSectionIndex.load();
        const auto playingPattern = processorRef.playingPatternIndex.load();

        // A negative index means nothing is playing. Resetting the followed pair makes the next
        // start count as a change.
        if (playingSection < 0 || playingPattern < 0)
        {
            followedSectionIndex = followedPatternIndex = -1;
        }
        else if (playingSection != followedSectionIndex || playingPattern != followedPatternIndex)
        {
            followedSectionIndex = playingSection;
            followedPatternIndex = playingPattern;
            // The indices are loaded separately from this snapshot and may not fit it, so they are
            // bounds-checked before use.
            const auto followed = processorRef.getProjectSnapshot();

            if (followed != nullptr && juce::isPositiveAndBelow (playingSection, (int) followed->sections.size())
                && juce::isPositiveAndBelow (playingPattern, (int) followed->sections[(size_t) playingSection].sequence.size()))
            {
                // When the playing Section is already active, only the Pattern selection moves;
                // otherwise the Section is made active first.
                if (playingSection == followed->getActiveSectionIndex())
                {
                    selectedPatternIndex = playingPattern;
                    syncFromProject();
                }
                else if (processorRef.setActiveSectionIndex (playingSection, false).failed())
                {
                    // Tried again on the next tick.
                    followedSectionIndex = followedPatternIndex = -1;
                }
                else
                {
                    selectedPatternIndex = playingPattern;
                    syncFromProject();
                }
            }
        }
    }
    else
    {
        // Leaving Auto-Advance clears the followed pair, so turning it back on jumps straight to
        // what is playing.
        followedSectionIndex = followedPatternIndex = -1;
    }

    // The published snapshot itself: the tick reads a few values and copies nothing.
    const auto snapshot = processorRef.getProjectSnapshot();
    const auto& project = snapshot != nullptr ? *snapshot : emptyProject();
    autoAdvanceButton.setToggleState (autoAdvance, juce::dontSendNotification);
    refreshProjectDirtyState (false);

    // Another Section became active (the host, the bridge, an undo): show it from its first Pattern.
    if (project.getActiveSectionIndex() != lastSyncedSectionIndex)
    {
        selectedPatternIndex = 0;
        syncFromProject();
    }

    const auto chordText = Tessary::Harmony::describePitchClasses (processorRef.heldPitchClassMask.load(),
                                                                  processorRef.lowestHeldPitchClass.load());

    // The chord label is only rewritten in chord input mode; syncFromProject hides it in scale
    // mode.
    if (project.pitchSource == Tessary::PitchSourceMode::chordInput)
    {
        chordLabel.setText (chordText.isNotEmpty() ? chordText : juce::String ("Waiting for MIDI"), juce::dontSendNotification);
        chordLabel.setColour (juce::Label::textColourId,
                              chordText.isNotEmpty() ? TessaryTheme::Mocha::green : TessaryTheme::Mocha::subtext1);
    }

    updatePitchSourceSummary (project, chordText);

    undoButton.setEnabled (processorRef.undoManager.canUndo());
    redoButton.setEnabled (processorRef.undoManager.canRedo());

    // Playheads.
    auto playingSection = -1, playingPattern = -1;
    auto sectionProgress = 0.0f, patternProgress = 0.0f;

    // With playback off, both indices stay -1 and progress stays 0, which clears both strip
    // playheads.
    if (processorRef.playbackActive.load())
    {
        playingSection = processorRef.playingSectionIndex.load();
        playingPattern = processorRef.playingPatternIndex.load();
        // Progress is clamped to 0..1 before it is drawn.
        sectionProgress = juce::jlimit (0.0f, 1.0f, processorRef.playingSectionProgress.load());
        patternProgress = juce::jlimit (0.0f, 1.0f, processorRef.playingPatternProgress.load());
    }

    // The Pattern strip lists the active Section's Patterns, so it shows a playhead only when that
    // Section is the one playing.
    const auto playsActiveSection = playingSection >= 0 && playingSection == project.getActiveSectionIndex();

    showStripPlayhead (sectionStrip,
                       juce::isPositiveAndBelow (playingSection, (int) sectionStrip.getEntries().size()) ? playingSection : -1,
                       sectionProgress);
    showStripPlayhead (patternStrip,
                       playsActiveSection && juce::isPositiveAndBelow (playingPattern, (int) patternStrip.getEntries().size()) ? playingPattern : -1,
                       patternProgress);

    // Only the strips the playhead left and entered are repainted, and nothing while it stands.
    timelineCanvas.setPlayheadBeat (playsActiveSection && playingPattern == selectedPatternIndex
                                        ? processorRef.playingPatternBeat.load()
                                        : -1.0);

    updateHoverStatus (juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse());

    // The status line: a pending message counts down, then the hover text takes over.
    if (statusTicksRemaining <= 0)
    {
        statusLabel.setText (hoverHelpText, juce::dontSendNotification);
        statusLabel.setColour (juce::Label::textColourId, TessaryTheme::Mocha::subtext0);
    }
    else
    {
        --statusTicksRemaining;
        statusLabel.setText (statusMessage, juce::dontSendNotification);
        statusLabel.setColour (juce::Label::textColourId, statusIsError ? TessaryTheme::Mocha::red : TessaryTheme::Mocha::subtext1);
    }

    // Last, after this tick's own looks at the window system: events that reached the framework's
    // connection outside Xlib's queue wait for nothing longer than a tick.
    halvern::FrameworkEventQueue::handOverQueuedEvents();
}

// A broadcast from the update checker refreshes only the header's update state; any other
// broadcaster causes a full sync.
void TessaryAudioProcessorEditor::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &processorRef.updateChecker)
        refreshUpdateStatus();
    else
        syncFromProject();
}

//==============================================================================
void TessaryAudioProcessorEditor::syncFromProject()
{
    // The snapshot the editor's edits are checked against: should another publish come later, an
    // edit is refused, never lost. It never changes in place, so it is read as it is, not copied.
    auto snapshot = processorRef.getProjectSnapshot();
    // With nothing published yet, the display comes from a copy, while syncedSnapshot receives the
    // empty pointer from the processor.
    const auto shown = snapshot != nullptr ? snapshot : std::make_shared<const Tessary::Project> (processorRef.getProjectCopy());
    const auto& project = *shown;
    const auto* section = project.getActiveSection();

    // A missing or empty active Section returns before anything is touched, so every control and
    // every lastSynced index stays as it was.
    if (section == nullptr || section->sequence.empty())
        return;

    syncedSnapshot = std::move (snapshot);

    const auto activeIndex = project.getActiveSectionIndex();
    const auto patternCount = (int) section->sequence.size();
    // The selection is clamped into the Section: index 5 in a 3-Pattern Section becomes 2.
    selectedPatternIndex = juce::jlimit (0, patternCount - 1, selectedPatternIndex);
    const auto& pattern = section->sequence[(size_t) selectedPatternIndex];

    // This is computed before the lastSynced indices are overwritten below.
    const auto patternChanged = activeIndex != lastSyncedSectionIndex || selectedPatternIndex != lastSyncedPatternIndex;

    // Another Section became active (a click, the host, the bridge): a rename still open is
    // abandoned, whoever changed it; a click has already committed it.
    if (activeIndex != lastSyncedSectionIndex)
    {
        abandonSectionRename();
        abandonPatternRename();
    }

    // Every value below is set without notification; handlers ignore what arrives meanwhile.
    isSyncing = true;
    lastSyncedSectionIndex = activeIndex;
    lastSyncedPatternIndex = selectedPatternIndex;

    const auto scaleMode = project.pitchSource == Tessary::PitchSourceMode::scale;
    // Scale mode offers one degree per interval of the scale, at least 1; chord input mode always
    // uses 7.
    const auto degreeCount = scaleMode ? juce::jmax (1, (int) Tessary::Harmony::scaleIntervals (project.scale.name).size()) : 7;
    // fillTargetMenu clears the box, so the menu is rebuilt only when it is empty or when the
    // pitch source or degree count has changed.
    const auto rebuildTargetMenu = targetBox.getNumItems() == 0 || targetMenuPitchSource != (int) project.pitchSource
                                   || targetMenuDegreeCount != degreeCount;
    targetMenuPitchSource = (int) project.pitchSource;
    targetMenuDegreeCount = degreeCount;

    midiChordsButton.setToggleState (! scaleMode, juce::dontSendNotification);
    scaleButton.setToggleState (scaleMode, juce::dontSendNotification);

    rootBox.setSelectedId (project.scale.root + 1, juce::dontSendNotification);
    {
        const auto& definitions = Tessary::Harmony::scaleDefinitions();
        // The stored name is normalised before lookup. A name that matches no definition leaves
        // scaleId at 0, which selects nothing in the box.
        const auto name = Tessary::Harmony::normaliseScaleName (project.scale.name);
        auto scaleId = 0;

        for (size_t i = 0; i < definitions.size() && scaleId == 0; ++i)
            if (definitions[i].name == name)
                scaleId = (int) i + 1;

        scaleBox.setSelectedId (scaleId, juce::dontSendNotification);
    }

    const auto onPerformancePage = inspectorMode == performancePage;
    // The chord label and the scale controls swap by pitch source, and both stay hidden off the
    // performance page.
    chordLabel.setVisible (! scaleMode && onPerformancePage);

    for (auto* scaleControl : std::initializer_list<juce::Component*> { &rootBox, &scaleBox, &performanceCaptions[2], &performanceCaptions[3] })
        scaleControl->setVisible (scaleMode && onPerformancePage);

    // The canvas is repainted only when the mode or degree count changes.
    if (timelineCanvas.pitchSourceMode != (int) project.pitchSource || timelineCanvas.scaleDegreeCount != juce::jmax (1, targetMenuDegreeCount))
    {
        timelineCanvas.pitchSourceMode = (int) project.pitchSource;
        timelineCanvas.scaleDegreeCount = juce::jmax (1, targetMenuDegreeCount);
        timelineCanvas.repaint();
    }

    updatePitchSourceSummary (project, Tessary::Harmony::describePitchClasses (processorRef.heldPitchClassMask.load(),
                                                                              processorRef.lowestHeldPitchClass.load()));

    if (rebuildTargetMenu)
        fillTargetMenu (targetBox, scaleMode, degreeCount);

    // A name being typed is never overwritten.
    if (! instanceNameEditor.hasKeyboardFocus (true))
        instanceNameEditor.setText (project.identityName, false);

    autoAdvanceButton.setToggleState (processorRef.isAutoAdvanceParameterSelected(), juce::dontSendNotification);

    // A new Pattern or Section clears note selection, hover and any gesture in progress, so a drag
    // cannot carry over to a different Pattern.
    if (patternChanged)
    {
        timelineCanvas.selectedNoteIndex = -1;
        timelineCanvas.hoveredNoteIndex = -1;
        timelineCanvas.gestureChangedPattern = false;
        timelineCanvas.gestureEditStarted = false;
        timelineCanvas.dragMode = TimelineCanvas::none;
        timelineCanvas.repaint();
    }

    timelineCanvas.setPerformance (pattern, true);
    updateTimelineCanvasSize();

    // The scroll returns to the left edge only for a new Pattern; the vertical position is kept.
    if (patternChanged)
        timelineViewport.setViewPosition (0, timelineViewport.getViewPositionY());

    patternTitleLabel.setText ("PATTERN " + juce::String (selectedPatternIndex + 1) + "  /  " + pattern.name, juce::dontSendNotification);
    patternDetailLabel.setText (patternDetailText (pattern), juce::dontSendNotification);

    densitySlider.setValue (pattern.density, juce::dontSendNotification);
    swingSlider.setValue (pattern.swing, juce::dontSendNotification);
    humanizeSlider.setValue (pattern.humanize, juce::dontSendNotification);
    octaveSlider.setValue (pattern.registerOffset, juce::dontSendNotification);

    {
        const auto& factory = Tessary::PerformanceLibrary::factoryPerformances();
        auto matchingRow = -1;

        // Selects the dictionary row whose name and category match the Pattern, searching only the
        // visible rows and skipping indices outside the factory list; with no match, every row is
        // deselected.
        for (size_t row = 0; row < visibleFactoryIndices.size() && matchingRow < 0; ++row)
        {
            const auto index = visibleFactoryIndices[row];

            if (juce::isPositiveAndBelow (index, (int) factory.size())
                && factory[(size_t) index].name == pattern.name && factory[(size_t) index].category == pattern.category)
                matchingRow = (int) row;
        }

        if (matchingRow >= 0)
            dictionaryList.selectRow (matchingRow, true, true);
        else
            dictionaryList.deselectAllRows();
    }

    sectionStrip.setEntries (makeSectionEntries (project));
    selectStripEntry (sectionStrip, activeIndex);
    patternStrip.setEntries (makePatternEntries (*section));
    selectStripEntry (patternStrip, selectedPatternIndex);

    for (auto* strip : { &sectionStrip, &patternStrip })
    {
        const auto& viewport = strip == &sectionStrip ? sectionViewport : patternViewport;
        // Each tile takes 128 pixels plus a 36-pixel margin, and a strip is never narrower than
        // its viewport: 5 Patterns give 5 * 128 + 36 = 676.
        strip->setSize (juce::jmax (viewport.getWidth(), (int) strip->getEntries().size() * 128 + 36), 32);
    }

    // Adding is offered below 64 Sections and at 15 Patterns or fewer, so one more Pattern brings
    // a Section to at most 16.
    setStripCanAdd (sectionStrip, project.sections.size() < 64);
    setStripCanAdd (patternStrip, patternCount >= 1 && patternCount <= 15);

    isSyncing = false;
    syncSelectedNoteControls();

    showWriteRevertState();
}
