#include "ProjectChangeAction.h"

#include "core/ProjectCodec.h"

namespace Tessary
{

ProjectChangeAction::ProjectChangeAction (ApplyFunction applyFunction, Project beforeProject, Project afterProject)
    : apply (std::move (applyFunction)), before (std::move (beforeProject)), after (std::move (afterProject))
{
}

ProjectChangeAction::~ProjectChangeAction() = default;

bool ProjectChangeAction::perform()
{
    return apply != nullptr && apply (after).wasOk();
}

bool ProjectChangeAction::undo()
{
    return apply != nullptr && apply (before).wasOk();
}

int ProjectChangeAction::getSizeInUnits()
{
    // Counted on the multi-line texts, the form the project's size is measured in elsewhere.
    const auto length = (size_t) ProjectCodec::toJson (before, true).length()
                      + (size_t) ProjectCodec::toJson (after, true).length();
    return sizeInUnitsForLength (length);
}

int ProjectChangeAction::sizeInUnitsForLength (size_t totalCharacters) noexcept
{
    return totalCharacters > 511 ? (int) juce::jmin<size_t> (totalCharacters / 256, (size_t) std::numeric_limits<int>::max())
                                 : 1;
}

} // namespace Tessary
