#pragma once

#include "editor/widgets/AutoAdvanceButton.h"
#include "editor/widgets/DiscreteStepSlider.h"
#include "editor/cards/ProjectDirtyOverlay.h"
#include "editor/cards/ProjectJsonOverlay.h"
#include "editor/cards/ProjectLibraryOverlay.h"
#include "editor/ProjectFiles.h"
#include "editor/ProjectSaveWorker.h"
#include "editor/widgets/SectionMidiDragButton.h"
#include "editor/widgets/SequenceStrip.h"
#include "editor/widgets/TileRenameField.h"
#include "editor/theme/TessaryTheme.h"
#include "editor/widgets/TimelineCanvas.h"
#include "editor/TextFieldKeyboardFocus.h"
#include "export/MidiFileSaveController.h"
#include "kit/ClipboardTextEditor.h"
#include "kit/EditorScaling.h"
#include "kit/HelpDialog.h"
#include "kit/PopupMenuPlacement.h"
#include "kit/WelcomeDialog.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TessaryAudioProcessor;

namespace Tessary
{
struct Project;
}

/** The plug-in's editor window. It never keeps the project: it reads copies from the processor,
    submits edited copies through the processor's checked operations and rebuilds its controls
    whenever the processor broadcasts a change.

    The members are public so that the editor's tests can drive and read the widgets. */
