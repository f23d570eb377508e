#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace Tessary
{

/** SHA-256 of a text that may still be growing, hashed as far as it is known, so the digest of a
    finished text costs only its last stretch. Digests are 64 lower-case hex digits, the same as
    the framework's juce::SHA256 gives. Where the processor has the SHA instructions it uses them
    (a project file of 4 MB is hashed in a few milliseconds instead of some forty); elsewhere
    advance does nothing and finish hashes the whole text with the framework. */
class Sha256
{
public:
    /** Hashes the whole 64-byte blocks of the text's first numBytes bytes that are not hashed yet.
        The text may have moved since the last call, but what was hashed must be as it was. */
    void advance (const void* text, size_t numBytes) noexcept;

    /** The digest of the text's first numBytes bytes (at least as many as advanced over). */
    juce::String finish (const void* text, size_t numBytes) const;

private:
    std::uint32_t state[8] = { 0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19 };
    size_t hashedBytes = 0;
};

/** The digest of the bytes, as Sha256::finish gives it. */
juce::String sha256Hex (const void* data, size_t numBytes);

} // namespace Tessary
