#pragma once

#include "Project.h"

#include <juce_core/juce_core.h>

namespace Tessary
{

/** The envelope values of one project file, as read. The project object is kept exactly as it
    stands in the file (not migrated); whoever loads it decodes it with ProjectCodec::fromVar. */
struct ProjectFileDocument
{
    juce::String projectId;
    juce::String name;
    juce::String description;
    juce::String savedAt;
    juce::var project;
};

/** Reads and checks one project file. On success fills the document and sets the revision (the
    SHA-256 of the bytes read); on failure returns a fixed English message and changes neither.
    Only regular files are read (a symbolic link is followed to its target), and their size and
    nesting are checked before the JSON parser sees them. */
juce::Result loadProjectFile (const juce::File& file, ProjectFileDocument& document, juce::String& revision);

/** True for a project id: after trimming, 36 characters in groups of 8, 4, 4, 4 and 12 hex digits
    (either case) joined by hyphens. */
bool isValidProjectId (const juce::String& text);

/** The SHA-256 of all the file's bytes as 64 lower-case hex digits; the empty string when no file
    exists there (nothing, or a directory); 64 zeros when something is there that cannot be read
    as a regular file. */
juce::String getProjectFileRevision (const juce::File& file);

/** True when the file still holds the bytes of this revision. Read like loadProjectFile reads
    (regular files only, bounded by the same size limit), so a file above that limit is refused by
    its size alone, unread: it cannot be the file that was loaded or saved. */
bool hasProjectFileRevision (const juce::File& file, const juce::String& revision);

/** The file's text (one line, no line end) for a project that passed validation, written straight
    from the project: the very bytes of createProjectFileVar's object for the document with
    ProjectCodec::toVar of the project, without building that object or decoding the project again
    (document.project is not used). Refuses an invalid id or an empty name as createProjectFileVar does. */
juce::Result writeProjectFileText (const ProjectFileDocument& document, const Project& project, juce::OutputStream& output);

/** Builds a project file's object from the document, keys in the file's order: format, version,
    plugin, projectId, name, description, savedAt, project. The texts are written trimmed; an empty
    savedAt is stamped with the current local time. Refuses an invalid id, an empty name or a project
    object that does not decode, and then leaves envelope unchanged. */
juce::Result createProjectFileVar (const ProjectFileDocument& document, juce::var& envelope);

} // namespace Tessary
