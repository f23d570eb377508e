#pragma once

#include "Project.h"

#include <juce_core/juce_core.h>

namespace Tessary
{

/** The one conversion between a Project and its JSON object (version 7 written, 1 to 7 read), and
    the validation every project passes before it is published, compiled, written or exported. */
class ProjectCodec
{
public:
    /** The project object of the project as it is; never validates, never fails. */
    static juce::var toVar (const Project& project);

    /** The project object as JSON text, byte for byte the same for equal projects: two projects
        count as equal exactly when these texts are. multiLine false gives the single-line form of the
        same object (host state and files); comparisons and the size limit use the multi-line text. */
    static juce::String toJson (const Project& project, bool multiLine = true);

    /** Ok, or the first broken limit as "<JSON path>: <message>" (the size limit has no path). */
    static juce::Result validate (const Project& project);

    /** Decodes, migrates and validates a project object; target changes only on success. */
    static juce::Result fromVar (const juce::var& object, Project& target);

    /** Byte limit of the multi-line text that validate enforces. */
    static constexpr size_t maxJsonBytes = 4194304;

    /** Deepest nesting of arrays and objects in a project object (root, sections, a Section,
        its sequence, a Pattern, its notes, a note, its target). */
    static constexpr int maxNestingDepth = 8;
};

} // namespace Tessary
