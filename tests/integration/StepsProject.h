/*
 * Builds small test projects of fixed-pitch steps for a hosted plug-in and reads back the MIDI it
 * played. The readers filter the harness's collected output events by sample position and reduce
 * them to pitches, sample positions or printable text, while unbalancedNotes checks that note-ons
 * and note-offs pair up. stepsPattern and stepsSection build the project pieces as
 * reference-counted juce::var JSON objects. changeProject reads the plug-in's current project,
 * lets the caller edit it in place, restores it through the host, then reads the state back to
 * confirm the plug-in took it.
 */
#pragma once

// Projects of fixed-pitch steps handed to a hosted plug-in as host state, and readers of what it
// played: which Section sounds shows in the pitches.

#include "Deliverables.h"
#include "PluginStateEncoding.h"

#include <map>
#include <string>
#include <vector>

inline std::vector<TessaryHost::CollectedMidiEvent> noteOns (const TessaryHost::PluginHarness& harness, juce::int64 from = 0)
{
    std::vector<TessaryHost::CollectedMidiEvent> result;

    // Keeps only note-ons at or after `from`; the default of 0 keeps every note-on at a
    // non-negative sample.
    for (const auto& event : harness.getOutputEvents())
        if (event.message.isNoteOn() && event.sample >= from)
            result.push_back (event);

    return result;
}

inline std::vector<TessaryHost::CollectedMidiEvent> eventsBetween (const TessaryHost::PluginHarness& harness, juce::int64 from, juce::int64 to)
{
    std::vector<TessaryHost::CollectedMidiEvent> result;

    for (const auto& event : harness.getOutputEvents())
        if (event.sample >= from && event.sample < to)
            result.push_back (event);

    return result;
}

inline std::vector<int> pitchesOf (const std::vector<TessaryHost::CollectedMidiEvent>& events)
{
    std::vector<int> pitches;

    for (const auto& event : events)
        pitches.push_back (event.message.getNoteNumber());

    return pitches;
}

inline std::vector<juce::int64> samplesOf (const std::vector<TessaryHost::CollectedMidiEvent>& events)
{
    std::vector<juce::int64> samples;

    for (const auto& event : events)
        samples.push_back (event.sample);

    return samples;
}

inline std::string describe (const std::vector<TessaryHost::CollectedMidiEvent>& events)
{
    std::string text;

    // One event per line, its sample position first, for readable assertion failures.
    for (const auto& event : events)
        text += std::to_string (event.sample) + " " + event.message.getDescription().toStdString() + "\n";

    return text;
}

/** Each note-on answered by one note-off of its channel and pitch before it starts again, and
    nothing left sounding. Empty when balanced, else the first fault. */
inline std::string unbalancedNotes (const std::vector<TessaryHost::CollectedMidiEvent>& events)
{
    // Maps each (channel, pitch) that is sounding to the sample of its note-on.
    std::map<std::pair<int, int>, juce::int64> sounding;

    for (const auto& event : events)
    {
        const auto key = std::make_pair (event.message.getChannel(), event.message.getNoteNumber());

        // With JUCE's defaults, a note-on of velocity 0 is neither a note-on here nor a note-off
        // below, so it is skipped.
        if (event.message.isNoteOn())
        {
            // A second note-on before any note-off for the same channel and pitch is the first
            // fault reported.
            if (sounding.count (key) != 0)
                return "note " + std::to_string (key.second) + " started again at " + std::to_string (event.sample);

            sounding[key] = event.sample;
        }
        else if (event.message.isNoteOff (false) && sounding.erase (key) == 0)
        {
            return "note-off for silent note " + std::to_string (key.second) + " at " + std::to_string (event.sample);
        }
    }

    // The map is ordered, so a leftover note is reported by its lowest channel, then its lowest
    // pitch.
    return sounding.empty() ? std::string() : "note " + std::to_string (sounding.begin()->first.second) + " still sounds";
}

//==============================================================================
// Projects handed to the plug-in as host state, built from the state it reports.

