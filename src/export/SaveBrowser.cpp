/*
 * Builds a save-file browser: a folder listing read by its own background thread, a sidebar of
 * location buttons, a path field, a file-name field, a status line and Save/Cancel. navigate()
 * checks a folder and points the directory list at it, and commit() or cancelSave() hands a file,
 * or an empty File, to the selection callback. An inline prompt panel handles the overwrite
 * question and new-folder naming. While it is open, promptMode is not None, every other child is
 * disabled, and commit and most shortcuts are ignored. Every focusable child forwards its keys
 * here, so shortcuts work whichever field has focus.
 */
#include "export/SaveBrowser.h"

#include "export/ExportFileNames.h"

#include <unistd.h>

namespace halvern
{
namespace
{
// Height of the header band: paint fills exactly this strip, and resized lays the title row and
// the start of the body against it.
constexpr int headerHeight = 48;
// Fixed height of the prompt panel, which layoutPrompt centres vertically.
constexpr int promptHeight = 230;

// A folder counts as listable only if it is a directory and the process may both read and enter it
// (POSIX R_OK | X_OK), so an existing but unreadable folder is refused before the list is pointed
// at it.
bool canList (const juce::File& folder)
{
    return folder.isDirectory() && ::access (folder.getFullPathName().toRawUTF8(), R_OK | X_OK) == 0;
}

// Accepts only a single path component, so the result stays a direct child of the current folder:
// "a/b.mid", "." and ".." are all rejected.
bool isPlainName (const juce::String& name)
{
    return name.isNotEmpty() && name != "." && name != ".." && ! name.containsChar ('/');
}

// The parent of a filesystem root is the root itself, so "/" yields false and the Up button is
// disabled there.
bool hasParent (const juce::File& folder)
{
    return folder.getParentDirectory() != folder;
}
} // namespace

SaveBrowser::SaveBrowser (const juce::File& defaultFile, MidiFileSaveController::Presentation p,
                          std::function<void (juce::File)> selectionCallback, const juce::Array<juce::File>& recentFolders)
    : presentation (std::move (p)),
      onSelect (std::move (selectionCallback))
{
    // Makes this a keyboard focus container, so Tab moves focus among the browser's own children.
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);

    // Each label uses one string as both component ID and accessible title.
    auto setUpLabel = [this] (juce::Label& label, juce::Component& parent, const juce::String& id, const juce::String& text)
    {
        label.setComponentID (id);
        label.setTitle (id);
        label.setText (text, juce::dontSendNotification);
        parent.addAndMakeVisible (label);
    };

    setUpLabel (titleLabel, *this, "title", "Export MIDI");
    titleLabel.setFont (juce::Font (24.0f, juce::Font::bold));

    setUpLabel (descriptionLabel, *this, "description", presentation.title);
    descriptionLabel.setTooltip (presentation.title);
    descriptionLabel.setColour (juce::Label::textColourId, presentation.secondaryTextColour);
    // A scale of 1.0 forbids horizontal squeezing, so long text is cut off instead; the tooltip
    // above still carries the full text.
    descriptionLabel.setMinimumHorizontalScale (1.0f);

    setUpField (pathField, "path");
    pathField.setTooltip ("Folder path (Ctrl+L)");
    pathField.onReturnKey = [this] { applyPathField(); };

    setUpButton (upButton, "up", "Up");
    upButton.onClick = [this] { goUp(); };

    fileList.setComponentID ("files");
    fileList.setTitle ("files");
    fileList.setRowHeight (28);
    fileList.setOutlineThickness (0);
    fileList.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    addAndMakeVisible (fileList);

    sidebar.setComponentID ("sidebar");
    sidebar.setTitle ("sidebar");
    sidebar.setScrollBarsShown (true, false);
    sidebar.setViewedComponent (&sidebarContent, false);
    addAndMakeVisible (sidebar);

    setUpButton (newFolderButton, "new-folder", "New Folder");
    sidebarContent.addAndMakeVisible (newFolderButton);
    newFolderButton.onClick = [this] { openNewFolderPrompt(); };

