/*
 * Runs the Project Library card. The constructor wires every field and button to the private
 * handlers. open() and setProjectsKeepingSelection() load the entry list, and each list change
 * rebuilds one TextButton row per entry inside projectList, which the viewport scrolls. The
 * selection lives in selectedIndex and is mirrored into the Name and Description fields, the row
 * toggle states and whether Load and Delete are enabled. Delete asks first inside the card:
 * confirmationActive and pendingConfirmAction swap Save/Load/Delete for a prompt with Cancel and
 * Confirm. updateControls() sets visibility from that flag and resized() sets bounds from it, so
 * both follow each change.
 */
#include "editor/cards/ProjectLibraryOverlay.h"

#include "editor/EditorTexts.h"
#include "editor/cards/ProjectCard.h"
#include "editor/theme/TessaryTheme.h"

namespace
{
// Rows start 36 px apart but are 30 px tall, which leaves a 6 px gap; row i starts at y = 36 * i,
// so row 3 spans 108 to 138.
constexpr int rowPitch = 36;
constexpr int rowHeight = 30;

// Built once on first use and shared by every label update; it separates a row's name from its
// Current or Modified tag.
const juce::String& bullet()
{
    static const juce::String text (juce::CharPointer_UTF8 ("\xe2\x80\xa2"));
    return text;
}

// If Shift, Ctrl or Alt is held, keyPressed ignores the key, so Escape and Return act only when
// pressed alone.
bool isPlainKey (const juce::KeyPress& key)
{
    const auto modifiers = key.getModifiers();
    return ! (modifiers.isShiftDown() || modifiers.isCtrlDown() || modifiers.isAltDown());
}
} // namespace

ProjectLibraryOverlay::ProjectLibraryOverlay()
{
    using Tessary::EditorTexts::setLabel;

    setLabel (nameLabel, "Name", 12.0f, TessaryTheme::Mocha::subtext0, juce::Justification::centredLeft);
    setLabel (descriptionLabel, "Description", 12.0f, TessaryTheme::Mocha::subtext0, juce::Justification::centredLeft);

    Tessary::ProjectCard::setupTextEditor (nameEditor, false);
    Tessary::ProjectCard::setupTextEditor (descriptionEditor, true);
    // Return in the Name field saves, the same as the Save button.
    nameEditor.onReturnKey = [this] { save(); };

    // Escape in either field closes the card outright, even during a confirmation; Escape handled
    // by the card itself cancels a pending confirmation first.
    for (auto* field : { &nameEditor, &descriptionEditor })
        field->onEscapeKey = [this] { close(); };

    setupButton (saveButton, "Save", true);
    saveButton.onClick = [this] { save(); };

    // false: the viewport does not delete projectList, which is a member of this card.
    projectViewport.setViewedComponent (&projectList, false);
    projectViewport.setScrollBarsShown (true, false);

    openFolderLink.setButtonText ("Open Projects Folder");
    openFolderLink.setColour (juce::HyperlinkButton::textColourId, TessaryTheme::Mocha::teal);
    openFolderLink.setFont (juce::Font (11.5f, juce::Font::plain), false, juce::Justification::centredRight);
    openFolderLink.setTooltip ("Open the Tessary project folder in your file manager");
    openFolderLink.onClick = [this]
    {
        // The link does nothing until the editor sets onOpenProjectsFolder.
        if (onOpenProjectsFolder)
            onOpenProjectsFolder();
    };

    setLabel (emptyLabel, "No saved projects", 14.0f, TessaryTheme::Mocha::overlay1, juce::Justification::centred);

    setupButton (loadButton, "Load", true);
    loadButton.onClick = [this] { load(); };
    setupButton (deleteButton, "Delete", false);
    // The look-and-feel reads the danger flag on each draw to choose Delete's look.
    deleteButton.getProperties().set ("danger", true);
    deleteButton.onClick = [this] { handleDelete(); };

    setLabel (confirmLabel, {}, 13.0f, TessaryTheme::Mocha::text, juce::Justification::centredLeft);
    // Filled later by openConfirmation; long prompts are squeezed down to 70% width before they
    // are cut.
    confirmLabel.setMinimumHorizontalScale (0.7f);
    setupButton (confirmButton, "Confirm", true);
    confirmButton.onClick = [this] { handleConfirm(); };
    setupButton (cancelConfirmButton, "Cancel", false);
    cancelConfirmButton.onClick = [this] { cancelConfirmation(); };

    setLabel (statusLabel, {}, 12.0f, TessaryTheme::Mocha::green, juce::Justification::centredLeft);
    statusLabel.setMinimumHorizontalScale (0.65f);

    setupButton (closeButton, "Close", false);
    closeButton.onClick = [this] { close(); };

    for (auto* child : std::initializer_list<juce::Component*> { &nameLabel, &nameEditor, &descriptionLabel, &descriptionEditor,
                                                                 &saveButton, &projectViewport, &openFolderLink, &emptyLabel,
                                                                 &loadButton, &deleteButton, &confirmLabel, &confirmButton,
                                                                 &cancelConfirmButton, &statusLabel, &closeButton })
        addAndMakeVisible (child);

    // The card starts hidden and open() shows it; clicks inside its bounds stop at this component
    // and its children.
    setVisible (false);
    setInterceptsMouseClicks (true, true);
    setWantsKeyboardFocus (true);
    // Puts the list into its empty state before any entries arrive: the empty label shows and Load
    // and Delete are disabled.
    updateControls();
}