class TessaryAudioProcessorEditor : public juce::AudioProcessorEditor,
                                    public juce::Timer,
                                    public juce::ChangeListener,
                                    public juce::ListBoxModel,
                                    public halvern::ClipboardTextEditor::ProblemDisplay
{
public:
    using TimelineCanvas = Tessary::EditorWidgets::TimelineCanvas;
    using SequenceStrip = Tessary::EditorWidgets::SequenceStrip;
    using AutoAdvanceButton = Tessary::EditorWidgets::AutoAdvanceButton;
    using SectionMidiDragButton = Tessary::EditorWidgets::SectionMidiDragButton;
    using DiscreteStepSlider = Tessary::EditorWidgets::DiscreteStepSlider;
    using TileRenameField = Tessary::EditorWidgets::TileRenameField;

    enum InspectorMode
    {
        performancePage = 0,
        patternFeelPage = 1,
        selectedNotePage = 2
    };

    /** The product's "Help & Privacy" dialog. */
    class HelpOverlay : public halvern::HelpDialog
    {
    public:
        HelpOverlay();
    };

    /** Holds all content at the logical size; the editor scales it as a whole and it paints the
        panel cards behind the widgets. */
    class ContentWrapper : public juce::Component
    {
    public:
        void paint (juce::Graphics& g) override;
        void resized() override;

        TessaryAudioProcessorEditor* owner = nullptr;
    };

    /** The bottom-right resize corner, in the editor's own pixels; a double click returns to the
        default scale and keeps the logical size. */
    class ScaleResetCorner : public juce::ResizableCornerComponent
    {
    public:
        ScaleResetCorner (TessaryAudioProcessorEditor& editor, juce::ComponentBoundsConstrainer* boundsConstrainer);

        void mouseDoubleClick (const juce::MouseEvent& event) override;

        TessaryAudioProcessorEditor* owner = nullptr;
    };

    //==============================================================================
    // Window: construction, layout, painting, keys, hover help and the status line
    explicit TessaryAudioProcessorEditor (TessaryAudioProcessor& processorToEdit);
    ~TessaryAudioProcessorEditor() override;

    void mouseMove (const juce::MouseEvent& event) override;
    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;
    void parentSizeChanged() override;

    /** Lays the content out in logical pixels inside the scaled content wrapper. */
    void layoutContent();
    void updateTimelineCanvasSize();
    void updateHoverStatus (juce::Component* component);
    /** The window closing ends a rename or an Instance Name being typed as losing the keyboard
        focus would: the typed name is applied after the usual checks. */
    void commitTypedNamesOnClose();

    /** An ordinary message for 80 timer ticks. */
    void showStatus (const juce::String& text);
    /** "ERROR - " and the message, in red, for 120 timer ticks. */
    void showError (const juce::String& message);
    /** A text field's clipboard problem, as an error. */
    void showClipboardProblem (const juce::String& message) override;

    //==============================================================================
    // Refresh: the 50 ms poll, the change listener and the controls written from the project
    void timerCallback() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void syncFromProject();

    //==============================================================================
    // Header controls
    void configureHeader();
    void refreshUpdateStatus();
    void updatePitchSourceSummary (const Tessary::Project& project, const juce::String& chordText);
    /** The Help button's action: fills the help overlay with the current values and shows it. */
    void openHelpOverlay();

    //==============================================================================
    // Header handlers, the performance dictionary's loading and the Pattern Options menu
    /** Applies the Instance Name field (Return and focus loss). */
    void commitInstanceName();
    /** Escape in the Instance Name field: the stored name comes back and the field lets go. */
    void cancelInstanceNameEdit();

    /** The category filter's items and handler and the list's first rows. */
    void configurePerformanceDictionary();
    void selectedRowsChanged (int lastRowSelected) override;
    void rebuildVisibleFactoryIndices();
    /** Loads the row's performance into the edited Pattern's slot, whole or as a chain. */
    void selectFactoryPerformance (int row);

    void configurePatternOptionsButton();
    /** The menu for the edited Pattern as the canvas holds it. */
    juce::PopupMenu makePatternOptionsMenu();
    void showPatternOptionsMenu();
    /** The menu's result: 0 is a dismissed menu. */
    void applyPatternOption (int itemId);

    //==============================================================================
    // Performance dictionary list
    int getNumRows() override;
    void paintListBoxItem (int rowNumber, juce::Graphics& g, int width, int height, bool rowIsSelected) override;

    //==============================================================================
    // Inspector pages and the timeline's toolbar and wiring
    void configurePerformPage();
    void configureTimelineToolbar();
    void configureTimelineWiring();
    void setInspectorMode (InspectorMode mode);
    void syncSelectedNoteControls();
    /** Writes the edited Pattern back through the processor, into the Section and Pattern it was
        read from, and only while the project is still the one it was read from; a refusal shows
        its message and puts every control back to the project. True when the edit was taken. */
    bool commitPerformance (const Tessary::Performance& pattern);
    bool hasSelectedNote() const noexcept;
    void handleFeelChange();
    void handleTargetChange();
    void handleRegisterChange();
    void editSelectedNote (const std::function<void (Tessary::NoteEvent&)>& change);

    //==============================================================================
    // Section and Pattern management
    void configureSequenceControls();
    void selectSection (int index);
    void addSection();
    void duplicateSection (int index);
    void moveSection (int from, int insertBefore);
    void setSectionRepeatCount (int index, int count);
    void deleteSection (int index);
    void selectPattern (int index);
    void addPattern();
    void duplicatePattern (int index);
    void movePattern (int from, int insertBefore);
    void setPatternRepeatCount (int index, int count);
    void deletePattern (int index);
    void beginSectionRename (int index);
    void commitSectionName();
    void cancelSectionRename();
    void beginPatternRename (int index);
    void commitPatternName();
    void cancelPatternRename();
    /** Closes a rename without committing it: its tile may no longer be the one it was over. */
    void abandonSectionRename();
    void abandonPatternRename();
    void showSectionMenu (int index);
    void showPatternMenu (int index);
    void writeProjectEdits();
    /** Write and Revert are usable while the project has unwritten changes. */
    void showWriteRevertState();
    void revertProjectEdits();
    void switchAutoAdvance();
    /** Submits an edited project copy as one undoable change: on success the optional step, the
        host told of the Sections when asked, the controls synced and the status shown; on failure
        the processor's message as an error. */
    bool submitProjectEdit (const Tessary::Project& project, bool notifyHost, const juce::String& status,
                            const std::function<void()>& afterReplace = nullptr);
    /** A strip tile's menu, placed by the tile inside the editor. */
    juce::PopupMenu::Options placeStripMenu (SequenceStrip& strip, int index);

    //==============================================================================
    // Project tools: library files, unsaved changes, the project cards and their commands
    void configureProjectTools();
    /** The library folder below the user's configuration folder; creates nothing. */
    juce::File getProjectDirectory() const;
    /** Writes the current project to file (a file of the library folder); empty on success,
        else the refusal text. Shows nothing itself. asked is what the file held when the user
        was asked about replacing it: the write is refused unless it still holds that. */
    juce::String writeProjectFileNow (const juce::String& name, const juce::String& description, const juce::File& file,
                                      bool overwrite, const std::optional<Tessary::ProjectFiles::ExpectedFile>& asked = std::nullopt);
    /** Makes the file's project the current one, without undo history; shows its outcome. */
    bool loadProjectFile (const juce::File& file);
    /** Takes the current project as the one with no unsaved changes. */
    void markCurrentProjectClean();
    bool isCurrentProjectDirty() const;
    /** Re-evaluates and shows the unsaved state, at most every 500 ms unless forced. */
    void refreshProjectDirtyState (bool force);
    /** Tells the library card which row is the open project and whether it has unsaved changes. */
    void markProjectInLibrary (bool modified);
    /** The Projects button: the library card with a fresh list. */
    void openProjectLibrary();
    /** The "{}" button: the JSON card with the current project, shown once the card's worker has
        written its text. */
    void openProjectJson();
    /** The library's Load: at once, or after the unsaved-changes decision. */
    void runAfterProjectDirtyDecision (const juce::File& file);
    /** Writes, after a confirmation in the library card when a file is replaced. */
    void saveProjectFile (const juce::String& name, const juce::String& description, const juce::File& file, bool overwrite);
    /** The library's Save: finds the project's file by name and saves to it. */
    void saveProjectToLibrary (const juce::String& name, const juce::String& description);
    void deleteProjectFile (const juce::File& file);
    void openProjectsFolder();
    /** The JSON card's Apply: checks, decodes and applies the text as one undoable change. */
    juce::Result applyProjectJson (const juce::String& jsonText);
    /** applyProjectJson in two steps: this part (checks, decoding, compiling) on a worker thread,
        reading no editor state; the step it returns applies on the message thread. Nothing once
        shouldStop holds. */
    std::function<juce::Result()> prepareProjectJson (const juce::String& jsonText, const std::function<bool()>& shouldStop);

    //==============================================================================
    // Section MIDI file
    /** Renders the active Section into a new export folder and reports the outcome in the status
        line; the written file, or an empty File after the error has been shown. */
    juce::File createSectionMidiFile();

    //==============================================================================
    // Section MIDI hand-over: the drag button, its export menu, Copy and Save to Disk
    void configureMidiDragButton();
    void showMidiExportMenu();
    void copySectionMidi();
    void chooseMidiExportFile();

    //==============================================================================
    TessaryAudioProcessor& processorRef;
    TessaryTheme::LookAndFeel themeLookAndFeel;
    halvern::PopupMenuPlacement::Host popupHost;
    bool isSyncing = false;
    std::vector<int> visibleFactoryIndices;
    halvern::MidiFileSaveController saveController;
    std::unique_ptr<HelpOverlay> helpOverlay;
    std::unique_ptr<halvern::WelcomeDialog> welcomeDialog;
    std::unique_ptr<ProjectJsonOverlay> jsonOverlay;
    std::unique_ptr<ProjectLibraryOverlay> libraryOverlay;
    std::unique_ptr<ProjectDirtyOverlay> dirtyOverlay;
    juce::String statusMessage, hoverHelpText;
    int statusTicksRemaining = 0;
    bool statusIsError = false;
    int selectedPatternIndex = 0;
    int lastSyncedSectionIndex = -1, lastSyncedPatternIndex = -1;
    /** The project the controls and the canvas were last filled from (or last written to). */
    std::shared_ptr<const Tessary::Project> syncedSnapshot;
    int followedSectionIndex = -1, followedPatternIndex = -1;
    int sectionRenameIndex = -1, patternRenameIndex = -1, patternRenameSectionIndex = -1;
    bool isCommittingRename = false;
    InspectorMode inspectorMode = patternFeelPage;
    juce::Rectangle<int> leftPanelBounds, sequencePanelBounds, timelinePanelBounds, inspectorPanelBounds, inspectorTabsBounds;
    juce::TextButton writeButton { "Write" }, revertButton { "Revert" };
    juce::File currentProjectFile;
    juce::String currentProjectRevision, currentProjectName, currentProjectDescription;
    /** The projectId in the bytes of currentProjectRevision. */
    juce::String currentProjectId;
    Tessary::ProjectFiles::ProjectSaveWorker saveDiskWorker, saveHashWorker;
    /** The project at the last save, load or reset; null means no baseline. */
    std::shared_ptr<const Tessary::Project> cleanProject;
    bool projectDirty = false;
    juce::uint32 lastDirtyCheckMs = 0;
    /** The processor's project and written project that the shown unsaved and Write/Revert state
        were evaluated for: the state only changes when one of them is replaced. */
    std::shared_ptr<const Tessary::Project> evaluatedProject, evaluatedWrittenProject;
    int targetMenuPitchSource = 0, targetMenuDegreeCount = 7;
    juce::Label makerLabel, productLabel, summaryLabel;
    halvern::ClipboardTextEditor instanceNameEditor;
    juce::TextButton midiChordsButton { "MIDI Chords" }, scaleButton { "Scale" };
    juce::Label chordLabel;
    juce::ComboBox rootBox, scaleBox;
    SectionMidiDragButton midiDragButton { "Drag active Section MIDI" };
    juce::TextButton undoButton { "Undo" }, redoButton { "Redo" };
    juce::TextButton projectsButton { "Projects" }, jsonButton { "{}" }, panicButton { "Panic" }, helpButton { "?" };
    juce::Label sectionsCaption;
    AutoAdvanceButton autoAdvanceButton;
    SequenceStrip sectionStrip { "Section" };
    juce::Viewport sectionViewport;
    TileRenameField sectionRenameEditor;
    juce::Label patternsCaption;
    SequenceStrip patternStrip { "Pattern" };
    juce::Viewport patternViewport;
    TileRenameField patternRenameEditor;
    juce::Label dictionaryTitle;
    juce::ComboBox categoryBox;
    juce::ListBox dictionaryList { "Performance dictionary", this };
    juce::Label patternTitleLabel, patternDetailLabel;
    juce::TextButton patternOptionsButton { "Pattern Options" };
    juce::Viewport timelineViewport;
    TimelineCanvas timelineCanvas;
    juce::TextButton performanceTab { "Performance" }, patternFeelTab { "Pattern Feel" }, selectedNoteTab { "Selected Note" };
    juce::DrawableButton duplicateNoteButton { "Duplicate Note", juce::DrawableButton::ImageOnButtonBackground };
    juce::DrawableButton deleteNoteButton { "Delete Note", juce::DrawableButton::ImageOnButtonBackground };
    std::array<juce::Label, 4> performanceCaptions;
    juce::Slider densitySlider, swingSlider, humanizeSlider;
    DiscreteStepSlider octaveSlider;
    std::array<juce::Label, 4> feelCaptions;
    juce::ComboBox targetBox;
    DiscreteStepSlider registerSlider;
    juce::Slider velocitySlider, chanceSlider, importanceSlider;
    std::array<juce::Label, 5> noteCaptions;
    juce::Label statusLabel;
    juce::Rectangle<int> statusBarBounds;
    ContentWrapper contentWrapper;
    std::unique_ptr<ScaleResetCorner> scaleResetCorner;
    std::unique_ptr<halvern::EditorScaling> editorScaling;
    /** Typing in a host's window: the X input focus for the field being typed into. */
    std::unique_ptr<Tessary::TextFieldKeyboardFocus> textFieldFocus;

private:
    /** True while a dialog covers the editor or text is being typed: shortcuts then do nothing. */
    bool areKeyCommandsBlocked() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TessaryAudioProcessorEditor)
};
