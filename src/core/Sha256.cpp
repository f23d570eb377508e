/*
 * Computes SHA-256 incrementally over a buffer that may keep growing. advance compresses any new
 * whole 64-byte blocks into state and counts them in hashedBytes. finish works on a copy: it
 * compresses the rest with padding and prints the state as hex. The hardware path is used only
 * when the compile-time macro is set and hasShaInstructions confirms support at run time. Without
 * it, advance never moves hashedBytes, and finish hashes the whole text with juce::SHA256.
 */
#include "Sha256.h"

#include <juce_cryptography/juce_cryptography.h>

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
 #include <cpuid.h>
 #include <immintrin.h>
 // Only x86 builds compile the hardware path; every other target always takes the library
 // fallback.
 #define TESSARY_SHA_INSTRUCTIONS 1
#else
 #define TESSARY_SHA_INSTRUCTIONS 0
#endif

namespace Tessary
{
namespace
{

#if TESSARY_SHA_INSTRUCTIONS

// These are added to the message words four at a time, one group per pair of rounds.
// _mm_load_si128 requires the 16-byte alignment.
alignas (16) constexpr std::uint32_t roundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2
};

bool hasShaInstructions() noexcept
{
    // The check runs once per process, in a static initializer, and the result is reused by every
    // later call.
    static const bool available = []
    {
        unsigned int a = 0, b = 0, c = 0, d = 0;

        if (__get_cpuid (1, &a, &b, &c, &d) == 0)
            return false;

        const auto ssse3 = (c & (1u << 9)) != 0;
        const auto sse41 = (c & (1u << 19)) != 0;

        if (__get_cpuid_count (7, 0, &a, &b, &c, &d) == 0)
            return false;

        // All three flags must be set, matching the target attribute on compressBlocks, before
        // that function may be called.
        return ssse3 && sse41 && (b & (1u << 29)) != 0;
    }();

    return available;
}

/** Runs the compression over whole 64-byte blocks. The state is kept as the instructions want
    it: ABEF and CDGH. */
__attribute__ ((target ("sha,sse4.1,ssse3")))
void compressBlocks (std::uint32_t state[8], const std::uint8_t* data, size_t numBlocks) noexcept
{
    // Message words are big-endian, so each 4-byte lane is reversed on load.
    const auto byteSwap = _mm_set_epi64x (0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);

    auto cdab = _mm_shuffle_epi32 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (state)), 0xb1);
    auto efgh = _mm_shuffle_epi32 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (state + 4)), 0x1b);
    auto abef = _mm_alignr_epi8 (cdab, efgh, 8);
    auto cdgh = _mm_blend_epi16 (efgh, cdab, 0xf0);

    for (size_t block = 0; block < numBlocks; ++block, data += 64)
    {
        const auto savedAbef = abef;
        const auto savedCdgh = cdgh;
        __m128i words[4];

        // The first four groups are loaded from the block. Each later group is expanded from the
        // previous four, kept in a four-entry ring indexed by i & 3.
        for (int i = 0; i < 16; ++i)
        {
            __m128i current;

            if (i < 4)
            {
                current = _mm_shuffle_epi8 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (data + 16 * i)), byteSwap);
            }
            else
            {
                auto next = _mm_sha256msg1_epu32 (words[(i - 4) & 3], words[(i - 3) & 3]);
                next = _mm_add_epi32 (next, _mm_alignr_epi8 (words[(i - 1) & 3], words[(i - 2) & 3], 4));
                current = _mm_sha256msg2_epu32 (next, words[(i - 1) & 3]);
            }

            words[i & 3] = current;

            // Each sha256rnds2 runs two rounds, on the low two words of message. The shuffle then
            // brings the high two down for the next pair.
            auto message = _mm_add_epi32 (current, _mm_load_si128 (reinterpret_cast<const __m128i*> (roundConstants + 4 * i)));
            cdgh = _mm_sha256rnds2_epu32 (cdgh, abef, message);
            message = _mm_shuffle_epi32 (message, 0x0e);
            abef = _mm_sha256rnds2_epu32 (abef, cdgh, message);
        }

        // The block's result is added to the state as it stood before the block.
        abef = _mm_add_epi32 (abef, savedAbef);
        cdgh = _mm_add_epi32 (cdgh, savedCdgh);
    }

    const auto feba = _mm_shuffle_epi32 (abef, 0x1b);
    const auto dchg = _mm_shuffle_epi32 (cdgh, 0xb1);
    _mm_storeu_si128 (reinterpret_cast<__m128i*> (state), _mm_blend_epi16 (feba, dchg, 0xf0));
    _mm_storeu_si128 (reinterpret_cast<__m128i*> (state + 4), _mm_alignr_epi8 (dchg, feba, 8));
}

