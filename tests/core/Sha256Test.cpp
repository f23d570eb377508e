#include "core/Sha256.h"

#include <juce_cryptography/juce_cryptography.h>

#include <gtest/gtest.h>

#include <cstring>

TEST (Sha256, KnownDigests)
{
    EXPECT_EQ (Tessary::sha256Hex ("", 0), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ (Tessary::sha256Hex ("abc", 3), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

    const char* twoBlocks = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    EXPECT_EQ (Tessary::sha256Hex (twoBlocks, std::strlen (twoBlocks)),
               "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

TEST (Sha256, EqualsTheFrameworksDigestAtEveryBlockBoundary)
{
    juce::MemoryBlock bytes (300001);
    juce::Random random (11);

    for (size_t i = 0; i < bytes.getSize(); ++i)
        bytes[i] = (char) random.nextInt (256);

    // Around the padding's two cases (55 / 56 bytes left) and whole blocks.
    for (const size_t length : std::initializer_list<size_t> { 1, 55, 56, 63, 64, 65, 119, 120, 127, 128, 1000, 65536, 300001 })
        EXPECT_EQ (Tessary::sha256Hex (bytes.getData(), length), juce::SHA256 (bytes.getData(), length).toHexString())
            << length;
}
