/*
 * Connects the project library card, the JSON editor and the unsaved-changes card to the processor
 * and the projects folder. The library card saves, loads, deletes and opens the folder through
 * callbacks set in configureProjectTools. Saving works out which file a name belongs to and asks
 * before overwriting; loading a dirty project first goes through the unsaved-changes card. Edited
 * JSON is checked, decoded, re-encoded and decoded again, then prepared as a project that a
 * returned function applies later, so the preparation can stop between stages.
 */
#include "TessaryAudioProcessorEditor.h"

#include "core/JsonInputGuard.h"
#include "core/ProjectCodec.h"
#include "editor/cards/ProjectCard.h"
#include "editor/ProjectFiles.h"
#include "kit/DesktopOpener.h"
#include "plugin/TessaryAudioProcessor.h"
#include "services/PrivateFiles.h"

namespace
{
// This is 4 * 1024 * 1024 bytes measured as UTF-8, matching the 4 MB refusal message.
constexpr size_t maxEditedJsonBytes = 4194304;

// Does nothing without a card, so callers pass libraryOverlay.get() without checking it.
void showOnCard (ProjectLibraryOverlay* library, const juce::String& text, juce::Colour colour)
{
    if (library == nullptr)
        return;

    library->statusLabel.setText (text, juce::dontSendNotification);
    library->statusLabel.setColour (juce::Label::textColourId, colour);
}

void closeLibrary (ProjectLibraryOverlay* library)
{
    if (library == nullptr)
        return;

    // Clears any pending confirmation and its action along with hiding the card.
    library->confirmationActive = false;
    library->pendingConfirmAction = nullptr;
    library->setVisible (false);
}

std::vector<ProjectLibraryOverlay::ProjectEntry> listLibrary (const juce::File& folder)
{
    return Tessary::ProjectFiles::makeProjectEntries (Tessary::ProjectFiles::getSortedProjectFiles (folder));
}
} // namespace

void TessaryAudioProcessorEditor::configureProjectTools()
{
    // The overlays are added with addChildComponent, so they start hidden until opened.
    jsonOverlay = std::make_unique<ProjectJsonOverlay>();
    jsonOverlay->onApplyJson = [this] (const juce::String& text) { return applyProjectJson (text); };
    jsonOverlay->onPrepareJson = [this] (const juce::String& text, const std::function<bool()>& shouldStop)
    {
        return prepareProjectJson (text, shouldStop);
    };
    addChildComponent (*jsonOverlay);

    libraryOverlay = std::make_unique<ProjectLibraryOverlay>();
    libraryOverlay->onSaveProject = [this] (const juce::String& name, const juce::String& description)
    {
        saveProjectToLibrary (name, description);
    };
    // Loading goes through the unsaved-changes check instead of calling loadProjectFile directly.
    libraryOverlay->onLoadProject = [this] (const juce::File& file) { runAfterProjectDirtyDecision (file); };
    libraryOverlay->onDeleteProject = [this] (const juce::File& file) { deleteProjectFile (file); };
    libraryOverlay->onOpenProjectsFolder = [this] { openProjectsFolder(); };
    addChildComponent (*libraryOverlay);

    dirtyOverlay = std::make_unique<ProjectDirtyOverlay>();
    addChildComponent (*dirtyOverlay);

    projectsButton.onClick = [this] { openProjectLibrary(); };
    jsonButton.onClick = [this] { openProjectJson(); };
}

//==============================================================================
void TessaryAudioProcessorEditor::openProjectLibrary()
{
    if (libraryOverlay == nullptr)
        return;

    // Dirty state is refreshed first so the card's labels and colours reflect the current modified
    // flag.
    refreshProjectDirtyState (true);
    auto entries = listLibrary (getProjectDirectory());
    libraryOverlay->currentProjectPath = currentProjectFile.getFullPathName();
    libraryOverlay->currentProjectModified = projectDirty;
    libraryOverlay->updateProjectButtonLabels();
    libraryOverlay->updateProjectButtonColours();
    // An empty File is passed when the current project has no file on disk.
    libraryOverlay->open (std::move (entries), currentProjectFile.existsAsFile() ? currentProjectFile : juce::File());
}

