// Outside JSON text just under the 4 MB limit on its way in (guard, parse, joining of escaped UTF-16
// pairs) and settings text on its way out. The figures that matter are ratios: a request full of
// escaped pairs against one of the same size without any, and the parse of an object with very
// many members against one string of the same size.

#include "services/BoundedJson.h"
#include "services/SettingsStore.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr size_t targetBytes = halvern::BoundedJson::maximumBytes - 4096;

/** A bridge-like request whose one long string repeats an escape of 12 characters. */
juce::String requestRepeating (const char* escape)
{
    const auto repeats = (int) (targetBytes / 12);
    return "{\"format\": \"halvern-mcp-request\", \"version\": 1, \"requestId\": \"r1\", \"note\": \""
           + juce::String::repeatedString (escape, repeats) + "\"}";
}

const juce::String& requestWithPairs()
{
    static const auto text = requestRepeating ("\\ud83c\\udfb9");
    return text;
}

const juce::String& requestWithoutPairs()
{
    static const auto text = requestRepeating ("\\u00e9\\u00e8");
    return text;
}

const juce::String& objectWithManyMembers()
{
    static const auto text = []
    {
        juce::MemoryOutputStream out;
        out << "{";

        for (int i = 0; out.getDataSize() < targetBytes - 32; ++i)
            out << (i > 0 ? ", " : "") << "\"k" << juce::String (i) << "\": 0";

        out << "}";
        return out.toString();
    }();
    return text;
}

void parse (benchmark::State& state, const juce::String& text)
{
    for (auto _ : state)
        benchmark::DoNotOptimize (halvern::BoundedJson::parseObject (text).isObject());

    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) text.getNumBytesAsUTF8());
}

void RequestWithoutEscapedPairs (benchmark::State& state)   { parse (state, requestWithoutPairs()); }
void RequestWithEscapedPairs (benchmark::State& state)      { parse (state, requestWithPairs()); }
void ObjectWithManyMembers (benchmark::State& state)        { parse (state, objectWithManyMembers()); }

void SettingsTextWithControlCharacters (benchmark::State& state)
{
    auto* section = new juce::DynamicObject();
    section->setProperty ("text", juce::String::repeatedString (juce::String::charToString (7), 1024 * 1024));
    auto* root = new juce::DynamicObject();
    root->setProperty ("ui", juce::var (section));
    const juce::var settings (root);

    for (auto _ : state)
        benchmark::DoNotOptimize (halvern::SettingsStore::toSettingsText (settings).length());
}
} // namespace

BENCHMARK (RequestWithoutEscapedPairs)->Unit (benchmark::kMillisecond);
BENCHMARK (RequestWithEscapedPairs)->Unit (benchmark::kMillisecond);
BENCHMARK (ObjectWithManyMembers)->Unit (benchmark::kMillisecond);
BENCHMARK (SettingsTextWithControlCharacters)->Unit (benchmark::kMillisecond);