    setUpLabel (locationsLabel, sidebarContent, "locations-label", "LOCATIONS");
    locationsLabel.setFont (juce::Font (11.0f, juce::Font::bold));
    setUpLabel (recentLabel, sidebarContent, "recent-label", "RECENT EXPORTS");
    recentLabel.setFont (juce::Font (11.0f, juce::Font::bold));
    // Hidden when there are no recent folders; resized also gives it empty bounds whenever there
    // are two or fewer location buttons.
    recentLabel.setVisible (! recentFolders.isEmpty());

    setUpField (fileNameField, "filename");
    fileNameField.setTitle ("File name");
    fileNameField.setTooltip ("MIDI file (.mid)");
    fileNameField.onReturnKey = [this] { commit(); };
    // Save is enabled only while a name is typed; commit still validates the name itself.
    fileNameField.onTextChange = [this] { saveButton.setEnabled (fileNameField.getText().isNotEmpty()); };

    setUpLabel (statusLabel, *this, "status", {});
    statusLabel.setJustificationType (juce::Justification::topLeft);
    statusLabel.setMinimumHorizontalScale (1.0f);

    setUpButton (saveButton, "save", "Save");
    saveButton.getProperties().set ("primary", true);
    saveButton.onClick = [this] { commit(); };

    setUpButton (cancelButton, "cancel", "Cancel");
    cancelButton.onClick = [this] { cancelSave(); };

    promptPanel.setComponentID ("prompt");
    promptPanel.setTitle ("prompt");
    // Added hidden; openPrompt shows it.
    addChildComponent (promptPanel);

    promptTitle.setFont (juce::Font (18.0f, juce::Font::bold));
    promptPanel.addAndMakeVisible (promptTitle);
    promptMessage.setJustificationType (juce::Justification::topLeft);
    promptMessage.setMinimumHorizontalScale (1.0f);
    promptPanel.addAndMakeVisible (promptMessage);

    setUpField (folderNameField, "folder-name");
    // Shown only in NewFolder mode (see openPrompt).
    promptPanel.addChildComponent (folderNameField);
    folderNameField.onReturnKey = [this] { acceptPrompt(); };

    setUpButton (promptAcceptButton, "prompt-accept", "Replace");
    promptAcceptButton.getProperties().set ("primary", true);
    promptPanel.addAndMakeVisible (promptAcceptButton);
    promptAcceptButton.onClick = [this] { acceptPrompt(); };

    setUpButton (promptBackButton, "prompt-back", "Back");
    promptPanel.addAndMakeVisible (promptBackButton);
    promptBackButton.onClick = [this] { dismissPrompt(); };

    // Registering this as key listener on each child routes their key presses through keyPressed
    // (key, component) to the shared shortcut handling.
    for (auto* component : std::initializer_list<juce::Component*> { &titleLabel, &descriptionLabel, &pathField, &upButton,
                                                                     &newFolderButton, &fileList, &sidebar, &locationsLabel,
                                                                     &recentLabel, &fileNameField, &statusLabel, &saveButton,
                                                                     &cancelButton, &folderNameField, &promptAcceptButton,
                                                                     &promptBackButton })
        component->addKeyListener (this);

    fileList.addListener (this);
    // Nested mouse listening lets right-clicks on the list's rows reach mouseDown, which opens the
    // hidden-files menu.
    fileList.addMouseListener (this, true);

    // Home and Documents must be the first two buttons: resized places indices 0 and 1 above the
    // recent-exports label and all later ones below it.
    addLocation ("Home", juce::File::getSpecialLocation (juce::File::userHomeDirectory));
    addLocation ("Documents", juce::File::getSpecialLocation (juce::File::userDocumentsDirectory));

    for (const auto& folder : recentFolders)
        addLocation (folder.getFileName(), folder);

    // Setting the text without notification skips onTextChange, so the Save button's state is set
    // explicitly on the next line.
    fileNameField.setText (defaultFile.getFileName(), false);
    saveButton.setEnabled (fileNameField.getText().isNotEmpty());