void TessaryAudioProcessorEditor::openProjectJson()
{
    if (jsonOverlay == nullptr)
        return;

    // The snapshot never changes: it is written out on the card's worker as it is now.
    auto snapshot = processorRef.getProjectSnapshot();

    // Without a processor snapshot, a copy of the project is made and shared in the same way.
    if (snapshot == nullptr)
        snapshot = std::make_shared<const Tessary::Project> (processorRef.getProjectCopy());

    // The lambda shares ownership of the snapshot, keeping it alive until the card's worker has
    // encoded it.
    jsonOverlay->open ([snapshot] { return Tessary::ProjectCodec::toJson (*snapshot); });
}

//==============================================================================
void TessaryAudioProcessorEditor::saveProjectToLibrary (const juce::String& name, const juce::String& description)
{
    const auto nameT = name.trim();
    const auto folder = getProjectDirectory();
    // An empty File here means the name cannot become a project file; both the status line and the
    // card report that.
    auto target = Tessary::ProjectFiles::fileForProjectName (folder, nameT);

    if (target == juce::File())
    {
        showError ("Project name required");
        showOnCard (libraryOverlay.get(), "Project name required", TessaryTheme::Mocha::red);
        return;
    }

    if (! halvern::PrivateFiles::createFolder (folder))
    {
        showError ("Could not create project folder");
        showOnCard (libraryOverlay.get(), "Could not create project folder", TessaryTheme::Mocha::red);
        return;
    }

    // A project keeps its file under its name, whatever that file is called.
    if (currentProjectFile.existsAsFile() && nameT.equalsIgnoreCase (currentProjectName))
    {
        target = currentProjectFile;
    }
    else
    {
        // Otherwise, a library file whose stored name matches ignoring case is reused; if none
        // matches, the file derived from the name stays the target.
        for (const auto& file : Tessary::ProjectFiles::getSortedProjectFiles (folder))
        {
            if (Tessary::ProjectFiles::makeProjectEntry (file).name.equalsIgnoreCase (nameT))
            {
                target = file;
                break;
            }
        }
    }

    // An existing target goes through the overwrite question, and a new one is written directly.
    saveProjectFile (nameT, description, target, target.existsAsFile());
}

void TessaryAudioProcessorEditor::saveProjectFile (const juce::String& name, const juce::String& description,
                                                   const juce::File& file, bool overwrite)
{
    const auto showRefusal = [this] (const juce::String& refusal)
    {
        showError (refusal);
        showOnCard (libraryOverlay.get(), refusal, TessaryTheme::Mocha::red);
    };

    // Without a library card there is nowhere to ask, so an overwrite is written directly.
    if (overwrite && libraryOverlay != nullptr)
    {
        // What the question is about: confirming replaces that, and nothing put there since.
        Tessary::ProjectFileDocument document;
        auto asked = Tessary::ProjectFiles::ExpectedFile::of (file, document);

        // Names that differ only after their last dot share a file: ask about the project that is
        // really replaced.
        auto replaced = asked.revision.isNotEmpty() ? document.name : file.getFileNameWithoutExtension();

        // Falls back to the typed name when the file gives none or names the same project, so the
        // question never shows an empty name.
        if (replaced.isEmpty() || replaced.equalsIgnoreCase (name.trim()))
            replaced = name.trim();

        // The action runs only if the user confirms, and any refusal it returns is reported like a
        // direct save's.
        libraryOverlay->openConfirmation ("Overwrite existing project \"" + replaced + "\"?", "Overwrite",
                                          [this, name, description, file, showRefusal, asked = std::move (asked)]
                                          {
                                              if (const auto refusal = writeProjectFileNow (name, description, file, true, asked);
                                                  refusal.isNotEmpty())
                                                  showRefusal (refusal);
                                          },
                                          false);
        return;
    }

    // writeProjectFileNow returns an empty string on success and refusal text otherwise. The retry
    // below recurses at most once, because it passes overwrite as true and then takes the
    // confirmation branch.
    const auto refusal = writeProjectFileNow (name, description, file, overwrite);

    // Another instance made the file while this one saved: asked as if it had been there first.
    if (! overwrite && refusal == Tessary::ProjectFiles::projectExistsRefusal && libraryOverlay != nullptr)
        saveProjectFile (name, description, file, true);
    else if (refusal.isNotEmpty())
        showRefusal (refusal);
}

