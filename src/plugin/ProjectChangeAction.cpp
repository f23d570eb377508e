/*
 * Wraps a whole-project change as an undoable step: perform and undo pass the after or before
 * snapshot to the owner's apply function and succeed only when it is set, the snapshot is non-null
 * and the result is ok. The undo manager sizes the step from the stored text length.
 */
#include "ProjectChangeAction.h"

namespace Tessary
{

ProjectChangeAction::ProjectChangeAction (ApplyFunction applyFunction, Snapshot beforeProject, Snapshot afterProject,
                                          size_t characters)
    : apply (std::move (applyFunction)), before (std::move (beforeProject)), after (std::move (afterProject)),
      textCharacters (characters)
{
}

ProjectChangeAction::~ProjectChangeAction() = default;

bool ProjectChangeAction::perform()
{
    return apply != nullptr && after != nullptr && apply (after).wasOk();
}

bool ProjectChangeAction::undo()
{
    return apply != nullptr && before != nullptr && apply (before).wasOk();
}

int ProjectChangeAction::getSizeInUnits()
{
    // Asked by the undo manager after every step: the length is kept, never written out again.
    return sizeInUnitsForLength (textCharacters);
}

int ProjectChangeAction::sizeInUnitsForLength (size_t totalCharacters) noexcept
{
    // Lengths up to 511 give 1; above that, one unit per 256 characters, so 512 gives 2 and 1000
    // gives 3, capped at the largest int.
    return totalCharacters > 511 ? (int) juce::jmin<size_t> (totalCharacters / 256, (size_t) std::numeric_limits<int>::max())
                                 : 1;
}

} // namespace Tessary
