#include "TessaryAudioProcessorEditor.h"

#include "core/ProjectCodec.h"
#include "core/ProjectEquality.h"
#include "core/ProjectFile.h"
#include "editor/ProjectFiles.h"
#include "editor/StagedFileStream.h"
#include "plugin/TessaryAudioProcessor.h"
#include "services/PrivateFiles.h"

#include <algorithm>

namespace
{
constexpr juce::uint32 dirtyCheckIntervalMs = 500;

const juce::String& bullet()
{
    static const juce::String text (juce::CharPointer_UTF8 ("\xe2\x80\xa2"));
    return text;
}

bool naturallyBefore (const juce::String& a, const juce::String& b)
{
    return a.compareNatural (b, false) < 0;
}

// What the file systems here take as one name, and what ".json" needs of it.
constexpr size_t maxFileNameBytes = 255;
constexpr size_t extensionBytes = 5;
} // namespace

//==============================================================================
namespace Tessary::ProjectFiles
{

std::vector<juce::File> getSortedProjectFiles (const juce::File& folder)
{
    if (! folder.isDirectory())
        return {};

    // The framework's wildcard ignores letter case; file names here do not.
    std::vector<juce::File> files;

    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*.json"))
        if (file.getFileName().endsWith (".json"))
            files.push_back (file);

    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
    {
        return naturallyBefore (a.getFileNameWithoutExtension(), b.getFileNameWithoutExtension());
    });

    return files;
}

ProjectLibraryOverlay::ProjectEntry makeProjectEntry (const juce::File& file)
{
    ProjectFileDocument document;
    juce::String revision;

    if (loadProjectFile (file, document, revision).wasOk())
        return { file, document.name, document.description };

    return { file, file.getFileNameWithoutExtension(), {} };
}

std::vector<ProjectLibraryOverlay::ProjectEntry> makeProjectEntries (const std::vector<juce::File>& files)
{
    std::vector<ProjectLibraryOverlay::ProjectEntry> entries;
    entries.reserve (files.size());

    for (const auto& file : files)
        entries.push_back (makeProjectEntry (file));

    std::sort (entries.begin(), entries.end(), [] (const auto& a, const auto& b) { return naturallyBefore (a.name, b.name); });
    return entries;
}

juce::File fileForProjectName (const juce::File& folder, const juce::String& name)
{
    const auto legal = juce::File::createLegalFileName (name.trim());

    // "." and ".." would name the folder itself or its parent.
    if (legal.isEmpty() || legal.containsOnly ("."))
        return {};

    // The framework's extension rule (everything from the last dot on gives way to ".json"),
    // applied to the name alone: a leading "~" then stays a plain character of the file name
    // instead of being read as a home folder.
    const auto lastDot = legal.lastIndexOfChar ('.');
    auto baseName = lastDot >= 0 ? legal.substring (0, lastDot) : legal;

    // The framework shortens by characters; the file system counts bytes.
    while (baseName.getNumBytesAsUTF8() > maxFileNameBytes - extensionBytes)
        baseName = baseName.dropLastCharacters (1);

    const auto fileName = baseName + ".json";
    const juce::File target (folder.getFullPathName() + juce::File::getSeparatorString() + fileName);

    if (target.getParentDirectory() != folder || target.getFileName() != fileName)
        return {};

    return target;
}

ExpectedFile ExpectedFile::of (const juce::File& file, ProjectFileDocument& document)
{
    // Which file it is, first: the revision read after it describes that file or a later one.
    ExpectedFile expected { {}, StagedFileStream::Identity::of (file) };
    loadProjectFile (file, document, expected.revision);
    return expected;
}

bool ExpectedFile::isMetBy (const juce::File& file) const
{
    if (revision.isNotEmpty())
        return hasProjectFileRevision (file, revision);

    return identity.has_value() && StagedFileStream::Identity::of (file) == identity;
}

juce::Result saveProjectFile (const juce::File& target, const ProjectFileDocument& document, const Project& project,
                              const std::optional<StagedFileStream::Identity>& replacing, ProjectSaveWorker& diskWorker,
                              ProjectSaveWorker& hashWorker, juce::String& revision)
{
    StagedFileStream text (target, diskWorker, hashWorker, ProjectCodec::maxJsonBytes + 65536);

    if (! text.openedOk())
        return juce::Result::fail ("Could not save project.");

    // One line: it holds no line break, so the file has no line end either. Written straight from
    // the project: the same bytes as the envelope object would give.
    if (const auto built = writeProjectFileText (document, project, text); built.failed())
        return built;

    switch (text.commit (replacing))
    {
        case StagedFileStream::Outcome::committed:
            break;

        case StagedFileStream::Outcome::nameTaken:
            // A folder or the like standing there is no project that could be asked about.
            return juce::Result::fail (target.existsAsFile() ? projectExistsRefusal : "Could not save project.");

        case StagedFileStream::Outcome::targetChanged:
            return juce::Result::fail (target.existsAsFile() ? projectChangedRefusal : projectDeletedRefusal);

        case StagedFileStream::Outcome::failed:
            return juce::Result::fail ("Could not save project.");
    }

    // The revision of what was written: a second read could take in another writer's bytes.
    revision = text.getSha256();
    return juce::Result::ok();
}

} // namespace Tessary::ProjectFiles