void TessaryAudioProcessorEditor::runAfterProjectDirtyDecision (const juce::File& file)
{
    // The library closes only after a successful load, so a failed load leaves the card open.
    const auto proceed = [this, file]
    {
        if (loadProjectFile (file))
            closeLibrary (libraryOverlay.get());
    };

    if (! isCurrentProjectDirty())
    {
        proceed();
        return;
    }

    // When the project is dirty and there is no card to ask, the load is refused rather than the
    // changes discarded.
    if (dirtyOverlay == nullptr)
    {
        showError ("Save or discard the current project first");
        return;
    }

    auto& card = *dirtyOverlay;
    const auto exists = currentProjectFile.existsAsFile();
    auto base = currentProjectName.trim();

    // An unnamed saved project uses its file name. A project named "Song" suggests "Song Copy",
    // and an unnamed unsaved one suggests "Untitled Project".
    if (base.isEmpty() && exists)
        base = currentProjectFile.getFileNameWithoutExtension();

    // Saving over the current file is offered only while that file still exists.
    card.canSaveCurrent = exists;
    card.suggestedName = base.isNotEmpty() ? base + " Copy" : juce::String ("Untitled Project");
    card.suggestedDescription = currentProjectDescription;

    // Each save callback returns its refusal text to the card and loads the chosen file only after
    // a successful save, which is signalled by an empty string.
    card.onSaveCurrent = [this, proceed]() -> juce::String
    {
        if (currentProjectFile.getFullPathName().isEmpty())
            return "No current project to save.";

        auto name = currentProjectName.trim();

        if (name.isEmpty())
            name = currentProjectFile.getFileNameWithoutExtension();

        const auto refusal = writeProjectFileNow (name, currentProjectDescription, currentProjectFile, true);

        if (refusal.isEmpty())
            proceed();

        return refusal;
    };

    card.onSaveAsNew = [this, proceed] (const juce::String& name, const juce::String& description) -> juce::String
    {
        const auto target = Tessary::ProjectFiles::fileForProjectName (getProjectDirectory(), name.trim());

        if (target == juce::File())
            return "Project name required.";

        // Written with overwrite false, so an existing file under that name is not replaced
        // silently.
        const auto refusal = writeProjectFileNow (name.trim(), description, target, false);

        if (refusal.isEmpty())
            proceed();

        return refusal;
    };

    card.onProceed = proceed;
    card.mode = 0;
    card.errorLabel.setText ({}, juce::dontSendNotification);
    card.messageLabel.setText (base.isNotEmpty() ? "Save changes to \"" + base + "\" before loading another project?"
                                                 : juce::String ("Save this modified project before loading another project?"),
                               juce::dontSendNotification);

    Tessary::ProjectCard::show (card, &card);
}

void TessaryAudioProcessorEditor::deleteProjectFile (const juce::File& file)
{
    // The entry is read before deletion so that its name can still be shown afterwards.
    const auto entry = Tessary::ProjectFiles::makeProjectEntry (file);

    // Only a file of the library: deleteFile would also remove an empty folder.
    if (file.getParentDirectory() != getProjectDirectory() || file.isDirectory() || ! file.deleteFile())
    {
        showError ("Could not delete project");
        showOnCard (libraryOverlay.get(), "Could not delete project", TessaryTheme::Mocha::red);
        return;
    }

    // Deleting the open project's file forgets its file, revision, name and description and marks
    // the project clean.
    if (currentProjectFile.getFullPathName().isNotEmpty() && currentProjectFile.getFullPathName() == file.getFullPathName())
    {
        currentProjectFile = juce::File();
        currentProjectRevision = {};
        currentProjectName = {};
        currentProjectDescription = {};
        markCurrentProjectClean();
    }

    showStatus ("Project deleted: " + entry.name);

    if (libraryOverlay == nullptr)
        return;

    auto& library = *libraryOverlay;
    showOnCard (&library, "Deleted: " + entry.name, TessaryTheme::Mocha::green);

    // The selection is remembered by path, because the refreshed list may shift indices.
    const auto selectedPath = juce::isPositiveAndBelow (library.selectedIndex, (int) library.entries.size())
                                  ? library.entries[(size_t) library.selectedIndex].file.getFullPathName()
                                  : juce::String();
    library.setProjectsKeepingSelection (listLibrary (getProjectDirectory()), selectedPath);
    library.currentProjectPath = currentProjectFile.getFullPathName();
    library.currentProjectModified = projectDirty;
    library.updateProjectButtonLabels();
    library.updateProjectButtonColours();
}

