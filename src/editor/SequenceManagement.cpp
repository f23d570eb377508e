/*
 * Builds and edits the Section and Pattern strips of the editor. Every structural edit takes a
 * copy of the processor's project, changes the copy and hands it to submitProjectEdit, which
 * replaces the processor's project, optionally tells the host about the active Section, resyncs
 * the editor through syncFromProject and shows a status. The editor keeps selectedPatternIndex
 * itself and shifts it with each insert, move or delete so the same Pattern stays selected.
 * Renames use one inline field per strip, and the rename indices, isCommittingRename and isSyncing
 * keep focus changes from committing twice. Popup menus run asynchronously and re-enter through a
 * SafePointer, and the Write, Revert and Auto-Advance controls act on processor state directly.
 */
#include "editor/TessaryAudioProcessorEditor.h"

#include "core/PerformanceLibrary.h"
#include "editor/EditorTexts.h"
#include "editor/widgets/RepeatCountButton.h"
#include "plugin/TessaryAudioProcessor.h"

using Tessary::EditorTexts::setLabel;

namespace
{
// Limits checked by the add and duplicate actions; the menus also grey out Duplicate when the
// limit is reached.
constexpr int maximumSections = 64;
constexpr int maximumPatterns = 16;
// Repeat-count menu items use IDs 101 to 108, so they never collide with the action IDs 1 to 3 in
// the same menu.
constexpr int sectionRepeatMenuBase = 100;

/** Where an item dragged from `from` and dropped before slot `insertBefore` ends up among n. */
int moveTarget (int from, int insertBefore, int n)
{
    // insertBefore counts slots 0..n, where slot n is after the last item.
    auto target = juce::jlimit (0, n, insertBefore);

    // The item is erased before it is reinserted, so every slot after it shifts down by one. For n
    // = 5, from = 1 and insertBefore = 4, the target becomes 3, which lands the item just before
    // the one that was at 4. Dropping an item onto the slot right after itself, as in from = 2 and
    // insertBefore = 3, yields 2, which the callers treat as no move.
    if (from < target)
        --target;

    // Dropping at the end (insertBefore = n) gives n, which the step above lowers to n - 1, and
    // this clamp keeps every result a valid index.
    return juce::jlimit (0, n - 1, target);
}

/** The new position of the item at `index` after the item at `from` moved to `target`. */
int followMove (int index, int from, int target)
{
    // Items between the old and the new place shift by one towards the gap. For from = 1 and
    // target = 3: index 1 goes to 3, indices 2 and 3 go to 1 and 2, and index 0 stays where it is.
    // Callers use this for the active Section and the selected Pattern.
    if (index == from)
        return target;

    if (from < index && index <= target)
        return index - 1;

    if (target <= index && index < from)
        return index + 1;

    return index;
}

template <typename Item>
void moveItem (std::vector<Item>& items, int from, int target)
{
    // target is an index into the vector after the erase, which is what moveTarget returns.
    auto item = std::move (items[(size_t) from]);
    items.erase (items.begin() + from);
    items.insert (items.begin() + target, std::move (item));
}

int clampIndex (int index, size_t count)
{
    // For count 0 this gives 0, so callers that index with the result first check that the vector
    // is not empty.
    return juce::jlimit (0, juce::jmax (0, (int) count - 1), index);
}

juce::Rectangle<int> tileBounds (const TessaryAudioProcessorEditor::SequenceStrip& strip, int index)
{
    // The tile's area in strip coordinates: tiles are tilePitch apart and inset one pixel at the
    // top and bottom. placeStripMenu anchors menus to this area.
    return { Tessary::EditorWidgets::SequenceStrip::tilePitch * index, 1,
             Tessary::EditorWidgets::SequenceStrip::tileWidth, juce::roundToInt ((float) strip.getHeight() - 2.0f) };
}
} // namespace