//==============================================================================
juce::File TessaryAudioProcessorEditor::getProjectDirectory() const
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("HALVERN")
        .getChildFile ("Tessary")
        .getChildFile ("projects");
}

juce::String TessaryAudioProcessorEditor::writeProjectFileNow (const juce::String& name, const juce::String& description,
                                                               const juce::File& file, bool overwrite,
                                                               const std::optional<Tessary::ProjectFiles::ExpectedFile>& asked)
{
    const auto nameT = name.trim();
    const auto descriptionT = description.trim();

    if (nameT.isEmpty())
        return "Project name required.";

    // Only files directly in the library folder are written.
    if (file.getParentDirectory() != getProjectDirectory() || file.getFileName().isEmpty())
        return "Could not save project.";

    if (! halvern::PrivateFiles::createFolder (file.getParentDirectory()))
        return "Could not create project folder.";

    // Which file stands there now: the one the save may replace, and nothing that comes later.
    const auto found = Tessary::ProjectFiles::StagedFileStream::Identity::of (file);
    const auto existed = file.existsAsFile();

    // What the file must still hold: the bytes last loaded or saved here, and what it held when
    // the user was asked about replacing it.
    std::vector<Tessary::ProjectFiles::ExpectedFile> expectations;

    // Set when the file holds exactly the bytes last loaded or saved here, whose id is known.
    juce::String projectId;

    if (currentProjectFile.getFullPathName().isNotEmpty() && currentProjectFile.getFullPathName() == file.getFullPathName()
        && currentProjectRevision.isNotEmpty())
    {
        expectations.push_back ({ currentProjectRevision, std::nullopt });
        projectId = currentProjectId;
    }

    // The open project's own file asked about holds the same revision: one read and hash does.
    if (asked.has_value() && (expectations.empty() || asked->revision != currentProjectRevision))
        expectations.push_back (*asked);

    if (! expectations.empty())
    {
        if (! existed)
            return Tessary::ProjectFiles::projectDeletedRefusal;

        for (const auto& expected : expectations)
            if (! expected.isMetBy (file))
                return Tessary::ProjectFiles::projectChangedRefusal;

        // Changed while it was being read: what was read is not what would be replaced.
        if (Tessary::ProjectFiles::StagedFileStream::Identity::of (file) != found)
            return Tessary::ProjectFiles::projectChangedRefusal;
    }

    if (! overwrite && existed)
        return Tessary::ProjectFiles::projectExistsRefusal;

    // A published project passed validation, so it reads back as written: only a project from
    // elsewhere is decoded again first.
    auto project = processorRef.getProjectSnapshot();

    if (project == nullptr)
    {
        Tessary::Project decoded;

        if (const auto result = Tessary::ProjectCodec::fromVar (Tessary::ProjectCodec::toVar (processorRef.getProjectCopy()), decoded);
            result.failed())
            return "Current project is invalid: " + result.getErrorMessage();

        project = std::make_shared<const Tessary::Project> (std::move (decoded));
    }

    if (existed && projectId.isEmpty())
    {
        Tessary::ProjectFileDocument previous;
        juce::String previousRevision;

        if (Tessary::loadProjectFile (file, previous, previousRevision).wasOk())
            projectId = previous.projectId;
    }

    if (projectId.isEmpty())
        projectId = juce::Uuid().toDashedString().toLowerCase();

    Tessary::ProjectFileDocument document;
    document.projectId = projectId;
    document.name = nameT;
    document.description = descriptionT;

    juce::String revision;

    if (const auto saved = Tessary::ProjectFiles::saveProjectFile (file, document, *project, existed ? found : std::nullopt,
                                                                   saveDiskWorker, saveHashWorker, revision);
        saved.failed())
        return saved.getErrorMessage();

    currentProjectFile = file;
    currentProjectRevision = revision;
    currentProjectId = projectId;
    currentProjectName = nameT;
    currentProjectDescription = descriptionT;
    processorRef.writeProjectChanges();
    markCurrentProjectClean();

    showStatus ((existed ? "Project overwritten: " : "Project saved: ") + nameT);

    if (libraryOverlay != nullptr)
    {
        libraryOverlay->statusLabel.setText ((existed ? "Overwritten: " : "Saved: ") + nameT, juce::dontSendNotification);
        libraryOverlay->statusLabel.setColour (juce::Label::textColourId, TessaryTheme::Mocha::green);
        libraryOverlay->setProjectsKeepingSelection (
            Tessary::ProjectFiles::makeProjectEntries (Tessary::ProjectFiles::getSortedProjectFiles (getProjectDirectory())),
            file.getFullPathName());
        markProjectInLibrary (false);
    }

    return {};
}

