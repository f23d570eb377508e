#pragma once

#include "kit/ClipboardTextEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** The "Project Library" card over the editor: the saved projects, Name and Description for
    saving, and Save, Load, Delete (confirmed in the card), Open Projects Folder and Close. It
    touches no file: every command goes to a function object the editor sets, and the editor
    reports back through statusLabel and the list. */
class ProjectLibraryOverlay : public juce::Component,
                              public halvern::ClipboardTextEditor::ProblemDisplay
{
public:
    /** One listed project: its file, its name (or, for a file that cannot be read, its base name)
        and its description. */
    struct ProjectEntry
    {
        juce::File file;
        juce::String name;
        juce::String description;
    };

    ProjectLibraryOverlay();
    ~ProjectLibraryOverlay() override;

    /** Shows the card with a fresh list, the current project's row selected when it is listed. */
    void open (std::vector<ProjectEntry> newEntries, const juce::File& currentProjectFile);
    /** Replaces the list and selects the entry whose file has exactly keepPath. */
    void setProjectsKeepingSelection (std::vector<ProjectEntry> newEntries, const juce::String& keepPath);
    /** Asks message in the card; Confirm (labelled buttonText) runs action. */
    void openConfirmation (const juce::String& message, const juce::String& buttonText, std::function<void()> action, bool danger);
    void handleConfirm();
    void handleDelete();
    void rebuildProjectButtons();
    void updateControls();
    void updateProjectButtonLabels();
    void updateProjectButtonColours();
    void prefillFieldsFromSelection();
    static void setupButton (juce::TextButton& button, const juce::String& text, bool primary);

    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;
    /** A refused paste or a failed copy of the Name or Description field, in the card's status line
        (the editor's own lies dimmed under the card). */
    void showClipboardProblem (const juce::String& message) override;

    std::function<void (const juce::String& name, const juce::String& description)> onSaveProject;
    std::function<void (const juce::File&)> onLoadProject;
    std::function<void (const juce::File&)> onDeleteProject;
    std::function<void()> onOpenProjectsFolder;

    juce::Label nameLabel;
    halvern::ClipboardTextEditor nameEditor;
    juce::Label descriptionLabel;
    halvern::ClipboardTextEditor descriptionEditor;
    juce::TextButton saveButton;
    juce::Viewport projectViewport;
    juce::Component projectList;
    juce::OwnedArray<juce::TextButton> projectButtons;
    juce::HyperlinkButton openFolderLink;
    juce::Label emptyLabel;
    juce::TextButton loadButton;
    juce::TextButton deleteButton;
    juce::Label confirmLabel;
    juce::TextButton confirmButton;
    juce::TextButton cancelConfirmButton;
    juce::Label statusLabel;
    juce::TextButton closeButton;
    std::vector<ProjectEntry> entries;
    int selectedIndex = -1;
    juce::String currentProjectPath;
    bool currentProjectModified = false;
    bool confirmationActive = false;
    std::function<void()> pendingConfirmAction;

private:
    struct CardLayout
    {
        juce::Rectangle<int> card;
        int listWidth = 0;
    };

    CardLayout getCardLayout() const;
    bool hasValidSelection() const;
    /** The selected entry for Load or Delete; null while a confirmation is pending, or with no
        selection (then said in the card). */
    const ProjectEntry* getEntryForCommand();
    void showStatusText (const juce::String& text, juce::Colour colour);
    void save();
    void load();
    void selectRow (int index);
    void cancelConfirmation();
    void close();
    void layoutRows();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProjectLibraryOverlay)
};