//==============================================================================
void TessaryAudioProcessorEditor::configureSequenceControls()
{
    const auto captionColour = TessaryTheme::Mocha::subtext0.withAlpha ((juce::uint8) 0x99);
    setLabel (sectionsCaption, "SECTIONS", 9.0f, captionColour, juce::Justification::centredRight);
    setLabel (patternsCaption, "PATTERNS", 9.0f, captionColour, juce::Justification::centredRight);
    sectionsCaption.setTooltip ("Click to activate, drag to reorder, or right-click a Section for actions.");
    patternsCaption.setTooltip ("Click to edit, drag to reorder, or right-click a Pattern for actions.");
    addAndMakeVisible (sectionsCaption);
    addAndMakeVisible (patternsCaption);

    // Write and Revert share the "bufferAction" property, the cursor and visibility; their
    // colours, tooltips and actions are set separately below.
    for (auto* button : { &writeButton, &revertButton })
    {
        button->getProperties().set ("bufferAction", true);
        button->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        addAndMakeVisible (*button);
    }

    writeButton.setColour (juce::TextButton::textColourOffId, TessaryTheme::Mocha::teal);
    revertButton.setColour (juce::TextButton::textColourOffId, TessaryTheme::Mocha::peach);
    writeButton.setTooltip ("Keep the current project edits. Save to the library from Projects.");
    revertButton.setTooltip ("Revert all project edits since the last Write or project load.");
    writeButton.onClick = [this] { writeProjectEdits(); };
    revertButton.onClick = [this] { revertProjectEdits(); };

    autoAdvanceButton.setTitle ("Auto-Advance section playback");
    autoAdvanceButton.setTooltip ("Auto-Advance: Follow the DAW playhead through Sections; the last returns to the first");
    autoAdvanceButton.onClick = [this] { switchAutoAdvance(); };
    addAndMakeVisible (autoAdvanceButton);

    for (auto* viewport : { &sectionViewport, &patternViewport })
    {
        // Passing false means the viewport does not delete the strip, which the editor owns as a
        // member.
        viewport->setViewedComponent (viewport == &sectionViewport ? &sectionStrip : &patternStrip, false);
        // Only the horizontal scroll bar is shown, because the tiles run in one row.
        viewport->setScrollBarsShown (false, true, false, false);
        viewport->setScrollBarThickness (6);
        viewport->setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::never);
        addAndMakeVisible (*viewport);
    }

    // Both strips route their gestures to the matching Section or Pattern action in this file. The
    // menus reach setSectionRepeatCount through this same callback.
    sectionStrip.onRepeatCountChanged = [this] (int index, int count) { setSectionRepeatCount (index, count); };
    sectionStrip.onEntryClicked = [this] (int index) { selectSection (index); };
    sectionStrip.onEntryMoved = [this] (int from, int insertBefore) { moveSection (from, insertBefore); };
    sectionStrip.onEntryDoubleClicked = [this] (int index) { beginSectionRename (index); };
    sectionStrip.onEntryMenuRequested = [this] (int index) { showSectionMenu (index); };
    sectionStrip.onAddClicked = [this] { addSection(); };

    patternStrip.onRepeatCountChanged = [this] (int index, int count) { setPatternRepeatCount (index, count); };
    patternStrip.onEntryClicked = [this] (int index) { selectPattern (index); };
    patternStrip.onEntryMoved = [this] (int from, int insertBefore) { movePattern (from, insertBefore); };
    patternStrip.onEntryDoubleClicked = [this] (int index) { beginPatternRename (index); };
    patternStrip.onEntryMenuRequested = [this] (int index) { showPatternMenu (index); };
    patternStrip.onAddClicked = [this] { addPattern(); };

    const auto configureRenameField = [] (juce::TextEditor& field, const juce::String& placeholder, const juce::String& tooltip)
    {
        field.setMultiLine (false);
        field.setReturnKeyStartsNewLine (false);
        field.setSelectAllWhenFocused (true);
        field.setTextToShowWhenEmpty (placeholder, TessaryTheme::Mocha::overlay1);
        field.setVisible (false);
        field.setTooltip (tooltip);
    };

    // A press elsewhere commits as focus loss does, also when the field never had the focus. The
    // focus loss is reported later than it happens: a field that has the focus again by then (a
    // window manager's focus change at a click inside it, undone) stays open.
    configureRenameField (sectionRenameEditor, "Section name", "Rename this Section. Return commits; Escape cancels.");
    sectionRenameEditor.onReturnKey = [this] { commitSectionName(); };
    sectionRenameEditor.onFocusLost = [this] { if (! sectionRenameEditor.hasKeyboardFocus (false)) commitSectionName(); };
    sectionRenameEditor.onClickOutside = [this] { commitSectionName(); };
    sectionRenameEditor.onEscapeKey = [this] { cancelSectionRename(); };
    // Any change to a strip's entries closes its open rename without committing, since the
    // recorded index may no longer point at the same tile.
    sectionStrip.onEntriesChanging = [this] { abandonSectionRename(); };
    // The field is added hidden as a child of the strip, so placeRenameField can position it in
    // strip coordinates.
    sectionStrip.addChildComponent (sectionRenameEditor);

    configureRenameField (patternRenameEditor, "Pattern name", "Rename this Pattern. Return commits; Escape cancels.");
    patternRenameEditor.onReturnKey = [this] { commitPatternName(); };
    patternRenameEditor.onFocusLost = [this] { if (! patternRenameEditor.hasKeyboardFocus (false)) commitPatternName(); };
    patternRenameEditor.onClickOutside = [this] { commitPatternName(); };
    patternRenameEditor.onEscapeKey = [this] { cancelPatternRename(); };
    patternStrip.onEntriesChanging = [this] { abandonPatternRename(); };
    patternStrip.addChildComponent (patternRenameEditor);
}

