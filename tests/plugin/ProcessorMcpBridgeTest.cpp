/*
 * Checks that an MCP bridge built from the processor's own config exports once per published
 * project, however often it writes presence. Its presence file must still match that of a bridge
 * that exports on every write. Two CountingBridge instances share one processor under a temporary
 * home directory. One keeps projectIdentity and the other has it cleared, and both count their
 * calls to exportJson. A table of steps changes the project, then compares export counts, revision
 * numbers and the Section fields of the presence.
 */
#include "ProcessorTestSupport.h"

#include "../services/ScopedTemporaryHome.h"
#include "../support/OutsideJson.h"

using halvern::McpPluginBridge;

namespace
{

/** A bridge on the processor's own callbacks that counts the processor's exports. */
struct CountingBridge
{
    CountingBridge (TessaryAudioProcessor& processor, bool namesProjects)
    {
        auto config = processor.createMcpBridgeConfig();

        if (! namesProjects)
            config.projectIdentity = nullptr;

        // Wraps a copy of the config's exportJson, so each call is counted before the real export
        // runs.
        config.exportJson = [this, exportJson = config.exportJson]
        {
            ++exports;
            return exportJson();
        };

        // A fixed clock keeps any time in the presence text the same for both bridges.
        config.clock = [] { return (juce::int64) 1700000000000; };
        bridge = std::make_unique<McpPluginBridge> (std::move (config));
    }

    juce::String presenceText() const
    {
        const auto file = McpPluginBridge::getDefaultInstancesDirectory().getChildFile (bridge->getInstanceId())
                                                                         .getChildFile ("presence.json");
        // Replacing the instance id with a placeholder lets the presence files of the two bridges
        // be compared as plain text.
        return file.loadFileAsString().replace (bridge->getInstanceId(), "<instance>");
    }

    int exports = 0;
    std::unique_ptr<McpPluginBridge> bridge;
};

TEST (ProcessorMcpBridge, exportsEachPublishedProjectOnceAndWritesThePresenceAnExportEveryTimeWould)
{
    const halvern::testing::ScopedTemporaryHome home;
    TessaryAudioProcessor processor;
    ASSERT_TRUE (processor.replaceProject (ProcessorTestSupport::makeProject ({ "Verse", "Chorus" }), false).wasOk());

    CountingBridge named (processor, true);
    CountingBridge everyTime (processor, false);
    // Building the named bridge has already exported the project once.
    ASSERT_EQ (named.exports, 1);
    ASSERT_TRUE (named.presenceText().isNotEmpty());

    struct Step
    {
        const char* name;
        std::function<void()> change;
        int exports;
        int revision;
    };

    const Step steps[] {
        { "nothing changed", [] {}, 0, 1 },
        { "a note changed", [&] { ASSERT_TRUE (processor.replaceProject (ProcessorTestSupport::withLouderFirstNote (processor.getProjectCopy()), false).wasOk()); }, 1, 2 },
        { "nothing changed since", [] {}, 0, 2 },
        { "another Section chosen", [&] { ASSERT_TRUE (processor.setActiveSectionIndex (1, false).wasOk()); }, 1, 3 },
        { "the same project again", [&] { ASSERT_TRUE (processor.replaceProject (processor.getProjectCopy(), false).wasOk()); }, 1, 3 },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);
        step.change();
        const auto before = named.exports;

        // Each bridge writes twice. The named bridge's count shows that the second write does not
        // export again.
        for (auto* counting : { &named, &everyTime })
            for (int i = 0; i < 2; ++i)
                counting->bridge->writePresenceNow();

        EXPECT_EQ (named.exports - before, step.exports);
        EXPECT_EQ (named.presenceText(), everyTime.presenceText());

        const auto presence = TessaryTest::parseOutsideJson (named.presenceText());
        ASSERT_NE (presence.getDynamicObject(), nullptr) << named.presenceText();
        // Revision rises only with the steps that change the project or the chosen Section.
        // Publishing the same project again exports once but leaves revision at 3.
        EXPECT_EQ ((int) presence["revision"], step.revision);
        EXPECT_EQ (presence["activeSectionName"].toString(), processor.getProjectSnapshot()->getActiveSection()->name);
        EXPECT_EQ ((int) presence["sectionCount"], 2);
    }
}

} // namespace