bool TessaryAudioProcessorEditor::loadProjectFile (const juce::File& file)
{
    Tessary::ProjectFileDocument document;
    juce::String revision;

    if (const auto read = Tessary::loadProjectFile (file, document, revision); read.failed())
    {
        showError (read.getErrorMessage());

        if (libraryOverlay != nullptr)
        {
            libraryOverlay->statusLabel.setText (read.getErrorMessage(), juce::dontSendNotification);
            libraryOverlay->statusLabel.setColour (juce::Label::textColourId, TessaryTheme::Mocha::red);
        }

        return false;
    }

    // The reader has decoded the project already: it loads.
    if (const auto applied = processorRef.applyPortableProject (document.project, false); applied.failed())
    {
        showError (applied.getErrorMessage());
        return false;
    }

    processorRef.undoManager.clearUndoHistory();
    processorRef.notifyActiveSectionToHost();
    currentProjectFile = file;
    currentProjectRevision = revision;
    currentProjectId = document.projectId;
    currentProjectName = document.name;
    currentProjectDescription = document.description;
    processorRef.writeProjectChanges();
    selectedPatternIndex = 0;
    syncFromProject();
    repaint();
    markCurrentProjectClean();
    showStatus ("Project loaded: " + document.name);
    return true;
}

void TessaryAudioProcessorEditor::markCurrentProjectClean()
{
    // The processor publishes only projects that passed validation, so its snapshot always has
    // a saved form; it is kept as it is and compared by structure.
    cleanProject = processorRef.getProjectSnapshot();

    if (cleanProject == nullptr)
        cleanProject = std::make_shared<const Tessary::Project> (processorRef.getProjectCopy());

    // Everything the mark and Write/Revert show is brought up to date at once: after a save or
    // a load nothing stale waits for the next timed check.
    refreshProjectDirtyState (true);
}

bool TessaryAudioProcessorEditor::isCurrentProjectDirty() const
{
    if (cleanProject == nullptr)
        return true;

    const auto current = processorRef.getProjectSnapshot();

    if (current == cleanProject)
        return false;

    // Saving does not keep the active Section, so choosing another one is no unsaved change.
    const Tessary::ProjectComparison exceptActiveSection { true, false };

    if (current == nullptr)
        return ! Tessary::projectsEqual (*cleanProject, processorRef.getProjectCopy(), exceptActiveSection);

    return ! Tessary::projectsEqual (*cleanProject, *current, exceptActiveSection);
}

void TessaryAudioProcessorEditor::refreshProjectDirtyState (bool force)
{
    const auto now = juce::Time::getMillisecondCounter();

    if (! force && lastDirtyCheckMs != 0 && (juce::uint32) (now - lastDirtyCheckMs) < dirtyCheckIntervalMs)
        return;

    auto current = processorRef.getProjectSnapshot();
    auto written = processorRef.getEditBaseline();

    // Snapshots never change in place: the same two objects give the same answers as last time.
    if (! force && current != nullptr && current == evaluatedProject && written == evaluatedWrittenProject)
        return;

    projectDirty = isCurrentProjectDirty();

    showWriteRevertState();

    lastDirtyCheckMs = now;
    evaluatedProject = std::move (current);
    evaluatedWrittenProject = std::move (written);
    projectsButton.setButtonText (projectDirty ? "Projects " + bullet() : juce::String ("Projects"));
    markProjectInLibrary (projectDirty);
}

void TessaryAudioProcessorEditor::markProjectInLibrary (bool modified)
{
    if (libraryOverlay == nullptr)
        return;

    libraryOverlay->currentProjectPath = currentProjectFile.getFullPathName();
    libraryOverlay->currentProjectModified = modified;
    libraryOverlay->updateProjectButtonLabels();
    libraryOverlay->updateProjectButtonColours();
}