bool TessaryAudioProcessorEditor::submitProjectEdit (const Tessary::Project& project, bool notifyHost,
                                                     const juce::String& status, const std::function<void()>& afterReplace)
{
    // Returns false on failure without running afterReplace, notifying the host or resyncing. The
    // callers in this file ignore the result.
    const auto result = processorRef.replaceProject (project, true);

    if (result.failed())
    {
        // Nothing changed: later edits go to the Pattern that is still shown, not to the one the
        // refused edit would have selected.
        if (lastSyncedPatternIndex >= 0)
            selectedPatternIndex = lastSyncedPatternIndex;

        showError (result.getErrorMessage());
        return false;
    }

    // afterReplace runs only after a successful replace and before syncFromProject, so any
    // selection change it makes is the one that the sync shows.
    if (afterReplace != nullptr)
        afterReplace();

    if (notifyHost)
        processorRef.notifyActiveSectionToHost();

    syncFromProject();

    if (status.isNotEmpty())
        showStatus (status);

    return true;
}

//==============================================================================
// Sections

void TessaryAudioProcessorEditor::selectSection (int index)
{
    const auto project = processorRef.getProjectCopy();

    // Reselecting the active Section does nothing at all, not even a status message.
    if (! juce::isPositiveAndBelow (index, (int) project.sections.size()) || index == project.getActiveSectionIndex())
        return;

    // A different Section starts with its first Pattern selected.
    selectedPatternIndex = 0;

    if (const auto result = processorRef.setActiveSectionIndex (index, true); result.failed())
    {
        showError (result.getErrorMessage());
        return;
    }

    syncFromProject();

    const auto& name = project.sections[(size_t) index].name;

    // The status depends on the playback state: under Auto-Advance only the edited Section
    // changes, while during playback the change is described as queued after the current Section.
    if (processorRef.isAutoAdvanceParameterSelected())
        showStatus ("Editing Section: " + name + "; playback follows the DAW");
    else if (processorRef.playbackActive.load())
        showStatus ("Queued: " + name + " after the current section");
    else
        showStatus ("Active section: " + name);
}

void TessaryAudioProcessorEditor::addSection()
{
    auto project = processorRef.getProjectCopy();
    const auto* active = project.getActiveSection();

    // A new Section is seeded from the active Section, so an active Section with no Patterns
    // blocks the add, as does the Section limit.
    if (active == nullptr || active->sequence.empty() || (int) project.sections.size() >= maximumSections)
        return;

    Tessary::Section section;
    // The name comes from the count: with 3 Sections the new one is "Section 4".
    section.name = "Section " + juce::String ((int) project.sections.size() + 1);
    section.repeatCount = 1;
    // The new Section starts with a single copy of the selected Pattern, with the index clamped
    // into the active sequence.
    section.sequence.push_back (active->sequence[(size_t) clampIndex (selectedPatternIndex, active->sequence.size())]);

    const auto name = section.name;
    project.sections.push_back (std::move (section));
    // The new Section becomes active, and because the active Section changed the host is notified.
    project.activeSectionIndex = (int) project.sections.size() - 1;
    selectedPatternIndex = 0;
    submitProjectEdit (project, true, "Added " + name);
}

