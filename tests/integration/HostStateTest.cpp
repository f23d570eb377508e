/*
 * Checks, for both the VST3 and LV2 deliverables, that a state file saved by the host harness
 * restores into a second, freshly loaded instance with the same plug-in bytes as the first, and
 * that loading from a file that does not exist fails.
 */
#include "Deliverables.h"

#include <gtest/gtest.h>

using TessaryHost::PluginHarness;

namespace
{

class HostState : public ::testing::TestWithParam<Deliverable> {};

TEST_P (HostState, SavedStateRestoresThroughFilesAndUnwrapsToThePluginsOwnBytes)
{
    PluginHarness harness;
    ASSERT_TRUE (loadDeliverable (harness, GetParam()).wasOk());

    const juce::TemporaryFile stateFile;
    ASSERT_TRUE (harness.saveState (stateFile.getFile()).wasOk());
    EXPECT_GT (stateFile.getFile().getSize(), 0);

    juce::MemoryBlock before;
    const auto decoded = harness.getPluginState (before);
    ASSERT_TRUE (decoded.wasOk()) << decoded.getErrorMessage();

    // A second instance restored from the file reports the same plug-in state.
    PluginHarness restored;
    ASSERT_TRUE (loadDeliverable (restored, GetParam()).wasOk());
    ASSERT_TRUE (restored.loadState (stateFile.getFile()).wasOk());

    juce::MemoryBlock after;
    ASSERT_TRUE (restored.getPluginState (after).wasOk());
    // Both sides are the plug-in's own bytes as getPluginState decodes them from the host format,
    // not the saved file's contents.
    EXPECT_EQ (after, before);

    // The sibling file is never created, so loadState must report failure.
    EXPECT_TRUE (restored.loadState (stateFile.getFile().getSiblingFile ("missing-state")).failed());
}

INSTANTIATE_TEST_SUITE_P (Deliverables, HostState, ::testing::Values (Deliverable::vst3, Deliverable::lv2),
                          [] (const auto& test) { return nameOf (test.param); });

} // namespace
