#pragma once

#include "core/Project.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

namespace Tessary
{

/** One undoable whole-project swap: undo and redo re-run the owner's apply step. */
class ProjectChangeAction : public juce::UndoableAction
{
public:
    using ApplyFunction = std::function<juce::Result (const Project&)>;

    ProjectChangeAction (ApplyFunction apply, Project before, Project after);
    ~ProjectChangeAction() override;

    bool perform() override;
    bool undo() override;
    int getSizeInUnits() override;

    /** The size rule on the two texts' lengths: one unit per 256 characters, at least 1. */
    static int sizeInUnitsForLength (size_t totalCharacters) noexcept;

private:
    ApplyFunction apply;
    Project before;
    Project after;
};

} // namespace Tessary