void TessaryAudioProcessorEditor::duplicateSection (int index)
{
    auto project = processorRef.getProjectCopy();

    if (! juce::isPositiveAndBelow (index, (int) project.sections.size()) || (int) project.sections.size() >= maximumSections)
        return;

    const auto copy = project.sections[(size_t) index];
    // The copy goes right after its source and becomes the active Section.
    project.sections.insert (project.sections.begin() + index + 1, copy);
    project.activeSectionIndex = index + 1;
    // The copy has the same Patterns as its source, so clamping into its size keeps the current
    // Pattern position.
    selectedPatternIndex = clampIndex (selectedPatternIndex, copy.sequence.size());
    submitProjectEdit (project, true, "Duplicated section " + copy.name);
}

void TessaryAudioProcessorEditor::moveSection (int from, int insertBefore)
{
    auto project = processorRef.getProjectCopy();
    const auto count = (int) project.sections.size();

    if (count < 2 || ! juce::isPositiveAndBelow (from, count))
        return;

    const auto target = moveTarget (from, insertBefore, count);

    if (target == from)
        return;

    const auto active = project.getActiveSectionIndex();
    moveItem (project.sections, from, target);
    // The active Section keeps pointing at the same Section after the move. With active 0, from 0
    // and target 2, the active index becomes 2; with active 2, from 0 and target 2, it becomes 1.
    project.activeSectionIndex = followMove (active, from, target);
    submitProjectEdit (project, true, "Moved Section to position " + juce::String (target + 1));
}

void TessaryAudioProcessorEditor::setSectionRepeatCount (int index, int count)
{
    auto project = processorRef.getProjectCopy();

    // An unchanged count returns before any project is submitted.
    if (! juce::isPositiveAndBelow (index, (int) project.sections.size()) || project.sections[(size_t) index].repeatCount == count)
        return;

    project.sections[(size_t) index].repeatCount = count;
    // No host notification and no status, since the active Section is unchanged.
    submitProjectEdit (project, false, {});
}

void TessaryAudioProcessorEditor::deleteSection (int index)
{
    auto project = processorRef.getProjectCopy();
    const auto count = (int) project.sections.size();

    if (! juce::isPositiveAndBelow (index, count))
        return;

    const auto name = project.sections[(size_t) index].name;
    auto active = project.getActiveSectionIndex();

    if (count == 1)
    {
        // A project always keeps one Section: the initial one takes the place of the last.
        project.sections = Tessary::PerformanceLibrary::makeInitialProject().sections;
        // The replacement comes from makeInitialProject, so the new sole Section is active with
        // its first Pattern selected.
        active = 0;
        selectedPatternIndex = 0;
    }
    else
    {
        project.sections.erase (project.sections.begin() + index);

        if (index == active)
        {
            // The Section after the deleted one takes its place, or the new last one if the last
            // was deleted. For 3 Sections with index 2 active, the active index becomes 1.
            active = juce::jmin (index, count - 2);
            selectedPatternIndex = 0;
        }
        else if (index < active)
        {
            // Deleting a Section before the active one moves the active Section down one slot.
            --active;
        }
    }

    project.activeSectionIndex = active;
    submitProjectEdit (project, true, "Deleted " + name + "; Undo restores it");
}

//==============================================================================
// Patterns of the active Section

void TessaryAudioProcessorEditor::selectPattern (int index)
{
    const auto project = processorRef.getProjectCopy();
    const auto* active = project.getActiveSection();

    if (active == nullptr || ! juce::isPositiveAndBelow (index, (int) active->sequence.size()))
        return;

    // Selecting a Pattern only changes editor state; the project is not replaced, and
    // syncFromProject just redraws for the new selection.
    selectedPatternIndex = index;
    syncFromProject();
    showStatus ("Editing Pattern " + juce::String (index + 1) + ": " + active->sequence[(size_t) index].name);
}