ProjectLibraryOverlay::~ProjectLibraryOverlay()
{
    // The rows belong to the list, which the viewport only shows.
    projectList.removeAllChildren();
}

//==============================================================================
void ProjectLibraryOverlay::open (std::vector<ProjectEntry> newEntries, const juce::File& currentProjectFile)
{
    // Each open drops typed text, the old status and any pending confirmation; the fields are then
    // refilled from the current project's row if it is listed.
    nameEditor.setText ({}, false);
    descriptionEditor.setText ({}, false);
    statusLabel.setText ({}, juce::dontSendNotification);
    confirmationActive = false;
    pendingConfirmAction = nullptr;

    // The current project's full path is the one kept, so its row starts selected; an unlisted
    // project or an empty path leaves nothing selected.
    setProjectsKeepingSelection (std::move (newEntries), currentProjectFile.getFullPathName());
    Tessary::ProjectCard::show (*this, &nameEditor);
}

void ProjectLibraryOverlay::setProjectsKeepingSelection (std::vector<ProjectEntry> newEntries, const juce::String& keepPath)
{
    entries = std::move (newEntries);
    // Reset first, so a missing path or an empty list ends with no selection instead of an index
    // left over from the old list.
    selectedIndex = -1;

    if (! entries.empty() && keepPath.isNotEmpty())
    {
        // Paths are matched exactly on full path names; if two entries share a path, the first one
        // wins.
        for (size_t i = 0; i < entries.size(); ++i)
        {
            if (entries[i].file.getFullPathName() == keepPath)
            {
                selectedIndex = (int) i;
                break;
            }
        }
    }

    // Order matters: the rows must exist before labels, colours and bounds are set, and the
    // selection must be final before the fields are prefilled and Load/Delete are enabled.
    rebuildProjectButtons();
    updateProjectButtonLabels();
    updateProjectButtonColours();
    layoutRows();
    prefillFieldsFromSelection();
    updateControls();
}

void ProjectLibraryOverlay::rebuildProjectButtons()
{
    // Removing from the end deletes each owned button; the list is then cleared of any children
    // still left.
    for (int i = projectButtons.size(); --i >= 0;)
        projectButtons.remove (i);

    projectList.removeAllChildren();

    for (size_t i = 0; i < entries.size(); ++i)
    {
        auto* row = projectButtons.add (new juce::TextButton());
        row->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        // Each row holds its index by value; a rebuild replaces every row, so the indices stay in
        // step with entries.
        row->onClick = [this, index = (int) i] { selectRow (index); };
        projectList.addAndMakeVisible (row);
    }
}

void ProjectLibraryOverlay::updateControls()
{
    const auto hasEntries = ! entries.empty();
    projectViewport.setVisible (hasEntries);
    emptyLabel.setVisible (! hasEntries);

    // While a confirmation is pending, Save and both fields are disabled.
    for (auto* component : std::initializer_list<juce::Component*> { &saveButton, &nameEditor, &descriptionEditor })
        component->setEnabled (! confirmationActive);

    for (auto* button : { &loadButton, &deleteButton })
    {
        button->setVisible (! confirmationActive);
        // Load and Delete are hidden during a confirmation; otherwise they are enabled only while
        // selectedIndex points into entries.
        button->setEnabled (hasValidSelection());
    }

    for (auto* component : std::initializer_list<juce::Component*> { &confirmLabel, &confirmButton, &cancelConfirmButton })
        component->setVisible (confirmationActive);
}

