/*
 * Turns each validated Section into a flat timeline of notes and pedal events in beats.
 * compileSection expands every repeat of the Section and each Pattern inside it, advancing an
 * offset by the Pattern length each pass. compileNote applies quantization, swing, humanize and
 * clamping, and derives probability and octave. Results are sorted by start beat. compileValidated
 * builds all Sections into a fresh CompiledProject and hands it out only when every Section
 * succeeded.
 */
#include "TimelineCompiler.h"

#include "ProjectCodec.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace Tessary
{
namespace
{

// At swing 1, an off-beat start is delayed by 0.16 beats. Humanize at 1 moves a start by up to
// 0.04 beats either way.
constexpr double swingDelayBeats = 0.16;
constexpr double humanizeRangeBeats = 0.04;
constexpr double endClampBeats = 0.001;
constexpr double importanceWeight = 0.35;

double gridOf (Quantization quantization) noexcept
{
    switch (quantization)
    {
        case Quantization::quarter:      return 1.0;
        case Quantization::eighth:       return 0.5;
        case Quantization::sixteenth:    return 0.25;
        case Quantization::thirtySecond: return 0.125;
        // Free quantization gives grid 0, which the caller reads as "do not snap".
        case Quantization::free:         break;
    }

    return 0.0;
}

// 32-bit FNV-1a over the id's UTF-8 bytes, its basis offset by the Pattern's seed so that a new
// seed gives every note a new variation.
std::uint32_t seededHash (const juce::String& id, std::uint32_t seed) noexcept
{
    std::uint32_t h = 0x811c9dc5u ^ seed;

    for (auto* byte = id.toRawUTF8(); *byte != 0; ++byte)
        h = (h ^ static_cast<std::uint8_t> (*byte)) * 16777619u;

    return h;
}

// The hash is scrambled once more so humanize does not follow the FNV value directly. A zero input
// stays zero.
std::uint32_t xorshift (std::uint32_t x) noexcept
{
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

double compiledStartOf (const NoteEvent& note, const Performance& pattern, std::uint32_t hash) noexcept
{
    double start = note.startBeat;

    // For example, with the sixteenth grid, start 0.374 gives 1.496, which rounds to 1 and so to
    // 0.25.
    if (const auto grid = gridOf (pattern.quantization); grid > 0.0)
        start = std::round (start / grid) * grid;   // halves away from zero

    // The small bias counts a start a hair below the off-beat (rounding) as being on it.
    if (pattern.swing > 0.0 && std::fmod (std::floor (2.0 * start + 0.0001), 2.0) != 0.0)
        start += pattern.swing * swingDelayBeats;

    // The hash maps to the range -1 to 1. Because the hash depends only on the note id and the
    // seed, every repeat of the Pattern gets the same offset.
    if (pattern.humanize > 0.0)
        start += pattern.humanize * (2.0 * xorshift (hash) / 4294967295.0 - 1.0) * humanizeRangeBeats;

    // Keep the start inside its own Pattern. A Pattern shorter than the end margin would give an
    // upper bound below zero, i.e. a note inside the previous Pattern; it plays at its start instead.
    start = std::max (start, 0.0);
    // For example, a Pattern of 4 beats lets a start go no later than 3.999.
    start = std::min (start, std::max (pattern.lengthBeats - endClampBeats, 0.0));
    return start;
}

CompiledNote compileNote (const NoteEvent& note, const Performance& pattern, double sectionOffset) noexcept
{
    const auto hash = seededHash (note.id, pattern.variationSeed);

    CompiledNote compiled;
    compiled.startBeat = sectionOffset + compiledStartOf (note, pattern, hash);
    compiled.durationBeats = note.durationBeats;
    compiled.target = note.target;
    // The octave is the Pattern's register plus the note's own, held within ±6.
    compiled.octave = juce::jlimit (-6, 6, pattern.registerOffset + note.octave);
    compiled.velocity = note.velocity;
    compiled.voiceId = note.voiceId;
    // For example, importance 0.5, density 0.6 and chance 1 give 0.175 + 0.6 = 0.775. The result
    // is clamped to 0–1.
    compiled.probability = juce::jlimit (0.0, 1.0, (note.importance * importanceWeight + pattern.density) * note.chance);
    compiled.variationHash = hash;
    return compiled;
}

// Counts are multiplied in 64 bits so large repeat counts cannot overflow before the limit check.
std::int64_t repeatedEventCount (const Section& section) noexcept
{
    std::int64_t perPass = 0;

    for (const auto& pattern : section.sequence)
        perPass += static_cast<std::int64_t> (pattern.notes.size() + pattern.pedal.size()) * pattern.repeatCount;

    return perPass * section.repeatCount;
}

juce::Result compileSection (const Section& section, int midiChannel, CompiledTimeline& timeline)
{
    const auto count = repeatedEventCount (section);

    // The check runs before anything is reserved, so an oversized Section allocates nothing.
    if (count > TimelineCompiler::maxTimelineEntries)
        return juce::Result::fail ("Repeated section exceeds 32768 events; reduce its repeat counts or notes");

    std::int64_t noteCount = 0;

    for (const auto& pattern : section.sequence)
        noteCount += static_cast<std::int64_t> (pattern.notes.size()) * pattern.repeatCount;

    // Notes and pedals are reserved separately. The pedal count is the total minus the repeated
    // note count.
    timeline.notes.reserve (static_cast<size_t> (noteCount * section.repeatCount));
    timeline.pedals.reserve (static_cast<size_t> (count - noteCount * section.repeatCount));

    double offset = 0.0;

    for (int sectionPass = 0; sectionPass < section.repeatCount; ++sectionPass)
    {
        for (const auto& pattern : section.sequence)
        {
            for (int patternPass = 0; patternPass < pattern.repeatCount; ++patternPass)
            {
                for (const auto& note : pattern.notes)
                    timeline.notes.push_back (compileNote (note, pattern, offset));

                for (const auto& pedal : pattern.pedal)
                    timeline.pedals.push_back ({ offset + pedal.startBeat, pedal.durationBeats, pedal.value });

                // The offset advances on every pass of every Pattern. Its final value is the
                // Section's full length.
                offset += pattern.lengthBeats;
            }
        }
    }

    if (timeline.notes.size() + timeline.pedals.size() > static_cast<size_t> (TimelineCompiler::maxTimelineEntries))
        return juce::Result::fail ("Compiled section exceeds 32768 events");

    // Start beat alone is the key; equal starts keep no particular order.
    std::sort (timeline.notes.begin(), timeline.notes.end(),
               [] (const CompiledNote& a, const CompiledNote& b) { return a.startBeat < b.startBeat; });
    std::sort (timeline.pedals.begin(), timeline.pedals.end(),
               [] (const CompiledPedal& a, const CompiledPedal& b) { return a.startBeat < b.startBeat; });

    timeline.midiChannel = midiChannel;
    timeline.lengthBeats = offset;
    return juce::Result::ok();
}

} // namespace

juce::Result TimelineCompiler::compile (const Project& project, std::shared_ptr<const CompiledProject>& out)
{
    if (auto validation = ProjectCodec::validate (project); validation.failed())
        return validation;

    // compileValidated skips validation, so it must only be given a project that
    // ProjectCodec::validate accepted.
    return compileValidated (project, out);
}

juce::Result TimelineCompiler::compileValidated (const Project& project, std::shared_ptr<const CompiledProject>& out)
{
    // The project is built aside, so on any failure out keeps whatever it held before.
    auto compiled = std::make_shared<CompiledProject>();
    compiled->sections.reserve (project.sections.size());

    for (const auto& section : project.sections)
    {
        CompiledTimeline timeline;

        if (auto result = compileSection (section, project.midiChannel, timeline); result.failed())
            return result;

        compiled->sections.push_back (std::move (timeline));
    }

    out = std::move (compiled);
    return juce::Result::ok();
}

} // namespace Tessary
