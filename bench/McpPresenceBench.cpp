// One refresh of the MCP bridge's presence, as its timer makes one every 5 s on the message thread
// (the host's interface waits meanwhile): read the project through the processor's callbacks and
// publish presence.json. The bridge runs on the processor's own callbacks.
//
// First range, the project: 0 the initial project, 1 one just under the 4 MB limit.
// Second range, the refresh: 0 the project is the one last exported (a presence nobody changed
// anything for; goal: under 1 ms near the limit); 1 a project was published just before (the same
// content as a new snapshot, published outside the timing), so the whole project is exported,
// canonicalised and hashed once; 2 as every refresh was before the bridge knew the processor's
// snapshots: a bridge without them, whose callbacks also copy the project for the export and for
// the description.

#include "../tests/core/ProjectCodecFixtures.h"
#include "IsolatedServices.h"

#include "core/PerformanceLibrary.h"
#include "core/ProjectCodec.h"
#include "plugin/TessaryAudioProcessor.h"

#include <benchmark/benchmark.h>

namespace
{

void mcpPresenceRefresh (benchmark::State& state)
{
    TessaryBench::isolateServices();
    const juce::ScopedJuceInitialiser_GUI framework;

    const auto nearLimit = state.range (0) != 0;
    const auto refresh = (int) state.range (1);

    TessaryAudioProcessor processor;
    auto project = nearLimit ? TessaryTest::makeProjectOfSize (Tessary::ProjectCodec::maxJsonBytes - 4096)
                             : Tessary::PerformanceLibrary::makeInitialProject();

    if (const auto loaded = processor.replaceProject (project, false); loaded.failed())
    {
        state.SkipWithError (loaded.getErrorMessage().toRawUTF8());
        return;
    }

    auto config = processor.createMcpBridgeConfig();

    if (refresh == 2)
    {
        config.projectIdentity = nullptr;
        config.exportJson = [&processor, exportJson = config.exportJson]
        {
            benchmark::DoNotOptimize (processor.getProjectCopy().sections.size());
            return exportJson();
        };
        config.describe = [&processor, describe = config.describe]
        {
            benchmark::DoNotOptimize (processor.getProjectCopy().sections.size());
            return describe();
        };
    }

    // Made on the message thread, it initialises at once; no message loop runs, so its timer
    // never ticks beside the refreshes measured here.
    halvern::McpPluginBridge bridge (std::move (config));

    if (const auto error = bridge.getLastError(); error.isNotEmpty())
    {
        state.SkipWithError (error.toRawUTF8());
        return;
    }

    for (auto _ : state)
    {
        if (refresh == 1)
        {
            state.PauseTiming();
            const auto published = processor.replaceProject (project, false);
            state.ResumeTiming();

            if (published.failed())
            {
                state.SkipWithError (published.getErrorMessage().toRawUTF8());
                break;
            }
        }

        bridge.writePresenceNow();
    }

    if (const auto error = bridge.getLastError(); error.isNotEmpty())
        state.SkipWithError (error.toRawUTF8());

    const auto bytes = Tessary::ProjectCodec::toJson (project).getNumBytesAsUTF8();
    state.SetLabel ((juce::String (bytes) + " bytes of project JSON").toRawUTF8());
}

} // namespace

BENCHMARK (mcpPresenceRefresh)
    ->ArgNames ({ "nearLimit", "refresh" })
    ->ArgsProduct ({ { 0, 1 }, { 0, 1, 2 } })
    ->Unit (benchmark::kMillisecond);
