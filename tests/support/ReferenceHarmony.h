#pragma once

// Harmony resolution as the block path did it before the resolved harmony was kept between
// blocks: the held chord's root found by scoring every candidate against every held note, again
// for every sub-block. Kept as the reference the faster way must match note for note, and for the
// benchmark's before-and-after comparison. Not used by the product.

#include "core/Harmony.h"

#include <algorithm>
#include <array>
#include <vector>

namespace TessaryTest::ReferenceHarmony
{

inline int pitchClassOf (int note) noexcept
{
    return ((note % 12) + 12) % 12;
}

/** Root pitch class of the first count notes; the first note acts as the bass. */
inline int chooseDetectedRoot (const std::array<int, 16>& notes, int count) noexcept
{
    static constexpr int triadTemplates[5][3] { { 0, 4, 7 }, { 0, 3, 7 }, { 0, 3, 6 }, { 0, 4, 8 }, { 0, 5, 7 } };

    const auto lowest = pitchClassOf (notes[0]);
    auto best = -1;
    auto result = lowest;
    count = std::min (count, (int) notes.size());

    for (int i = 0; i < count; ++i)
    {
        const auto candidate = pitchClassOf (notes[(size_t) i]);

        for (const auto& triad : triadTemplates)
        {
            auto score = 0;

            for (int j = 0; j < count; ++j)
            {
                const auto interval = pitchClassOf (notes[(size_t) j] - candidate);
                score += std::find (std::begin (triad), std::end (triad), interval) != std::end (triad) ? 3 : -1;
            }

            if (candidate == lowest)
                ++score;

            if (score > best)
            {
                best = score;
                result = candidate;
            }
        }
    }

    return result;
}

/** The table's intervals for a scale name, without copying them; null for an unknown name. */
inline const std::vector<int>* scaleIntervalsOf (const juce::String& name)
{
    const auto tableName = Tessary::Harmony::normaliseScaleName (name);

    for (const auto& definition : Tessary::Harmony::scaleDefinitions())
        if (definition.name == tableName)
            return &definition.intervals;

    return nullptr;
}

inline void fillSixteenScaleTones (Tessary::Harmony::RuntimeHarmony& harmony, int startNote,
                                   const Tessary::ScaleSpec& scale)
{
    const auto* intervals = scaleIntervalsOf (scale.name);

    if (intervals == nullptr || intervals->empty())
        return;

    const auto k = (int) intervals->size();
    auto note = startNote - 1;

    for (int j = 0; j < 16; ++j)
    {
        const auto pitchClass = pitchClassOf (scale.root + (*intervals)[(size_t) (j % k)]);

        do
            ++note;
        while (pitchClassOf (note) != pitchClass);

        harmony.scaleNotes[j] = note;
    }

    harmony.scaleCount = 16;
}

/** The harmony of one sub-block, resolved from nothing. */
inline Tessary::Harmony::RuntimeHarmony resolvePitchSource (const Tessary::Project& project,
                                                            const std::array<int, 16>& heldNotes,
                                                            int heldCount, bool auditionArmed,
                                                            const Tessary::Harmony::RuntimeHarmony& previewHarmony)
{
    if (project.pitchSource == Tessary::PitchSourceMode::scale)
        return Tessary::Harmony::resolveScaleHarmony (project.scale);

    if (heldCount > 0)
    {
        Tessary::Harmony::RuntimeHarmony harmony;
        const auto n = std::min (heldCount, 16);
        std::copy (heldNotes.begin(), heldNotes.begin() + n, harmony.inputNotes);
        harmony.inputCount = n;

        const auto root = chooseDetectedRoot (heldNotes, n);
        const auto lowest = heldNotes[0];
        auto offset = pitchClassOf (root - pitchClassOf (lowest));

        if (offset > 6)
            offset -= 12;

        harmony.rootNote = lowest + offset;

        for (const auto passOffset : { 0, 12 })
        {
            for (int i = 0; i < n && harmony.chordCount < 16; ++i)
            {
                auto note = heldNotes[(size_t) i];

                while (note < harmony.rootNote)
                    note += 12;

                harmony.chordNotes[harmony.chordCount++] = note + passOffset;
            }
        }

        std::sort (harmony.chordNotes, harmony.chordNotes + harmony.chordCount);
        fillSixteenScaleTones (harmony, harmony.rootNote, project.scale);
        return harmony;
    }

    if (auditionArmed)
        return previewHarmony;

    return {};
}

} // namespace TessaryTest::ReferenceHarmony
