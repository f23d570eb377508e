// The block path keeps the resolved harmony between sub-blocks and finds a held chord's root from
// per-pitch-class counts. Both must give exactly what resolving every sub-block afresh, with every
// candidate scored against every note, gave: the reference in support/ReferenceHarmony.h.

#include "core/PerformanceLibrary.h"
#include "core/PolyphonicScheduler.h"
#include "core/ResolvedHarmonyCache.h"
#include "core/TimelineCompiler.h"
#include "HarmonySlots.h"
#include "support/ReferenceHarmony.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <vector>

using namespace Tessary;
using namespace Tessary::Harmony;

namespace
{
using TessaryTest::allSlots;


std::array<int, 16> heldArray (const std::set<int>& held)
{
    std::array<int, 16> notes {};
    std::copy_n (held.begin(), juce::jmin ((int) held.size(), 16), notes.begin());
    return notes;
}

Project harmonyProject (PitchSourceMode source, int scaleRoot, const juce::String& scaleName, const juce::String& preview)
{
    Project project;
    project.pitchSource = source;
    project.scale = { scaleRoot, scaleName };
    project.previewChord = preview;
    return project;
}

/** Projects that differ in everything the harmony reads: pitch source, scale (with an alias, an
    unknown name and blanks) and preview chord (with a slash bass, a rest and one that does not parse). */
std::vector<Project> harmonyProjects()
{
    return {
        harmonyProject (PitchSourceMode::chordInput, 0, "Major", "Cmaj7"),
        harmonyProject (PitchSourceMode::chordInput, 6, " Natural Minor ", "F#7/A#"),
        harmonyProject (PitchSourceMode::chordInput, 11, "Hungarian Min.", "Bbm9:2"),
        harmonyProject (PitchSourceMode::chordInput, 3, "Nonesuch", "R"),
        harmonyProject (PitchSourceMode::chordInput, 9, "Blues", "not a chord"),
        harmonyProject (PitchSourceMode::scale, 2, "Dorian", "Cmaj7"),
        harmonyProject (PitchSourceMode::scale, 5, "Unknown", "Cmaj7"),
    };
}

/** The densest factory performance, then a pattern with every basis the harmony answers for,
    indices below 0 and beyond the lists, and octaves either side. */
CompiledTimeline everyBasisTimeline()
{
    const auto& library = PerformanceLibrary::factoryPerformances();
    const auto densest = *std::max_element (library.begin(), library.end(), [] (const auto& a, const auto& b)
    {
        return a.notes.size() / a.lengthBeats < b.notes.size() / b.lengthBeats;
    });

    Performance bases;
    bases.name = "Bases";
    bases.category = "Test";
    bases.lengthBeats = 4.0;
    bases.voices.push_back ({ 0, "Voice 1" });
    const TargetBasis basisCycle[] { TargetBasis::chord, TargetBasis::scale, TargetBasis::input };

    for (int i = 0; i < 24; ++i)
    {
        NoteEvent note;
        note.id = "b" + juce::String (i);
        note.startBeat = i / 6.0;
        note.durationBeats = 0.4;
        note.octave = i % 3 - 1;
        note.target.basis = basisCycle[i % 3];
        note.target.index = i - 4;
        note.target.chromaticOffset = i % 5 == 0 ? 1 : 0;
        bases.notes.push_back (note);
    }

    auto project = PerformanceLibrary::makeInitialProject();
    project.sections.front().sequence = { densest, bases };

    std::shared_ptr<const CompiledProject> compiled;
    EXPECT_TRUE (TimelineCompiler::compile (project, compiled).wasOk());
    return compiled->sections.front();
}

struct Message
{
    int position;
    std::uint8_t bytes[3];

    bool operator== (const Message& other) const
    {
        return position == other.position && std::equal (bytes, bytes + 3, other.bytes);
    }
};

std::vector<Message> messagesOf (const juce::MidiBuffer& midi)
{
    std::vector<Message> messages;

    for (const auto metadata : midi)
        messages.push_back ({ metadata.samplePosition, { metadata.data[0], metadata.data[1], metadata.data[2] } });

    return messages;
}

} // namespace