    // The thread starts before navigate sets the directory, so the first scan runs off the message
    // thread.
    folderThread.startThread (juce::Thread::Priority::low);
    // If the default file's folder cannot be listed, navigate only shows an error and
    // currentFolder stays empty.
    navigate (defaultFile.getParentDirectory());
    setSize (720, 520);
}

SaveBrowser::~SaveBrowser()
{
    fileList.removeMouseListener (this);
    fileList.removeListener (this);

    // The list leaves the thread first, so the thread has nothing left to finish and ends by
    // itself within the wait; it is never killed.
    directoryList.clear();
    folderThread.signalThreadShouldExit();
    folderThread.notify();
    folderThread.waitForThreadToExit (2000);

    // Detaches the viewport from sidebarContent without deleting it, since sidebarContent is a
    // member that is destroyed on its own.
    sidebar.setViewedComponent (nullptr, false);

    // OwnedArray::remove deletes each location button, back to front.
    for (int i = locationButtons.size(); --i >= 0;)
        locationButtons.remove (i);
}

void SaveBrowser::setUpField (juce::TextEditor& field, const juce::String& id)
{
    field.setComponentID (id);
    field.setTitle (id);
    field.setIndents (10, 6);
    // Return and Escape are consumed by the field itself rather than typed into it; Return reaches
    // onReturnKey.
    field.setEscapeAndReturnKeysConsumed (true);
    addAndMakeVisible (field);
}

void SaveBrowser::setUpButton (juce::TextButton& button, const juce::String& id, const juce::String& text)
{
    button.setComponentID (id);
    button.setTitle (id);
    button.setButtonText (text);
    addAndMakeVisible (button);
}

void SaveBrowser::addLocation (const juce::String& name, const juce::File& folder)
{
    auto* button = locationButtons.add (new juce::TextButton (name));
    button->setComponentID ("location");
    button->setTitle ("location");
    button->setTooltip (folder.getFullPathName());
    // The folder is captured by value, so the button keeps working after the caller's File goes
    // away.
    button->onClick = [this, folder] { navigate (folder); };
    button->addKeyListener (this);
    sidebarContent.addAndMakeVisible (button);
}

//==============================================================================
bool SaveBrowser::navigate (const juce::File& folder)
{
    // Refusing here keeps currentFolder, the list and the path field pointing at the last listable
    // folder. The false result tells callers such as commit that nothing changed.
    if (! canList (folder))
    {
        setStatus ("Cannot open folder: " + folder.getFullPathName(), true);
        return false;
    }

    currentFolder = folder;
    fileList.deselectAllFiles();
    // Lists both subfolders and files; fileFilter limits files to *.mid and *.midi but accepts
    // every folder.
    directoryList.setDirectory (folder, true, true);
    fileList.scrollToTop();
    pathField.setText (folder.getFullPathName(), false);
    setStatus ({}, true);
    // Up stays disabled while a prompt is open, and at a root.
    upButton.setEnabled (hasParent (folder) && promptMode == None);
    return true;
}

void SaveBrowser::goUp()
{
    navigate (currentFolder.getParentDirectory());
}

void SaveBrowser::showClipboardProblem (const juce::String& message)
{
    setStatus (message, true);
}

void SaveBrowser::setStatus (const juce::String& text, bool isError)
{
    // The layout only changes when the status line appears or disappears, because resized gives it
    // 52 px only when it has text.
    const auto hadText = statusLabel.getText().isNotEmpty();

    // The colour is set only for a non-empty error; other calls keep whatever colour was set last.
    if (isError && text.isNotEmpty())
        statusLabel.setColour (juce::Label::textColourId, presentation.errorColour);

    statusLabel.setText (text, juce::dontSendNotification);
    statusLabel.setTooltip (text);

    if (hadText != text.isNotEmpty())
    {
        resized();
        repaint();
    }
}