void TessaryAudioProcessorEditor::openProjectsFolder()
{
    const auto folder = getProjectDirectory();

    // A failed creation is caught by the directory check that follows.
    if (! folder.isDirectory())
        halvern::PrivateFiles::createFolder (folder);

    if (folder.isDirectory())
        halvern::DesktopOpener::openInFileManager (folder);
    else
        showOnCard (libraryOverlay.get(), "Could not open project folder.", TessaryTheme::Mocha::red);
}

juce::Result TessaryAudioProcessorEditor::applyProjectJson (const juce::String& jsonText)
{
    // With a stop check that always answers false, every path returns a non-empty function, so it
    // is called at once to prepare and apply in one go.
    return prepareProjectJson (jsonText, [] { return false; })();
}

std::function<juce::Result()> TessaryAudioProcessorEditor::prepareProjectJson (const juce::String& jsonText,
                                                                               const std::function<bool()>& shouldStop)
{
    // Wraps a result in a function that returns it, so refusals and the real apply share one
    // return type; an empty function instead means the work was stopped.
    const auto refuse = [] (const juce::Result& result) { return [result] { return result; }; };

    if (jsonText.getNumBytesAsUTF8() > maxEditedJsonBytes)
        return refuse (juce::Result::fail ("Edited JSON exceeds the 4 MB project limit."));

    // Outside text: checked for size, nesting, numbers and UTF-8 before the recursive parser, and
    // taken whole: a second object or a stray tail after the first would otherwise be dropped.
    juce::var parsed;

    if (const auto result = Tessary::JsonInputGuard::parseWholeText (jsonText, parsed, Tessary::JsonInputGuard::projectLimits());
        result.failed())
        return refuse (result);

    // The framework's isObject() holds for arrays too.
    if (parsed.getDynamicObject() == nullptr)
        return refuse (juce::Result::fail ("Edited JSON root must be an object."));

    // Stop checks sit between the costly stages, and a stopped job returns an empty function.
    if (shouldStop())
        return {};

    Tessary::Project decoded;

    if (const auto result = Tessary::ProjectCodec::fromVar (parsed, decoded); result.failed())
        return refuse (result);

    // Releases the parsed tree before the re-encoded copy is built.
    parsed = juce::var();
    const auto project = Tessary::ProjectCodec::toVar (decoded);

    if (shouldStop())
        return {};

    {
        // Decoding the re-encoded form again checks that the project survives a round trip through
        // the codec before anything is prepared.
        Tessary::Project again;

        if (const auto result = Tessary::ProjectCodec::fromVar (project, again); result.failed())
            return refuse (result);
    }

    if (shouldStop())
        return {};

    // Held by shared_ptr so the returned function can be copied while still owning the prepared
    // project.
    auto prepared = std::make_shared<TessaryAudioProcessor::PreparedProject>();

    if (const auto result = processorRef.preparePortableProject (project, *prepared); result.failed())
        return refuse (result);

    if (shouldStop())
        return {};

    // Nothing is applied until the returned function runs; at that point the prepared project is
    // moved into the processor.
    return [this, prepared]
    {
        if (const auto result = processorRef.applyPreparedProject (std::move (*prepared), true); result.failed())
            return result;

        processorRef.writeProjectChanges();
        // After a successful apply, the selection returns to the first pattern, the editor resyncs
        // and the dirty state is recomputed.
        selectedPatternIndex = 0;
        syncFromProject();
        refreshProjectDirtyState (true);
        showStatus ("Project JSON applied");
        return juce::Result::ok();
    };
}
