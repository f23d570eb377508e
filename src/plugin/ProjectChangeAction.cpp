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
    const auto length = (size_t) ProjectCodec::toJson (before, false).length()
                      + (size_t) ProjectCodec::toJson (after, false).length();
    return sizeInUnitsForLength (length);
}

int ProjectChangeAction::sizeInUnitsForLength (size_t totalCharacters) noexcept
{
    return totalCharacters > 511 ? (int) juce::jmin<size_t> (totalCharacters / 256, (size_t) std::numeric_limits<int>::max())
                                 : 1;
}

} // namespace Tessary
