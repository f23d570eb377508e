#pragma once

#include "export/MidiFileSaveController.h"
#include "kit/ClipboardTextEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace halvern
{

/** The content of the save window: a compact folder browser with the locations and recent
    export folders in a sidebar, an editable folder path, the file-name field, a status line for
    errors, Save and Cancel, and an inline prompt for the overwrite question and for naming a new
    folder. It hands the chosen file, or an empty file to cancel, to the selection callback.
    Folder contents are read on a thread of its own, never on the message thread. */
class SaveBrowser : public juce::Component,
                    public juce::FileBrowserListener,
                    public juce::KeyListener,
                    public ClipboardTextEditor::ProblemDisplay
{
public:
    enum PromptMode : int
    {
        None = 0,
        ConfirmOverwrite = 1,
        NewFolder = 2
    };

    SaveBrowser (const juce::File& defaultFile, MidiFileSaveController::Presentation,
                 std::function<void (juce::File)> onSelect, const juce::Array<juce::File>& recentFolders);
    ~SaveBrowser() override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&, juce::Component*) override;
    void selectionChanged() override;
    void fileClicked (const juce::File&, const juce::MouseEvent&) override;
    void fileDoubleClicked (const juce::File&) override;
    void browserRootChanged (const juce::File&) override;

    bool navigate (const juce::File& folder);
    void addLocation (const juce::String& name, const juce::File& folder);

    void openPrompt (PromptMode, const juce::String& title, const juce::String& message, const juce::String& acceptText);
    void closePrompt();
    void setStatus (const juce::String& text, bool isError);
    /** A field's clipboard problem, on the status line as an error. */
    void showClipboardProblem (const juce::String& message) override;
    void focusFileName();

    /** Puts the keyboard focus where the user works now: the open prompt, else the file name. */
    void focusCurrentField();

    void applyPathField();
    void commit();
    void acceptPrompt();
    void dismissPrompt();

    /** The selection callback; the save window replaces it when the controller asks again. */
    void setSelectionCallback (std::function<void (juce::File)> callback)   { onSelect = std::move (callback); }

    /** Asks whether the file may be replaced; "Replace" answers true, "Back" and Escape false.
        An earlier unanswered question is dropped uncalled. */
    void askToReplace (const juce::File&, std::function<void (bool)> answer);

    const juce::File& getCurrentFolder() const noexcept                      { return currentFolder; }
    PromptMode getPromptMode() const noexcept                                { return promptMode; }
    bool isFolderThreadRunning() const                                       { return folderThread.isThreadRunning(); }
    bool areHiddenFilesShown() const                                         { return ! directoryList.ignoresHiddenFiles(); }
    juce::FileListComponent& getFileList() noexcept                          { return fileList; }
    juce::DirectoryContentsList& getDirectoryList() noexcept                 { return directoryList; }

private:
    void selectFile (const juce::File&);
    void goUp();
    void openNewFolderPrompt();
    void cancelSave();
    void toggleHiddenFiles();
    void applyEnablement();
    void layoutPrompt();
    void setUpField (juce::TextEditor&, const juce::String& id);
    void setUpButton (juce::TextButton&, const juce::String& id, const juce::String& text);

    const MidiFileSaveController::Presentation presentation;
    juce::TimeSliceThread folderThread { "MIDI export folders" };
    juce::WildcardFileFilter fileFilter { "*.mid;*.midi", "*", "MIDI files" };
    juce::DirectoryContentsList directoryList { &fileFilter, folderThread };
    juce::FileListComponent fileList { directoryList };
    juce::File currentFolder;
    std::function<void (juce::File)> onSelect;
    std::function<void (bool)> promptAnswer;
    PromptMode promptMode = None;
    juce::Label titleLabel, descriptionLabel, locationsLabel, recentLabel, statusLabel;
    juce::Rectangle<int> filesArea;
    ClipboardTextEditor pathField, fileNameField;
    juce::TextButton upButton, newFolderButton, saveButton, cancelButton;
    juce::Viewport sidebar;
    juce::Component sidebarContent;
    juce::OwnedArray<juce::TextButton> locationButtons;
    juce::Label promptPanel, promptTitle, promptMessage;
    ClipboardTextEditor folderNameField;
    juce::TextButton promptAcceptButton, promptBackButton;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SaveBrowser)
    JUCE_DECLARE_NON_COPYABLE (SaveBrowser)
};

} // namespace halvern
