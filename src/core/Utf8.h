#pragma once

#include <cstddef>

namespace Tessary::Utf8
{

/** Bytes of the well-formed UTF-8 sequence that starts at p (before end), or 0 when there is
    none: no overlong forms, no surrogates, nothing past U+10FFFF. The framework's character
    pointer steps over as many bytes as a lead byte announces without looking at them, and decodes
    overlong forms to ASCII ("\xc1\x9b" reads as "["), so text from outside is held to this first. */
size_t sequenceLength (const char* p, const char* end) noexcept;

/** Whether all the bytes are strict UTF-8 as sequenceLength takes it. */
bool isStrict (const char* bytes, size_t numBytes) noexcept;

} // namespace Tessary::Utf8