void TessaryAudioProcessorEditor::addPattern()
{
    auto project = processorRef.getProjectCopy();
    auto* active = project.getActiveSection();

    if (active == nullptr || active->sequence.empty() || (int) active->sequence.size() >= maximumPatterns)
        return;

    auto& chain = active->sequence;
    // The new Pattern copies the selected one's other settings. It gets a count-based name, a
    // length of 4 beats and no notes or pedal events.
    auto pattern = chain[(size_t) clampIndex (selectedPatternIndex, chain.size())];
    pattern.name = "Pattern " + juce::String ((int) chain.size() + 1);
    pattern.lengthBeats = 4.0;
    pattern.notes.clear();
    pattern.pedal.clear();
    chain.push_back (std::move (pattern));

    // The new Pattern is appended at the end and selected.
    selectedPatternIndex = (int) chain.size() - 1;
    submitProjectEdit (project, false, "Added Pattern " + juce::String ((int) chain.size()));
}

void TessaryAudioProcessorEditor::duplicatePattern (int index)
{
    auto project = processorRef.getProjectCopy();
    auto* active = project.getActiveSection();

    if (active == nullptr || active->sequence.empty() || (int) active->sequence.size() >= maximumPatterns
        || ! juce::isPositiveAndBelow (index, (int) active->sequence.size()))
        return;

    const auto copy = active->sequence[(size_t) index];
    active->sequence.insert (active->sequence.begin() + index + 1, copy);
    selectedPatternIndex = index + 1;
    // index + 2 is the one-based position of the copy, which sits right after its source and is
    // selected.
    submitProjectEdit (project, false, "Duplicated Pattern " + juce::String (index + 2));
}

void TessaryAudioProcessorEditor::movePattern (int from, int insertBefore)
{
    auto project = processorRef.getProjectCopy();
    auto* active = project.getActiveSection();

    if (active == nullptr)
        return;

    const auto count = (int) active->sequence.size();

    if (count < 2 || ! juce::isPositiveAndBelow (from, count))
        return;

    const auto target = moveTarget (from, insertBefore, count);

    if (target == from)
        return;

    moveItem (active->sequence, from, target);
    // The selection follows the moved Pattern only once the replace succeeds, so a refused move
    // leaves it unchanged.
    submitProjectEdit (project, false, "Moved Pattern to position " + juce::String (target + 1),
                       [this, from, target] { selectedPatternIndex = followMove (selectedPatternIndex, from, target); });
}

void TessaryAudioProcessorEditor::setPatternRepeatCount (int index, int count)
{
    auto project = processorRef.getProjectCopy();
    auto* active = project.getActiveSection();

    if (active == nullptr || ! juce::isPositiveAndBelow (index, (int) active->sequence.size())
        || active->sequence[(size_t) index].repeatCount == count)
        return;

    active->sequence[(size_t) index].repeatCount = count;
    submitProjectEdit (project, false, {});
}

void TessaryAudioProcessorEditor::deletePattern (int index)
{
    auto project = processorRef.getProjectCopy();
    auto* active = project.getActiveSection();

    // A Section always keeps at least one Pattern; the menu greys out Delete in that case as well.
    if (active == nullptr || active->sequence.size() < 2 || ! juce::isPositiveAndBelow (index, (int) active->sequence.size()))
        return;

    active->sequence.erase (active->sequence.begin() + index);

    if (selectedPatternIndex == index)
        selectedPatternIndex = clampIndex (selectedPatternIndex, active->sequence.size());
    else if (index < selectedPatternIndex)
        --selectedPatternIndex;

    submitProjectEdit (project, false, "Deleted Pattern " + juce::String (index + 1) + "; Undo restores it");
}

//==============================================================================
// Renaming

namespace
{
void placeRenameField (TessaryAudioProcessorEditor::TileRenameField& field, TessaryAudioProcessorEditor::SequenceStrip& strip,
                       int index, const juce::String& name)
{
    // dontSendNotification keeps setting the text from counting as an edit by the user.
    field.setText (name, juce::dontSendNotification);

    // The field covers the tile, 2 pixels in from its left edge and 3 from the top, with a fixed
    // width of 120. Its height is clamped to zero or more on very short strips.
    if (index < (int) strip.getEntries().size())
        field.setBounds (Tessary::EditorWidgets::SequenceStrip::tilePitch * index + 2, 3, 120,
                         juce::jmax (0, juce::roundToInt ((float) strip.getHeight() - 2.0f) - 4));
    else
        field.setBounds (2, 2, 0, 0);

    field.open();
    field.grabKeyboardFocus();
    field.selectAll();
}
} // namespace