/** One fixed-pitch note on each whole beat (pitch base + beat), half a beat long. */
inline juce::var stepsPattern (double lengthBeats, int basePitch)
{
    juce::Array<juce::var> notes;

    // The beat count truncates: a length of 4.5 gives 4 notes at beats 0 to 3, with pitches
    // basePitch to basePitch + 3 and ids note-1 to note-4.
    for (int beat = 0; beat < (int) lengthBeats; ++beat)
    {
        // Each DynamicObject is owned by the juce::var it is wrapped in, so none is deleted by
        // hand.
        auto* target = new juce::DynamicObject();
        target->setProperty ("basis", "fixed");
        target->setProperty ("index", 0);
        target->setProperty ("fixedMidiNote", basePitch + beat);
        target->setProperty ("chromaticOffset", 0);

        auto* note = new juce::DynamicObject();
        note->setProperty ("id", "note-" + juce::String (beat + 1));
        note->setProperty ("startBeat", (double) beat);
        note->setProperty ("durationBeats", 0.5);
        note->setProperty ("voiceId", 0);
        note->setProperty ("velocity", 100);
        note->setProperty ("chance", 1.0);
        note->setProperty ("importance", 0.5);
        note->setProperty ("octave", 0);
        note->setProperty ("target", juce::var (target));
        notes.add (juce::var (note));
    }

    auto* voice = new juce::DynamicObject();
    voice->setProperty ("id", 0);
    voice->setProperty ("name", "Voice 1");

    auto* modifiers = new juce::DynamicObject();
    modifiers->setProperty ("swing", 0.0);
    modifiers->setProperty ("density", 1.0);
    modifiers->setProperty ("registerOffset", 0);
    modifiers->setProperty ("spread", 0.0);
    modifiers->setProperty ("humanize", 0.0);
    modifiers->setProperty ("variationSeed", 1);

    auto* pattern = new juce::DynamicObject();
    pattern->setProperty ("name", "Steps");
    pattern->setProperty ("category", "Test");
    pattern->setProperty ("lengthBeats", lengthBeats);
    pattern->setProperty ("quantization", "1/16");
    pattern->setProperty ("voices", juce::Array<juce::var> { juce::var (voice) });
    pattern->setProperty ("notes", notes);
    pattern->setProperty ("pedal", juce::Array<juce::var>());
    pattern->setProperty ("modifiers", juce::var (modifiers));
    return juce::var (pattern);
}

// A Section whose sequence holds exactly one steps pattern.
inline juce::var stepsSection (const juce::String& name, double lengthBeats, int basePitch)
{
    auto* section = new juce::DynamicObject();
    section->setProperty ("name", name);
    section->setProperty ("sequence", juce::Array<juce::var> { stepsPattern (lengthBeats, basePitch) });
    return juce::var (section);
}

/** The plug-in's current project as JSON, changed by the caller and restored. */
template <typename Change>
inline juce::Result changeProject (TessaryHost::PluginHarness& harness, Change change)
{
    auto project = projectObjectOf (harness);

    // Without an object there is nothing for the caller to change.
    if (project.getDynamicObject() == nullptr)
        return juce::Result::fail ("The plug-in state is not a JSON object");

    // The caller edits the object in place; `project` holds that same object, so the edits are
    // what gets written.
    change (*project.getDynamicObject());
    // The second argument writes the JSON on one line.
    const auto wanted = juce::JSON::toString (project, true);

    if (auto restored = setPluginStateThroughHost (harness, bytesOf (wanted)); restored.failed())
        return restored;

    // A state the plug-in rejects would leave the old project playing: check it was taken.
    const auto readBack = TessaryTest::parseOutsideJson (pluginStateOf (harness).toString());
    // Only pitchSource, the number of sections and their names are compared, so other edits are
    // not confirmed by this check.
    auto taken = readBack["pitchSource"] == project["pitchSource"] && readBack["sections"].size() == project["sections"].size();

    // The loop stops at the first section whose name differs, leaving `taken` false.
    for (int i = 0; taken && i < project["sections"].size(); ++i)
        taken = TessaryTest::jsonAt (readBack, "sections", i, "name") == TessaryTest::jsonAt (project, "sections", i, "name");

    return taken ? juce::Result::ok()
                 : juce::Result::fail ("The plug-in did not take the project: " + juce::JSON::toString (readBack, true));
}

