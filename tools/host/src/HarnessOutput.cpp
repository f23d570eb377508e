/*
 * Turns the MIDI events a plug-in wrote into a text listing or a type-1 MIDI file. Events are
 * placed by harness sample, not by beat. samplesToTicks converts a sample through the tempo marks,
 * and makeMidiFile uses that same conversion for both events and marks.
 */
#include "HarnessOutput.h"

#include "MidiMessageText.h"

#include <cmath>

namespace TessaryHost::HarnessOutput
{

juce::String formatAsText (const std::vector<CollectedMidiEvent>& events)
{
    juce::String text;

    for (const auto& event : events)
        text << juce::String (event.sample) << ' ' << juce::String (event.block) << ' '
             << juce::String (event.offset) << ' ' << MidiMessageText::describe (event.message) << '\n';

    return text;
}

double samplesToTicks (juce::int64 sample, const std::vector<TempoMark>& tempoMarks, double sampleRate)
{
    // For example, 120 bpm at 48000 Hz is 1920 ticks a second, which is 0.04 ticks per sample.
    const auto ticksPerSampleAt = [sampleRate] (double bpm) { return bpm / 60.0 / sampleRate * ticksPerQuarterNote; };

    if (tempoMarks.empty())
        return (double) sample * ticksPerSampleAt (120.0);

    double ticks = 0.0;
    juce::int64 segmentStart = 0;
    // The first mark's tempo applies from sample 0. Take marks of 120 bpm at sample 0 and 60 bpm
    // at 48000, at 48000 Hz. Sample 72000 then gets 48000 × 0.04 = 1920 ticks plus 24000 × 0.02 =
    // 480, for 2400.
    double bpm = tempoMarks.front().bpm;

    for (const auto& mark : tempoMarks)
    {
        if (mark.sample >= sample)
            break;

        ticks += (double) (mark.sample - segmentStart) * ticksPerSampleAt (bpm);
        segmentStart = mark.sample;
        bpm = mark.bpm;
    }

    return ticks + (double) (sample - segmentStart) * ticksPerSampleAt (bpm);
}

juce::MidiFile makeMidiFile (const std::vector<CollectedMidiEvent>& events,
                             const std::vector<TempoMark>& tempoMarks,
                             double sampleRate)
{
    const auto tickOf = [&] (juce::int64 sample)
    {
        return std::round (samplesToTicks (sample, tempoMarks, sampleRate));
    };

    juce::MidiMessageSequence conductor;
    const TempoMark* previous = nullptr;

    for (const auto& mark : tempoMarks)
    {
        const auto tick = tickOf (mark.sample);

        // A tempo event goes out only at the first mark and where the tempo changes, in
        // microseconds per quarter note; 120 bpm gives 500000.
        if (previous == nullptr || previous->bpm != mark.bpm)
        {
            conductor.addEvent (juce::MidiMessage::tempoMetaEvent (juce::roundToInt (60.0e6 / mark.bpm))
                                    .withTimeStamp (tick));
        }

        if (previous == nullptr || previous->numerator != mark.numerator || previous->denominator != mark.denominator)
            conductor.addEvent (juce::MidiMessage::timeSignatureMetaEvent (mark.numerator, mark.denominator)
                                    .withTimeStamp (tick));

        previous = &mark;
    }

    juce::MidiMessageSequence track;

    for (const auto& event : events)
        track.addEvent (event.message.withTimeStamp (tickOf (event.sample)));

    track.updateMatchedPairs();

    juce::MidiFile file;
    file.setTicksPerQuarterNote (ticksPerQuarterNote);
    file.addTrack (conductor);
    file.addTrack (track);
    return file;
}

} // namespace TessaryHost::HarnessOutput
