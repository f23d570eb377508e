#pragma once

#include "editor/cards/ProjectLibraryOverlay.h"

#include <juce_core/juce_core.h>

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
    dot and what follows replaced by ".json". Empty when the name gives no usable name inside the
    folder (nothing legal is left, or only dots). */
juce::File fileForProjectName (const juce::File& folder, const juce::String& name);

/** Replaces the target's content: a new hidden file beside it (created exclusively, never through
    a link) gets every byte, is flushed to disk and then renamed over the target. On any failure
    the hidden file is removed and the target stays as it was. */
bool replaceFileContent (const juce::File& target, const void* data, size_t numBytes);

} // namespace Tessary::ProjectFiles