void TessaryAudioProcessorEditor::beginSectionRename (int index)
{
    const auto project = processorRef.getProjectCopy();

    if (! juce::isPositiveAndBelow (index, (int) project.sections.size()))
        return;

    // Only one rename field is open at a time: starting one closes the other without committing.
    abandonPatternRename();

    sectionRenameIndex = index;
    placeRenameField (sectionRenameEditor, sectionStrip, index, project.sections[(size_t) index].name);

    if (textFieldFocus != nullptr)
        textFieldFocus->claim (sectionRenameEditor);
}

void TessaryAudioProcessorEditor::beginPatternRename (int index)
{
    const auto project = processorRef.getProjectCopy();
    const auto* active = project.getActiveSection();

    if (active == nullptr || ! juce::isPositiveAndBelow (index, (int) active->sequence.size()))
        return;

    abandonSectionRename();

    patternRenameIndex = index;
    // The Section is recorded as well, so the commit renames the Pattern in the Section where the
    // rename began, even if another Section became active meanwhile.
    patternRenameSectionIndex = project.getActiveSectionIndex();
    placeRenameField (patternRenameEditor, patternStrip, index, active->sequence[(size_t) index].name);

    if (textFieldFocus != nullptr)
        textFieldFocus->claim (patternRenameEditor);
}

void TessaryAudioProcessorEditor::cancelSectionRename()
{
    abandonSectionRename();
    // After an Escape, keyboard focus moves to the strip rather than staying on the hidden field.
    sectionStrip.grabKeyboardFocus();
}

void TessaryAudioProcessorEditor::cancelPatternRename()
{
    abandonPatternRename();
    patternStrip.grabKeyboardFocus();
}

void TessaryAudioProcessorEditor::abandonSectionRename()
{
    // The index goes first: hiding a focused field loses its focus, which then finds no rename.
    sectionRenameIndex = -1;
    sectionRenameEditor.close();
}

void TessaryAudioProcessorEditor::abandonPatternRename()
{
    // Both indices are cleared before the field is closed, for the same reason as in
    // abandonSectionRename.
    patternRenameIndex = patternRenameSectionIndex = -1;
    patternRenameEditor.close();
}

void TessaryAudioProcessorEditor::commitSectionName()
{
    // The commit is turned away during a sync, during a commit already under way, and when the
    // field is hidden or no rename is open.
    if (isSyncing || isCommittingRename || ! sectionRenameEditor.isVisible() || sectionRenameIndex < 0)
        return;

    // Hiding the field takes its focus away, which calls this again; the flag turns that away.
    const juce::ScopedValueSetter<bool> committing (isCommittingRename, true);
    auto project = processorRef.getProjectCopy();
    // The text and index are read before abandonSectionRename, because it clears the index and
    // closes the field.
    const auto name = sectionRenameEditor.getText().trim();
    const auto index = sectionRenameIndex;
    abandonSectionRename();

    // The Section may have been deleted while the field was open, so the index is checked against
    // the current project.
    if (! juce::isPositiveAndBelow (index, (int) project.sections.size()))
        return;

    if (name.isEmpty())
    {
        // The field is already closed at this point, so an empty name ends the rename without
        // keeping the old text.
        showError ("Section name cannot be empty");
        return;
    }

    // An unchanged name submits nothing.
    if (name == project.sections[(size_t) index].name)
        return;

    project.sections[(size_t) index].name = name;
    submitProjectEdit (project, false, "Section renamed to " + name);
}

