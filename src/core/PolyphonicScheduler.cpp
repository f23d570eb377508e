/*
 * Turns a looping compiled timeline into MIDI one audio block at a time: processBlock finds the
 * loop cycles that the block's beat span touches, plays each note and pedal whose start falls in
 * the window, and converts beats to sample positions inside the block. Sounding notes live in a
 * fixed array of voice slots, and the sustain pedal in one pressed-plus-release-beat state. Both
 * persist across blocks, so a note-off or pedal lift can be sent blocks after its start. Due ends
 * are released at block start, before each new note and at block end; reset forgets all state
 * silently, while releaseTrackedNotes sends the offs.
 */
#include "PolyphonicScheduler.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace Tessary
{
namespace
{

// Window edges sit a hair early so that a start computed a rounding step before a block boundary
// is still played by the block it belongs to, and never twice.
constexpr double windowEpsilon = 1e-9;
// Largest gap in beats between two starts of one pitch on one channel that playNote merges into a
// single voice.
constexpr double sameStartBeats = 0.01;
constexpr std::uint8_t noteOnStatus = 0x90;
constexpr std::uint8_t noteOffStatus = 0x80;
constexpr std::uint8_t controllerStatus = 0xB0;
constexpr std::uint8_t sustainController = 64;

// Cycle indices beyond this cannot be represented as 64-bit integers.
constexpr double largestCycleIndex = 9.0e18;

// Maps a beat to a sample index in [sampleOffset, sampleOffset + numSamples - 1]. Beats at or
// before startBeat, NaN input and one-sample blocks give sampleOffset, and beats past the block
// are clamped to the last sample. Example: block 0..1 beat over 512 samples, beat 0.5 gives 256 +
// sampleOffset.
int samplePositionOf (double beat, double startBeat, double endBeat, int numSamples, int sampleOffset) noexcept
{
    if (numSamples <= 1 || ! (beat > startBeat) || ! (startBeat < endBeat))
        return sampleOffset;

    // A beat that lies on a whole sample must not land one sample early through rounding in the
    // ratio, so a ten-millionth of a sample is forgiven before flooring.
    const auto scaled = std::floor ((beat - startBeat) / (endBeat - startBeat) * numSamples + 1.0e-7);

    if (! (scaled > 0.0))
        return sampleOffset;

    return sampleOffset + static_cast<int> (std::min (scaled, static_cast<double> (numSamples - 1)));
}

void addMessage (juce::MidiBuffer& midi, std::uint8_t status, int channel, int data1, int data2, int samplePosition)
{
    // The channel is clamped to 1..16 and folded into the low nibble of the status, and data bytes
    // are masked to 7 bits, so out-of-range values never produce an invalid message.
    const std::uint8_t bytes[3] { static_cast<std::uint8_t> (status | (juce::jlimit (1, 16, channel) - 1)),
                                  static_cast<std::uint8_t> (data1 & 0x7F),
                                  static_cast<std::uint8_t> (data2 & 0x7F) };
    midi.addEvent (bytes, 3, samplePosition);
}

void addNoteOff (juce::MidiBuffer& midi, int channel, int noteNumber, int samplePosition)
{
    addMessage (midi, noteOffStatus, channel, noteNumber, 0, samplePosition);
}

void addSustain (juce::MidiBuffer& midi, int channel, int value, int samplePosition)
{
    addMessage (midi, controllerStatus, channel, sustainController, value, samplePosition);
}

// Xorshift step with shifts 13, 17, 5; an input of zero stays zero.
std::uint32_t xorshift (std::uint32_t x) noexcept
{
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

// Pure function of the cycle and the note, so a pass replays its decisions exactly.
bool soundsInCycle (const CompiledNote& note, std::uint32_t cycleSeed) noexcept
{
    const auto draw = xorshift (cycleSeed ^ note.variationHash);
    // The draw is scaled to [0, 1], so probability 1 always sounds and probability 0 sounds only
    // on a zero draw. The negated test also lets a NaN probability sound.
    return ! (draw / 4294967295.0 > note.probability);
}

double nextAbove (double beat) noexcept
{
    // Smallest double above beat; as a release limit it makes "end < limit" mean "end at or before
    // beat".
    return std::nextafter (beat, std::numeric_limits<double>::infinity());
}

// Entries are sorted by start beat, so the first entry inside the window is found by bisection
// with the very expression the window test uses; rounding of cycleStart + start is monotonic,
// so the entries found are exactly those a full scan would accept.
template <typename Entry>
auto firstAtOrAfter (const std::vector<Entry>& entries, double cycleStart, double windowStart)
{
    return std::partition_point (entries.begin(), entries.end(),
                                 [=] (const Entry& e) { return cycleStart + e.startBeat < windowStart; });
}

} // namespace

void PolyphonicScheduler::reset() noexcept
{
    // Slots become inactive without any note-off, so this only suits moments when the receiver
    // holds no notes from us.
    slots.fill (VoiceSlot {});
    pedalChannel = 1;
    pedalReleaseBeat = 0.0;
    pedalDown = false;
}

void PolyphonicScheduler::releaseDueNotes (double startBeat, double endBeat, double limitBeat, int numSamples,
                                           juce::MidiBuffer& midi, int sampleOffset)
{
    for (auto& slot : slots)
    {
        // Strict comparison: a note ending exactly at limitBeat stays active and is released by a
        // later call.
        if (slot.active && slot.endBeat < limitBeat)
        {
            addNoteOff (midi, slot.channel, slot.noteNumber,
                        samplePositionOf (slot.endBeat, startBeat, endBeat, numSamples, sampleOffset));
            slot.active = false;
        }
    }
}

void PolyphonicScheduler::releaseDuePedal (double startBeat, double endBeat, double limitBeat, int numSamples,
                                           juce::MidiBuffer& midi, int sampleOffset)
{
    if (pedalDown && pedalReleaseBeat < limitBeat)
    {
        addSustain (midi, pedalChannel, 0,
                    samplePositionOf (pedalReleaseBeat, startBeat, endBeat, numSamples, sampleOffset));
        pedalDown = false;
    }
}

// Ends every tracked voice at one sample position, then always sends a sustain-off: on the pedal's
// channel if it is down, otherwise on the given channel.
void PolyphonicScheduler::releaseTrackedNotes (juce::MidiBuffer& midi, int channel, int samplePosition)
{
    for (auto& slot : slots)
    {
        if (slot.active)
            addNoteOff (midi, slot.channel, slot.noteNumber, samplePosition);

        slot.active = false;
    }

    addSustain (midi, pedalDown ? pedalChannel : channel, 0, samplePosition);
    pedalDown = false;
}

void PolyphonicScheduler::processBlock (const CompiledTimeline& timeline, double startBeat, double endBeat,
                                        int numSamples, const Harmony::RuntimeHarmony& harmony,
                                        juce::MidiBuffer& midi, int sampleOffset)
{
    // Empty or reversed blocks and non-positive or NaN loop lengths send nothing, not even due
    // releases.
    if (! (startBeat < endBeat) || ! (timeline.lengthBeats > 0.0))
        return;

    // Ends at or before startBeat, left over from the previous block's strict test, go out first
    // at the block's first sample.
    releaseDueNotes (startBeat, endBeat, nextAbove (startBeat), numSamples, midi, sampleOffset);
    releaseDuePedal (startBeat, endBeat, nextAbove (startBeat), numSamples, midi, sampleOffset);

    const auto length = timeline.lengthBeats;
    const auto firstCycle = std::floor (startBeat / length);
    // Subtracting the epsilon keeps a block ending exactly on a loop boundary from visiting the
    // next cycle. Example: length 4, block 3.9..4.1 visits cycles 0 and 1; cycle 0 takes starts in
    // [3.9, 4.1) and cycle 1 takes starts below 0.1.
    const auto lastCycle = std::floor ((endBeat - windowEpsilon) / length);

    // Out-of-range cycle indices skip all new events, but the releases below still run.
    if (std::abs (firstCycle) <= largestCycleIndex && std::abs (lastCycle) <= largestCycleIndex)
    {
        const auto windowStart = startBeat - windowEpsilon;
        const auto windowEnd = endBeat - windowEpsilon;
        const auto channel = timeline.midiChannel;

        for (auto k = static_cast<std::int64_t> (firstCycle); k <= static_cast<std::int64_t> (lastCycle); ++k)
        {
            const auto bits = static_cast<std::uint64_t> (k);
            // Folds the 64-bit cycle index into a 32-bit seed, so each cycle, including negative
            // ones, gets its own repeatable set of probability draws.
            const auto cycleSeed = static_cast<std::uint32_t> (bits) ^ static_cast<std::uint32_t> (bits >> 32);
            const auto cycleStart = static_cast<double> (k) * length;

            for (auto note = firstAtOrAfter (timeline.notes, cycleStart, windowStart); note != timeline.notes.end(); ++note)
            {
                const auto noteBeat = cycleStart + note->startBeat;

                // Entries are sorted, so the first start past the window ends this cycle's scan.
                if (! (noteBeat < windowEnd))
                    break;

                if (soundsInCycle (*note, cycleSeed))
                    playNote (*note, noteBeat, channel, startBeat, endBeat, numSamples, harmony, midi, sampleOffset);
            }

            for (auto pedal = firstAtOrAfter (timeline.pedals, cycleStart, windowStart); pedal != timeline.pedals.end(); ++pedal)
            {
                const auto pedalBeat = cycleStart + pedal->startBeat;

                if (! (pedalBeat < windowEnd))
                    break;

                // Pedals are processed after all notes of the same cycle, whatever their beats.
                playPedal (*pedal, pedalBeat, channel, startBeat, endBeat, numSamples, midi, sampleOffset);
            }
        }
    }

    // Releases everything ending before endBeat, at its own sample; ends exactly at endBeat wait
    // for the next block's start.
    releaseDueNotes (startBeat, endBeat, endBeat, numSamples, midi, sampleOffset);
    releaseDuePedal (startBeat, endBeat, endBeat, numSamples, midi, sampleOffset);
}

void PolyphonicScheduler::playNote (const CompiledNote& note, double noteBeat, int channel, double startBeat,
                                    double endBeat, int numSamples, const Harmony::RuntimeHarmony& harmony,
                                    juce::MidiBuffer& midi, int sampleOffset)
{
    // A negative result means the target has no pitch under the current harmony, and the note is
    // dropped.
    const auto noteNumber = Harmony::mapTarget (note.target, note.octave, harmony);

    if (noteNumber < 0)
        return;

    // Freeing voices that end at or before this note lets their slots be reused, and puts their
    // offs ahead of this note-on.
    releaseDueNotes (startBeat, endBeat, nextAbove (noteBeat), numSamples, midi, sampleOffset);

    const auto position = samplePositionOf (noteBeat, startBeat, endBeat, numSamples, sampleOffset);
    const auto noteEnd = noteBeat + note.durationBeats;

    for (auto& slot : slots)
    {
        if (! slot.active || slot.channel != channel || slot.noteNumber != noteNumber)
            continue;

        // Two voices on one pitch at (nearly) the same moment are one note: keep the longer end.
        if (std::abs (slot.startBeat - noteBeat) <= sameStartBeats)
        {
            slot.endBeat = std::max (slot.endBeat, noteEnd);
            return;
        }

        // A still-sounding older note on the same pitch is cut here so the new note-on retriggers
        // it rather than overlapping.
        addNoteOff (midi, slot.channel, slot.noteNumber, position);
        slot.active = false;
    }

    auto chosen = std::find_if (slots.begin(), slots.end(), [] (const VoiceSlot& s) { return ! s.active; });

    if (chosen == slots.end())
    {
        // With every slot busy, the voice with the earliest end is stolen and silenced at the new
        // note's position.
        chosen = std::min_element (slots.begin(), slots.end(),
                                   [] (const VoiceSlot& a, const VoiceSlot& b) { return a.endBeat < b.endBeat; });
        addNoteOff (midi, chosen->channel, chosen->noteNumber, position);
    }

    // Velocity is kept at least 1 because a note-on with velocity 0 would act as a note-off.
    addMessage (midi, noteOnStatus, channel, noteNumber, juce::jlimit (1, 127, note.velocity), position);
    *chosen = { noteNumber, channel, noteBeat, noteEnd, true };
}

void PolyphonicScheduler::playPedal (const CompiledPedal& pedal, double pedalBeat, int channel, double startBeat,
                                     double endBeat, int numSamples, juce::MidiBuffer& midi, int sampleOffset)
{
    const auto position = samplePositionOf (pedalBeat, startBeat, endBeat, numSamples, sampleOffset);

    // A pedal still held past this press is lifted at the press itself. A held pedal whose release
    // fell earlier in this block is lifted at its own release beat.
    if (pedalDown && pedalReleaseBeat > pedalBeat)
        addSustain (midi, pedalChannel, 0, position);   // lifted and pressed again at once
    else if (pedalDown)
        addSustain (midi, pedalChannel, 0,
                    samplePositionOf (pedalReleaseBeat, startBeat, endBeat, numSamples, sampleOffset));

    addSustain (midi, channel, pedal.value, position);
    pedalDown = true;
    pedalChannel = channel;
    // Only one pedal is tracked, so a new press on another channel replaces the old channel.
    pedalReleaseBeat = pedalBeat + pedal.durationBeats;
}

} // namespace Tessary