void ProjectLibraryOverlay::updateProjectButtonLabels()
{
    // The loop is bounded by both sizes, so neither array is read past its end if the two counts
    // differ.
    for (int i = 0; i < projectButtons.size() && i < (int) entries.size(); ++i)
    {
        const auto& entry = entries[(size_t) i];
        auto text = entry.name;

        // Only the row whose full path equals currentProjectPath gets the bullet and a tag,
        // Modified or Current depending on currentProjectModified.
        if (currentProjectPath.isNotEmpty() && entry.file.getFullPathName() == currentProjectPath)
            text << " " << bullet() << " " << (currentProjectModified ? "Modified" : "Current");

        if (projectButtons[i]->getButtonText() != text)
            projectButtons[i]->setButtonText (text);
    }
}

void ProjectLibraryOverlay::updateProjectButtonColours()
{
    for (int i = 0; i < projectButtons.size() && i < (int) entries.size(); ++i)
    {
        auto* row = projectButtons[i];
        // The current project is marked by teal text and the selection by the toggle state, so one
        // row can show both.
        const auto isCurrent = currentProjectPath.isNotEmpty() && entries[(size_t) i].file.getFullPathName() == currentProjectPath;
        row->setToggleState (i == selectedIndex, juce::dontSendNotification);
        row->setColour (juce::TextButton::textColourOffId, isCurrent ? TessaryTheme::Mocha::teal : TessaryTheme::Mocha::text);
    }
}

void ProjectLibraryOverlay::prefillFieldsFromSelection()
{
    const auto valid = hasValidSelection();
    // With no valid selection both fields are cleared; either way, anything typed is overwritten.
    nameEditor.setText (valid ? entries[(size_t) selectedIndex].name : juce::String(), false);
    descriptionEditor.setText (valid ? entries[(size_t) selectedIndex].description : juce::String(), false);
}

void ProjectLibraryOverlay::setupButton (juce::TextButton& button, const juce::String& text, bool primary)
{
    Tessary::ProjectCard::setupButton (button, text, primary);
}

//==============================================================================
void ProjectLibraryOverlay::openConfirmation (const juce::String& message, const juce::String& buttonText,
                                              std::function<void()> action, bool danger)
{
    confirmationActive = true;
    confirmLabel.setText (message, juce::dontSendNotification);
    confirmButton.setButtonText (buttonText);
    // The two flags are set as opposites: a danger prompt such as Delete draws Confirm in the
    // danger look, and any other prompt uses the primary look.
    confirmButton.getProperties().set ("primary", ! danger);
    confirmButton.getProperties().set ("danger", danger);
    pendingConfirmAction = std::move (action);
    // Clears an earlier error so it does not sit beside the prompt.
    showStatusText ({}, TessaryTheme::Mocha::green);
    updateControls();
    Tessary::ProjectCard::show (*this, nullptr);
}

void ProjectLibraryOverlay::handleConfirm()
{
    // The action is taken out and the state is cleared before it runs, so if it calls
    // openConfirmation, the new pending action and flag survive instead of being wiped afterwards.
    auto action = std::move (pendingConfirmAction);
    pendingConfirmAction = nullptr;
    confirmationActive = false;
    updateControls();
    // resized() puts Save, Load and Delete back, since they had empty bounds during the prompt.
    resized();
    repaint();

    // The action may open another confirmation or close the card.
    if (action)
        action();
}

void ProjectLibraryOverlay::handleDelete()
{
    const auto* entry = getEntryForCommand();

    if (entry == nullptr)
        return;

    // The lambda captures the file by value, not the entry, because the list may be replaced
    // before Confirm is pressed.
    openConfirmation ("Delete \"" + entry->name + "\" from the local project library?", "Delete",
                      [this, file = entry->file]
                      {
                          if (onDeleteProject)
                              onDeleteProject (file);
                      },
                      true);
}