void SaveBrowser::applyPathField()
{
    auto text = pathField.getText().trim();

    // Only "~" and "~/..." are expanded; for example "~/Music" becomes the home path plus
    // "/Music". Forms such as "~other" pass through unchanged.
    if (text == "~" || text.startsWith ("~/"))
        text = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName() + text.substring (1);

    if (text.isEmpty())
    {
        setStatus ("Enter a folder path.", true);
        return;
    }

    // Relative text resolves against the current folder, so "sub" opens currentFolder/sub.
    navigate (juce::File::isAbsolutePath (text) ? juce::File (text) : currentFolder.getChildFile (text));
}

void SaveBrowser::commit()
{
    // Saving is blocked while a prompt is open.
    if (promptMode != None)
        return;

    // Path text that was typed but not applied is applied first. A failed navigate leaves the
    // typed text in place, so the second check stops the save with its error still shown.
    if (pathField.getText() != currentFolder.getFullPathName())
    {
        applyPathField();

        if (pathField.getText() != currentFolder.getFullPathName())
            return;
    }

    const auto name = fileNameField.getText();

    if (! isPlainName (name))
    {
        setStatus ("Enter a file name without /; use the path field to change folders.", true);
        return;
    }

    // A local copy keeps the function alive while it runs, even if it calls setSelectionCallback
    // and replaces onSelect.
    auto callback = onSelect;

    if (callback != nullptr)
        callback (ExportFileNames::childOf (currentFolder, name));
}

void SaveBrowser::cancelSave()
{
    auto callback = onSelect;

    if (callback != nullptr)
        callback (juce::File());
}

//==============================================================================
void SaveBrowser::selectionChanged()
{
    // Only a plain file copies its name into the field; selecting a folder changes nothing. The
    // notification makes onTextChange update the Save button.
    const auto selected = fileList.getSelectedFile (0);

    if (selected.existsAsFile())
        fileNameField.setText (selected.getFileName(), true);
}

// Single clicks need no handling; selectionChanged covers them.
void SaveBrowser::fileClicked (const juce::File&, const juce::MouseEvent&) {}

void SaveBrowser::fileDoubleClicked (const juce::File& file)
{
    // Double-clicking a folder enters it; double-clicking a file does nothing.
    if (file.isDirectory())
        navigate (file);
}

void SaveBrowser::browserRootChanged (const juce::File&) {}

//==============================================================================
void SaveBrowser::openPrompt (PromptMode mode, const juce::String& title, const juce::String& message, const juce::String& acceptText)
{
    promptMode = mode;

    // Disables every sibling so only the prompt responds; closePrompt re-enables them all.
    for (auto* child : getChildren())
        if (child != &promptPanel)
            child->setEnabled (false);

    promptTitle.setText (title, juce::dontSendNotification);
    promptMessage.setText (message, juce::dontSendNotification);
    promptMessage.setColour (juce::Label::textColourId, presentation.textColour);
    promptMessage.setTooltip (message);
    promptAcceptButton.setButtonText (acceptText);
    folderNameField.setVisible (mode == NewFolder);
    promptPanel.setVisible (true);
    promptPanel.toFront (false);
    // Relayout is needed because the message height depends on the mode.
    resized();
}

void SaveBrowser::closePrompt()
{
    promptMode = None;
    // An unanswered overwrite question is dropped here without being called.
    promptAnswer = nullptr;
    promptPanel.setVisible (false);

    for (auto* child : getChildren())
        child->setEnabled (true);

    // Blanket re-enabling would leave Up active at a root and Save active with an empty name;
    // applyEnablement restores those two.
    applyEnablement();
}

void SaveBrowser::applyEnablement()
{
    upButton.setEnabled (hasParent (currentFolder));
    saveButton.setEnabled (fileNameField.getText().isNotEmpty());
}

void SaveBrowser::askToReplace (const juce::File& file, std::function<void (bool)> answer)
{
    // Any earlier pending answer is discarded uncalled.
    promptAnswer = std::move (answer);
    openPrompt (ConfirmOverwrite, "Replace MIDI file?", file.getFullPathName(), "Replace");
    // Focus goes to Back, so pressing Return does not replace the file by accident.
    promptBackButton.grabKeyboardFocus();
}