void TessaryAudioProcessorEditor::commitPatternName()
{
    if (isSyncing || isCommittingRename || ! patternRenameEditor.isVisible() || patternRenameIndex < 0
        || patternRenameSectionIndex < 0)
        return;

    const juce::ScopedValueSetter<bool> committing (isCommittingRename, true);
    auto project = processorRef.getProjectCopy();
    const auto name = patternRenameEditor.getText().trim();
    const auto sectionIndex = patternRenameSectionIndex;
    const auto index = patternRenameIndex;
    abandonPatternRename();

    // Both the Section and the Pattern index are checked again, as either may have been removed
    // while the field was open.
    if (! juce::isPositiveAndBelow (sectionIndex, (int) project.sections.size()))
        return;

    auto& chain = project.sections[(size_t) sectionIndex].sequence;

    if (! juce::isPositiveAndBelow (index, (int) chain.size()))
        return;

    if (name.isEmpty())
    {
        showError ("Pattern name cannot be empty");
        return;
    }

    if (name == chain[(size_t) index].name)
        return;

    chain[(size_t) index].name = name;
    submitProjectEdit (project, false, "Pattern renamed to " + name);
}

//==============================================================================
// Menus

void TessaryAudioProcessorEditor::showSectionMenu (int index)
{
    const auto project = processorRef.getProjectCopy();

    if (! juce::isPositiveAndBelow (index, (int) project.sections.size()))
        return;

    // The count is captured when the menu opens, so the tick mark and the no-change check both use
    // it.
    const auto shownCount = project.sections[(size_t) index].repeatCount;

    juce::PopupMenu repeats;

    for (int count = 1; count <= 8; ++count)
        repeats.addItem (sectionRepeatMenuBase + count, RepeatCountButton::countText (count), true, count == shownCount);

    juce::PopupMenu menu;
    menu.setLookAndFeel (&themeLookAndFeel);
    menu.addItem (1, "Rename Section");
    menu.addItem (2, "Duplicate Section", (int) project.sections.size() < maximumSections);
    menu.addSubMenu ("Repeat", repeats);
    menu.addSeparator();
    menu.addItem (3, "Delete Section");

    // The menu returns asynchronously, possibly after the editor has been destroyed; SafePointer
    // turns that case into a no-op. The index captured here is checked again by each action it
    // calls.
    menu.showMenuAsync (placeStripMenu (sectionStrip, index),
                        [safeThis = juce::Component::SafePointer<TessaryAudioProcessorEditor> (this), index, shownCount] (int result)
    {
        if (safeThis == nullptr)
            return;

        if (result == 1)
            safeThis->beginSectionRename (index);
        else if (result == 2)
            safeThis->duplicateSection (index);
        else if (result == 3)
            safeThis->deleteSection (index);
        else if (result > sectionRepeatMenuBase && result <= sectionRepeatMenuBase + 8
                 && result - sectionRepeatMenuBase != shownCount)
            if (auto report = safeThis->sectionStrip.onRepeatCountChanged)
                report (index, result - sectionRepeatMenuBase);
    });
}

void TessaryAudioProcessorEditor::showPatternMenu (int index)
{
    const auto project = processorRef.getProjectCopy();
    const auto* active = project.getActiveSection();

    if (active == nullptr || ! juce::isPositiveAndBelow (index, (int) active->sequence.size()))
        return;

    const auto count = (int) active->sequence.size();

    juce::PopupMenu menu;
    menu.setLookAndFeel (&themeLookAndFeel);
    menu.addItem (1, "Rename Pattern");
    menu.addItem (2, "Duplicate Pattern", count < maximumPatterns);
    menu.addSeparator();
    // Delete is greyed out with one Pattern, matching the rule in deletePattern.
    menu.addItem (3, "Delete Pattern", count > 1);

    menu.showMenuAsync (placeStripMenu (patternStrip, index),
                        [safeThis = juce::Component::SafePointer<TessaryAudioProcessorEditor> (this), index] (int result)
    {
        if (safeThis == nullptr)
            return;

        if (result == 1)
            safeThis->beginPatternRename (index);
        else if (result == 2)
            safeThis->duplicatePattern (index);
        else if (result == 3)
            safeThis->deletePattern (index);
    });
}