void ProjectLibraryOverlay::save()
{
    if (confirmationActive)
        return;

    // Trimming makes a name of only spaces count as empty, so it is refused with a red status and
    // onSaveProject is not called.
    const auto name = nameEditor.getText().trim();

    if (name.isEmpty())
    {
        showStatusText ("Name cannot be empty.", TessaryTheme::Mocha::red);
        return;
    }

    if (onSaveProject)
        onSaveProject (name, descriptionEditor.getText().trim());
}

void ProjectLibraryOverlay::load()
{
    const auto* entry = getEntryForCommand();

    if (entry != nullptr && onLoadProject)
        onLoadProject (entry->file);
}

const ProjectLibraryOverlay::ProjectEntry* ProjectLibraryOverlay::getEntryForCommand()
{
    // During a confirmation it returns null with no message; with no selection it also puts a red
    // hint in the status line.
    if (confirmationActive)
        return nullptr;

    if (! hasValidSelection())
    {
        showStatusText ("Choose a project first.", TessaryTheme::Mocha::red);
        return nullptr;
    }

    return &entries[(size_t) selectedIndex];
}

void ProjectLibraryOverlay::selectRow (int index)
{
    // Picking a row drops any pending confirmation, then overwrites Name and Description with that
    // row's values.
    selectedIndex = index;
    confirmationActive = false;
    pendingConfirmAction = nullptr;
    updateControls();
    resized();
    repaint();
    prefillFieldsFromSelection();
    updateProjectButtonColours();
    updateControls();
}

void ProjectLibraryOverlay::cancelConfirmation()
{
    confirmationActive = false;
    pendingConfirmAction = nullptr;
    updateControls();
    resized();
    repaint();
}

void ProjectLibraryOverlay::close()
{
    // The fields and status are left as they are; the next open() resets them.
    confirmationActive = false;
    pendingConfirmAction = nullptr;
    setVisible (false);
}

bool ProjectLibraryOverlay::hasValidSelection() const
{
    // The unsigned cast folds the negative case into one comparison: -1 becomes the largest
    // unsigned value, which is never below entries.size(), so both -1 and any index past the end
    // fail.
    return (size_t) (unsigned int) selectedIndex < entries.size();
}

void ProjectLibraryOverlay::showStatusText (const juce::String& text, juce::Colour colour)
{
    statusLabel.setText (text, juce::dontSendNotification);
    statusLabel.setColour (juce::Label::textColourId, colour);
}

void ProjectLibraryOverlay::showClipboardProblem (const juce::String& message)
{
    showStatusText (message, TessaryTheme::Mocha::red);
}

//==============================================================================
bool ProjectLibraryOverlay::keyPressed (const juce::KeyPress& key)
{
    if (! isPlainKey (key))
        return false;

    if (key.getKeyCode() == juce::KeyPress::escapeKey)
    {
        // Escape first backs out of a pending confirmation; only a second Escape closes the card.
        if (confirmationActive)
            cancelConfirmation();
        else
            close();

        return true;
    }

    // Return confirms only while the prompt is showing; otherwise the key returns false and goes
    // on to other handlers.
    if (key.getKeyCode() == juce::KeyPress::returnKey && confirmationActive)
    {
        handleConfirm();
        return true;
    }

    return false;
}

ProjectLibraryOverlay::CardLayout ProjectLibraryOverlay::getCardLayout() const
{
    // The card is 80 px smaller than the overlay in each direction, clamped and centred. For a
    // 900×700 overlay: width 760, height 560, origin (70, 70), listWidth min(760 − 324, 380) =
    // 380; at width 640, listWidth is 316.
    const auto width = juce::jlimit (640, 760, getWidth() - 80);
    const auto height = juce::jlimit (460, 560, getHeight() - 80);
    return { { (getWidth() - width) / 2, (getHeight() - height) / 2, width, height }, juce::jmin (width - 324, 380) };
}