void SaveBrowser::openNewFolderPrompt()
{
    folderNameField.clear();
    openPrompt (NewFolder, "New folder", "Create a folder in " + currentFolder.getFullPathName(), "Create");
    folderNameField.grabKeyboardFocus();
}

void SaveBrowser::focusFileName()
{
    fileNameField.grabKeyboardFocus();

    const auto text = fileNameField.getText();
    const auto lastDot = text.lastIndexOfChar ('.');

    // Selects the name's stem so typing replaces it but keeps the extension: for "take.mid",
    // lastDot is 4 and "take" is selected. For ".mid" (dot at 0) or a name without a dot,
    // everything is selected.
    if (lastDot >= 1)
        fileNameField.setHighlightedRegion ({ 0, lastDot });
    else
        fileNameField.selectAll();
}

void SaveBrowser::focusCurrentField()
{
    if (promptMode == NewFolder)
        folderNameField.grabKeyboardFocus();
    else if (promptMode == ConfirmOverwrite)
        promptBackButton.grabKeyboardFocus();
    else
        fileNameField.grabKeyboardFocus();
}

void SaveBrowser::acceptPrompt()
{
    if (promptMode == ConfirmOverwrite)
    {
        // Moving the answer out and clearing it before the call lets it call askToReplace again.
        // The prompt is not closed here; it stays open unless the answer closes it.
        auto answer = std::move (promptAnswer);
        promptAnswer = nullptr;

        if (answer != nullptr)
            answer (true);

        return;
    }

    if (promptMode != NewFolder)
        return;

    const auto name = folderNameField.getText();
    const auto target = ExportFileNames::childOf (currentFolder, name);
    juce::String problem;

    // The checks run in order, and createDirectory reports success as an empty error message.
    if (! isPlainName (name))
        problem = "Enter a folder name without /.";
    else if (target.exists())
        problem = "A file or folder with this name already exists.";
    else
        problem = target.createDirectory().getErrorMessage();

    // On any problem the prompt stays open with the reason in the error colour.
    if (problem.isNotEmpty())
    {
        promptMessage.setText (problem, juce::dontSendNotification);
        promptMessage.setTooltip (problem);
        promptMessage.setColour (juce::Label::textColourId, presentation.errorColour);
        return;
    }

    // The prompt is closed before navigating, so navigate enables Up from the new folder.
    closePrompt();
    navigate (target);
    focusFileName();
}

void SaveBrowser::dismissPrompt()
{
    if (promptMode == ConfirmOverwrite)
    {
        auto answer = std::move (promptAnswer);
        promptAnswer = nullptr;

        // When an answer is pending it receives false and the prompt stays open for it to close.
        // Without one, as in NewFolder mode, the prompt closes here.
        if (answer != nullptr)
        {
            answer (false);
            return;
        }
    }

    closePrompt();
    focusFileName();
}

//==============================================================================
bool SaveBrowser::keyPressed (const juce::KeyPress& key)
{
    // Escape is always consumed: with no prompt it cancels the whole save, otherwise it only
    // dismisses the prompt.
    if (key.isKeyCode (juce::KeyPress::escapeKey))
    {
        if (promptMode == None)
            cancelSave();
        else
            dismissPrompt();

        return true;
    }

    // The other shortcuts are off while a prompt is open.
    if (promptMode != None)
        return false;

    const auto modifiers = key.getModifiers();

    if (modifiers.isCtrlDown() && (key.getKeyCode() == 'L' || key.getKeyCode() == 'l'))
    {
        pathField.grabKeyboardFocus();
        pathField.selectAll();
        return true;
    }

    if (modifiers.isAltDown() && key.getKeyCode() == juce::KeyPress::upKey)
    {
        goUp();
        return true;
    }

    return false;
}

bool SaveBrowser::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    // Gives the same handling whichever child the key press came from.
    return keyPressed (key);
}