juce::PopupMenu::Options TessaryAudioProcessorEditor::placeStripMenu (SequenceStrip& strip, int index)
{
    auto options = juce::PopupMenu::Options().withTargetComponent (&strip);

    // The menu is anchored on the tile's screen area, or on an empty area when the strip does not
    // show that index.
    if (index < (int) strip.getEntries().size())
        options = options.withTargetScreenArea (strip.localAreaToGlobal (tileBounds (strip, index)));
    else
        options = options.withTargetScreenArea ({});

    return halvern::PopupMenuPlacement::placeWithinEditor (options);
}

//==============================================================================
// Write, Revert and Auto-Advance

void TessaryAudioProcessorEditor::showWriteRevertState()
{
    const auto unwritten = processorRef.hasUnwrittenProjectChanges();

    for (auto* button : { &writeButton, &revertButton })
    {
        // Both buttons are enabled only while unwritten changes exist, and are drawn faint (alpha
        // 0.18) otherwise.
        button->setEnabled (unwritten);
        button->setAlpha (unwritten ? 1.0f : 0.18f);
    }
}

void TessaryAudioProcessorEditor::writeProjectEdits()
{
    // The write returns no result, so the status always reports success.
    processorRef.writeProjectChanges();

    showWriteRevertState();

    showStatus ("Project changes written");
}

void TessaryAudioProcessorEditor::revertProjectEdits()
{
    auto result = juce::Result::ok();

    // The revert happens only when a baseline exists and there are unwritten changes; otherwise
    // result stays ok and the editor still resyncs and reports the revert.
    if (const auto written = processorRef.getEditBaseline(); written != nullptr && processorRef.hasUnwrittenProjectChanges())
    {
        auto project = *written;
        const auto count = (int) project.sections.size();
        // The baseline keeps the current active Section where possible, clamped into its own
        // Section count. With active index 4 and a baseline of 3 Sections, index 2 becomes active.
        project.activeSectionIndex = juce::jlimit (0, juce::jmax (0, count - 1),
                                                   processorRef.getProjectCopy().activeSectionIndex);

        // Its own undo step: later edits begin another.
        processorRef.undoManager.beginNewTransaction ("Revert project changes");
        result = processorRef.replaceProject (project, true);
        processorRef.undoManager.beginNewTransaction();

        if (result.wasOk())
        {
            processorRef.notifyActiveSectionToHost();
            // Besides the active Section, the host is told that non-parameter state changed.
            processorRef.updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withNonParameterStateChanged (true));
        }
    }

    if (result.failed())
    {
        showError (result.getErrorMessage());
        return;
    }

    syncFromProject();
    refreshProjectDirtyState (true);
    showStatus ("Project changes reverted");
}

void TessaryAudioProcessorEditor::switchAutoAdvance()
{
    // While a sync is under way, changes of the toggle do nothing.
    if (isSyncing)
        return;

    const auto on = autoAdvanceButton.getToggleState();
    auto project = processorRef.getProjectCopy();
    project.sectionPlaybackMode = on ? Tessary::SectionPlaybackMode::advanceSections
                                     : Tessary::SectionPlaybackMode::loopSection;

    // The request is stored before the replace and set to -1 again if the replace fails.
    processorRef.advanceModeRequest.store (on ? 1 : 0);

    if (const auto result = processorRef.replaceProject (project, true); result.failed())
    {
        processorRef.advanceModeRequest.store (-1);
        showError (result.getErrorMessage());
        return;
    }

    if (auto* parameter = processorRef.sectionParameter)
    {
        const auto count = processorRef.getProjectSectionCount();

        // Off goes to the playing Section; a stale index (its Section deleted since) must not
        // land on the Auto-Advance step, so it is kept to the last Section.
        const auto step = on ? count : juce::jlimit (0, juce::jmax (0, count - 1), processorRef.playingSectionIndex.load());
        // The Section parameter is normalised as step / count, so Auto-Advance is the value 1.0,
        // one step past the last Section. With 4 Sections, playing index 2 gives 0.5. With no
        // Sections the value is 0.
        const auto value = count > 0 ? (float) juce::jmin (step, count) / (float) count : 0.0f;

        // The begin/end gesture around the set lets the host record it as one change.
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (value);
        parameter->endChangeGesture();
    }

    syncFromProject();
    // The status text depends only on the toggle, since the replace succeeded above.
    showStatus (on ? "Following the DAW playhead through Sections" : "This section will repeat");
}