void ProjectLibraryOverlay::resized()
{
    const auto layout = getCardLayout();
    const auto x0 = layout.card.getX(), y0 = layout.card.getY();
    const auto cw = layout.card.getWidth(), ch = layout.card.getHeight();
    const auto lw = layout.listWidth;

    closeButton.setBounds (x0 + cw - 96, y0 + 14, 72, 30);

    // The link's right edge lines up with the list's right edge, just above the list.
    openFolderLink.setBounds (x0 + 22 + lw - 132, y0 + 76, 132, 24);
    projectViewport.setBounds (x0 + 22, y0 + 100, lw, ch - 118);
    // The empty label takes the viewport's place, and updateControls shows exactly one of the two.
    emptyLabel.setBounds (projectViewport.getBounds());

    const auto fx = x0 + 22 + lw + 20;
    // The form column fills what the list leaves: a 22 px margin, the list, a 20 px gap, the form,
    // and a 22 px margin. With cw 760 and lw 380, fx is x0 + 422 and fw is 316.
    const auto fw = cw - 64 - lw;
    nameLabel.setBounds (fx, y0 + 76, fw, 18);
    nameEditor.setBounds (fx, y0 + 98, fw, 32);
    descriptionLabel.setBounds (fx, y0 + 140, fw, 18);
    // The description grows with the card height: ch − 334 gives 226 px at ch 560 and 126 px at
    // the 460 minimum, ending 18 px above Save.
    descriptionEditor.setBounds (fx, y0 + 162, fw, ch - 334);
    statusLabel.setBounds (fx, y0 + ch - 40, fw, 22);

    // The hidden set also gets empty bounds, so the buttons and the prompt never overlap.
    if (! confirmationActive)
    {
        saveButton.setBounds (fx, y0 + ch - 154, fw, 30);
        loadButton.setBounds (fx, y0 + ch - 116, fw, 30);
        deleteButton.setBounds (fx, y0 + ch - 78, fw, 30);

        for (auto* component : std::initializer_list<juce::Component*> { &confirmLabel, &confirmButton, &cancelConfirmButton })
            component->setBounds ({});
    }
    else
    {
        for (auto* button : { &saveButton, &loadButton, &deleteButton })
            button->setBounds ({});

        confirmLabel.setBounds (fx, y0 + ch - 154, fw, 30);
        // Cancel and Confirm split the width around a 10 px gap, and an odd pixel goes to Confirm:
        // fw 317 gives 153 and 154.
        const auto half = (fw - 10) / 2;
        cancelConfirmButton.setBounds (fx, y0 + ch - 114, half, 32);
        confirmButton.setBounds (fx + half + 10, y0 + ch - 114, fw - 10 - half, 32);
    }

    // The rows depend on the viewport's new size, so they are laid out after it.
    layoutRows();
}

void ProjectLibraryOverlay::layoutRows()
{
    // An 18 px strip is left beside the rows, wider than the theme's 10 px scrollbar; jmax keeps
    // the width at least 1 while the viewport still has zero width.
    const auto rowWidth = juce::jmax (1, projectViewport.getWidth() - 18);

    for (int i = 0; i < projectButtons.size(); ++i)
        projectButtons[i]->setBounds (0, rowPitch * i, rowWidth, rowHeight);

    // The list is at least as tall as the viewport: 3 rows need 108 px, but in a 442 px viewport
    // the list stays 442 px tall, so scrolling begins only when the rows overflow.
    projectList.setSize (rowWidth, juce::jmax (rowPitch * projectButtons.size(), projectViewport.getHeight()));
}

void ProjectLibraryOverlay::paint (juce::Graphics& g)
{
    const auto layout = getCardLayout();
    const auto card = layout.card;
    const auto lw = layout.listWidth;

    // The shared card paint comes first; the heading and divider here are drawn on top of it.
    Tessary::ProjectCard::paint (g, getLocalBounds(), card, 0xe0, "Project Library");

    g.setColour (TessaryTheme::Mocha::overlay1);
    g.setFont (juce::Font (10.5f));
    g.drawText ("PROJECTS", juce::Rectangle<int> (card.getX() + 22, card.getY() + 76, juce::jmax (0, lw), 16),
                juce::Justification::centredLeft, false);

    // The divider runs through the middle of the 20 px gap between list and form, from just below
    // the heading to 22 px above the card's bottom; it is skipped when the card is too short for
    // that span.
    const auto lineX = card.getX() + 22 + lw + 10;
    const auto top = card.getY() + 80, bottom = card.getBottom() - 22;

    if (bottom > top)
    {
        g.setColour (TessaryTheme::Mocha::surface1);
        g.fillRect (lineX, top, 1, bottom - top);
    }
}
