#pragma once

#include <juce_core/juce_core.h>

namespace Tessary
{

/** The SHA-256 digest of the bytes as 64 lower-case hex digits, the same as the framework's
    juce::SHA256 gives. Where the processor has the SHA instructions it uses them: a project file
    of 4 MB is hashed in a few milliseconds instead of some forty. */
juce::String sha256Hex (const void* data, size_t numBytes);

} // namespace Tessary
