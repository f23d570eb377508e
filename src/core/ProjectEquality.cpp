/*
 * Structural equality for the project model, kept in step with the codec's JSON text rather than
 * with C++ value equality. Floating fields go through sameNumber, vectors through sameElements,
 * and Sections through sameSection so that projectsEqual can drop Section names. projectsEqual
 * first checks the project's scalar fields and the Section count, then compares Sections pairwise
 * in order. Project's operator== is projectsEqual with nothing ignored.
 */
#include "ProjectEquality.h"

#include <cmath>

namespace Tessary
{

namespace
{
/** Equal as the codec writes numbers: exact values, the sign of zero included; null for every
    non-finite value. */
bool sameNumber (double a, double b) noexcept
{
    // Every non-finite value is written as null, so NaN matches NaN or an infinity, while a finite
    // value never matches a non-finite one.
    if (! std::isfinite (a) || ! std::isfinite (b))
        return ! std::isfinite (a) && ! std::isfinite (b);

    // Plain == calls 0.0 and -0.0 equal, but their texts differ: signbit is false for 0.0 and true
    // for -0.0, so the pair is unequal.
    return a == b && std::signbit (a) == std::signbit (b);
}

template <typename Value>
bool sameElements (const std::vector<Value>& a, const std::vector<Value>& b) noexcept
{
    if (a.size() != b.size())
        return false;

    // Only operator== is required of Value, through the negation, so the operator!= overloads play
    // no part here.
    for (size_t i = 0; i < a.size(); ++i)
        if (! (a[i] == b[i]))
            return false;

    return true;
}

// ignoreName lets projectsEqual skip Section names while still comparing repeat counts and
// sequences.
bool sameSection (const Section& a, const Section& b, bool ignoreName) noexcept
{
    return (ignoreName || a.name == b.name) && a.repeatCount == b.repeatCount && sameElements (a.sequence, b.sequence);
}
} // namespace

bool operator== (const Voice& a, const Voice& b) noexcept
{
    return a.id == b.id && a.name == b.name;
}

bool operator== (const NoteTarget& a, const NoteTarget& b) noexcept
{
    return a.basis == b.basis && a.index == b.index && a.fixedMidiNote == b.fixedMidiNote
           && a.chromaticOffset == b.chromaticOffset;
}

bool operator== (const NoteEvent& a, const NoteEvent& b) noexcept
{
    return a.id == b.id && sameNumber (a.startBeat, b.startBeat) && sameNumber (a.durationBeats, b.durationBeats)
           && a.voiceId == b.voiceId && a.velocity == b.velocity && sameNumber (a.chance, b.chance)
           && sameNumber (a.importance, b.importance) && a.octave == b.octave && a.target == b.target;
}

bool operator== (const PedalEvent& a, const PedalEvent& b) noexcept
{
    return a.id == b.id && sameNumber (a.startBeat, b.startBeat) && sameNumber (a.durationBeats, b.durationBeats)
           && a.value == b.value;
}

bool operator== (const Performance& a, const Performance& b) noexcept
{
    // The cheap fields first: most differing Patterns differ there.
    return sameNumber (a.lengthBeats, b.lengthBeats) && a.quantization == b.quantization && a.repeatCount == b.repeatCount
           && sameNumber (a.swing, b.swing) && sameNumber (a.density, b.density) && a.registerOffset == b.registerOffset
           && sameNumber (a.spread, b.spread) && sameNumber (a.humanize, b.humanize) && a.variationSeed == b.variationSeed
           && a.name == b.name && a.category == b.category && sameElements (a.voices, b.voices)
           && sameElements (a.pedal, b.pedal) && sameElements (a.notes, b.notes);
}

bool operator== (const Section& a, const Section& b) noexcept
{
    return sameSection (a, b, false);
}

bool operator== (const ScaleSpec& a, const ScaleSpec& b) noexcept
{
    return a.root == b.root && a.name == b.name;
}

bool operator== (const Project& a, const Project& b) noexcept
{
    return projectsEqual (a, b);
}

bool projectsEqual (const Project& a, const Project& b, ProjectComparison comparison) noexcept
{
    // A project compared with itself is equal without walking its Sections.
    if (&a == &b)
        return true;

    // The Section count is checked here so the loop below can index both vectors with the same i.
    if (a.version != b.version || a.midiChannel != b.midiChannel || a.pitchSource != b.pitchSource
        || a.sectionPlaybackMode != b.sectionPlaybackMode || ! (a.scale == b.scale) || a.previewChord != b.previewChord
        || (! comparison.ignoreActiveSection && a.activeSectionIndex != b.activeSectionIndex)
        || (! comparison.ignoreNames && a.identityName != b.identityName)
        || a.sections.size() != b.sections.size())
        return false;

    // Sections are compared by position, so the same Sections in another order make the projects
    // unequal.
    for (size_t i = 0; i < a.sections.size(); ++i)
        if (! sameSection (a.sections[i], b.sections[i], comparison.ignoreNames))
            return false;

    return true;
}

} // namespace Tessary