#endif

} // namespace

void Sha256::advance (const void* text, size_t numBytes) noexcept
{
   #if TESSARY_SHA_INSTRUCTIONS
    // Only blocks past those already hashed are compressed. For example, with hashedBytes 128 and
    // numBytes 300, blocks 2 and 3 (bytes 128 to 255) are hashed, leaving hashedBytes at 256.
    if (hasShaInstructions() && numBytes / 64 > hashedBytes / 64)
    {
        const auto blocks = numBytes / 64 - hashedBytes / 64;
        compressBlocks (state, static_cast<const std::uint8_t*> (text) + hashedBytes, blocks);
        hashedBytes += blocks * 64;
    }
   #else
    juce::ignoreUnused (text, numBytes);
   #endif
}

juce::String Sha256::finish (const void* text, size_t numBytes) const
{
   #if TESSARY_SHA_INSTRUCTIONS
    if (hasShaInstructions())
    {
        // The copy lets finish stay const, so advance can keep extending the original afterwards.
        auto hashing = *this;
        hashing.advance (text, numBytes);

        // The rest, the 0x80 marker and the length in bits, big-endian, in one or two last blocks.
        std::uint8_t tail[128] = {};
        // After advance, fewer than 64 bytes remain. The zero-filled tail supplies the padding
        // zeros.
        const auto rest = numBytes - hashing.hashedBytes;
        std::memcpy (tail, static_cast<const std::uint8_t*> (text) + hashing.hashedBytes, rest);
        tail[rest] = 0x80;
        // The marker and the 8 length bytes fit after at most 55 bytes. With rest 56, a second
        // block is needed and the length lands in bytes 120 to 127.
        const size_t tailBlocks = rest < 56 ? 1 : 2;
        const auto bits = (std::uint64_t) numBytes * 8;

        // With i 0, the lowest byte of the bit count goes in the last byte, giving big-endian
        // order.
        for (int i = 0; i < 8; ++i)
            tail[tailBlocks * 64 - 1 - (size_t) i] = (std::uint8_t) (bits >> (8 * i));

        compressBlocks (hashing.state, tail, tailBlocks);

        static constexpr char hexDigits[] = "0123456789abcdef";
        char digits[64];

        for (int i = 0; i < 32; ++i)
        {
            // Each state word is printed most significant byte first. For example, i 5 takes word
            // 1 shifted right by 16.
            const auto byte = (std::uint8_t) (hashing.state[i / 4] >> (24 - 8 * (i % 4)));
            digits[2 * i] = hexDigits[byte >> 4];
            digits[2 * i + 1] = hexDigits[byte & 15];
        }

        return juce::String (digits, 64);
    }
   #endif

    // This path needs no advanced blocks, because hashedBytes stays 0 whenever the hardware path
    // is unavailable.
    return juce::SHA256 (text, numBytes).toHexString();
}

juce::String sha256Hex (const void* data, size_t numBytes)
{
    return Sha256().finish (data, numBytes);
}

} // namespace Tessary
