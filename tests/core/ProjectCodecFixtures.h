#pragma once

#include "core/JsonFormatter.h"
#include "core/ProjectCodec.h"

#include <juce_core/juce_core.h>

#include <cmath>

namespace TessaryTest
{

inline Tessary::Voice makeVoice (int id, const juce::String& name)
{
    Tessary::Voice voice;
    voice.id = id;
    voice.name = name;
    return voice;
}

inline Tessary::NoteEvent makeNote (const juce::String& id, double start, int voiceId = 0)
{
    Tessary::NoteEvent note;
    note.id = id;
    note.startBeat = start;
    note.voiceId = voiceId;
    return note;
}

/** A valid Pattern with one voice and two notes. */
inline Tessary::Performance makePattern (const juce::String& name = "Lantern Ostinato")
{
    Tessary::Performance pattern;
    pattern.name = name;
    pattern.category = "Ostinato";
    pattern.voices = { makeVoice (0, "Lead") };
    pattern.notes = { makeNote ("n1", 0.0), makeNote ("n2", 0.5) };
    return pattern;
}

/** The shape of a new instance's project: one Section with one Pattern, scale pitch source. */
inline Tessary::Project makeSmallProject()
{
    Tessary::Project project;
    project.pitchSource = Tessary::PitchSourceMode::scale;
    Tessary::Section section;
    section.sequence = { makePattern() };
    project.sections = { section };
    return project;
}

/** A valid project in which every field differs from its default and every optional key is
    written: awkward numbers, text outside ASCII and characters that must be escaped. */
inline Tessary::Project makeFullProject()
{
    using namespace Tessary;

    Project project;
    project.identityName = juce::String::fromUTF8 ("Stra\xc3\x9f" "e \xe2\x99\xab \xf0\x9f\x8e\xb9 \"q\" \\ /");
    project.midiChannel = 16;
    project.pitchSource = PitchSourceMode::scale;
    project.scale = { 11, "Hungarian Min." };
    project.previewChord = "F#m7b5/C:2";
    project.sectionPlaybackMode = SectionPlaybackMode::advanceSections;

    Performance first;
    first.name = "Tab\there";
    first.category = juce::String::fromUTF8 ("Caf\xc3\xa9");
    first.lengthBeats = 3.0 + 1.0 / 3.0;
    first.repeatCount = 8;
    first.quantization = Quantization::thirtySecond;
    first.voices = { makeVoice (7, "Bass"), makeVoice (0, " padded voice ") };
    first.swing = 0.1;
    first.density = 1.0 - 1.0e-9;
    first.registerOffset = -3;
    first.spread = 1.0;
    first.humanize = 1.0e-7;
    first.variationSeed = 2147483647u;

    NoteEvent note;
    note.id = "note\nwith line";
    note.startBeat = std::nextafter (first.lengthBeats, 0.0);   // just inside the Pattern
    note.durationBeats = 256.0;
    note.voiceId = 7;
    note.velocity = 127;
    note.chance = 0.0;
    note.importance = 0.123456789012345678;
    note.octave = -4;
    note.target = { TargetBasis::fixed, -32, 127, -2 };
    first.notes.push_back (note);

    note.id = "b";
    note.startBeat = 0.0;
    note.durationBeats = 4.9e-324;
    note.voiceId = 0;
    note.velocity = 1;
    note.chance = 1.0;
    note.importance = 0.0;
    note.octave = 4;
    note.target = { TargetBasis::input, 32, 0, 2 };
    first.notes.push_back (note);

    note.id = "c";
    note.startBeat = 1.0e-5;
    note.durationBeats = 0.1 + 0.2;
    note.target = { TargetBasis::scale, 3, 60, 0 };
    first.notes.push_back (note);

    PedalEvent pedal;
    pedal.id = "p";
    pedal.startBeat = 2.5;
    pedal.durationBeats = 123456.0 / 1000.0;
    pedal.value = 0;
    first.pedal.push_back (pedal);

    Performance second = first;
    second.name = "Second";
    second.repeatCount = 2;
    second.quantization = Quantization::free;
    second.lengthBeats = 256.0;
    second.voices = { makeVoice (3, "Only") };
    second.notes.clear();
    second.pedal.clear();
    second.variationSeed = 0;
    second.swing = 0.75;

    Section a;
    a.name = "Intro";
    a.repeatCount = 3;
    a.sequence = { first, second };

    Section b;
    b.name = "B";
    b.sequence = { makePattern ("Quantized") };
    b.sequence[0].quantization = Quantization::quarter;
    Section c = b;
    c.name = "C";
    c.sequence[0].quantization = Quantization::eighth;

    project.sections = { a, b, c };
    project.activeSectionIndex = 2;
    return project;
}

/** The text form that host state and files use, read back the way they read it. */
inline juce::var parseJson (const juce::String& text)
{
    juce::var result;
    const auto parsed = juce::JSON::parse (text, result);
    return parsed.wasOk() ? result : juce::var();
}

} // namespace TessaryTest

namespace TessaryTest
{

/** A valid project of many full Patterns, padded through a voice name (which has no length limit)
    so that its multi-line text has exactly targetBytes bytes, when that is reachable. */
inline Tessary::Project makeProjectOfSize (size_t targetBytes)
{
    using namespace Tessary;

    auto pattern = makePattern ("Large");
    pattern.notes.clear();

    for (int i = 0; i < 2000; ++i)
    {
        auto note = makeNote ("note-" + juce::String (i), (i % 16) * 0.25);
        note.importance = 0.1 * (i % 10);
        note.chance = 0.75;
        pattern.notes.push_back (note);
    }

    Project project = makeSmallProject();
    const auto sizeOf = [] (const Project& p) { return (size_t) ProjectCodec::toJson (p).getNumBytesAsUTF8(); };
    const auto patternBytes = sizeOf ([&] { auto p = project; p.sections[0].sequence.push_back (pattern); return p; }()) - sizeOf (project);

    while (sizeOf (project) + patternBytes + 64 < targetBytes)
    {
        auto& section = project.sections.back();

        if (section.sequence.size() == 16)
        {
            project.sections.push_back (section);
            project.sections.back().sequence = { pattern };
        }
        else
        {
            section.sequence.push_back (pattern);
        }
    }

    auto& voiceName = project.sections[0].sequence[0].voices[0].name;
    const auto current = sizeOf (project);

    if (current < targetBytes)
        voiceName += juce::String::repeatedString ("v", (int) (targetBytes - current));

    return project;
}

} // namespace TessaryTest
