#pragma once

#include "CompiledProject.h"
#include "Harmony.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <array>

namespace Tessary
{

/** Plays one compiled timeline on the audio thread: decides which notes sound in each loop
    cycle, resolves their pitches against the current harmony and writes note and sustain
    messages at sample positions. Keeps what it left sounding so it can end it later.

    No allocation of its own and no locks: the only heap use on its path is the MIDI buffer's
    own growth, which callers avoid by pre-sizing the buffer. */
class PolyphonicScheduler
{
public:
    static constexpr int maxVoices = 32;

    struct VoiceSlot
    {
        int noteNumber = -1;
        int channel = 1;
        double startBeat = 0.0;   // on the scheduler's looping beat axis
        double endBeat = 0.0;
        bool active = false;
    };

    /** Forgets every sounding note and the pedal without sending anything. */
    void reset() noexcept;

    /** Plays the beats [startBeat, endBeat) of the timeline, which span numSamples samples
        starting at sampleOffset in midi. Consecutive calls must cover contiguous ranges. */
    void processBlock (const CompiledTimeline& timeline, double startBeat, double endBeat, int numSamples,
                       const Harmony::RuntimeHarmony& harmony, juce::MidiBuffer& midi, int sampleOffset);

    /** Ends every sounding note whose end beat lies below limitBeat, at its end's position. */
    void releaseDueNotes (double startBeat, double endBeat, double limitBeat, int numSamples,
                          juce::MidiBuffer& midi, int sampleOffset);

    /** Lifts the pedal at its release position when that lies below limitBeat. */
    void releaseDuePedal (double startBeat, double endBeat, double limitBeat, int numSamples,
                          juce::MidiBuffer& midi, int sampleOffset);

    /** Ends everything at once; always sends one sustain lift. */
    void releaseTrackedNotes (juce::MidiBuffer& midi, int channel, int samplePosition);

    const std::array<VoiceSlot, maxVoices>& getVoiceSlots() const noexcept { return slots; }
    bool isPedalDown() const noexcept { return pedalDown; }

    /** True while a note sounds or the pedal is down: what releaseTrackedNotes would end. */
    bool hasSoundingNotes() const noexcept
    {
        return pedalDown || std::any_of (slots.begin(), slots.end(), [] (const VoiceSlot& slot) { return slot.active; });
    }

private:
    void playNote (const CompiledNote& note, double noteBeat, int channel, double startBeat, double endBeat,
                   int numSamples, const Harmony::RuntimeHarmony& harmony, juce::MidiBuffer& midi, int sampleOffset);
    void playPedal (const CompiledPedal& pedal, double pedalBeat, int channel, double startBeat, double endBeat,
                    int numSamples, juce::MidiBuffer& midi, int sampleOffset);

    std::array<VoiceSlot, maxVoices> slots {};
    int pedalChannel = 1;
    double pedalReleaseBeat = 0.0;
    bool pedalDown = false;
};

} // namespace Tessary
