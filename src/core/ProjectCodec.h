#pragma once

#include "Project.h"
#include "ProjectTextSize.h"

#include <juce_core/juce_core.h>

namespace Tessary
{

class JsonFormatter;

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

    /** Writes the project object as the formatter's next value: the text toVar's object gives there. */
    static void writeJson (JsonFormatter& formatter, const Project& project);

    /** Ok, or the first broken limit as "<JSON path>: <message>" (the size limit has no path). */
    static juce::Result validate (const Project& project);

    /** validate, measuring the text into size on success. Patterns equal to a Pattern of known (a
        project that passed validation, measured as knownSize) are neither checked nor written
        again, so an edit of one Pattern costs the text of that Pattern, not of the project. */
    static juce::Result validate (const Project& project, const Project* known, const ProjectTextSize* knownSize,
                                  ProjectTextSize& size);

    /** The size of toJson's text, reusing the Patterns of known as validate does. Never fails. */
    static ProjectTextSize measureText (const Project& project, const Project* known = nullptr,
                                        const ProjectTextSize* knownSize = nullptr);

    /** Decodes, migrates and validates a project object; target changes only on success. */
    static juce::Result fromVar (const juce::var& object, Project& target);

    /** Byte limit of the multi-line text that validate enforces. */
    static constexpr size_t maxJsonBytes = 4194304;

    /** Deepest nesting of arrays and objects in a project object (root, sections, a Section,
        its sequence, a Pattern, its notes, a note, its target). */
    static constexpr int maxNestingDepth = 8;
};

} // namespace Tessary