void SaveBrowser::toggleHiddenFiles()
{
    directoryList.setIgnoresHiddenFiles (! directoryList.ignoresHiddenFiles());
    // The refresh rescans the folder on folderThread with the new hidden-files setting.
    directoryList.refresh();
}

void SaveBrowser::mouseDown (const juce::MouseEvent& event)
{
    if (! event.mods.isRightButtonDown() || promptMode != None)
        return;

    // filesArea is in this component's coordinates, so the event, which arrives from the list's
    // children, is converted first.
    if (! filesArea.contains (event.getEventRelativeTo (this).getPosition()))
        return;

    juce::PopupMenu menu;
    menu.setLookAndFeel (&getLookAndFeel());
    // Item 1 is ticked while hidden files are shown.
    menu.addItem (1, "Show Hidden Files", true, ! directoryList.ignoresHiddenFiles());

    const auto screenPosition = event.getScreenPosition();
    const auto options = juce::PopupMenu::Options()
                             .withTargetComponent (&fileList)
                             .withTargetScreenArea ({ screenPosition.x, screenPosition.y, 1, 1 })
                             .withParentComponent (this)
                             .withDeletionCheck (*this)
                             .withMinimumWidth (210)
                             .withStandardItemHeight (30);

    // SafePointer guards against the browser being deleted before the menu answers. The promptMode
    // check ignores the choice if a prompt opened meanwhile.
    menu.showMenuAsync (options, [safeThis = juce::Component::SafePointer<SaveBrowser> (this)] (int result)
    {
        if (result == 1 && safeThis != nullptr && safeThis->promptMode == None)
            safeThis->toggleHiddenFiles();
    });

    // The theme rounds the menu's corners; they only show through a window that is not opaque.
    if (auto* menuWindow = juce::Component::getCurrentlyModalComponent())
        if (isParentOf (menuWindow))
            menuWindow->setOpaque (false);
}

//==============================================================================
void SaveBrowser::paint (juce::Graphics& g)
{
    g.fillAll (presentation.windowColour);
    g.setColour (presentation.headerColour);
    g.fillRect (0, 0, getWidth(), headerHeight);

    g.setColour (presentation.outlineColour.withAlpha (0.45f));
    // Separator drawn 12 px right of the sidebar, from the sidebar's top to the bottom of the
    // file-name field.
    g.drawVerticalLine (sidebar.getRight() + 12, (float) sidebar.getY(), (float) fileNameField.getBottom());

    // Inset by half a pixel so the 1 px outline falls on pixel centres; width and height clamp at
    // 0 for tiny sizes.
    const auto panel = juce::Rectangle<float> ((float) filesArea.getX() + 0.5f, (float) filesArea.getY() + 0.5f,
                                               juce::jmax (0.0f, (float) filesArea.getWidth() - 1.0f),
                                               juce::jmax (0.0f, (float) filesArea.getHeight() - 1.0f));
    g.setColour (presentation.fieldColour);
    g.fillRoundedRectangle (panel, 6.0f);
    g.setColour (presentation.outlineColour);
    g.drawRoundedRectangle (panel, 6.0f, 1.0f);
}

