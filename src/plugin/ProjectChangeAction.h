#pragma once

#include "core/Project.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <memory>

namespace Tessary
{

/** One undoable whole-project swap: undo and redo re-run the owner's apply step. The two projects
    are the immutable snapshots themselves, so a step copies nothing and undo publishes the very
    object it took over. */
class ProjectChangeAction : public juce::UndoableAction
{
public:
    using Snapshot = std::shared_ptr<const Project>;
    using ApplyFunction = std::function<juce::Result (const Snapshot&)>;

    /** textCharacters: the characters of both projects' multi-line texts together, as validation
        measured them. */
    ProjectChangeAction (ApplyFunction apply, Snapshot before, Snapshot after, size_t textCharacters);
    ~ProjectChangeAction() override;

    bool perform() override;
    bool undo() override;
    int getSizeInUnits() override;

    /** The size rule on the two texts' lengths: one unit per 256 characters, at least 1. */
    static int sizeInUnitsForLength (size_t totalCharacters) noexcept;

private:
    ApplyFunction apply;
    Snapshot before;
    Snapshot after;
    size_t textCharacters;
};

} // namespace Tessary
