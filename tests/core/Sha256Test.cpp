/*
 * Checks the project's SHA-256 in two ways: the one-shot hex function against fixed digests and
 * against the framework's SHA256 class, and the incremental hasher, which is fed a growing prefix
 * and asked for digests of longer texts.
 */
#include "core/Sha256.h"

#include <juce_cryptography/juce_cryptography.h>

#include <gtest/gtest.h>

#include <cstring>

TEST (Sha256, KnownDigests)
{
    EXPECT_EQ (Tessary::sha256Hex ("", 0), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ (Tessary::sha256Hex ("abc", 3), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

    // This is 56 bytes, one too many for the 0x80 byte and the 8-byte length to fit in one 64-byte
    // block (56 + 1 + 8 = 65), so the padding spills into a second block.
    const char* twoBlocks = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    EXPECT_EQ (Tessary::sha256Hex (twoBlocks, std::strlen (twoBlocks)),
               "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

TEST (Sha256, EqualsTheFrameworksDigestAtEveryBlockBoundary)
{
    // 300001 is not a multiple of 64, so the longest length ends in a partial block of 300001 -
    // 4687 x 64 = 33 bytes.
    juce::MemoryBlock bytes (300001);
    // A fixed seed gives the same bytes on every run, so a failing length can be reproduced.
    juce::Random random (11);

    for (size_t i = 0; i < bytes.getSize(); ++i)
        bytes[i] = (char) random.nextInt (256);

    // Around the padding's two cases (55 / 56 bytes left) and whole blocks.
    for (const size_t length : std::initializer_list<size_t> { 1, 55, 56, 63, 64, 65, 119, 120, 127, 128, 1000, 65536, 300001 })
        EXPECT_EQ (Tessary::sha256Hex (bytes.getData(), length), juce::SHA256 (bytes.getData(), length).toHexString())
            << length;
}

TEST (Sha256, AGrowingTextHashedAsFarAsItIsKnownGivesTheWholeTextsDigest)
{
    juce::MemoryBlock bytes (300001);
    juce::Random random (5);

    for (size_t i = 0; i < bytes.getSize(); ++i)
        bytes[i] = (char) random.nextInt (256);

    // Steps inside a block, across several, onto a boundary, and none; the text moves between
    // steps, as a growing buffer does.
    const size_t steps[] = { 0, 1, 63, 64, 65, 200, 4096, 4096, 70001, 300001 };
    Tessary::Sha256 hash;
    juce::MemoryBlock text;

    for (const auto length : steps)
    {
        // Each step hands over a fresh copy of the whole prefix, at a new address. The hash
        // therefore cannot rely on the previous buffer. The repeated 4096 step adds no bytes.
        text = juce::MemoryBlock (bytes.getData(), length);
        hash.advance (text.getData(), text.getSize());

        // Finishing leaves the hash to go on with.
        for (const auto finished : { length, length + 55, length + 56, length + 129 })
        {
            // Extending a step can pass the buffer's end (300001 + 55), so those cases are skipped
            // rather than read out of bounds.
            if (finished <= bytes.getSize())
            {
                EXPECT_EQ (hash.finish (bytes.getData(), finished), juce::SHA256 (bytes.getData(), finished).toHexString())
                    << length << " " << finished;
            }
        }
    }
}
