#pragma once

#include <cstddef>
#include <vector>

namespace Tessary
{

/** The size of a project's multi-line text (ProjectCodec::toJson) without the text itself. Each
    Pattern's share is kept beside the total, so measuring a changed project again only writes the
    Patterns that changed (ProjectCodec::validate and ProjectCodec::measureText take a measured
    project to reuse). */
struct ProjectTextSize
{
    struct Share
    {
        size_t bytes = 0;
        size_t characters = 0;
    };

    /** UTF-8 bytes and characters of the whole text. */
    size_t bytes = 0;
    size_t characters = 0;

    /** Per Section, per Pattern: what the Pattern's object adds to the text beyond a placeholder
        in its place, the same wherever the Pattern stands. */
    std::vector<std::vector<Share>> patterns;
};

} // namespace Tessary