TEST (HeldChordRoot, EveryPitchClassSetOverEveryBassFindsTheRootScoringFindsFirst)
{
    const char* const noteNames[] { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    // Distinct pitch classes, the bass an octave below the rest: every tie between candidates
    // and templates that a set of pitch classes can produce.
    const auto project = harmonyProject (PitchSourceMode::chordInput, 0, "Major", "C");
    int cases = 0;

    for (int mask = 1; mask < 4096; ++mask)
    {
        for (int bass = 0; bass < 12; ++bass)
        {
            if ((mask & (1 << bass)) == 0)
                continue;

            std::set<int> held { 36 + bass };

            for (int pitchClass = 0; pitchClass < 12; ++pitchClass)
                if (pitchClass != bass && (mask & (1 << pitchClass)) != 0)
                    held.insert (48 + pitchClass);

            const auto notes = heldArray (held);
            const auto expected = TessaryTest::ReferenceHarmony::resolvePitchSource (project, notes, (int) held.size(), false, {});
            ASSERT_EQ (resolvePitchSource (project, notes, (int) held.size(), false).rootNote, expected.rootNote)
                << "mask " << mask << " bass " << bass;

            // Chord naming starts from the same root: "C#..." is not a C chord.
            const auto root = TessaryTest::ReferenceHarmony::pitchClassOf (expected.rootNote);
            const auto name = describePitchClasses ((std::uint16_t) mask, bass);
            ASSERT_TRUE (name.startsWith (noteNames[root]) && name[(int) std::strlen (noteNames[root])] != '#')
                << name << " for mask " << mask << " bass " << bass;
            ASSERT_EQ (name.endsWith (juce::String ("/") + noteNames[bass]), root != bass) << name;
            ++cases;
        }
    }

    EXPECT_EQ (cases, 12 * 2048);
}

TEST (HeldChordRoot, RandomChordsWithDoubledPitchClassesResolveAsBefore)
{
    // Octave doublings weigh a pitch class more than once; counts above 16 use the first 16.
    std::mt19937 random (23);
    const auto projects = harmonyProjects();

    for (int round = 0; round < 20000; ++round)
    {
        const auto low = std::uniform_int_distribution<int> (0, 100) (random);
        const auto span = std::uniform_int_distribution<int> (1, 127 - low) (random);
        const auto size = std::uniform_int_distribution<int> (1, 16) (random);
        std::set<int> held;

        while ((int) held.size() < juce::jmin (size, span + 1))
            held.insert (low + std::uniform_int_distribution<int> (0, span) (random));

        const auto& project = projects[(size_t) round % 3];
        const auto notes = heldArray (held);
        const auto count = round % 50 == 0 ? 16 + round % 7 : (int) held.size();
        const auto expected = TessaryTest::ReferenceHarmony::resolvePitchSource (project, notes, count, false, {});
        ASSERT_EQ (allSlots (resolvePitchSource (project, notes, count, false)), allSlots (expected))
            << "round " << round;
    }
}

TEST (ResolvedHarmonyCache, PlaysTheSameNotesSampleForSampleAsResolvingEverySubBlock)
{
    // One scheduler hears the harmony resolved afresh for every sub-block, the other the kept one;
    // chord input, project replacements and audition change at random between sub-blocks.
    const auto timeline = everyBasisTimeline();
    const auto projects = harmonyProjects();
    std::vector<RuntimeHarmony> previews;

    for (const auto& project : projects)
        previews.push_back (resolvePreviewChord (project));

    PolyphonicScheduler referenceScheduler, scheduler;
    ResolvedHarmonyCache cache;
    juce::MidiBuffer referenceMidi, midi;
    std::mt19937 random (2323);
    const auto chance = [&random] (int percent) { return std::uniform_int_distribution<int> (0, 99) (random) < percent; };
    const auto anyNote = [&random] { return std::uniform_int_distribution<int> (24, 100) (random); };

    // A replaced project is often built where an earlier one was freed: two slots stand for the
    // memory a publish may use, each replacement numbered anew.
    std::array<Project, 2> slots { projects[0], projects[0] };
    size_t slot = 0;
    std::set<int> held;
    size_t projectIndex = 0;
    std::uint64_t version = 1;
    bool audition = false;
    double beat = 0.0;
    constexpr double beatsPerSample = 400.0 / (48000.0 * 60.0);
    int noteOns = 0;
    int harmonyChanges = 0;

    for (int subBlock = 0; subBlock < 40000; ++subBlock)
    {
        const auto before = std::make_tuple (held, projectIndex, audition);

        if (chance (8))
            held.insert (anyNote());                              // a key pressed (a 17th is not listed)
        if (chance (6) && ! held.empty())
            held.erase (std::next (held.begin(), std::uniform_int_distribution<int> (0, (int) held.size() - 1) (random)));
        if (chance (2))
            held.clear();                                         // all notes off
        if (chance (2))
        {
            held.clear();                                         // a new chord, often as wide as it gets
            const auto size = std::uniform_int_distribution<int> (1, 16) (random);
            while ((int) held.size() < size)
                held.insert (anyNote());
        }
        if (chance (3))
        {
            projectIndex = (size_t) std::uniform_int_distribution<int> (0, (int) projects.size() - 1) (random);
            slot = (size_t) std::uniform_int_distribution<int> (0, 1) (random);
            slots[slot] = projects[projectIndex];
            ++version;
        }
        if (chance (3))
            audition = ! audition;

        while (held.size() > 16)
            held.erase (std::prev (held.end()));

        if (before != std::make_tuple (held, projectIndex, audition))
            ++harmonyChanges;

        const auto notes = heldArray (held);
        const auto heldCount = (int) held.size();
        const auto& project = slots[slot];
        const auto& preview = previews[projectIndex];

        const auto numSamples = std::uniform_int_distribution<int> (1, 700) (random);
        const auto endBeat = juce::jmin (beat + numSamples * beatsPerSample, timeline.lengthBeats);

        referenceMidi.clear();
        midi.clear();
        referenceScheduler.processBlock (timeline, beat, endBeat, numSamples,
                                         TessaryTest::ReferenceHarmony::resolvePitchSource (project, notes, heldCount, audition, preview),
                                         referenceMidi, 0);
        scheduler.processBlock (timeline, beat, endBeat, numSamples,
                                cache.resolve (project, version, notes, heldCount, audition, preview),
                                midi, 0);

        beat = endBeat;

        if (beat >= timeline.lengthBeats)
        {
            referenceScheduler.releaseTrackedNotes (referenceMidi, 1, numSamples - 1);
            scheduler.releaseTrackedNotes (midi, 1, numSamples - 1);
            beat = 0.0;
        }

        const auto expected = messagesOf (referenceMidi);
        ASSERT_TRUE (messagesOf (midi) == expected) << "sub-block " << subBlock;

        for (const auto& message : expected)
            noteOns += (message.bytes[0] & 0xf0) == 0x90 ? 1 : 0;
    }

    // The run was worth comparing: many notes, many changes of what they are resolved from.
    EXPECT_GT (noteOns, 5000);
    EXPECT_GT (harmonyChanges, 5000);
}
