/*
 * Checks how the built plug-ins take state from a host. An edited project with its baseline must
 * come back byte for byte through a saved file and a second instance. Every kind of unreadable
 * state leaves the instance playing its own project while the host's next read hands the rejected
 * bytes back unchanged. Playback is compared as timed raw MIDI bytes from the first 40 blocks of a
 * rolling transport.
 */
#include "PluginStateEncoding.h"

#include <gtest/gtest.h>

#include <vector>

using TessaryHost::PluginHarness;

namespace
{

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

class HostStateRecovery : public ::testing::TestWithParam<Deliverable>
{
protected:
    // Every test starts with the harness's instance loaded; the tests that need more instances
    // load them from the same deliverable.
    void SetUp() override
    {
        const auto loaded = loadDeliverable (harness, GetParam());
        ASSERT_TRUE (loaded.wasOk()) << loaded.getErrorMessage();
    }

    /** What a new instance plays in its first blocks of a running transport. */
    static std::vector<std::pair<juce::int64, juce::String>> playFromTheStart (PluginHarness& instance)
    {
        // EXPECT, not ASSERT, because gtest's fatal assertions need a function that returns void.
        EXPECT_TRUE (instance.prepare (sampleRate, blockSize).wasOk());
        instance.setPositionInBeats (0.0);
        instance.setPlaying (true);
        // 40 blocks of 512 samples, 20480 samples or about 0.43 s at 48000 Hz.
        EXPECT_TRUE (instance.run (40).wasOk());

        std::vector<std::pair<juce::int64, juce::String>> played;

        // Hex of the raw bytes, so any difference in status, note or velocity makes the lists
        // unequal.
        for (const auto& event : instance.getOutputEvents())
            played.emplace_back (event.sample, juce::String::toHexString (event.message.getRawData(), event.message.getRawDataSize()));

        return played;
    }

    PluginHarness harness;
};

TEST_P (HostStateRecovery, anEditedProjectWithItsWrittenBaselineComesBackByteForByte)
{
    const auto original = projectObjectOf (harness);
    // Three sections with the third active, plus a baseline of two sections with the first active,
    // so both parts can be told apart after the round trip.
    auto edited = withSections (original, { "Intro", "Verse", "Outro" }, 2);
    edited.getDynamicObject()->setProperty ("editBaseline", withSections (original, { "Intro", "Verse" }, 0));

    ASSERT_TRUE (setPluginStateThroughHost (harness, stateBytesOf (edited)).wasOk());
    const auto saved = pluginStateOf (harness);
    const auto savedObject = juce::JSON::parse (saved.toString());
    ASSERT_EQ (savedObject["sections"].size(), 3);
    EXPECT_EQ ((int) savedObject["activeSectionIndex"], 2);
    ASSERT_EQ (savedObject["editBaseline"]["sections"].size(), 2);
    // True if either a carriage return or a line feed appears, so the saved state must be on one
    // line.
    EXPECT_FALSE (saved.toString().containsAnyOf ("\r\n"));

    const juce::TemporaryFile song;
    ASSERT_TRUE (harness.saveState (song.getFile()).wasOk());

    // A separate instance loading the file must give back exactly the bytes the first one
    // produced.
    PluginHarness reopened;
    ASSERT_TRUE (loadDeliverable (reopened, GetParam()).wasOk());
    ASSERT_TRUE (reopened.loadState (song.getFile()).wasOk());
    EXPECT_EQ (pluginStateOf (reopened), saved);
}

// Unreadable state leaves the instance playing its project as before, and the host's next save gets
// the bytes back unchanged rather than the instance's own project.
TEST_P (HostStateRecovery, unreadableStateLeavesTheInstanceAsItWasAndIsHandedBackUnchanged)
{
    const auto project = projectObjectOf (harness);
    ASSERT_NE (project.getDynamicObject(), nullptr);
    const auto validText = juce::JSON::toString (project, true);

    // Each variant is a clone, so every case breaks one thing and project itself stays valid.
    auto unknownKey = project.clone();
    unknownKey.getDynamicObject()->setProperty ("colour", "blue");
    auto outOfRange = project.clone();
    outOfRange.getDynamicObject()->setProperty ("midiChannel", 17);
    auto wrongType = project.clone();
    wrongType.getDynamicObject()->setProperty ("sections", "none");

    // The valid text without its closing brace, 17 MiB of spaces (17 << 20 bytes), then the brace
    // again: still well-formed JSON, set apart only by its size.
    juce::MemoryBlock oversized (bytesOf (validText.dropLastCharacters (1)));
    oversized.append (juce::String::repeatedString (" ", 17 << 20).toRawUTF8(), (size_t) 17 << 20);
    oversized.append ("}", 1);

    const std::pair<const char*, juce::MemoryBlock> cases[] {
        { "truncated", bytesOf (validText.substring (0, validText.length() / 2)) },
        { "not JSON", bytesOf ("Tessary") },
        { "an array", bytesOf ("[1,2,3]") },
        { "an unknown key", stateBytesOf (unknownKey) },
        { "a value out of range", stateBytesOf (outOfRange) },
        { "a value of the wrong type", stateBytesOf (wrongType) },
        { "deeply nested", bytesOf (juce::String::repeatedString ("[", 100000)) },
        { "oversized", oversized },
    };

    // Never given bad state, this instance supplies the notes a fresh project plays.
    PluginHarness reference;
    ASSERT_TRUE (loadDeliverable (reference, GetParam()).wasOk());
    const auto expectedPlaying = playFromTheStart (reference);
    ASSERT_FALSE (expectedPlaying.empty());

    for (const auto& [what, blob] : cases)
    {
        SCOPED_TRACE (what);
        PluginHarness instance;
        ASSERT_TRUE (loadDeliverable (instance, GetParam()).wasOk());
        // Saved before the bad state, so the same instance can be shown afterwards to still load
        // readable state.
        const juce::TemporaryFile before;
        ASSERT_TRUE (instance.saveState (before.getFile()).wasOk());
        const auto ownState = pluginStateOf (instance);

        ASSERT_TRUE (setPluginStateThroughHost (instance, blob).wasOk());
        // The rejected bytes come back as they were given, both before and after playback.
        EXPECT_TRUE (pluginStateOf (instance) == blob);
        // Playing must match the untouched reference, so the bad state changed nothing audible.
        EXPECT_EQ (playFromTheStart (instance), expectedPlaying);
        EXPECT_TRUE (pluginStateOf (instance) == blob);

        // The instance still takes readable state afterwards.
        ASSERT_TRUE (instance.loadState (before.getFile()).wasOk());
        EXPECT_EQ (pluginStateOf (instance), ownState);
    }
}

TEST_P (HostStateRecovery, anEmptyStateChangesNothing)
{
    const auto before = pluginStateOf (harness);
    // An empty block is taken without error and leaves the saved state byte for byte as before.
    ASSERT_TRUE (setPluginStateThroughHost (harness, {}).wasOk());
    EXPECT_EQ (pluginStateOf (harness), before);
}

INSTANTIATE_TEST_SUITE_P (Deliverables, HostStateRecovery, ::testing::Values (Deliverable::vst3, Deliverable::lv2),
                          [] (const auto& test) { return nameOf (test.param); });

} // namespace
