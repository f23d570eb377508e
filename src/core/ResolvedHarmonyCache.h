#pragma once

#include "Harmony.h"

#include <array>
#include <cstdint>

namespace Tessary::Harmony
{

/** Keeps the harmony of the last sub-block while what it was resolved from stays the same, so a
    held chord is analysed when it changes rather than in every block. Audio thread; no allocation. */
class ResolvedHarmonyCache
{
public:
    /** What resolvePitchSource gives for these inputs, resolved again only when the held notes,
        the audition state, the project or its version differ from the previous call.
        projectVersion must change whenever the project or its preview harmony is replaced: a new
        project may be built where an old one was freed, so its address alone does not tell. */
    const RuntimeHarmony& resolve (const Project& project, std::uint64_t projectVersion,
                                   const std::array<int, 16>& heldNotes, int heldCount,
                                   bool auditionArmed, const RuntimeHarmony& previewHarmony) noexcept;

private:
    bool matches (const Project& project, std::uint64_t projectVersion, const std::array<int, 16>& heldNotes,
                  int heldCount, bool auditionArmed) const noexcept;

    RuntimeHarmony harmony;
    bool resolved = false;
    const Project* keptProject = nullptr;
    std::uint64_t keptVersion = 0;
    std::array<int, 16> keptHeldNotes {};
    int keptHeldCount = 0;
    bool keptAudition = false;
};

} // namespace Tessary::Harmony
