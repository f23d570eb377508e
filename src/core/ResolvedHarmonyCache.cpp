/*
 * Memoises Harmony resolution per audio sub-block. resolve first asks matches whether the project
 * address, version, audition flag and clamped held notes equal those of the last call. Only when
 * they differ does it call resolvePitchSource again and record the new inputs.
 */
#include "ResolvedHarmonyCache.h"

#include <algorithm>

namespace Tessary::Harmony
{
namespace
{

// Resolution reads at most 16 held notes and treats any count below 1 as nothing held.
int usedHeldCount (int heldCount) noexcept
{
    return juce::jlimit (0, 16, heldCount);
}

} // namespace

const RuntimeHarmony& ResolvedHarmonyCache::resolve (const Project& project, std::uint64_t projectVersion,
                                                     const std::array<int, 16>& heldNotes, int heldCount,
                                                     bool auditionArmed, const RuntimeHarmony& previewHarmony) noexcept
{
    // On a match nothing is resolved, and the reference to the stored harmony is returned.
    if (matches (project, projectVersion, heldNotes, heldCount, auditionArmed))
        return harmony;

    harmony = resolvePitchSource (project, heldNotes, heldCount, auditionArmed, previewHarmony);
    resolved = true;
    keptProject = &project;
    keptVersion = projectVersion;
    keptHeldNotes = heldNotes;
    // The count is stored clamped, so heldCount 20 and 16 count as the same input.
    keptHeldCount = usedHeldCount (heldCount);
    keptAudition = auditionArmed;
    return harmony;
}

bool ResolvedHarmonyCache::matches (const Project& project, std::uint64_t projectVersion,
                                    const std::array<int, 16>& heldNotes, int heldCount,
                                    bool auditionArmed) const noexcept
{
    const auto count = usedHeldCount (heldCount);

    // Only the first count notes are compared, so stale entries past the held count never force a
    // new resolution. With a count of 0, any notes match.
    return resolved
        && keptProject == &project
        && keptVersion == projectVersion
        && keptAudition == auditionArmed
        && keptHeldCount == count
        && std::equal (heldNotes.begin(), heldNotes.begin() + count, keptHeldNotes.begin());
}

} // namespace Tessary::Harmony
