#pragma once

#include "editor/cards/ProjectLibraryOverlay.h"
#include "core/ProjectFile.h"
#include "editor/ProjectSaveWorker.h"
#include "editor/StagedFileStream.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

/** The library folder's files as the editor lists, names and writes them. */
namespace Tessary::ProjectFiles
{

/** The folder's "*.json" files (not folders), sorted by base name in natural, case-insensitive
    order; empty when the folder does not exist. */
std::vector<juce::File> getSortedProjectFiles (const juce::File& folder);

/** The file's project name and description, or its base name and no description when it cannot
    be read as a project file. */
ProjectLibraryOverlay::ProjectEntry makeProjectEntry (const juce::File& file);

/** One entry per file, sorted by name in natural, case-insensitive order. */
std::vector<ProjectLibraryOverlay::ProjectEntry> makeProjectEntries (const std::vector<juce::File>& files);

/** The file a new project of this name gets in the folder: the legal file name with its last
    dot and what follows replaced by ".json", shortened at a character boundary where needed so
    that the file name takes at most 255 bytes. Empty when the name gives no usable name inside the
    folder (nothing legal is left, or only dots). */
juce::File fileForProjectName (const juce::File& folder, const juce::String& name);

inline constexpr const char* projectExistsRefusal = "Project already exists.";
inline constexpr const char* projectChangedRefusal = "Project changed outside Tessary. Reload it before saving.";
inline constexpr const char* projectDeletedRefusal = "Project was deleted outside Tessary. Save with a new name.";

/** What a save that replaces a file expects to find there: the revision of the project file it
    read, or, for a file that did not read as a project file, which file it was. */
struct ExpectedFile
{
    juce::String revision;
    std::optional<StagedFileStream::Identity> identity;

    /** The file as it is now; document receives its values when it reads as a project file. */
    static ExpectedFile of (const juce::File& file, ProjectFileDocument& document);

    /** True while the file still holds that revision (or, without one, is still that file). */
    bool isMetBy (const juce::File& file) const;
};

/** Writes the project file text of the document with the project as the target's new content
    (a StagedFileStream: a hidden file beside it, flushed to disk, then put under the target's
    name; on failure the target stays as it was) and gives the SHA-256 of the bytes written in
    revision. replacing is the file found under the name when the save began (StagedFileStream::
    commit): a new name is never put over a file that came meanwhile ("Project already exists."),
    and a found file that was changed or removed meanwhile is left alone ("Project changed outside
    Tessary. ..." or "Project was deleted outside Tessary. ..."). Fails with "Could not save
    project." when the file cannot be written, or with the text's own refusal. */
juce::Result saveProjectFile (const juce::File& target, const ProjectFileDocument& document, const Project& project,
                              const std::optional<StagedFileStream::Identity>& replacing, ProjectSaveWorker& diskWorker,
                              ProjectSaveWorker& hashWorker, juce::String& revision);

} // namespace Tessary::ProjectFiles