void SaveBrowser::resized()
{
    const auto width = getWidth();
    const auto height = getHeight();

    auto row = juce::Rectangle<int> (0, 0, width, headerHeight).reduced (20, 8);
    // The title takes only its measured width plus 10 px, capped at the row width; the description
    // gets what is left.
    const auto titleWidth = (int) std::ceil (titleLabel.getFont().getStringWidthFloat (titleLabel.getText())) + 10;
    titleLabel.setBounds (row.removeFromLeft (juce::jmin (row.getWidth(), titleWidth)));
    row.removeFromLeft (12);
    descriptionLabel.setBounds (row);

    // The body starts below the header, with 12 px trimmed at the top, 20 px at the bottom and 20
    // px on each side.
    auto body = juce::Rectangle<int> (0, headerHeight, width, height - headerHeight).withTrimmedTop (12).withTrimmedBottom (20).reduced (20, 0);

    auto left = body.removeFromLeft (150);
    body.removeFromLeft (24);
    const auto scrollBar = sidebar.getScrollBarThickness();
    // The 72 px footer holds Cancel (32 px), an 8 px gap, then Save at +40. Both are narrowed by
    // the scrollbar width to line up with the sidebar content.
    auto footer = left.removeFromBottom (72);
    const auto buttonWidth = juce::jmax (0, footer.getWidth() - scrollBar);
    cancelButton.setBounds (footer.getX(), footer.getY(), buttonWidth, juce::jmin (32, footer.getHeight()));
    saveButton.setBounds (footer.getX(), footer.getY() + 40, buttonWidth, juce::jmax (0, juce::jmin (32, footer.getHeight() - 40)));
    sidebar.setBounds (left.withTrimmedBottom (12));

    auto right = body;
    fileNameField.setBounds (right.removeFromBottom (32));

    // The status line gets 52 px plus an 8 px gap only when it has text.
    if (statusLabel.getText().isNotEmpty())
    {
        right.removeFromBottom (8);
        statusLabel.setBounds (right.removeFromBottom (52));
    }
    else
    {
        statusLabel.setBounds ({});
    }

    right.removeFromBottom (12);
    auto pathRow = right.removeFromTop (32);
    upButton.setBounds (pathRow.removeFromRight (48));
    pathRow.removeFromRight (6);
    pathField.setBounds (pathRow);
    right.removeFromTop (8);
    filesArea = right;
    fileList.setBounds (filesArea.reduced (6));

    const auto contentWidth = juce::jmax (0, sidebar.getWidth() - scrollBar);
    newFolderButton.setBounds (0, 0, contentWidth, 32);
    locationsLabel.setBounds (0, 40, contentWidth, 18);
    // Sidebar content: New Folder at 0–32, the label at 40–58, Home at 58 and Documents at 90,
    // ending at 118. Recent buttons start at 144 in 32 px steps, so a third location sits at
    // 144–172 and sets the height to 172.
    auto contentHeight = 118;

    for (int i = 0; i < locationButtons.size(); ++i)
    {
        if (i < 2)
        {
            locationButtons[i]->setBounds (0, 58 + 32 * i, contentWidth, 28);
            continue;
        }

        locationButtons[i]->setBounds (0, 144 + 32 * (i - 2), contentWidth, 28);
        contentHeight = locationButtons[i]->getBottom();
    }

    recentLabel.setBounds (locationButtons.size() > 2 ? juce::Rectangle<int> (0, 126, contentWidth, 18) : juce::Rectangle<int>());
    sidebarContent.setSize (contentWidth, contentHeight);

    layoutPrompt();
}

void SaveBrowser::layoutPrompt()
{
    const auto width = getWidth();
    // The margin is width/12, capped at 55: 720 px gives 60, so 55; 480 px gives 40.
    const auto margin = juce::jmin (width / 12, 55);
    // Centred vertically: at height 520 the panel sits at (520 − 230) / 2 = 145.
    promptPanel.setBounds (margin, (getHeight() - promptHeight) / 2, juce::jmax (0, width - 2 * margin), promptHeight);

    auto inner = promptPanel.getLocalBounds().reduced (20);
    promptTitle.setBounds (inner.removeFromTop (30));
    inner.removeFromTop (10);
    // The message is shorter when the folder-name field is shown below it.
    promptMessage.setBounds (inner.removeFromTop (promptMode == NewFolder ? 40 : 90));
    folderNameField.setBounds (inner.removeFromTop (32));
    // The button row is at most 32 px tall, with Accept at the right and Back 10 px to its left.
    auto buttons = inner.removeFromBottom (juce::jmin (32, inner.getHeight()));
    promptAcceptButton.setBounds (buttons.removeFromRight (104));
    buttons.removeFromRight (10);
    promptBackButton.setBounds (buttons.removeFromRight (104));
}

} // namespace halvern
