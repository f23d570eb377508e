// Reading and writing one project just under the 4 MB limit. The figure that matters is the ratio
// of ProjectRead (guard, parse, decode and validation, the whole road of outside text) to
// FrameworkParse (the framework's bare parse of the same text).

#include "../tests/core/ProjectCodecFixtures.h"

#include "core/JsonInputGuard.h"

#include <benchmark/benchmark.h>

namespace
{

const Tessary::Project& largeProject()
{
    static const auto project = TessaryTest::makeProjectOfSize (Tessary::ProjectCodec::maxJsonBytes - 4096);
    return project;
}

const juce::String& largeProjectText()
{
    static const auto text = Tessary::ProjectCodec::toJson (largeProject());
    return text;
}

void FrameworkParse (benchmark::State& state)
{
    const auto& text = largeProjectText();

    for (auto _ : state)
    {
        juce::var result;
        benchmark::DoNotOptimize (juce::JSON::parse (text, result).wasOk());
    }

    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) text.getNumBytesAsUTF8());
}

void ProjectRead (benchmark::State& state)
{
    const auto& text = largeProjectText();

    for (auto _ : state)
    {
        juce::var parsed;
        Tessary::Project project;

        if (Tessary::JsonInputGuard::parse (text, parsed, Tessary::JsonInputGuard::projectLimits()).failed()
            || Tessary::ProjectCodec::fromVar (parsed, project).failed())   // fromVar ends with validate
        {
            state.SkipWithError ("the large project did not read back");
            break;
        }

        benchmark::DoNotOptimize (project.sections.size());
    }

    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) text.getNumBytesAsUTF8());
}

void ProjectValidate (benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize (Tessary::ProjectCodec::validate (largeProject()).wasOk());
}

void ProjectToJson (benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize (Tessary::ProjectCodec::toJson (largeProject()).length());

    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) largeProjectText().getNumBytesAsUTF8());
}

} // namespace

BENCHMARK (FrameworkParse)->Unit (benchmark::kMillisecond);
BENCHMARK (ProjectRead)->Unit (benchmark::kMillisecond);
BENCHMARK (ProjectValidate)->Unit (benchmark::kMillisecond);
BENCHMARK (ProjectToJson)->Unit (benchmark::kMillisecond);
